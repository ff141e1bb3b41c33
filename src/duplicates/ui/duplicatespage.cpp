/*
 * A Qt page that finds duplicate titles and lets the person keep one copy of each group. reload
 * runs findDuplicates and readTitleFacts on a worker thread with its own catalogue connection,
 * then hands the report and facts to the UI thread, which rebuilds a card for every title of every
 * group. keepTitle plans on a worker, asks for confirmation and applies the plan on the UI thread
 * through m_db; markNotDuplicate stores apart pairs and reloads. m_loading stops a reload and a
 * keep from overlapping, runOnWorker waits for any previous worker, and a DuplicateHasher computes
 * picture hashes alongside, reporting through its progress and finished signals.
 */
#include "duplicates/ui/duplicatespage.h"

#include "core/datafolder.h"
#include "duplicates/duplicatesettings.h"
#include "duplicates/hashpairing.h"
#include "duplicates/hashrunner.h"
#include "duplicates/keepcopy.h"
#include "scan/videoparts.h"
#include "storage/cataloguedb.h"
#include "storage/settingsfile.h"
#include "widgets/confirmbox.h"
#include "widgets/controls.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

namespace vesk::ui
{

namespace
{

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// The distance box's index 0, 1 and 2 picks from here; reload clamps the index into that range.
const int kDistances[] = {kDistanceExact, kDistanceClose, kDistanceLoose};

// The folder a person recognises: the key without its trailing "/".
QString folderText(const std::string &key)
{
    // "/films/a/" shows as "/films/a"; a key of just "/" is kept whole.
    return qs(key.size() > 1 && key.back() == '/' ? key.substr(0, key.size() - 1) : key);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("有") : QStringLiteral("无");
}

} // namespace

DuplicatesPage::DuplicatesPage(QWidget *parent, std::string cataloguePath, CatalogueDb &db,
                               DuplicatesPageHooks hooks)
    : QWidget(parent), m_cataloguePath(std::move(cataloguePath)), m_db(db),
      m_hooks(std::move(hooks)), m_hasher(std::make_unique<DuplicateHasher>())
{
    setObjectName(QStringLiteral("页面_重复"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto *bar = new QHBoxLayout;
    auto *title = label(this, "标签_重复", {}, QStringLiteral("重复"), "title");
    bar->addWidget(title);
    m_kindBox = comboBox(
        this, "下拉框_重复方式", {},
        {QStringLiteral("相同番号"), QStringLiteral("相同文件"), QStringLiteral("相同画面")});
    m_distanceBox =
        comboBox(this, "下拉框_画面差异", {},
                 {QStringLiteral("完全相同"), QStringLiteral("相近"), QStringLiteral("宽松")}, 1);
    m_findButton = textButton(this, "按钮_查找重复", {}, QStringLiteral("查找"), "primary");
    m_hashButton = textButton(this, "按钮_计算画面指纹", {}, QStringLiteral("计算画面指纹"));
    m_progress = makeControl<QProgressBar>(this, "进度条_画面指纹");
    m_progress->setFixedWidth(160);
    m_progress->setTextVisible(true);
    m_progress->hide();
    m_status = label(this, "标签_重复状态", {}, QString(), "muted");
    for (QWidget *w : std::initializer_list<QWidget *>{m_kindBox, m_distanceBox, m_findButton,
                                                       m_hashButton, m_progress, m_status})
        bar->addWidget(w);
    bar->addStretch(1);
    column->addLayout(bar);

    m_scroll = makeControl<QScrollArea>(this, "滚动框_重复");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);

    // The distance only matters to picture comparison, so it is enabled just for that kind, both
    // here and whenever the kind changes.
    m_distanceBox->setEnabled(false);
    connect(m_kindBox, &QComboBox::currentIndexChanged, this, [this] {
        m_distanceBox->setEnabled(kind() == DuplicateKind::Picture);
        reload();
    });
    connect(m_distanceBox, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    connect(m_findButton, &QPushButton::clicked, this, [this] { reload(); });
    // One button both starts and stops hashing; startHashing and the finished handler switch its
    // text.
    connect(m_hashButton, &QPushButton::clicked, this, [this] {
        if (m_hasher->isRunning())
            m_hasher->stop();
        else
            startHashing();
    });
    connect(m_hasher.get(), &DuplicateHasher::progress, this, [this](int done, int total) {
        // Keeps the maximum at least 1, since a 0 to 0 range would put the bar into its busy
        // display.
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(done);
        m_progress->setFormat(QStringLiteral("%1/%2").arg(done).arg(total));
        if (m_hooks.taskbar)
            m_hooks.taskbar(done, total);
    });
    connect(m_hasher.get(), &DuplicateHasher::finished, this, [this](int made, bool stopped) {
        m_hashButton->setText(QStringLiteral("计算画面指纹"));
        m_progress->hide();
        if (m_hooks.taskbar)
            m_hooks.taskbar(0, 0);
        m_status->setText(stopped ? QStringLiteral("已停止,下次从停下处继续")
                                  : QStringLiteral("画面指纹已完成,新计算%1个").arg(made));
        emit hashingFinished(made, stopped);
        // New hashes only change picture groups, so only that view is reloaded.
        if (kind() == DuplicateKind::Picture)
            reload();
    });
}

DuplicatesPage::~DuplicatesPage()
{
    // Set before waiting, so a running planKeep, which polls this flag, can stop early; the wait
    // keeps the worker from outliving the page its lambdas use.
    m_closing = true;
    if (m_worker)
        m_worker->wait();
}

DuplicateKind DuplicatesPage::kind() const
{
    // Indices follow the order of the kind box's items; any other index falls back to Code.
    switch (m_kindBox->currentIndex()) {
    case 1:
        return DuplicateKind::File;
    case 2:
        return DuplicateKind::Picture;
    default:
        return DuplicateKind::Code;
    }
}

void DuplicatesPage::runOnWorker(std::function<void()> work, std::function<void()> then)
{
    // Blocks until the previous worker ends, so at most one worker runs at a time.
    if (m_worker)
        m_worker->wait();
    QThread *thread = QThread::create(std::move(work));
    m_worker = thread;
    // The connection's context is the page, which lives on the UI thread, so `then` runs there
    // after the worker's work is done.
    connect(thread, &QThread::finished, this, [then = std::move(then)] { then(); });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowPriority);
}

void DuplicatesPage::reload()
{
    // A request made while one is running is dropped, not queued.
    if (m_loading)
        return;
    m_loading = true;
    m_findButton->setEnabled(false);
    m_status->setText(QStringLiteral("正在查找..."));
    const DuplicateKind k = kind();
    const int distance = kDistances[std::clamp(m_distanceBox->currentIndex(), 0, 2)];
    // Shared between both lambdas: the worker fills it and the UI-thread step moves from it.
    auto result = std::make_shared<std::pair<DuplicateReport, std::vector<TitleFacts>>>();
    const std::string path = m_cataloguePath;
    runOnWorker(
        [result, path, k, distance] {
            // The worker opens its own connection from the path instead of using m_db.
            CatalogueDb db;
            // If the catalogue cannot be opened, the result stays empty and the page shows no
            // groups.
            if (!db.open(path))
                return;
            const SettingsFile settings(settingsPath());
            result->first = findDuplicates(db, k, distance, savedDurationDifference(settings));
            for (const DuplicateGroup &g : result->first.groups)
                for (int t : g.titles) {
                    // Facts are only read for titles that lie in some group; the vector is sized
                    // to all titles so index t is valid and ungrouped titles keep default facts.
                    if (result->second.size() < result->first.titles.size())
                        result->second.resize(result->first.titles.size());
                    result->second[std::size_t(t)] =
                        readTitleFacts(db, result->first.titles[std::size_t(t)]);
                }
        },
        [this, result] {
            m_report = std::move(result->first);
            m_facts = std::move(result->second);
            // Sized again because the worker may have returned early or found no groups, and
            // titleCard indexes m_facts by title.
            m_facts.resize(m_report.titles.size());
            m_loading = false;
            m_findButton->setEnabled(true);
            m_status->setText(m_report.groups.empty() ? QStringLiteral("没有找到重复")
                                                      : QStringLiteral("共%1组").arg(groupCount()));
            buildGroups();
            emit groupCountChanged(groupCount());
            emit loaded();
        });
}

void DuplicatesPage::buildGroups()
{
    // Every reload builds a fresh content widget; the scroll area discards the previous one when
    // this one is set.
    auto *content = new QWidget;
    setRole(content, "page");
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    for (int g = 0; g < groupCount(); ++g) {
        const DuplicateGroup &group = m_report.groups[std::size_t(g)];
        auto *box = new QFrame;
        box->setObjectName(QStringLiteral("分组_重复%1").arg(g + 1));
        setRole(box, "card");
        auto *inner = new QVBoxLayout(box);
        inner->setContentsMargins(14, 10, 14, 12);
        auto *heading = new QLabel(QStringLiteral("第%1组  %2  (%3部)")
                                       .arg(g + 1)
                                       .arg(qs(group.key))
                                       .arg(group.titles.size()));
        setRole(heading, "heading");
        inner->addWidget(heading);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        for (int t : group.titles)
            row->addWidget(titleCard(g, t), 1);
        inner->addLayout(row);
        column->addWidget(box);
    }
    column->addStretch(1);
    m_scroll->setWidget(content);
}

// `title` indexes both m_report.titles and m_facts, which reload keeps the same size.
QWidget *DuplicatesPage::titleCard(int group, int title)
{
    const DuplicateTitle &t = m_report.titles[std::size_t(title)];
    const TitleFacts &f = m_facts[std::size_t(title)];
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("卡片_重复影片"));
    setRole(card, "plain");
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(3);
    auto *where = new QLabel(qs(t.library) + QStringLiteral(" · ") + folderText(t.key));
    where->setWordWrap(true);
    where->setToolTip(folderText(t.key));
    column->addWidget(where);
    // A width of 0 means the header gave none, so the resolution shows as "?".
    const QString resolution = f.media.width > 0
                                   ? QStringLiteral("%1x%2").arg(f.media.width).arg(f.media.height)
                                   : QStringLiteral("?");
    QStringList lines{
        QStringLiteral("番号: %1").arg(qs(t.code)),
        QStringLiteral("分辨率: %1   时长: %2").arg(resolution, qs(durationText(f.duration))),
        QStringLiteral("大小: %1   码率: %2 kb/s")
            .arg(qs(sizeText(f.size)))
            .arg(f.media.bitrate / 1000),
        QStringLiteral("编码: %1   分段: %2").arg(qs(f.media.codec)).arg(f.parts),
        QStringLiteral("收藏: %1   已看: %2")
            .arg(f.favourite ? QStringLiteral("是") : QStringLiteral("否"),
                 f.watched ? QStringLiteral("是") : QStringLiteral("否")),
        QStringLiteral("nfo: %1   海报: %2   预览图: %3")
            .arg(yesNo(f.hasNfo), yesNo(f.hasPoster), yesNo(f.hasPreviews)),
    };
    auto *facts = new QLabel(lines.join('\n'));
    setRole(facts, "muted");
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(facts);

    auto *buttons = new QHBoxLayout;
    auto *open = textButton(card, "按钮_打开文件夹", {}, QStringLiteral("打开文件夹"));
    auto *play = textButton(card, "按钮_播放", {}, QStringLiteral("播放"));
    auto *keep = textButton(card, "按钮_保留此项", {}, QStringLiteral("保留此项"), "primary");
    auto *apart = textButton(card, "按钮_不是重复", {}, QStringLiteral("不是重复"));
    for (QPushButton *b : {open, play, keep, apart})
        buttons->addWidget(b);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);

    // The key is copied into the lambdas because a reload replaces m_report while the card may
    // still be clicked.
    const std::string key = t.key;
    connect(open, &QPushButton::clicked, this, [this, key] {
        if (m_hooks.openFolder)
            m_hooks.openFolder(key);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(key)));
    });
    const std::string first = t.files.empty() ? std::string() : t.files.front().path;
    // Play is enabled when a file is listed or the folder had parts when the facts were read; a
    // click without a listed file uses the first of videoParts at that moment, and does nothing if
    // there is none.
    play->setEnabled(!first.empty() || f.parts > 0);
    connect(play, &QPushButton::clicked, this, [this, first, key] {
        std::string file = first;
        if (file.empty()) {
            const std::vector<std::string> parts = videoParts(key);
            if (!parts.empty())
                file = parts.front();
        }
        if (file.empty())
            return;
        if (m_hooks.play)
            m_hooks.play(file);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(file)));
    });
    connect(keep, &QPushButton::clicked, this, [this, group, title] { keepTitle(group, title); });
    connect(apart, &QPushButton::clicked, this,
            [this, group, title] { markNotDuplicate(group, title); });
    return card;
}

void DuplicatesPage::keepTitle(int group, int title)
{
    // Ignored while a find or another keep is running, or when the group index is out of range.
    if (m_loading || group < 0 || group >= groupCount())
        return;
    // The busy hook refuses a keep while another job holds the catalogue, telling the person
    // through the popup when one is set.
    if (m_hooks.busy && m_hooks.busy()) {
        if (m_hooks.popup)
            m_hooks.popup(QStringLiteral("当前正在刷新目录,请稍后再试..."), QStringLiteral("失败"));
        return;
    }
    // Held until the plan returns, so neither reload nor another keep runs meanwhile.
    m_loading = true;
    m_status->setText(QStringLiteral("正在核对文件..."));
    auto plan = std::make_shared<KeepPlan>();
    // The worker changes only its own copy of the titles, never m_report.
    auto titles = std::make_shared<std::vector<DuplicateTitle>>(m_report.titles);
    // The proof needs every file of the group listed, whatever kind found it.
    const DuplicateGroup chosen = m_report.groups[std::size_t(group)];
    const std::string path = m_cataloguePath;
    runOnWorker(
        [this, plan, titles, chosen, title, path] {
            CatalogueDb db;
            if (!db.open(path))
                return;
            // Only a title still in the catalogue has its folder listed.
            for (int t : chosen.titles) {
                DuplicateTitle &d = (*titles)[std::size_t(t)];
                // A title's files are listed only when none are, and only when a row with its key
                // is still in its library.
                if (d.files.empty())
                    for (const DuplicateTitle &row : loadDuplicateTitles(db, {d.library}, false))
                        if (row.key == d.key)
                            d.files = listVideoFiles(d.key);
            }
            // planKeep sees every catalogued title, with the group's titles appended after them.
            std::vector<DuplicateTitle> all = loadDuplicateTitles(db, {}, false);
            for (const DuplicateTitle &t : *titles)
                all.push_back(t);
            // Indices of the chosen group point into *titles, which lie at the end.
            DuplicateGroup shifted = chosen;
            // With 500 catalogue titles loaded, the appended titles start at 500, so group index 3
            // becomes 503 and the kept index moves by the same amount.
            const int offset = int(all.size() - titles->size());
            for (int &t : shifted.titles)
                t += offset;
            *plan = planKeep(all, shifted, title + offset, allLibraryFolders(db), &m_closing);
        },
        [this, plan] {
            m_loading = false;
            m_status->setText(QStringLiteral("共%1组").arg(groupCount()));
            // A plan left empty, as when the catalogue could not be opened, or one cut short by
            // closing asks nothing.
            if (plan->kept.key.empty() || plan->stopped)
                return;
            const QString question = qs(keepConfirmationText(*plan));
            // The confirm hook replaces the dialog when set; from the dialog only the answer 1
            // counts as yes.
            const bool yes = m_hooks.confirm
                                 ? m_hooks.confirm(question)
                                 : askConfirmation(this, QStringLiteral("保留此项"), question,
                                                   QStringLiteral("取消&&确定")) == 1;
            if (!yes)
                return;
            // Runs on the UI thread through the page's own connection, and only after
            // confirmation.
            const KeepOutcome outcome = applyKeep(m_db, *plan);
            if (m_hooks.popup) {
                // Only the first failure is shown.
                if (outcome.failures.empty())
                    m_hooks.popup(QStringLiteral("已保留,删除记录%1条,移到回收站%2部")
                                      .arg(outcome.rowsRemoved)
                                      .arg(outcome.trashed),
                                  QStringLiteral("完成"));
                else
                    m_hooks.popup(qs(outcome.failures.front()), QStringLiteral("失败"));
            }
            // The hook is called only when at least one row actually went.
            if (outcome.rowsRemoved > 0 && m_hooks.rowsRemoved)
                m_hooks.rowsRemoved();
            // Reloads whatever the outcome, so the groups show what is left.
            reload();
        });
}

void DuplicatesPage::markNotDuplicate(int group, int title)
{
    if (m_loading || group < 0 || group >= groupCount())
        return;
    const DuplicateGroup &g = m_report.groups[std::size_t(group)];
    const DuplicateTitle &t = m_report.titles[std::size_t(title)];
    bool stored = true;
    // The title is paired with each other title of the group; `&& stored` comes last so every pair
    // is still tried after one fails.
    for (int other : g.titles)
        if (other != title)
            stored =
                storeApartPair(m_db, t.ref(), m_report.titles[std::size_t(other)].ref()) && stored;
    if (!stored && m_hooks.popup)
        m_hooks.popup(QStringLiteral("数据库正被其他程序写入,未能保存,请稍后再试..."),
                      QStringLiteral("失败"));
    reload();
}

void DuplicatesPage::startHashing()
{
    // When the hasher refuses to start, the button and bar stay as they are.
    if (!m_hasher->start(m_cataloguePath))
        return;
    m_hashButton->setText(QStringLiteral("停止"));
    // A 0 to 0 range shows the bar as busy until the first progress report sets real bounds.
    m_progress->setRange(0, 0);
    m_progress->show();
    m_status->setText(QStringLiteral("正在计算画面指纹..."));
}

} // namespace vesk::ui
