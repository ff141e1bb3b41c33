#include "scan/refreshengine.h"

#include "scan/folderwalker.h"
#include "scan/markcarrier.h"
#include "scan/titlefolderscan.h"
#include "scan/titlereader.h"
#include "scan/titlewriter.h"
#include "storage/catalogueschema.h"
#include "storage/foldertimes.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

namespace vesk {

std::string elapsedText(int64_t ms)
{
    if (ms < 0)
        ms = 0;
    if (ms >= 5000)
        return "耗时：" + std::to_string(ms / 1000) + "秒";
    return "耗时：" + std::to_string(ms) + "毫秒";
}

int64_t tickCount()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string unavailableFolderText(const std::string &folder)
{
    return "目录不可用,已跳过:" + folder;
}

RefreshEngine::RefreshEngine(CatalogueDb &db, CacheFolders caches)
    : m_db(db), m_caches(std::move(caches))
{
}

std::vector<std::string> RefreshEngine::collectTitleFolders(const std::vector<std::string> &folders,
                                                            const RefreshOptions &options,
                                                            std::string *failure,
                                                            const std::function<void(std::size_t)> &scanned)
{
    std::vector<std::string> titles;
    std::unordered_set<std::string> seen;
    auto add = [&](std::string folder) {
        if (folder.empty())
            return;
        if (seen.insert(folder).second)
            titles.push_back(std::move(folder));
    };
    const std::string extensions = options.skipWithoutNfo ? "nfo" : kVideoExtensionText;
    std::vector<std::string> files;
    WalkOptions walk;
    walk.linkRoots = folders;
    std::size_t foldersBefore = 0; // read by the walks of the folders before
    std::size_t foldersRead = 0;
    if (scanned)
        walk.progress = [&](std::size_t n) {
            foldersRead = foldersBefore + n;
            scanned(foldersRead);
        };
    for (const std::string &folder : folders) {
        if (options.fileSearch) {
            FileSearchResult found = options.fileSearch(folder, options.skipWithoutNfo);
            if (!found.failure.empty()) {
                if (failure)
                    *failure = std::move(found.failure);
                break;
            }
            for (std::string &f : found.titleFolders)
                add(std::move(f));
            continue;
        }
        files.clear();
        foldersBefore = foldersRead;
        walkFolder(folder, extensions, true, files, walk);
        for (const std::string &file : files) {
            // The file's own folder, "/" kept; the walker only gives files.
            const std::size_t slash = file.rfind('/');
            if (slash != std::string::npos)
                add(file.substr(0, slash + 1));
        }
    }
    return titles;
}

namespace {

// Prepares titles on a pool of workers, handing them back strictly in order
// and never running more than a window ahead of the consumer.
class PreparePipeline {
public:
    PreparePipeline(const std::vector<std::string> &titles, const std::vector<bool> &wanted,
                    const CacheFolders &caches)
        : m_titles(titles), m_wanted(wanted), m_caches(caches)
    {
        unsigned n = std::thread::hardware_concurrency();
        if (n == 0)
            n = 2;
        m_window = std::max<std::size_t>(16, n * 8);
        // Workers never run more than a window ahead of the consumer, so a
        // ring of that size holds every title in flight.
        m_slots.resize(m_window);
        for (unsigned i = 0; i < n; ++i)
            m_workers.emplace_back([this] { work(); });
    }

    ~PreparePipeline()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        for (auto &t : m_workers)
            t.join();
    }

    // Blocks until title i is prepared and hands it over.
    PreparedTitle take(std::size_t i)
    {
        std::unique_lock lock(m_mutex);
        m_consumed = i;
        m_cv.notify_all();
        auto &slot = m_slots[i % m_window];
        m_cv.wait(lock, [&] { return slot.has_value(); });
        PreparedTitle out = std::move(*slot);
        slot.reset();
        m_consumed = i + 1;
        m_cv.notify_all();
        return out;
    }

private:
    void work()
    {
        while (true) {
            std::size_t i;
            {
                std::unique_lock lock(m_mutex);
                m_cv.wait(lock, [&] {
                    skipUnwanted();
                    return m_stop || m_next >= m_titles.size() || m_next < m_consumed + m_window;
                });
                skipUnwanted();
                if (m_stop || m_next >= m_titles.size())
                    return;
                i = m_next++;
            }
            PreparedTitle prepared = prepareTitle(m_titles[i], m_caches);
            {
                std::lock_guard lock(m_mutex);
                m_slots[i % m_window] = std::move(prepared);
            }
            m_cv.notify_all();
        }
    }

    void skipUnwanted()
    {
        while (m_next < m_titles.size() && !m_wanted[m_next])
            ++m_next;
    }

    const std::vector<std::string> &m_titles;
    const std::vector<bool> &m_wanted;
    const CacheFolders &m_caches;
    std::vector<std::optional<PreparedTitle>> m_slots;
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::size_t m_next = 0;
    std::size_t m_consumed = 0;
    std::size_t m_window = 16;
    bool m_stop = false;
};

// A library folder is unavailable when it is gone or cannot be listed, or
// when it is empty while the catalogue still holds titles under it: the bare
// mount point of a disk that is not mounted looks exactly like that.
bool isUnavailable(const std::string &folder, const std::unordered_set<std::string> &keys)
{
    switch (folderListing(folder)) {
    case FolderListing::Missing:
    case FolderListing::Unlistable:
        return true;
    case FolderListing::HasEntries:
        return false;
    case FolderListing::Empty:
        break;
    }
    const std::string prefix = withTrailingSlash(folder);
    for (const std::string &key : keys)
        if (key.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// Marks the titles that have no row yet, in one ordered pass over the
// table's keys against the titles sorted the same way (by bytes, as SQLite's
// BINARY collation orders text): no set of every key to build, which was a
// third of re-checking an unchanged library. Returns false when the keys do
// not come in that order (the caller then reads them into a set).
bool markMissingRows(CatalogueDb &db, const std::string &table,
                     const std::vector<std::string> &titles, std::vector<bool> &wanted)
{
    std::vector<uint32_t> order(titles.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return titles[a] < titles[b]; });
    std::fill(wanted.begin(), wanted.end(), true);
    Statement rows = db.prepare("select only_code from " + table + " order by only_code");
    std::string previous;
    std::size_t i = 0;
    while (i < order.size() && rows.step()) {
        const std::string_view key = rows.columnView(0);
        if (key < previous)
            return false;
        while (i < order.size() && std::string_view(titles[order[i]]) < key)
            ++i;
        while (i < order.size() && std::string_view(titles[order[i]]) == key)
            wanted[order[i++]] = false;
        previous.assign(key);
    }
    return true;
}

bool isUnder(const std::string &key, const std::vector<std::string> &prefixes)
{
    for (const std::string &prefix : prefixes)
        if (key.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

} // namespace

RefreshOutcome RefreshEngine::run(RefreshMode mode, const RefreshOptions &options,
                                  RefreshHost &host)
{
    RefreshOutcome outcome;
    const int64_t startTick = tickCount();
    const bool force = mode == RefreshMode::Overwrite || mode == RefreshMode::OneTitle;
    const std::string &library = options.library;
    const bool usable = isSafeIdentifier(library);
    const std::string table = libraryTable(library);

    host.progress(mode == RefreshMode::Overwrite ? "正在覆盖刷新当前媒体库,请等待..."
                                                 : "正在新增刷新当前媒体库,请等待...");

    // Everything that changes rows happens inside this savepoint (renewed per
    // batch for the modes that only add titles).
    std::optional<Savepoint> savepoint;
    savepoint.emplace(m_db, "事务");
    if (!savepoint->isOpen()) {
        outcome.failure = catalogueWriteFailure(savepoint->errorCode(), savepoint->errorMessage());
        return outcome;
    }
    if (mode == RefreshMode::Overwrite && usable)
        m_db.execute("delete from " + table);

    std::vector<std::string> folders;
    if (mode == RefreshMode::Overwrite || mode == RefreshMode::AddNew) {
        LibraryCatalogue libraries(m_db);
        if (auto record = libraries.readLibrary(library))
            folders = record->folders;
    } else if (!options.target.empty()) {
        folders.push_back(options.target);
    }

    // The table's keys, read once: the prune checks them, and without force
    // they tell which titles are present already (their insert would fail).
    const bool prune = mode == RefreshMode::AddNew && options.pruneMissing && usable;
    std::unordered_set<std::string> existing;
    // A library-wide add refresh without the prune asks only which titles
    // are new: that is answered later by one ordered pass (markMissingRows).
    const bool keysByOrder = usable && !prune && !force && mode == RefreshMode::AddNew &&
                             options.onlyUnder.empty();
    auto readKeys = [&] {
        Statement rows = m_db.prepare("select only_code from " + table);
        while (rows.step())
            existing.insert(rows.columnBytes(0));
    };
    if (usable && !keysByOrder && (prune || (!force && !folders.empty())))
        readKeys();

    // The prune and the one-folder refresh leave unavailable folders and
    // every row under them alone: an unplugged disk must not cost the marks.
    std::vector<std::string> skippedPrefixes;
    if (prune || mode == RefreshMode::OneFolder) {
        std::vector<std::string> available;
        for (const std::string &folder : folders) {
            std::string prefix = withTrailingSlash(folder);
            if (std::find(skippedPrefixes.begin(), skippedPrefixes.end(), prefix) !=
                skippedPrefixes.end())
                continue; // listed twice; reported once
            if (isUnavailable(folder, existing)) {
                outcome.unavailableFolders.push_back(folder);
                skippedPrefixes.push_back(std::move(prefix));
                continue;
            }
            available.push_back(folder);
        }
        folders = std::move(available);
    }

    // The watcher's narrow refresh: the changed folders stand in for the
    // library's, minus those under a folder the guard skipped.
    std::vector<std::string> narrowPrefixes;
    if (mode == RefreshMode::AddNew && !options.onlyUnder.empty()) {
        folders.clear();
        for (const std::string &folder : options.onlyUnder) {
            std::string prefix = withTrailingSlash(folder);
            if (isUnder(prefix, skippedPrefixes))
                continue;
            folders.push_back(folder);
            narrowPrefixes.push_back(std::move(prefix));
        }
    }

    std::optional<MarkCarrier> marks;
    if (prune) {
        marks.emplace(m_db, table);
        Statement del = m_db.prepare("delete from " + table + " where only_code = ?");
        for (auto it = existing.begin(); it != existing.end();) {
            // Rows under a skipped folder are not even looked at on disk.
            if (isUnder(*it, skippedPrefixes) ||
                (!options.onlyUnder.empty() && !isUnder(*it, narrowPrefixes)) ||
                folderExists(*it)) {
                ++it;
                continue;
            }
            marks->rememberPruned(*it);
            del.reset();
            del.bind(1, *it);
            if (del.exec())
                outcome.removed += static_cast<std::size_t>(m_db.changes());
            it = existing.erase(it);
        }
        if (!marks->hasCandidates())
            marks.reset();
    }

    if (folders.empty() && outcome.unavailableFolders.empty()) {
        if (const int rc = savepoint->release(); rc != 0)
            outcome.failure = catalogueWriteFailure(rc, savepoint->errorMessage());
        outcome.noFolders = true;
        return outcome;
    }

    std::string searchFailure;
    auto scanned = [&](std::size_t folderCount) {
        host.progress("正在扫描目录,已扫描" + std::to_string(folderCount) + "个文件夹," +
                      elapsedText(tickCount() - startTick));
    };
    // The library-wide walks list only the folders changed since the last
    // one; the watcher's narrow refresh and the one-folder refresh walk.
    const bool byTimes = (mode == RefreshMode::AddNew || mode == RefreshMode::Overwrite) &&
                         usable && !options.fileSearch && options.onlyUnder.empty();
    TitleScanResult scan;
    if (byTimes) {
        TitleScanOptions scanOptions;
        scanOptions.skipWithoutNfo = options.skipWithoutNfo;
        scanOptions.full = mode == RefreshMode::Overwrite || options.fullWalk;
        scanOptions.linkRoots = folders;
        scanOptions.progress = scanned;
        scanOptions.fileSystemType = options.fileSystemType;
        scanOptions.preStatFrom = options.preStatFrom;
        // The folder records number about the rows (a title folder each);
        // without the set of keys, the table's largest rowid tells as much
        // at once.
        std::size_t expected = existing.size();
        if (keysByOrder) {
            Statement last = m_db.prepare("select max(rowid) from " + table);
            if (last.step() && last.columnInt(0) > 0)
                expected = static_cast<std::size_t>(last.columnInt(0));
        }
        scan = scanTitleFolders(folders, readFolderTimes(m_db, library, expected), scanOptions);
        outcome.foldersSeen = scan.foldersSeen;
        outcome.foldersListed = scan.foldersListed;
    }
    const std::vector<std::string> titles =
        byTimes ? std::move(scan.titleFolders)
                : collectTitleFolders(folders, options, &searchFailure, scanned);
    if (!searchFailure.empty()) {
        // The savepoint's end rolls back the overwrite's and the prune's deletes.
        outcome.failure = std::move(searchFailure);
        outcome.removed = 0;
        outcome.lastText = "添加0/0部影片," + elapsedText(tickCount() - startTick) + "，搜索失败";
        host.progress(outcome.lastText);
        return outcome;
    }
    const std::size_t n = titles.size();
    outcome.titleFolders = n;

    std::vector<bool> wanted(n, true);
    const bool marked = keysByOrder && markMissingRows(m_db, table, titles, wanted);
    if (keysByOrder && !marked)
        readKeys();
    if (!force && !marked)
        for (std::size_t i = 0; i < n; ++i)
            wanted[i] = !existing.count(titles[i]);

    TitleWriter writer(m_db, library);
    if (!writer.isValid())
        std::fill(wanted.begin(), wanted.end(), false);

    std::optional<PreparePipeline> pipeline;
    if (std::find(wanted.begin(), wanted.end(), true) != wanted.end())
        pipeline.emplace(titles, wanted, m_caches);

    // Only whole titles are added here, so a commit between two titles leaves
    // a catalogue as sound as the one at the end.
    const bool batched = (mode == RefreshMode::AddNew && !prune) || mode == RefreshMode::OneFolder;
    int64_t batchStart = tickCount();
    std::size_t batchImported = 0;
    auto commit = [&]() -> bool {
        if (savepoint->release() != 0)
            return false;
        outcome.imported += batchImported;
        batchImported = 0;
        return true;
    };

    std::string text;
    std::size_t added = 0, reread = 0; // rows written: new ones, and titles read again
    // Set when the catalogue refuses the refresh's writes (a full disk, or
    // another program holding it past the busy time-out): the batch in hand
    // cannot be kept then, and the titles left would meet the same.
    std::string catalogueFailure;
    for (std::size_t i = 0; i < n && catalogueFailure.empty(); ++i) {
        if (wanted[i]) {
            PreparedTitle prepared = pipeline->take(i);
            outcome.oversized.insert(outcome.oversized.end(), prepared.oversized.begin(),
                                     prepared.oversized.end());
            const bool inserted = writer.insertRow(prepared.key);
            if (!inserted && m_db.writeRefused()) {
                catalogueFailure = m_db.errorMessage();
                continue;
            }
            if (inserted || force) {
                bool written = false;
                if (const CacheWriteFailure cache = writeCachePictures(prepared)) {
                    // A row would mark the title as done and no later refresh
                    // would make its picture: take the new row back, leave an
                    // existing one as it was.
                    if (inserted)
                        writer.deleteRow(prepared.key);
                    ++outcome.failed;
                    if (outcome.failure.empty())
                        outcome.failure = saveFailureText(cache.path, cache.error);
                } else {
                    // Re-reading one title keeps the person's marks; the
                    // overwrite refresh starts from an emptied table anyway.
                    const bool keepMarks = mode == RefreshMode::OneTitle && !inserted;
                    written = writer.writeColumns(prepared, nowText(), keepMarks);
                    if (!written && m_db.writeRefused())
                        catalogueFailure = m_db.errorMessage();
                }
                if (written) {
                    ++batchImported;
                    ++(inserted ? added : reread);
                }
                if (marks)
                    marks->imported(prepared.nfo.code, prepared.key, written);
            }
            if (batched && catalogueFailure.empty() &&
                tickCount() - batchStart >= kRefreshBatchMs) {
                if (!commit()) {
                    catalogueFailure = savepoint->errorMessage();
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kRefreshYieldMs));
                savepoint.emplace(m_db, "事务");
                if (!savepoint->isOpen()) {
                    catalogueFailure = savepoint->errorMessage();
                    continue;
                }
                batchStart = tickCount();
            }
        }
        // A re-check passes many titles present already: their texts would
        // only be dropped by the host's rate limit.
        if (!wanted[i] && i + 1 < n && i % 256 != 0)
            continue;
        // the titles added of the folders found; a title only read again
        // (the detail page's refresh, an NFO save) is not an addition
        text = (added == 0 && reread > 0
                    ? "更新" + std::to_string(reread) + "部影片,"
                    : "添加" + std::to_string(added) + "/" + std::to_string(n) + "部影片,") +
               elapsedText(tickCount() - startTick);
        host.progress(text);
    }
    pipeline.reset();
    // What the scan saw goes with the last batch.
    if (byTimes && catalogueFailure.empty() &&
        !writeFolderTimes(m_db, library, scan.changed, scan.gone) && m_db.writeRefused())
        catalogueFailure = m_db.errorMessage();
    if (marks && catalogueFailure.empty())
        outcome.marksKept = marks->apply();
    // A refused write leaves the batch in hand to the savepoint's destructor,
    // which rolls it back; a refused commit rolls back in release(). Batches
    // committed before stay (the overwrite and the prune have only one).
    if (catalogueFailure.empty() && !commit())
        catalogueFailure = savepoint->errorMessage();
    if (!catalogueFailure.empty()) {
        const int code = savepoint->errorCode() ? savepoint->errorCode() : m_db.lastErrorCode();
        outcome.failure = catalogueWriteFailure(code, catalogueFailure);
        if (!batched)
            outcome.imported = outcome.removed = 0; // nothing of it reached the catalogue
        outcome.marksKept = 0;
    }

    std::string suffix;
    if (!outcome.unavailableFolders.empty())
        suffix += "，跳过不可用目录" + std::to_string(outcome.unavailableFolders.size()) + "个";
    if (!outcome.oversized.empty())
        suffix += "，过大文件" + std::to_string(outcome.oversized.size()) + "个";
    if (outcome.marksKept > 0)
        suffix += "，保留标记" + std::to_string(outcome.marksKept) + "部";
    if (!outcome.failure.empty())
        suffix += outcome.failed > 0 ? "，失败" + std::to_string(outcome.failed) + "部"
                                     : std::string("，保存失败");
    if (!suffix.empty()) {
        if (text.empty()) // nothing was left to scan
            text = "添加0/0部影片," + elapsedText(tickCount() - startTick);
        text += suffix;
        host.progress(text);
    }
    outcome.lastText = text;
    return outcome;
}

} // namespace vesk
