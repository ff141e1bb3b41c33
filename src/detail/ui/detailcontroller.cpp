/*
 * Fills and lays out the detail page of one title. The constructor finds the page's widgets by
 * object name, and any that is missing stays null and is skipped everywhere after. openKey loads a
 * DetailView, and showRecord puts its texts, tags, parts and poster on the page. openKey then
 * hands a PreviewJob to the PreviewStrip, whose callbacks send back the preview list, the blurred
 * backdrop, or the news that there are no previews. State is shared through the BrowseState,
 * DetailState and RefreshState references: the browse lists and menuTarget pick the title for menu
 * actions and removal, previewList and previewIndex drive the viewer, and refreshRunning guards
 * refreshes and saves. Edits from the NfoEditorPanel go through saveEdits, which writes them and,
 * when no refresh runs, reopens the title with the new values.
 */
#include "detail/ui/detailcontroller.h"
#include "widgets/confirmbox.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "detail/nfoeditor.h"
#include "detail/ui/nfoeditorpanel.h"
#include "detail/ui/previewstrip.h"
#include "detail/ui/tagdelegate.h"
#include "platform/externalplayer.h"
#include "scan/folderwalker.h"
#include "scan/refreshcontroller.h"
#include "scan/refreshengine.h"
#include "scan/ui/refreshmenu.h"
#include "widgets/backdrop.h"
#include "widgets/hoverhint.h"
#include "widgets/popupmenu.h"
#include "widgets/skin.h"
#include "library/titlerow.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

namespace vesk::ui
{

namespace
{


// The window title follows a refresh the page runs itself.
class TitleHost : public RefreshHost
{
public:
    explicit TitleHost(Shell &shell) : m_shell(shell) {}
    void progress(const std::string &text) override { m_shell.setTitle(text); }

private:
    // A reference, so each host lives only as long as the call that builds it on the stack
    // (runTitleRefresh, saveEdits).
    Shell &m_shell;
};

// Paths are decoded with the platform's file-name encoding, while displayText below treats
// catalogue texts as UTF-8.
QString localPath(const std::string &path)
{
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

QString displayText(const std::string &text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A picture read at about the size it is shown at: JPEGs decode straight to
// a fraction of their size, which keeps the page's opening quick.
QImage readPicture(const std::string &path, const QSize &atLeast)
{
    // Auto-transform applies the picture's stored orientation before it is scaled.
    QImageReader reader(localPath(path));
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The picture is shrunk only when both sides exceed the target; an invalid atLeast, as
    // showPreview passes, reads it whole. The larger ratio keeps both sides at least the target:
    // 1000x1500 for 264x392 gives ratios 0.264 and 0.261, so f = 0.264 and the read size is
    // 264x396.
    if (size.isValid() && atLeast.isValid() && size.width() > atLeast.width() &&
        size.height() > atLeast.height()) {
        const qreal f = std::max(qreal(atLeast.width()) / size.width(),
                                 qreal(atLeast.height()) / size.height());
        // Rounding up, so a side never falls below the target.
        reader.setScaledSize(QSize(qCeil(size.width() * f), qCeil(size.height() * f)));
    }
    return reader.read();
}

// The poster box's picture: the image cut to fill its place, rounded, with a
// soft shadow below and to the right, inside the box's own size.
QImage framedPicture(const QImage &source, const QSize &box, int radius, qreal dpr)
{
    // Margins only on the right and bottom: those 18 pixels hold the shadow. A 264x392 box at
    // ratio 1 leaves a 246x374 picture area.
    constexpr int kLeft = 0, kTop = 0, kRight = 18, kBottom = 18;
    const QSize device(qRound(box.width() * dpr), qRound(box.height() * dpr));
    QImage out(device, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (source.isNull())
        return out;
    const QRectF area(kLeft * dpr, kTop * dpr, (box.width() - kLeft - kRight) * dpr,
                      (box.height() - kTop - kBottom) * dpr);
    // Scaled to cover the area. The draw below centres it, so an overflow d on one side is cut off
    // as d/2 at each end.
    const QImage fill = source.scaled(area.size().toSize(), Qt::KeepAspectRatioByExpanding,
                                      Qt::SmoothTransformation);
    const qreal r = radius * dpr;

    QImage shadow(device, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(Qt::transparent);
    {
        QPainter s(&shadow);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(Qt::NoPen);
        s.setBrush(QColor(0, 0, 0, 150));
        // The shadow is the picture area moved 5 right and 7 down and shrunk by 2 device pixels on
        // each side, before it is blurred.
        s.drawRoundedRect(area.translated(5 * dpr, 7 * dpr).adjusted(2, 2, -2, -2), r, r);
    }
    shadow = blurredImage(shadow, qRound(7 * dpr));

    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(0, 0, shadow);
    QPainterPath clip;
    clip.addRoundedRect(area, r, r);
    p.setClipPath(clip);
    p.drawImage(area.topLeft() - QPointF((fill.width() - area.width()) / 2,
                                         (fill.height() - area.height()) / 2),
                fill);
    p.setClipping(false);
    // A faint outline. The half-pixel inset puts the 1-pixel line on pixel centres, so it stays
    // sharp.
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    p.end();
    // With the ratio set, the image reports the box's logical size, so it shows at box size on
    // high-density screens.
    out.setDevicePixelRatio(dpr);
    return out;
}

// The viewer's picture: fitted, rounded, with "3 / 40" in a corner.
QPixmap viewerPixmap(const QImage &picture, const QSize &box, qreal dpr, int index, int count)
{
    const QSize device(qRound(box.width() * dpr), qRound(box.height() * dpr));
    QImage out(device, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 9, 12, 225));
    // A dark rounded panel fills the whole box; the picture is fitted and centred within a
    // 12-pixel margin.
    p.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), 14 * dpr, 14 * dpr);
    const QRectF inner = QRectF(QPointF(0, 0), QSizeF(device)).adjusted(12 * dpr, 12 * dpr,
                                                                        -12 * dpr, -12 * dpr);
    if (!picture.isNull()) {
        const QImage fit = picture.scaled(inner.size().toSize(), Qt::KeepAspectRatio,
                                          Qt::SmoothTransformation);
        const QPointF at(inner.center().x() - fit.width() / 2.0,
                         inner.center().y() - fit.height() / 2.0);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(at, QSizeF(fit.size())), 8 * dpr, 8 * dpr);
        p.setClipPath(clip);
        p.drawImage(at, fit);
        p.setClipping(false);
    }
    QFont font = TagDelegate::tagFont();
    font.setPixelSize(qRound(13 * dpr));
    p.setFont(font);
    const QString counter = QStringLiteral("%1 / %2").arg(index).arg(count);
    const QFontMetrics m(font);
    // The counter pill ends 14 device pixels from the right edge (x = W - advance - 34, width
    // advance + 20) and 16 from the bottom (y = H - 40, height 24), measured with the font already
    // sized in device pixels.
    const QRectF pill(device.width() - m.horizontalAdvance(counter) - 34 * dpr,
                      device.height() - 40 * dpr, m.horizontalAdvance(counter) + 20 * dpr,
                      24 * dpr);
    p.setBrush(QColor(0, 0, 0, 170));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, counter);
    p.end();
    QPixmap pixmap = QPixmap::fromImage(out);
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}


} // namespace

DetailController::DetailController(QWidget &page, Backdrop *backdrop, BrowseState &browse,
                                   DetailState &detail, AppearanceState &appearance,
                                   RefreshState &refreshState, CatalogueDb &db,
                                   PictureDirectories &pictures, Shell &shell, HoverHint *hints,
                                   PopupMenuHost &menus, DetailHooks hooks, QObject *parent)
    : QObject(parent), m_page(page), m_backdrop(backdrop), m_browse(browse), m_detail(detail),
      m_appearance(appearance), m_refreshState(refreshState), m_db(db), m_pictures(pictures),
      m_shell(shell), m_hints(hints), m_menus(menus), m_hooks(std::move(hooks))
{
    // The lambda deduces the widget class from each member pointer's type, so every member is
    // looked up as its own class; a name not found leaves it null.
    auto find = [&page](auto *&out, const char *name) {
        out = page.findChild<std::remove_reference_t<decltype(*out)> *>(QString::fromUtf8(name));
    };
    find(m_base, "图片框_详情底图");
    find(m_poster, "图片框_背景1");
    find(m_panel, "图片框_详情背景");
    find(m_title, "标签_详情片名");
    find(m_code, "标签_详情编码");
    find(m_date, "标签_详情日期");
    find(m_runtime, "标签_详情时长");
    find(m_plot, "标签_详情简介");
    find(m_actors, "超级列表框_演员");
    find(m_categories, "超级列表框_类别");
    find(m_stripList, "超级列表框EX_预览");
    find(m_parts, "下拉框_分集part");
    find(m_viewer, "图片框_缩略图显示");

    // One delegate serves both tag lists, so restyle recolours both at once.
    m_tagDelegate = new TagDelegate(this);
    for (QListWidget *list : {m_actors, m_categories}) {
        if (!list)
            continue;
        list->setItemDelegate(m_tagDelegate);
        list->setMouseTracking(true);
        // The filter is installed on both the viewport and the list, so eventFilter gets events
        // from either.
        list->viewport()->installEventFilter(this);
        list->installEventFilter(this);
    }
    // The strip shares DetailState's previewLoaderRunning flag.
    m_strip = std::make_unique<PreviewStrip>(m_stripList, pictures, detail.previewLoaderRunning);
    // The list the strip settles on replaces the one showRecord took from the folder, so viewer
    // indices refer to the strip's list.
    m_strip->listSettled = [this](const std::vector<std::string> &list) {
        m_detail.previewList = list;
    };
    m_strip->noPreviews = [this] {
        if (m_stripList)
            m_stripList->hide();
        if (m_viewer)
            m_viewer->hide();
    };
    m_strip->backdropReady = [this](const QImage &picture, const QImage &blurred,
                                    const QSize &windowSize) {
        if (m_backdrop)
            m_backdrop->setPicture(picture, blurred, windowSize);
    };
    m_strip->starting = [this] {
        if (m_viewer)
            m_viewer->hide();
        // Indices are 1-based, as showPreview reads them; every new load starts again at the first
        // picture.
        m_detail.previewIndex = 1;
    };
    if (m_stripList) {
        m_stripList->setMouseTracking(true);
        m_stripList->viewport()->installEventFilter(this);
        m_stripList->installEventFilter(this);
    }
    if (m_viewer)
        m_viewer->installEventFilter(this);
    if (m_code)
        m_code->installEventFilter(this);
    if (m_plot)
        m_plot->installEventFilter(this);
    if (m_base)
        m_base->installEventFilter(this);

    // The editor must exist before setUpButtons, which attaches hints to its captions.
    m_editor = std::make_unique<NfoEditorPanel>(page);
    m_editor->save = [this](const NfoBoxes &boxes) { saveEdits(boxes); };
    setUpButtons();
    // restyle uses m_tagDelegate and m_strip, both made above.
    restyle();
}

DetailController::~DetailController() = default;

void DetailController::setUpButtons()
{
    auto button = [this](const char *name) {
        return m_page.findChild<QToolButton *>(QString::fromUtf8(name));
    };
    struct Hint {
        const char *name;
        const char *text;
    };
    const Hint hints[] = {
        {"超级按钮_详情播放", "播放影片"},
        {"超级按钮_浏览目录", "打开目录"},
        {"超级按钮_详情删除", "只从数据库内移除此视频，本地文件不做改变"},
        // What the pencil does here: the editor panel, saved into the .nfo
        // and read back at once (no outside editor, no refresh to press).
        {"超级按钮_详情修改", "编辑影片信息：修改后点保存，写入nfo文件并重新读取"},
        {"超级按钮_刷新信息", "刷新视频信息"},
    };
    for (const Hint &h : hints) {
        if (QToolButton *b = button(h.name)) {
            // The plain Qt tooltip is cleared so it cannot show beside the hover hint.
            b->setToolTip(QString());
            if (m_hints)
                m_hints->attach(b, QString::fromUtf8(h.text));
        }
    }
    if (m_hints) {
        for (int i = 0; i < kNfoBoxCount; ++i)
            if (QCheckBox *tick = m_editor->caption(i))
                m_hints->attach(tick, QStringLiteral("打勾表示此项已修改，保存时写入；"
                                                     "取消打勾恢复原值"));
    }
    if (QToolButton *b = button("超级按钮_详情返回")) {
        b->setToolTip(QString());
        connect(b, &QToolButton::clicked, this, [this] {
            if (m_hooks.showWall)
                m_hooks.showWall();
        });
    }
    if (QToolButton *b = button("超级按钮_详情播放")) {
        connect(b, &QToolButton::clicked, this, [this] {
            if (m_hooks.playTitle)
                m_hooks.playTitle(false);
        });
        b->setContextMenuPolicy(Qt::CustomContextMenu);
        // A right-click plays with true, a left click with false.
        connect(b, &QToolButton::customContextMenuRequested, this, [this] {
            if (m_hooks.playTitle)
                m_hooks.playTitle(true);
        });
    }
    if (QToolButton *b = button("超级按钮_浏览目录")) {
        connect(b, &QToolButton::clicked, this, [this] {
            if (openFolder(m_record.folder))
                m_shell.popup("打开目录完成", "完成");
        });
    }
    if (QToolButton *b = button("超级按钮_详情删除")) {
        connect(b, &QToolButton::clicked, this, [this] {
            // the page's own title, wherever the lists hold it now
            const std::vector<std::string> &inUse =
                m_browse.searchMode ? m_browse.searchList : m_browse.viewList;
            const auto it = std::find(inUse.begin(), inUse.end(), m_record.folder);
            if (it != inUse.end())
                m_browse.menuTarget = static_cast<int>(it - inUse.begin());
            removeTitle();
        });
    }
    if (QToolButton *b = button("超级按钮_详情修改"))
        connect(b, &QToolButton::clicked, this, [this] { m_editor->toggle(m_record); });
    if (QToolButton *b = button("超级按钮_刷新信息"))
        connect(b, &QToolButton::clicked, this, [this] { refreshTitle(); });
    if (m_parts) {
        // activated fires only on a user's choice, with the part's index in partsList order.
        connect(m_parts, &QComboBox::activated, this, [this](int i) {
            if (m_hooks.playPart)
                m_hooks.playPart(i);
        });
    }
}

std::string DetailController::keyAt(int index) const
{
    const std::vector<std::string> &inUse =
        m_browse.searchMode ? m_browse.searchList : m_browse.viewList;
    // An index out of range yields an empty key, which every caller treats as no title.
    if (index < 0 || index >= static_cast<int>(inUse.size()))
        return {};
    return inUse[static_cast<std::size_t>(index)];
}

void DetailController::openDetail(int index)
{
    if (QWidget *shade = m_page.window()->findChild<QWidget *>(QStringLiteral("图片框_阴影")))
        shade->setFocus();
    const std::string key = keyAt(index);
    if (!key.empty())
        openKey(key);
}

bool DetailController::openKey(const std::string &key)
{
    // With no scan hook, the title folders are not scanned.
    const bool scan = m_hooks.scanTitleFolders && m_hooks.scanTitleFolders();
    std::optional<DetailView> view = loadDetailView(m_db, m_browse.library, key, m_pictures, scan);
    // A title whose row is gone leaves the page as it was rather than
    // mixing its files with another title's texts.
    if (!view)
        return false;
    showRecord(*view);
    if (m_hooks.showDetailPage)
        m_hooks.showDetailPage();

    PreviewJob job;
    job.previews = m_detail.previewList;
    job.code = m_record.code;
    // The strip's height less 30, or 114 when the strip widget is missing.
    job.height = m_stripList ? m_stripList->height() - 30 : 114;
    job.radius = m_browse.coverRadius;
    job.dpr = m_page.devicePixelRatioF();
    // m_fanart comes from showRecord above. Without a backdrop or a fanart, the job carries no
    // fanart and no backdrop comes back.
    if (m_backdrop && m_fanart) {
        job.fanart = *m_fanart;
        job.windowSize = m_page.window()->size();
        job.blur = m_backdrop->blur();
    }
    m_strip->load(std::move(job));
    return true;
}

void DetailController::showRecord(const DetailView &view)
{
    m_record = view.record;
    m_titleText = displayText(m_record.title);
    showCode();
    if (m_runtime)
        m_runtime->setText(displayText(m_record.runtime));
    if (m_date)
        m_date->setText(displayText(m_record.date));
    m_plotText = displayText(m_record.plot);
    // A new title's plot starts again at its first line.
    m_plotFirstLine = 0;

    m_detail.previewList = view.files.previews;
    m_detail.partsList = view.files.parts;
    m_fanart = view.files.fanart;
    showParts();
    showPictures(view.files);
    if (m_categories)
        fillTags(m_categories, splitTags(m_record.categories));
    if (m_actors)
        fillTags(m_actors, splitTags(m_record.actors));
    // Last, because layoutPage elides the title, code and plot that were just stored.
    layoutPage();
}

void DetailController::showParts()
{
    if (!m_parts)
        return;
    // Blocked, so the clear and refill emit no signals.
    const QSignalBlocker hold(m_parts);
    // With fewer than two parts the combo is only hidden, and its old items stay.
    if (m_detail.partsList.size() < 2) {
        m_parts->hide();
        return;
    }
    m_parts->clear();
    for (const std::string &part : m_detail.partsList) {
        m_parts->addItem(localPath(fileNameOf(part, false)));
        // Each entry's row is 40 pixels high.
        m_parts->setItemData(m_parts->count() - 1, QSize(0, 40), Qt::SizeHintRole);
    }
    m_parts->setCurrentIndex(0);
    m_parts->show();
}

void DetailController::showPictures(const TitleFiles &files)
{
    // a fanart reaches the background from the strip's worker, blurred there
    if (m_backdrop && !files.fanart)
        m_backdrop->clearPicture();
    if (!m_poster)
        return;
    // A poster is shown at portrait size 264x392; failing that, a fanart at landscape 400x270.
    // With neither, the stored image is cleared, so restyle does not frame an old picture again.
    if (files.poster) {
        m_poster->resize(264, 392);
        m_posterImage = readPicture(*files.poster, QSize(264, 392));
    } else if (files.fanart) {
        m_poster->resize(400, 270);
        m_posterImage = readPicture(*files.fanart, QSize(400, 270));
    } else {
        m_posterImage = QImage();
        m_poster->hide();
        return;
    }
    m_poster->setPixmap(QPixmap::fromImage(
        framedPicture(m_posterImage, m_poster->size(), 10, m_page.devicePixelRatioF())));
    m_poster->show();
}

void DetailController::layoutPage()
{
    if (!m_base || !m_poster || !m_panel)
        return;
    const int edge = m_poster->x() + m_poster->width();
    // The panel starts at the poster's right edge and takes the base's width beyond it, less 30,
    // but at least 120.
    const int panelWidth = std::max(120, m_base->width() - edge - 30);
    m_panel->setGeometry(edge, m_panel->y(), panelWidth, m_panel->height());
    // the values and the plot use the width up to a line still easy to read
    const int w = std::min(kValueWidth, panelWidth - 60);

    auto place = [this](const char *name, const QRect &r) {
        if (QWidget *c = m_panel->findChild<QWidget *>(QString::fromUtf8(name)))
            c->setGeometry(r);
    };
    if (m_title) {
        // the title line takes all the panel has, and ends in "…" past it
        m_title->setGeometry(8, 0, std::max(w + 50, panelWidth - 16), 40);
        const QString shown =
            m_title->fontMetrics().elidedText(m_titleText, Qt::ElideRight, m_title->width());
        m_title->setText(shown);
        m_title->setToolTip(shown == m_titleText ? QString() : m_titleText);
    }
    int x = 16;
    // Six 32-pixel buttons 40 apart from x = 16; after the loop x is 256, so the parts combo
    // starts at 264.
    for (const char *name : {"超级按钮_详情删除", "超级按钮_浏览目录", "超级按钮_详情修改",
                             "超级按钮_详情播放", "超级按钮_详情返回", "超级按钮_刷新信息"}) {
        place(name, QRect(x, 48, 32, 32));
        x += 40;
    }
    // beside the buttons, so the refresh button stays within reach
    if (m_parts)
        m_parts->setGeometry(x + 8, 48, std::max(120, std::min(328, 56 + w - x - 8)), 32);

    int y = 96;
    place("标签_详情编码1", QRect(16, y, 40, 24));
    if (m_code) {
        m_code->setGeometry(56, y, w, 24);
        showCode();
    }
    y += 30;
    place("标签_详情日期1", QRect(16, y, 40, 24));
    if (m_date)
        m_date->setGeometry(56, y, 104, 24);
    place("标签_详情时长1", QRect(176, y, 40, 24));
    if (m_runtime)
        m_runtime->setGeometry(224, y, 104, 24);
    y += 34;
    for (auto [list, caption] : {std::pair{m_actors, "标签_详情演员1"},
                                 std::pair{m_categories, "标签_详情类别1"}}) {
        if (!list)
            continue;
        const int h = tagRowsHeight(list, w, 2);
        // The caption is centred on the list, but for lists taller than 50 it is pulled up toward
        // the first row: h = 30 puts it 3 pixels down, and h = 90 puts it 33 - 24 = 9 down.
        place(caption, QRect(16, y + (h - 24) / 2 - (h > 50 ? (h - 42) / 2 : 0), 40, 24));
        // Widened by the item spacing on both sides and moved left by it, so the chips line up at
        // x = 56.
        list->setGeometry(56 - list->spacing(), y, w + list->spacing() * 2, h);
        y += h + 6;
    }
    place("标签_详情简介1", QRect(16, y, 40, 24));
    if (m_plot) {
        // The plot takes the rest of the panel's height, at least 24.
        m_plot->setGeometry(56, y + 2, w, std::max(24, m_panel->height() - y - 2));
        elidePlot();
    }
    // the preview strip spans the base: more frames in view on a wide page
    if (m_stripList)
        m_stripList->setGeometry(0, m_stripList->y(), m_base->width(), m_stripList->height());
}

void DetailController::elidePlot()
{
    // The whole plot when it fits, else as many lines as fit from the first
    // line scrolled to, ending in "…" while more follows; the wheel scrolls.
    const QFontMetrics metrics(m_plot->font());
    const int lineHeight = metrics.lineSpacing();
    // At least one line: a height of 100 with an 18-pixel line spacing fits 5.
    const int fitting = std::max(1, m_plot->height() / lineHeight);
    QTextLayout layout(m_plotText, m_plot->font());
    layout.beginLayout();
    std::vector<std::pair<int, int>> lines; // start, length
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(m_plot->width());
        lines.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const int count = static_cast<int>(lines.size());
    // The furthest line the plot can scroll to: 12 lines with 5 fitting give 7. The clamp keeps
    // the current line in range after a resize.
    m_plotLastFirstLine = std::max(0, count - fitting);
    m_plotFirstLine = std::clamp(m_plotFirstLine, 0, m_plotLastFirstLine);
    QString shown;
    const int end = std::min(count, m_plotFirstLine + fitting);
    for (int i = m_plotFirstLine; i < end; ++i) {
        // The last shown line, when more lines follow, takes all the remaining text from its
        // start, cut to one line with "…".
        if (i == end - 1 && end < count) {
            shown += metrics.elidedText(m_plotText.mid(lines[static_cast<std::size_t>(i)].first),
                                        Qt::ElideRight, m_plot->width());
            break;
        }
        shown += m_plotText.mid(lines[static_cast<std::size_t>(i)].first,
                                lines[static_cast<std::size_t>(i)].second);
    }
    m_plot->setText(shown);
}

bool DetailController::plotEvent(QEvent *event)
{
    // When the whole plot fits, the wheel event is not taken and goes on to other handlers.
    if (event->type() != QEvent::Wheel || m_plotLastFirstLine == 0)
        return false;
    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    // Three lines per wheel event, down for a negative delta. The event is taken even at either
    // end.
    const int first = std::clamp(m_plotFirstLine + (delta < 0 ? 3 : delta > 0 ? -3 : 0), 0,
                                 m_plotLastFirstLine);
    if (first != m_plotFirstLine) {
        m_plotFirstLine = first;
        elidePlot();
    }
    return true;
}

void DetailController::restyle()
{
    const SkinColours colours = skinColours(m_appearance.skin);
    QColor chip = colours.text;
    // The chip is the text colour at alpha 20 on the light skin and 30 otherwise; hover is the
    // accent colour at alpha 110.
    chip.setAlpha(m_appearance.skin == Skin::Light ? 20 : 30);
    QColor hover = colours.accent;
    hover.setAlpha(110);
    m_tagDelegate->setColours(argb(m_appearance.textColour), chip, hover);
    QColor empty = colours.text;
    empty.setAlpha(24);
    m_strip->delegate()->setColours(empty, colours.accent);
    for (QListWidget *list : {m_actors, m_categories, m_stripList})
        if (list)
            list->viewport()->update();
    // The poster is framed again from the stored image, at the page's current pixel ratio.
    if (m_poster && !m_posterImage.isNull())
        m_poster->setPixmap(QPixmap::fromImage(
            framedPicture(m_posterImage, m_poster->size(), 10, m_page.devicePixelRatioF())));
}

void DetailController::showPreview()
{
    const int count = static_cast<int>(m_detail.previewList.size());
    const int index = m_detail.previewIndex;
    // previewIndex is 1-based; outside 1..count nothing happens.
    if (!m_viewer || index < 1 || index > count)
        return;
    const std::string &path = m_detail.previewList[static_cast<std::size_t>(index - 1)];
    // An invalid size reads the picture at full size.
    const QImage picture = readPicture(path, QSize());
    m_viewer->setPixmap(viewerPixmap(picture, m_viewer->size(), m_viewer->devicePixelRatioF(),
                                     index, count));
    m_viewer->show();
    m_viewer->raise();
    // The shown picture is also put on the clipboard.
    if (!picture.isNull())
        QGuiApplication::clipboard()->setImage(picture);
    if (m_stripList)
        m_stripList->setCurrentRow(index - 1);
}

void DetailController::copyText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    // The popup repeats the copied text after "复制:", converted to UTF-8.
    m_shell.popup(("复制:" + text).toStdString(), "完成");
}

void DetailController::runTitleRefresh(const std::string &key)
{
    TitleHost host(m_shell);
    // The flag is set before run and cleared after it returns its outcome, so it covers the whole
    // refresh.
    m_refreshState.refreshRunning = true;
    m_refreshState.refreshTarget = key;
    m_refreshState.refreshStartTick = tickCount();
    RefreshOptions options;
    options.library = m_browse.library;
    options.target = key;
    const RefreshOutcome outcome =
        RefreshEngine(m_db, cacheFolders()).run(RefreshMode::OneTitle, options, host);
    m_refreshState.refreshRunning = false;
    if (!outcome.failure.empty())
        m_shell.popup(outcome.failure, "失败");
    if (m_hooks.afterTitleRefresh)
        m_hooks.afterTitleRefresh();
    // The page is reopened whether or not the refresh failed, and reads the title's row again.
    openKey(key);
}

void DetailController::refreshTitle()
{
    // Refused while another refresh runs; with no title shown there is nothing to refresh.
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    if (!m_record.folder.empty())
        runTitleRefresh(m_record.folder);
}

void DetailController::saveEdits(const NfoBoxes &boxes)
{
    const std::string key = m_record.folder;
    if (key.empty())
        return;
    // The file and the columns are written in any case; the re-import only
    // when no folder refresh is running.
    const bool refresh = !m_refreshState.refreshRunning;
    // With no refresh, a null cache pointer goes to saveNfoEdits instead of the caches.
    const CacheFolders caches = cacheFolders();
    TitleHost host(m_shell);
    if (refresh) {
        m_refreshState.refreshRunning = true;
        m_refreshState.refreshStartTick = tickCount();
    }
    const NfoSaveResult saved =
        saveNfoEdits(m_db, m_browse.library, key, boxes, refresh ? &caches : nullptr, &host);
    if (refresh)
        m_refreshState.refreshRunning = false;
    // On a refusal the editor stays open.
    if (!saved.saved) {
        // the boxes stay as typed, to be corrected or cancelled
        m_shell.popup(saved.refusal, "失败");
        return;
    }
    m_editor->hide();
    // Saved but not re-imported: the editor closes and the page is not reopened, so it keeps the
    // old values.
    if (!refresh) {
        m_shell.popup(kRefreshRefusal, "失败");
        return;
    }
    if (m_hooks.afterTitleRefresh)
        m_hooks.afterTitleRefresh();
    openKey(key);
}

void DetailController::openItemMenu(int index, const QPoint &globalPos)
{
    // Stored so that dispatchMenu and openTitleFolder act on this entry when the menu answers.
    m_browse.menuTarget = index;
    PopupMenuStyle style = popupMenuStyle(m_appearance.skin, 100);
    std::vector<PopupEntry> entries{{QStringLiteral("打开目录"), {}},
                                    {QStringLiteral("移除视频"), {}}};
    if (m_hooks.hasPositions && m_hooks.hasPositions(keyAt(index))) {
        entries.push_back({QString::fromUtf8(kLeaveContinueWatching), {}});
        style.entryWidth = 170; // the longer entry whole
    }
    m_menus.open(QString::fromUtf8(kItemMenu), std::move(entries), globalPos, style);
}

bool DetailController::dispatchMenu(const QString &menuName, const QString &entryText)
{
    // Any entry of the item menu counts as handled, even one that matches nothing; other menus
    // return false.
    if (menuName != QString::fromUtf8(kItemMenu))
        return false;
    if (entryText == QStringLiteral("打开目录"))
        openTitleFolder();
    else if (entryText == QStringLiteral("移除视频") && confirmRemoval())
        removeTitle();
    else if (entryText == QString::fromUtf8(kLeaveContinueWatching) &&
             m_hooks.leaveContinueWatching)
        m_hooks.leaveContinueWatching(keyAt(m_browse.menuTarget), m_browse.menuTarget);
    return true;
}

void DetailController::openTitleFolder()
{
    const std::string key = keyAt(m_browse.menuTarget);
    if (!key.empty())
        openFolder(key);
}

void DetailController::showCode()
{
    if (!m_code)
        return;
    // a code wider than the page ends in "…", the whole of it on hover
    const QString code = displayText(m_record.code);
    const QString shown =
        m_code->fontMetrics().elidedText(code, Qt::ElideRight, std::max(0, m_code->width()));
    m_code->setText(shown);
    m_code->setToolTip(shown == code ? QString() : code);
}

bool DetailController::confirmRemoval()
{
    const QString question = QStringLiteral("确定要从媒体库中移除这部影片吗?本地文件不会删除。");
    // The confirm hook, when set, decides; otherwise only askConfirmation's result 1 counts as
    // consent.
    if (m_hooks.confirm)
        return m_hooks.confirm(question);
    return askConfirmation(m_page.window(), QStringLiteral("\r\n  提示"), question,
                           QStringLiteral("取消&&确定")) == 1;
}

bool DetailController::openFolder(const std::string &folder)
{
    // the file manager's answer may come a moment later, from another thread
    Shell &shell = m_shell;
    auto noFileManager = [&shell] { shell.popup("没有可以打开此目录的程序", "失败"); };
    // The same noFileManager popup is handed to openWithDefaultApp and is also shown here when the
    // start itself fails.
    const bool started = m_hooks.openFolder ? m_hooks.openFolder(folder)
                                            : openWithDefaultApp(folder, noFileManager);
    if (!started)
        noFileManager();
    return started;
}

void DetailController::removeTitle()
{
    if (m_hooks.showWall)
        m_hooks.showWall();
    // planRemoval picks the key from the list in use and menuTarget; an empty key removes nothing.
    const TitleRemoval removal = planRemoval(m_browse.viewList, m_browse.searchList,
                                             m_browse.searchMode, m_browse.menuTarget);
    if (removal.key.empty())
        return;
    std::string error;
    if (!removeTitleRow(m_db, m_browse.library, removal.key, &error)) {
        // the tile stays: the title is still in the catalogue
        m_shell.popup(error, "失败");
        return;
    }
    // Tiles go only after the catalogue row is removed.
    if (m_hooks.removeTiles)
        m_hooks.removeTiles(removal);
}

} // namespace vesk::ui
