/*
 * Turns a list of video files into stored picture hashes. runPictureHashes opens its own catalogue
 * and can drop files whose stored hash still matches; it then shares the rest among threads that
 * take the next index from an atomic counter and write each result under one mutex.
 * DuplicateHasher wraps such a run on a background thread: it gathers every title's files first
 * and posts progress and the end of the run back to its own thread through queued calls.
 */
#include "duplicates/hashrunner.h"

#include "core/threadpriority.h"
#include "duplicates/mediafacts.h"
#include "duplicates/picturehash.h"
#include "storage/cataloguedb.h"
#include "tools/previewextractor.h"

#include <QMetaObject>

#include <mutex>
#include <unordered_set>

namespace vesk
{

std::vector<VideoFile> filesOfTitles(const std::vector<DuplicateTitle> &titles)
{
    std::vector<VideoFile> files;
    std::unordered_set<std::string> seen;
    for (const DuplicateTitle &t : titles)
        for (const VideoFile &f : t.files)
            if (seen.insert(f.path).second)
                files.push_back(f);
    return files;
}

// Every field is reset first, so a file too short for a picture hash is still stored with its
// size, time and duration and with no hash.
bool hashOneFile(const VideoFile &file, const std::string &ffmpeg, StoredHash &out,
                 const std::atomic<bool> *stop)
{
    out = StoredHash{};
    out.size = file.size;
    out.mtime = file.mtime;
    out.duration = readMediaFacts(file.path).duration;
    if (out.duration >= kShortestPictureVideo)
        out.hash = computePictureHash(ffmpeg, file.path, out.duration, stop);
    return !(stop && stop->load());
}

HashRunOutcome runPictureHashes(const std::vector<VideoFile> &files, const HashRunOptions &options)
{
    HashRunOutcome outcome;
    outcome.total = int(files.size());
    const std::string ffmpeg = options.ffmpeg.empty() ? findFfmpeg() : options.ffmpeg;
    if (ffmpeg.empty()) {
        outcome.error = "未找到ffmpeg";
        return outcome;
    }
    CatalogueDb db;
    if (!db.open(options.cataloguePath) || !ensureDuplicateTables(db)) {
        outcome.error = "无法打开数据库: " + options.cataloguePath + " (" + db.errorMessage() + ")";
        return outcome;
    }
    std::vector<const VideoFile *> work;
    if (options.missingOnly) {
        const auto stored = loadStoredHashes(db);
        for (const VideoFile &f : files) {
            if (currentHash(stored, f))
                ++outcome.skipped;
            else
                work.push_back(&f);
        }
    } else {
        for (const VideoFile &f : files)
            work.push_back(&f);
    }
    std::mutex mutex;
    std::atomic<std::size_t> next{0};
    // Skipped files count as done, so progress starts at the number of current hashes instead of
    // zero.
    int done = outcome.skipped;
    if (options.progress)
        options.progress(done, outcome.total, std::string());
    auto worker = [&] {
        lowerThreadPriority();
        for (;;) {
            if (options.stop && options.stop->load())
                return;
            // fetch_add hands each index to exactly one worker, so no file is hashed twice and no
            // lock is needed to pick the work.
            const std::size_t at = next.fetch_add(1);
            if (at >= work.size())
                return;
            StoredHash hash;
            if (!hashOneFile(*work[at], ffmpeg, hash, options.stop))
                return;
            // The lock serialises the shared catalogue connection, the counters and the progress
            // callback; the hashing itself runs outside it.
            std::lock_guard lock(mutex);
            if (storeHash(db, work[at]->path, hash))
                ++outcome.made;
            else
                ++outcome.failed;
            ++done;
            if (options.progress)
                options.progress(done, outcome.total, work[at]->path);
        }
    };
    int count = options.workers > 0 ? options.workers : int(std::thread::hardware_concurrency());
    // There are never more threads than files, and always at least one: with 3 files on 8 cores
    // the count is 3, which means two new threads plus the calling one.
    count = std::max(1, std::min(count, int(work.size())));
    std::vector<std::thread> threads;
    for (int i = 1; i < count; ++i)
        threads.emplace_back(worker);
    worker();
    for (std::thread &t : threads)
        t.join();
    outcome.stopped = options.stop && options.stop->load();
    return outcome;
}

DuplicateHasher::DuplicateHasher(QObject *parent) : QObject(parent) {}

DuplicateHasher::~DuplicateHasher()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool DuplicateHasher::start(const std::string &cataloguePath)
{
    if (m_running)
        return false;
    if (m_thread.joinable())
        m_thread.join();
    m_running = true;
    m_stop = false;
    // The thread takes its own copy of the path and opens its own catalogue connection just to
    // list the titles; that connection closes before hashing starts.
    m_thread = std::thread([this, cataloguePath] {
        lowerThreadPriority();
        std::vector<VideoFile> files;
        {
            CatalogueDb db;
            if (db.open(cataloguePath))
                files = filesOfTitles(loadDuplicateTitles(db, {}, true));
        }
        HashRunOptions options;
        options.cataloguePath = cataloguePath;
        options.stop = &m_stop;
        options.progress = [this](int done, int total, const std::string &) {
            QMetaObject::invokeMethod(
                this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
        };
        const HashRunOutcome outcome = runPictureHashes(files, options);
        QMetaObject::invokeMethod(
            this,
            [this, outcome] {
                m_running = false;
                emit finished(outcome.made, outcome.stopped);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void DuplicateHasher::stop()
{
    m_stop = true;
}

} // namespace vesk
