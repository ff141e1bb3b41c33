#pragma once
// Tile pictures for the cover walls. Looking up, reading, decoding, cropping,
// scaling and rounding a cover all happen on a small thread pool; the UI
// thread only ever asks the cache, which answers at once.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vesk
{
class PictureDirectories;
}

namespace vesk::ui
{

// What one tile needs drawn: everything that changes the picture is part of
// the cache key, so a rebuild at another scale or radius never reuses a
// picture of the wrong make.
struct CoverRequest {
    std::string key;  // the title folder (only_code)
    std::string code; // movie_编码, names the cached picture
    std::string viewCode;
    QSize size;      // W x H: the picture size the corner radius is meant for
    QSize boxSize;   // the cover layer's box, which the picture is made to fit
    int radius = 0;  // cover corner radius
    qreal dpr = 1.0; // the wall's device pixel ratio
    bool scanTitleFolder = false;
    [[nodiscard]] QByteArray cacheKey() const;
};

enum class CoverState {
    Pending = 0,     // not ready yet: the placeholder stands in
    Picture = 1,     // the title's own picture
    Placeholder = 2, // the title has no picture
    Empty = 3,       // a picture was found but could not be decoded or cropped
};

// Decodes picture bytes, keeps the crop-table rectangle of it, scales that to
// size x dpr and rounds the corners. The crop is handed to the decoder as a
// clip rectangle, so a JPEG is decoded straight at (nearly) the target size.
// A null image when the bytes are no picture or the crop is empty.
QImage prepareCoverImage(const QByteArray &bytes, const std::string &viewCode, QSize size,
                         int radius, qreal dpr = 1.0);
// Scales a picture to size x dpr (aspect not kept, as the wall's layers are
// filled) and gives it rounded corners of radius pixels.
QImage roundedImage(const QImage &picture, QSize size, int radius, qreal dpr = 1.0);

struct CoverResult {
    CoverState state = CoverState::Empty;
    QImage image; // set for Picture
};
// The whole fill of one picture, off the UI thread: picture directories, then
// the title folder itself when asked, then read, decode, crop and round. The
// picture is made straight at the box size, with the radius shrunk in step,
// so it looks as the W x H picture shrunk into its layer and is drawn
// without any scaling.
CoverResult loadCover(const CoverRequest &request, const PictureDirectories &dirs);
// The radius that a W x H picture's corners keep once shrunk into box.
int boxRadius(int radius, QSize size, QSize box);

class CoverPipeline : public QObject
{
    Q_OBJECT
public:
    explicit CoverPipeline(const PictureDirectories &dirs, QObject *parent = nullptr);
    ~CoverPipeline() override;

    struct Lookup {
        CoverState state = CoverState::Pending;
        QPixmap pixmap;     // null while pending (callers draw the placeholder)
        bool fresh = false; // false: missing, or older than the last invalidate()
    };
    // Answers at once from the cache. A stale entry is still returned, so a
    // tile keeps its picture until the fresh one arrives.
    Lookup lookup(const QByteArray &cacheKey) const;
    // Queues the work for a picture that lookup() did not have fresh, merged
    // with the same request already queued or running; coverReady(cacheKey)
    // follows on the UI thread. Requests made in the latest event-loop turn,
    // which are the tiles on screen now, are served first; those marked ahead
    // (tiles just beyond the view in the scroll direction) after the tiles on
    // screen of the same turn.
    void request(const CoverRequest &request, const QByteArray &cacheKey, bool ahead = false);
    // lookup() and, when not fresh, request().
    Lookup cover(const CoverRequest &request);

    // The placeholder cover for a request's sizes: radius 20 on the W x H
    // picture, made once per size.
    QPixmap placeholder(const CoverRequest &request);

    // The catalogue or the picture folders may have changed: every cached
    // picture is checked again the next time a tile asks for it.
    void invalidate();
    // Drops every cached picture and every request not yet started.
    void clear();

    void setCacheLimit(qint64 bytes);
    [[nodiscard]] qint64 cacheBytes() const { return m_cache.totalCost(); }
    // Requests queued or running.
    [[nodiscard]] int pendingCount() const;

signals:
    void coverReady(const QByteArray &cacheKey);

private:
    struct Job {
        CoverRequest request;
        QByteArray cacheKey;
        quint64 frame = 0;
        quint64 sequence = 0;
        quint64 generation = 0;
        bool ahead = false;
    };
    // The order of service: true when a goes before b.
    static bool servedBefore(const Job &a, const Job &b);
    struct Entry {
        QPixmap pixmap;
        CoverState state = CoverState::Empty;
        quint64 generation = 0;
    };

    void pump();
    void finish(const QByteArray &cacheKey, quint64 generation, const CoverRequest &request,
                CoverResult result);

    const PictureDirectories &m_dirs;
    QCache<QByteArray, Entry> m_cache;
    QCache<QByteArray, QPixmap> m_placeholders;
    QImage m_placeholderSource;
    quint64 m_generation = 0;
    quint64 m_frame = 0;
    bool m_frameTickQueued = false;
    quint64 m_sequence = 0;

    mutable std::mutex m_mutex; // guards the queue, the in-flight set and the worker count
    std::vector<Job> m_queue;
    QSet<QByteArray> m_inFlight;
    int m_workers = 0;
    std::atomic<bool> m_stopping{false};
    QThreadPool m_pool;
};

} // namespace vesk::ui
