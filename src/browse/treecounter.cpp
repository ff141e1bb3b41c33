#include "browse/treecounter.h"

#include "browse/continuewatching.h"
#include "storage/cataloguedb.h"

#include <QMetaObject>

namespace vesk
{

TreeCounter::TreeCounter(std::string cataloguePath, QObject *parent)
    : QObject(parent), m_path(std::move(cataloguePath))
{
    m_thread = std::thread([this] { run(); });
}

TreeCounter::~TreeCounter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopping = true;
    m_wake.notify_all();
    m_thread.join();
}

void TreeCounter::request(std::vector<std::string> libraries)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_libraries = std::move(libraries);
        m_latest = ++m_requested;
    }
    m_wake.notify_all();
}

bool TreeCounter::countAll(CatalogueDb &db, const std::vector<std::string> &libraries,
                           uint64_t generation, std::vector<LibraryCounts> &out)
{
    auto stale = [&] { return m_stopping || m_latest != generation; };
    // Each count is a statement of its own: the catalogue is read-locked
    // only for one search at a time, so a write of the window's (a mark, a
    // position) waits at most that long.
    for (const std::string &library : libraries) {
        LibraryCounts counts;
        counts.library = library;
        counts.inProgress = inProgressCount(db, library);
        for (SavedSearch &search : savedSearches(db, library)) {
            if (stale())
                return false;
            std::string error;
            // Counted without a folder and in any order: what a click on the node shows.
            const int64_t n = countSearch(db, search.text, library, {}, SortState{}, &error);
            counts.saved.push_back({std::move(search), n, std::move(error)});
        }
        out.push_back(std::move(counts));
        if (stale())
            return false;
    }
    return true;
}

void TreeCounter::run()
{
    CatalogueDb db;
    for (;;) {
        std::vector<std::string> libraries;
        uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || m_taken != m_latest; });
            if (m_stop)
                return;
            libraries = m_libraries;
            generation = m_taken = m_latest;
        }
        // The file may have been replaced since (a catalogue reset): a fresh
        // connection per request costs a millisecond and always reads it.
        std::vector<LibraryCounts> counts;
        // Mapped as the window's own connection is: the searches read the
        // whole table, and the pages are the ones the window maps already.
        if (!db.open(m_path, true))
            counts.clear(); // nothing to count from: the nodes keep their texts
        else if (!countAll(db, libraries, generation, counts))
            continue;
        db.close();
        QMetaObject::invokeMethod(
            this,
            [this, generation, counts = std::move(counts)]() mutable {
                // a newer request is under way: its counts follow
                if (generation != m_requested)
                    return;
                m_counts = std::move(counts);
                m_delivered = generation;
                emit counted();
            },
            Qt::QueuedConnection);
    }
}

} // namespace vesk
