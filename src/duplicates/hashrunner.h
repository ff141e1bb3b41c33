#pragma once
// Making the picture hashes of many videos: one video per core, each worker
// below the window's priority, the hashes written to the catalogue as they
// come, so a stopped run goes on where it stopped. HashRunner is the plain
// work (tested without Qt's event loop); DuplicateHasher runs it on a thread
// of its own and reports on the UI thread.

#include "duplicates/duplicatefinder.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vesk
{

struct HashRunOptions {
    std::string cataloguePath; // opened by the run itself
    std::string ffmpeg;        // empty: findFfmpeg()
    int workers = 0;           // 0: one per core
    bool missingOnly = true;   // leave files whose stored hash is current
    const std::atomic<bool> *stop = nullptr;
    // Called from the workers: files done of all, and the file just done.
    std::function<void(int done, int total, const std::string &file)> progress;
};

struct HashRunOutcome {
    int total = 0;
    int made = 0;    // hashes made (a stored "no picture" included)
    int skipped = 0; // current already
    int failed = 0;  // the catalogue refused the write
    bool stopped = false;
    std::string error; // the run could not start (no catalogue, no ffmpeg)
};

// The video files of the titles, each once.
std::vector<VideoFile> filesOfTitles(const std::vector<DuplicateTitle> &titles);

// Hashes the files and stores each; blocks until done or stopped.
HashRunOutcome runPictureHashes(const std::vector<VideoFile> &files, const HashRunOptions &options);

// Makes and stores one file's entry: the duration from its headers, the
// hash when it is long enough. False when stopped.
bool hashOneFile(const VideoFile &file, const std::string &ffmpeg, StoredHash &out,
                 const std::atomic<bool> *stop);

class DuplicateHasher : public QObject
{
    Q_OBJECT
public:
    explicit DuplicateHasher(QObject *parent = nullptr);
    ~DuplicateHasher() override;

    // Starts hashing the videos of every title of every library (missing
    // ones only); false when a run is going already.
    bool start(const std::string &cataloguePath);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_running; }

signals:
    void progress(int done, int total);
    // A hashing run ended: made hashes, stopped or finished. A notification
    // may hang on this.
    void finished(int made, bool stopped);

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
};

} // namespace vesk
