/*
 * Runs a FolderWatcher over every library in the catalogue and brings its findings back to the
 * window. The enable box, the interval box and the skip box each call restart when changed.
 * restart reads the library list on the UI thread, then stops and restarts the watcher on a
 * separate thread. changed and note may be called off the UI thread, so each posts its work to the
 * controller's thread. Changes are gathered per library and handed to the hooks together by flush,
 * kGatherMs after the first of them.
 */
#include "scan/ui/watchcontroller.h"

#include "core/datafolder.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace vesk::ui
{

// The controller passes itself as the watcher's WatchHost, so reports arrive in changed and note.
// Any of the controls may be missing, and every use checks for that.
WatchController::WatchController(QWidget &window, RefreshState &refreshState, CatalogueDb &db,
                                 WatchControllerHooks hooks, QObject *parent)
    : QObject(parent), m_refreshState(refreshState), m_db(db), m_hooks(std::move(hooks)),
      m_box(window.findChild<QCheckBox *>(QString::fromUtf8(kCheckBox))),
      m_interval(window.findChild<QComboBox *>(QString::fromUtf8(kIntervalBox))),
      m_skipBox(window.findChild<QCheckBox *>(QStringLiteral("选择框_无nfo时跳过"))),
      m_note(window.findChild<QLabel *>(QString::fromUtf8(kNoteLabel))),
      m_watcher(std::make_unique<FolderWatcher>(cataloguePath(), cacheFolders(),
                                                static_cast<WatchHost &>(*this)))
{
    // Single-shot and started only when idle, so changes that arrive while it runs join the same
    // batch.
    m_gather = new QTimer(this);
    m_gather->setSingleShot(true);
    m_gather->setInterval(kGatherMs);
    connect(m_gather, &QTimer::timeout, this, &WatchController::flush);
    if (m_box)
        connect(m_box, &QCheckBox::toggled, this, [this] { restart(); });
    if (m_skipBox)
        connect(m_skipBox, &QCheckBox::toggled, this, [this] { restart(); });
    if (m_interval)
        connect(m_interval, &QComboBox::currentIndexChanged, this, [this] { restart(); });
}

WatchController::~WatchController()
{
    // Joining first keeps the destructor's stop from running alongside a restart thread's stop or
    // start.
    waitForStart();
    m_watcher->stop();
}

void WatchController::waitForStart()
{
    if (m_starter.joinable())
        m_starter.join();
}

WatchOptions WatchController::currentOptions() const
{
    WatchOptions o;
    o.skipWithoutNfo = m_skipBox && m_skipBox->isChecked();
    bool ok = false;
    // Minutes from the box text: "5" gives 300000 ms; a missing box, a non-number or a value of 0
    // or less falls back to 10 minutes.
    const int minutes = m_interval ? m_interval->currentText().toInt(&ok) : 10;
    o.remoteCheckMs = (ok && minutes > 0 ? minutes : 10) * 60 * 1000;
    // The window's own refresh goes first; the watcher's work waits for it.
    RefreshState *state = &m_refreshState;
    // The flag is read at each call, so the watcher holds its writes for as long as a window
    // refresh runs.
    o.mayWrite = [state] { return !state->refreshRunning.load(); };
    return o;
}

void WatchController::restart()
{
    // Joins the previous restart thread, so only one runs at a time and m_starter can be assigned
    // again without terminating.
    waitForStart();
    m_notes.clear();
    if (m_note)
        m_note->clear();
    // A missing enable box counts as on.
    const bool on = !m_box || m_box->isChecked();
    std::vector<WatchedLibrary> libraries;
    if (on) {
        LibraryCatalogue catalogue(m_db);
        // Libraries whose record cannot be read are left out.
        for (const std::string &name : catalogue.libraryNames())
            if (const auto record = catalogue.readLibrary(name))
                libraries.push_back({name, record->folders});
    }
    WatchOptions options = currentOptions();
    FolderWatcher *watcher = m_watcher.get();
    // Stopping finishes the work in hand and the census walks every library
    // folder: neither belongs on the UI thread.
    m_starter = std::thread([watcher, on, libraries = std::move(libraries),
                             options = std::move(options)]() mutable {
        watcher->stop();
        // When the box is off or there are no libraries, the watcher stays stopped.
        if (on && !libraries.empty())
            watcher->start(std::move(libraries), std::move(options));
    });
}

void WatchController::changed(WatchChange change, const std::string &library,
                              const std::string &key)
{
    QMetaObject::invokeMethod(
        this,
        [this, change, library, key] {
            // The first change for a library creates its entry.
            Gathered &g = m_gathered[library];
            if (change == WatchChange::Removed)
                g.removed.push_back(key);
            else if (change == WatchChange::Reread)
                g.reread.push_back(key);
            else
                g.imported.push_back(key);
            if (!m_gather->isActive())
                m_gather->start();
        },
        Qt::QueuedConnection);
}

void WatchController::note(const std::string &text)
{
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            // Each distinct text is shown once; the list is cleared on every restart.
            if (std::find(m_notes.begin(), m_notes.end(), text) != m_notes.end())
                return;
            m_notes.push_back(text);
            if (!m_note)
                return;
            QStringList lines;
            for (const std::string &n : m_notes)
                lines << QString::fromStdString(n);
            m_note->setText(lines.join(QLatin1Char('\n')));
            m_note->show();
        },
        Qt::QueuedConnection);
}

void WatchController::flush()
{
    // Swapping empties m_gathered first, so changes posted while the hooks run form the next
    // batch.
    std::map<std::string, Gathered> gathered;
    gathered.swap(m_gathered);
    for (const auto &[library, g] : gathered) {
        if (m_hooks.follow)
            m_hooks.follow(library, g.removed, g.reread);
        // Rereads go only to follow; reported is called only when something was imported or
        // removed.
        if (m_hooks.reported && (!g.imported.empty() || !g.removed.empty()))
            m_hooks.reported(library, g.imported, g.removed);
    }
}

} // namespace vesk::ui
