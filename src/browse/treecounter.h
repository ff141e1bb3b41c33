#pragma once
// The counts beside the navigation tree's "继续观看" and saved-search nodes,
// made on a thread of their own over a connection of their own to the
// catalogue file. A saved search is a full-table search and the
// continue-watching count reads every position, so with many titles or many
// searches they take seconds; the window asks and goes on, and the counts
// arrive with counted() on the asking thread.

#include "browse/savedsearchquery.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vesk
{

struct LibraryCounts {
    std::string library;
    int64_t inProgress = 0;
    // in the order they were saved; a failed search has its error set
    std::vector<SavedSearchCount> saved;
};

class TreeCounter : public QObject
{
    Q_OBJECT
public:
    // cataloguePath: the file the window's own connection has open.
    explicit TreeCounter(std::string cataloguePath, QObject *parent = nullptr);
    // Stops the count under way at its next search and waits for the thread.
    ~TreeCounter() override;

    // Counts these libraries again. A request made while another is being
    // counted replaces it: only the last one is ever delivered.
    void request(std::vector<std::string> libraries);
    // True from a request until its counts are delivered.
    [[nodiscard]] bool pending() const { return m_delivered != m_requested; }
    // What the last counted() delivered.
    [[nodiscard]] const std::vector<LibraryCounts> &counts() const { return m_counts; }

signals:
    void counted();

private:
    void run();
    // False when a newer request or the end came while counting.
    bool countAll(CatalogueDb &db, const std::vector<std::string> &libraries, uint64_t generation,
                  std::vector<LibraryCounts> &out);

    const std::string m_path;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::string> m_libraries; // the request waiting to be counted
    uint64_t m_requested = 0;             // touched on the asking thread only
    std::atomic<uint64_t> m_latest{0};    // the newest request, for the worker to see
    uint64_t m_taken = 0;                 // the request the worker last took (under m_mutex)
    uint64_t m_delivered = 0;
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};
    std::vector<LibraryCounts> m_counts;
    std::thread m_thread;
};

} // namespace vesk
