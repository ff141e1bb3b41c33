// The walls themselves: loading the view, building a wall, searching and
// sorting. The events on the tiles are in coverwall_tiles.cpp.

#include "browse/ui/coverwall.h"
#include "browse/ui/tiledrag.h"

#include "core/shell.h"
#include "core/text.h"
#include "widgets/icons.h"
#include "widgets/wallview.h"
#include "browse/tilelayout.h"
#include "browse/ui/coverdelegate.h"
#include "browse/ui/coverpipeline.h"
#include "widgets/popupmenu.h"
#include "browse/ui/tileglyphs.h"
#include "library/picturedirectories.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

namespace vesk::ui
{

// Every control pointer in controls may be null and each use below checks it, so the controller
// also works with a partial header; both walls share one pipeline, so they read and fill the same
// cover cache.
CoverWall::CoverWall(const CoverWallControls &controls, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, PlaybackState &playback, CatalogueDb &db,
                     PictureDirectories &pictures, Shell &shell, CoverWallHooks hooks,
                     PopupMenuHost *menus, QObject *parent)
    : QObject(parent), m_controls(controls), m_browse(browse), m_appearance(appearance), m_refreshState(refreshState), m_playback(playback), m_db(db), m_pictures(pictures),
      m_shell(shell), m_hooks(std::move(hooks)), m_menus(menus)
{
    // With no host passed in, the controller owns its own menu host and routes its choices back to
    // dispatchMenu; m_menus then points into m_ownMenus, so that pointer is valid only as long as
    // this object lives.
    if (!m_menus) {
        m_ownMenus = std::make_unique<PopupMenuHost>();
        m_ownMenus->setDispatcher(
            [this](const QString &menu, const QString &entry) { dispatchMenu(menu, entry); });
        m_menus = m_ownMenus.get();
    }
    // The pipeline is created before the models because each model keeps a reference to it.
    m_pipeline = std::make_unique<CoverPipeline>(m_pictures);
    m_libraryModel = new CoverModel(m_db, *m_pipeline, this);
    m_searchModel = new CoverModel(m_db, *m_pipeline, this);
    setUpWall(m_controls.libraryWall, m_libraryModel,
              new CoverDelegate(*m_libraryModel, m_browse, m_appearance, this));
    setUpWall(m_controls.searchWall, m_searchModel,
              new CoverDelegate(*m_searchModel, m_browse, m_appearance, this));

    // Sort clicks first pass through refuseDuringRefresh in openSortMenu, so the menu never opens
    // while a refresh runs.
    if (QToolButton *sort = m_controls.sortButton) {
        // the wall draws this button's icon itself; the skin's re-tint leaves it alone
        setButtonIcon(sort, IconKind::None);
        connect(sort, &QToolButton::clicked, this, &CoverWall::openSortMenu);
    }
    // The box and both search labels are watched by eventFilter, which routes box events to
    // searchBoxEvent and handles left-button releases on the two labels.
    for (QObject *o : {static_cast<QObject *>(m_controls.searchBox),
                       static_cast<QObject *>(m_controls.searchButton),
                       static_cast<QObject *>(m_controls.clearButton)})
        if (o)
            o->installEventFilter(this);
    if (QSlider *slider = m_controls.scaleSlider)
        connect(slider, &QSlider::valueChanged, this, &CoverWall::setScale);
    // Any edit lifts the no-match marking at once; runSearch sets it again only when the new text
    // finds nothing.
    if (QLineEdit *box = m_controls.searchBox)
        connect(box, &QLineEdit::textChanged, this, [this] { markSearchMiss(false); });
}

CoverWall::~CoverWall()
{
    // the walls outlive this controller: give them back a model of their own
    for (WallView *wall : {m_controls.libraryWall, m_controls.searchWall}) {
        if (!wall)
            continue;
        // The viewport filter goes first so that no later viewport event reaches this destroyed
        // controller; the CoverDelegates are children of this object and go with it, so each wall
        // gets a plain delegate it owns itself.
        wall->viewport()->removeEventFilter(this);
        wall->setModel(nullptr);
        wall->setItemDelegate(new QStyledItemDelegate(wall));
    }
}

void CoverWall::setUpWall(WallView *wall, CoverModel *model, CoverDelegate *delegate)
{
    if (!wall)
        return;
    // The wall's previous model is deleted only when the wall is its parent; models owned
    // elsewhere are left alone, and deleteLater runs only after setModel has switched the wall
    // over.
    QAbstractItemModel *old = wall->model();
    wall->setModel(model);
    if (old && old->parent() == wall)
        old->deleteLater();
    wall->setItemDelegate(delegate);
    // the columns share the wall's width, whatever the tile size
    wall->setFillWidth(true);
    // every tile has the same size: the wall asks the size once, however many keys
    wall->setUniformItemSizes(true);
    wall->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wall->setMouseTracking(true);
    wall->viewport()->installEventFilter(this);
    TileDrag::attach(wall, CoverModel::KeyRole);
    setUpSelection(wall);
    // Each wall's lambda keeps its own last value, and value - last is signed: a scroll from 300
    // to 420 passes 120 and a scroll back passes -120. Since last starts at 0, the first change
    // passes the whole offset.
    connect(wall->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this, wall, model, last = 0](int value) mutable {
                // the rows about to come into view: their covers are decoded
                // while the ones on screen are shown
                const auto [first, end] = wall->itemsAhead(value - last, kRowsAhead);
                model->prepareAhead(first, end);
                last = value;
                // a scroll under a resting pointer moves another tile beneath it
                if (const std::optional<QPoint> pointer = wall->pointerInViewport())
                    updateHover(wall, *pointer);
            });
}

WallView *CoverWall::wallInUse() const
{
    // searchMode decides which wall is in use, and the walls' visibility is switched to match in
    // runSearch and clearSearch.
    return m_browse.searchMode ? m_controls.searchWall : m_controls.libraryWall;
}

CoverModel *CoverWall::modelOf(WallView *wall) const
{
    // Returns null for any widget that is not one of the two walls, including a null wall.
    if (wall && wall == m_controls.libraryWall)
        return m_libraryModel;
    if (wall && wall == m_controls.searchWall)
        return m_searchModel;
    return nullptr;
}

WallAppearance CoverWall::currentAppearance() const
{
    // A snapshot of what changes the tiles' look; dpr keeps its default when no wall exists, and
    // scanTitleFolder is false when the hook is missing.
    WallAppearance a;
    a.viewCode = m_display.viewCode;
    a.titleChoice = m_display.titleChoice;
    a.subtitleChoice = m_display.subtitleChoice;
    a.coverScale = m_browse.coverScale;
    a.coverRadius = m_browse.coverRadius;
    if (const WallView *wall = wallInUse())
        a.dpr = wall->devicePixelRatioF();
    a.scanTitleFolder = m_hooks.scanTitleFolders && m_hooks.scanTitleFolders();
    return a;
}

void CoverWall::setCount(std::size_t count)
{
    if (m_controls.countLabel)
        m_controls.countLabel->setText(QString::fromStdString(countLabel(count)));
}

std::string CoverWall::searchText() const
{
    return m_controls.searchBox ? m_controls.searchBox->text().toStdString() : std::string();
}

void CoverWall::leaveSearchWall()
{
    // The search model is emptied but keeps its own appearance; the library model is restyled with
    // the current settings, and the counter goes back to the library's size.
    m_searchModel->reset({}, m_browse.library, m_searchModel->appearance());
    // the scale, radius or skin may have changed while the search wall was up
    m_libraryModel->restyle(currentAppearance());
    setCount(m_browse.viewList.size());
}

bool CoverWall::refuseDuringRefresh()
{
    // Returns true after showing the popup, and each caller then drops the action; while no
    // refresh runs it does nothing.
    if (!m_refreshState.refreshRunning)
        return false;
    m_shell.popup(kRefusal, "失败");
    return true;
}

void CoverWall::loadView()
{
    m_browse.viewList.clear();
    m_display = readDisplaySettings(m_db, m_browse.library);
    // A library that has no sort yet gets newest-date-first; loadMarkedView and loadKeys fill in
    // no default.
    if (m_browse.sortField.empty())
        m_browse.sortField = "movie_日期";
    if (m_browse.sortDirection.empty())
        m_browse.sortDirection = "DESC";
    ViewResult view = vesk::loadView(m_db, m_browse.library, m_browse.folderFilter,
                                     {m_browse.sortField, m_browse.sortDirection});
    m_browse.viewList = std::move(view.keys);
    m_plainView = true;
    // a reload follows refreshes and edits: pictures may have changed on disk
    m_pipeline->invalidate();
}

void CoverWall::loadMarkedView(MarkView which)
{
    m_browse.viewList.clear();
    m_display = readDisplaySettings(m_db, m_browse.library);
    // Unlike loadView, the folder filter is not passed here, and m_plainView is set false.
    ViewResult view = vesk::loadMarkedView(m_db, m_browse.library, which,
                                           {m_browse.sortField, m_browse.sortDirection});
    m_browse.viewList = std::move(view.keys);
    m_plainView = false;
    m_pipeline->invalidate();
}

void CoverWall::loadKeys(std::vector<std::string> keys)
{
    m_display = readDisplaySettings(m_db, m_browse.library);
    // The keys are taken as given and in their order; no database query is made for them.
    m_browse.viewList = std::move(keys);
    m_plainView = false;
    m_pipeline->invalidate();
}

void CoverWall::buildWall()
{
    const bool search = m_browse.searchMode;
    CoverModel *model = search ? m_searchModel : m_libraryModel;
    const std::vector<std::string> &keys = search ? m_browse.searchList : m_browse.viewList;
    // Rebuilds only the wall in use; the other wall's model keeps whatever it last held.
    model->reset(keys, m_browse.library, currentAppearance());
    setCount(keys.size());
}

void CoverWall::showLibrary()
{
    loadView();
    buildWall();
    if (WallView *wall = wallInUse())
        wall->scrollToTop();
}

void CoverWall::runSearch(const std::string &text)
{
    // The search keeps the current library, folder filter and sort order, so the results come in
    // the wall's current order.
    ViewResult found = vesk::runSearch(m_db, text, m_browse.library, m_browse.folderFilter,
                                       {m_browse.sortField, m_browse.sortDirection});
    // The wall treats a failed search as one that found nothing; the log
    // keeps the difference.
    if (!found.error.empty())
        qWarning("搜索失败: %s", oneLineText(found.error).c_str());
    m_browse.searchList = std::move(found.keys);
    const bool any = !m_browse.searchList.empty();
    // Search mode is entered only when something matched; the search and clear labels and the two
    // walls flip visibility to match.
    m_browse.searchMode = any;
    if (m_controls.searchButton)
        m_controls.searchButton->setVisible(!any);
    if (m_controls.clearButton)
        m_controls.clearButton->setVisible(any);
    if (m_controls.searchWall)
        m_controls.searchWall->setVisible(any);
    if (m_controls.libraryWall)
        m_controls.libraryWall->setVisible(!any);
    if (any) {
        buildWall();
        m_controls.searchWall->scrollToTop();
    } else {
        // nothing found: back to the library wall as it was, without a
        // popup; the box itself says that the text matched nothing
        leaveSearchWall();
        // An empty text that finds nothing is not marked as a miss.
        markSearchMiss(!text.empty());
    }
}

void CoverWall::markSearchMiss(bool miss)
{
    QLineEdit *box = m_controls.searchBox;
    // The property changes only when the state differs; unpolish and polish make the style sheet
    // re-evaluate the "vmiss" selector, which a plain property change does not do.
    if (!box || box->property("vmiss").toBool() == miss)
        return;
    box->setProperty("vmiss", miss);
    box->style()->unpolish(box);
    box->style()->polish(box);
    // The note is created once, on the box's parent so it can sit outside the box, and it ignores
    // the mouse so the controls under it stay clickable.
    if (miss && !m_missNote && box->parentWidget()) {
        m_missNote = new QLabel(QStringLiteral("没有匹配的影片"), box->parentWidget());
        m_missNote->setObjectName(QStringLiteral("标签_搜索无结果"));
        m_missNote->setProperty("vrole", QStringLiteral("searchMiss"));
        m_missNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (!m_missNote)
        return;
    m_missNote->setVisible(miss);
    if (miss)
        placeMissNote();
}

void CoverWall::placeMissNote()
{
    // under the box, right-aligned with it: the header's buttons stay in view
    const QRect box = m_controls.searchBox->geometry();
    // adjustSize comes first so that width() is the text's width; a box at x 856 and 144 wide has
    // right() 999, so a 90-wide note goes to x 910 and ends at the same column 999.
    m_missNote->adjustSize();
    m_missNote->move(box.right() - m_missNote->width() + 1, box.bottom() + 6);
    // Raised so that widgets created later on the same parent do not cover it.
    m_missNote->raise();
}

void CoverWall::clearSearch()
{
    if (m_controls.searchBox)
        m_controls.searchBox->clear();
    if (m_controls.searchButton)
        m_controls.searchButton->show();
    if (m_controls.clearButton)
        m_controls.clearButton->hide();
    m_browse.searchMode = false;
    m_browse.searchList.clear();
    leaveSearchWall();
    if (m_controls.searchWall)
        m_controls.searchWall->hide();
    if (m_controls.libraryWall)
        m_controls.libraryWall->show();
}

void CoverWall::removeTiles(const TitleRemoval &removal)
{
    // A negative index means the title is not on that wall; the tiles go before applyRemoval edits
    // the key lists.
    if (removal.searchIndex >= 0)
        m_searchModel->removeTile(removal.searchIndex);
    if (removal.viewIndex >= 0)
        m_libraryModel->removeTile(removal.viewIndex);
    applyRemoval(removal, m_browse.viewList, m_browse.searchList);
    // Search mode ends when asked to or when its last result is gone; otherwise the counter shows
    // the size of the wall in use.
    if (removal.clearSearch || (m_browse.searchMode && m_browse.searchList.empty())) {
        clearSearch();
        return;
    }
    setCount(m_browse.searchMode ? m_browse.searchList.size() : m_browse.viewList.size());
}

void CoverWall::showSortState()
{
    QToolButton *button = m_controls.sortButton;
    if (!button)
        return;
    // The icon is drawn in the current text colour, so it has to be drawn again after a skin
    // change, as redraw does.
    const QColor text = QColor::fromRgba(static_cast<QRgb>(m_appearance.textColour));
    button->setIcon(sortDirectionIcon(m_browse.sortDirection == "DESC", text));
    const QString caption = QString::fromStdString(sortCaption(m_browse.sortField));
    button->setText(caption);
    button->setToolTip(caption);
}

void CoverWall::openSortMenu()
{
    if (refuseDuringRefresh())
        return;
    QToolButton *button = m_controls.sortButton;
    const bool descending = m_browse.sortDirection == "DESC";
    // the header's sort button is an icon button here, too narrow for the
    // menu's "button width - 50"; the menu keeps a readable width instead
    const int width = std::max(button ? button->width() - 50 : 0, 150);
    const PopupMenuStyle style = popupMenuStyle(m_appearance.skin, width);
    const std::string marked = markedSortEntry(m_browse.sortField);
    std::vector<PopupEntry> entries;
    for (const SortOrder &order : sortOrders()) {
        PopupEntry e{QString::fromUtf8(order.entry), {}};
        if (marked == order.entry)
            e.icon = sortDirectionIcon(descending, style.text, 18);
        entries.push_back(std::move(e));
    }
    QPoint at;
    if (button) // right-aligned under the button
        at = button->mapToGlobal(QPoint(button->width(), button->height() + 6)) -
             QPoint(width + 2, 0);
    m_menus->open(QString::fromUtf8(kSortMenu), std::move(entries), at, style);
}

bool CoverWall::dispatchMenu(const QString &menuName, const QString &entryText)
{
    // Returns false for any other menu so that the host can offer the choice elsewhere.
    if (menuName != QString::fromUtf8(kSortMenu))
        return false;
    chooseSort(entryText.toStdString());
    return true;
}

void CoverWall::chooseSort(const std::string &entry)
{
    if (refuseDuringRefresh())
        return;
    const SortState next = vesk::chooseSort({m_browse.sortField, m_browse.sortDirection}, entry);
    m_browse.sortField = next.column;
    m_browse.sortDirection = next.direction;
    showSortState();
    if (m_browse.searchMode) {
        // the same results again, in the new order
        m_browse.searchMode = false;
        showLibrary();
        runSearch(searchText());
    } else {
        showLibrary();
    }
}

void CoverWall::setScale(int sliderValue)
{
    // The slider runs 20 to 100, so the scale runs 10 to 50; integer halving maps both 50 and 51
    // to 25.
    m_browse.coverScale = sliderValue / 2;
    buildWall();
}

void CoverWall::redraw()
{
    showSortState();
    buildWall();
}

bool CoverWall::searchBoxEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (refuseDuringRefresh())
            return true;
        // Presses and releases are swallowed during a refresh; outside one, only the release
        // triggers the search, after the box has taken the key.
        if (event->type() == QEvent::KeyRelease)
            searchKeyReleased(static_cast<QKeyEvent *>(event)->key());
        return false;
    case QEvent::Move:
    case QEvent::Resize:
        if (m_missNote && m_missNote->isVisible())
            placeMissNote();
        return false;
    case QEvent::InputMethod:
        // text composed by an input method arrives without key events
        if (refuseDuringRefresh())
            return true;
        if (!static_cast<QInputMethodEvent *>(event)->commitString().isEmpty())
            QTimer::singleShot(0, this, [this] { searchKeyReleased(Qt::Key_unknown); });
        return false;
    default:
        return false;
    }
}

void CoverWall::searchKeyReleased(int key)
{
    if (!m_controls.searchBox)
        return;
    const std::string text = searchText();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Search-as-you-type runs only for libraries below kTypeSearchLimit; in bigger ones only Enter
    // searches and only Backspace on an empty box clears, and other keys do nothing.
    if (!enter && m_browse.viewList.size() < kTypeSearchLimit) {
        if (!text.empty())
            runSearch(text);
        else
            clearSearch();
    } else if (key == Qt::Key_Backspace && text.empty()) {
        clearSearch();
    } else if (enter) {
        runSearch(text);
    }
}

bool CoverWall::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_controls.searchBox && m_controls.searchBox)
        return searchBoxEvent(event);
    // Left-button releases on the two labels are consumed here; during a refresh the search label
    // still consumes its release but runs no search.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == m_controls.searchButton && m_controls.searchButton) {
            if (!refuseDuringRefresh())
                runSearch(searchText());
            return true;
        }
        if (watched == m_controls.clearButton && m_controls.clearButton) {
            clearSearch();
            return true;
        }
    }
    // Viewport events go to viewportEvent and events on a wall widget itself to selectionKey;
    // anything else falls through to the base filter.
    for (WallView *wall : {m_controls.libraryWall, m_controls.searchWall}) {
        if (wall && watched == wall->viewport())
            return viewportEvent(wall, event);
        if (wall && watched == wall)
            return selectionKey(wall, event);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vesk::ui
