#include "browse/ui/coverpipeline.h"

#include "browse/tilelayout.h"
#include "browse/ui/tileglyphs.h"
#include "core/threadpriority.h"
#include "library/picturedirectories.h"
#include "scan/titlereader.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk::ui
{

namespace
{

// Enough work queued for a few screens of tiles; older requests beyond it are
// for tiles long scrolled away and are asked for again if they come back.
constexpr std::size_t kMaxQueued = 400;
constexpr int kPlaceholderRadius = 20;
constexpr qint64 kDefaultCacheBytes = 128ll * 1024 * 1024;

QSize devicePixels(QSize size, qreal dpr)
{
    return {static_cast<int>(std::lround(size.width() * dpr)),
            static_cast<int>(std::lround(size.height() * dpr))};
}

} // namespace

QByteArray CoverRequest::cacheKey() const
{
    QByteArray k = QByteArray::fromStdString(key);
    k += '\0';
    k += QByteArray::fromStdString(viewCode);
    k += '|' + QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
    k += '|' + QByteArray::number(boxSize.width()) + 'x' + QByteArray::number(boxSize.height());
    k += '|' + QByteArray::number(radius) + '|' + QByteArray::number(qRound(dpr * 100));
    k += scanTitleFolder ? "|s" : "|c";
    return k;
}

namespace
{

// Cuts the four corners of a premultiplied picture round, as filling a
// rounded box of its size with it would: the coverage of the corners comes
// from a small rounded box drawn once, whose corners are the same shape, and
// the rest of the picture is left as it is. Filling the whole box instead
// costs a path fill of the picture's area (span by span through Qt's GUI
// thread pool on a large one).
void roundCorners(QImage &img, qreal radius)
{
    const int w = img.width(), h = img.height();
    const int reach = static_cast<int>(std::ceil(std::min({radius, w / 2.0, h / 2.0})));
    const int side = 2 * reach + 2;
    if (reach <= 0)
        return;
    if (w < side || h < side) {
        QImage out(img.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QBrush(img));
        p.drawRoundedRect(QRectF(0, 0, w, h), radius, radius);
        p.end();
        img = out;
        return;
    }
    QImage mask(side, side, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
    }
    // the corner blocks: mask position, picture position
    const QPoint corners[4][2] = {
        {{0, 0}, {0, 0}},
        {{side - reach, 0}, {w - reach, 0}},
        {{0, side - reach}, {0, h - reach}},
        {{side - reach, side - reach}, {w - reach, h - reach}},
    };
    for (const auto &corner : corners)
        for (int y = 0; y < reach; ++y) {
            const QRgb *m = reinterpret_cast<const QRgb *>(mask.constScanLine(corner[0].y() + y)) +
                            corner[0].x();
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(corner[1].y() + y)) + corner[1].x();
            for (int x = 0; x < reach; ++x) {
                const uint a = qAlpha(m[x]);
                if (a == 255)
                    continue;
                // each premultiplied channel times the coverage, rounded as Qt blends
                const QRgb c = line[x];
                auto mul = [a](uint v) {
                    const uint t = v * a;
                    return (t + (t >> 8) + 0x80) >> 8;
                };
                line[x] = qRgba(mul(qRed(c)), mul(qGreen(c)), mul(qBlue(c)), mul(qAlpha(c)));
            }
        }
}

} // namespace

QImage roundedImage(const QImage &picture, QSize size, int radius, qreal dpr)
{
    const QSize target = devicePixels(size, dpr);
    if (picture.isNull() || target.isEmpty())
        return {};
    // pictures are flattened first, as a 24-bit bitmap would be
    QImage flat = picture.convertToFormat(QImage::Format_RGB32);
    if (flat.size() != target)
        flat = flat.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = flat.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius > 0)
        roundCorners(out, radius * dpr);
    out.setDevicePixelRatio(dpr);
    return out;
}

QImage prepareCoverImage(const QByteArray &bytes, const std::string &viewCode, QSize size,
                         int radius, qreal dpr)
{
    const QSize target = devicePixels(size, dpr);
    if (bytes.isEmpty() || target.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    QImage picture;
    const QSize full = reader.size();
    if (full.isValid()) {
        const QRect crop = cropRect(viewCode, full.width(), full.height());
        if (crop.isEmpty())
            return {};
        if (crop != QRect(QPoint(0, 0), full))
            reader.setClipRect(crop);
        reader.setScaledSize(target);
        picture = reader.read();
    } else {
        // formats that cannot tell their size up front are decoded whole
        picture = reader.read();
        if (!picture.isNull()) {
            const QRect crop = cropRect(viewCode, picture.width(), picture.height());
            if (crop.isEmpty())
                return {};
            picture = picture.copy(crop);
        }
    }
    if (picture.isNull())
        return {};
    return roundedImage(picture, size, radius, dpr);
}

int boxRadius(int radius, QSize size, QSize box)
{
    if (size.width() <= 0 || box.width() >= size.width())
        return radius;
    return static_cast<int>(std::lround(radius * static_cast<double>(box.width()) / size.width()));
}

CoverResult loadCover(const CoverRequest &request, const PictureDirectories &dirs)
{
    std::optional<std::string> path = dirs.findCover(request.code, request.viewCode);
    if (!path && request.scanTitleFolder)
        path = coverFromTitleFolder(request.key, request.viewCode);
    if (!path)
        return {CoverState::Placeholder, {}};
    // byte paths: Qt's file classes cannot open names that are not UTF-8
    const std::optional<std::string> bytes = readWholeFile(*path);
    if (!bytes)
        return {CoverState::Empty, {}};
    const QSize box = request.boxSize.isEmpty() ? request.size : request.boxSize;
    QImage image = prepareCoverImage(QByteArray::fromStdString(*bytes), request.viewCode, box,
                                     boxRadius(request.radius, request.size, box), request.dpr);
    if (image.isNull())
        return {CoverState::Empty, {}};
    return {CoverState::Picture, std::move(image)};
}

CoverPipeline::CoverPipeline(const PictureDirectories &dirs, QObject *parent)
    : QObject(parent), m_dirs(dirs), m_placeholders(32 * 1024 * 1024)
{
    m_cache.setMaxCost(kDefaultCacheBytes);
    // one core stays with the UI; decoding never needs more than a few
    m_pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    m_pool.setExpiryTimeout(5000);
}

CoverPipeline::~CoverPipeline()
{
    m_stopping = true;
    {
        std::lock_guard lock(m_mutex);
        m_queue.clear();
    }
    m_pool.waitForDone();
}

CoverPipeline::Lookup CoverPipeline::lookup(const QByteArray &cacheKey) const
{
    Lookup found;
    if (const Entry *e = m_cache.object(cacheKey)) {
        found.state = e->state;
        found.pixmap = e->pixmap;
        found.fresh = e->generation == m_generation;
    }
    return found;
}

CoverPipeline::Lookup CoverPipeline::cover(const CoverRequest &req)
{
    const QByteArray key = req.cacheKey();
    const Lookup found = lookup(key);
    if (!found.fresh)
        request(req, key);
    return found;
}

bool CoverPipeline::servedBefore(const Job &a, const Job &b)
{
    // the newest frame first; within a frame the tiles on screen before those
    // ahead of the scroll, each kind in the order the tiles asked
    if (a.frame != b.frame)
        return a.frame > b.frame;
    if (a.ahead != b.ahead)
        return !a.ahead;
    return a.sequence < b.sequence;
}

void CoverPipeline::request(const CoverRequest &request, const QByteArray &cacheKey, bool ahead)
{
    if (!m_frameTickQueued) {
        // everything asked for in this turn of the event loop is one frame
        m_frameTickQueued = true;
        QTimer::singleShot(0, this, [this] {
            ++m_frame;
            m_frameTickQueued = false;
        });
    }
    bool startWorker = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_inFlight.contains(cacheKey)) {
            // still on screen: move a queued request up to the current frame
            for (Job &job : m_queue)
                if (job.cacheKey == cacheKey) {
                    job.frame = m_frame;
                    job.ahead = job.ahead && ahead;
                }
            return;
        }
        m_inFlight.insert(cacheKey);
        m_queue.push_back({request, cacheKey, m_frame, ++m_sequence, m_generation, ahead});
        if (m_queue.size() > kMaxQueued) {
            // the one that would be served last goes
            auto oldest = std::max_element(m_queue.begin(), m_queue.end(), servedBefore);
            m_inFlight.remove(oldest->cacheKey);
            m_queue.erase(oldest);
        }
        if (m_workers < m_pool.maxThreadCount()) {
            ++m_workers;
            startWorker = true;
        }
    }
    if (startWorker)
        m_pool.start([this] { pump(); });
}

void CoverPipeline::pump()
{
    // below the UI thread and the display server: a scroll's frames come first
    lowerThreadPriority();
    for (;;) {
        Job job;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty() || m_stopping) {
                --m_workers;
                return;
            }
            auto next = std::min_element(m_queue.begin(), m_queue.end(), servedBefore);
            job = std::move(*next);
            m_queue.erase(next);
        }
        CoverResult result = loadCover(job.request, m_dirs);
        QMetaObject::invokeMethod(
            this,
            [this, key = job.cacheKey, generation = job.generation, request = job.request,
             result = std::move(result)]() mutable {
                finish(key, generation, request, std::move(result));
            },
            Qt::QueuedConnection);
    }
}

void CoverPipeline::finish(const QByteArray &cacheKey, quint64 generation,
                           const CoverRequest &request, CoverResult result)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_inFlight.remove(cacheKey))
            return; // cleared while it ran
    }
    auto *entry = new Entry;
    entry->state = result.state;
    entry->generation = generation;
    qint64 cost = 1;
    if (result.state == CoverState::Picture) {
        entry->pixmap = QPixmap::fromImage(std::move(result.image));
        cost = static_cast<qint64>(entry->pixmap.width()) * entry->pixmap.height() * 4;
    } else if (result.state == CoverState::Placeholder) {
        entry->pixmap = placeholder(request); // shared, costs nothing more
    }
    m_cache.insert(cacheKey, entry, std::max<qint64>(cost, 1));
    emit coverReady(cacheKey);
}

QPixmap CoverPipeline::placeholder(const CoverRequest &request)
{
    const QSize box = request.boxSize.isEmpty() ? request.size : request.boxSize;
    const QByteArray key =
        QByteArray::number(request.size.width()) + 'x' + QByteArray::number(request.size.height()) +
        '|' + QByteArray::number(box.width()) + 'x' + QByteArray::number(box.height()) + '@' +
        QByteArray::number(qRound(request.dpr * 100));
    if (const QPixmap *pm = m_placeholders.object(key))
        return *pm;
    if (m_placeholderSource.isNull())
        m_placeholderSource = placeholderCoverImage();
    auto *pm = new QPixmap(QPixmap::fromImage(roundedImage(
        m_placeholderSource, box, boxRadius(kPlaceholderRadius, request.size, box), request.dpr)));
    const QPixmap copy = *pm;
    m_placeholders.insert(key, pm, std::max<qint64>(1, qint64(pm->width()) * pm->height() * 4));
    return copy;
}

void CoverPipeline::invalidate()
{
    ++m_generation;
    // work not started yet will read the disk afresh
    std::lock_guard lock(m_mutex);
    for (Job &job : m_queue)
        job.generation = m_generation;
}

void CoverPipeline::clear()
{
    ++m_generation;
    {
        std::lock_guard lock(m_mutex);
        for (const Job &job : m_queue)
            m_inFlight.remove(job.cacheKey);
        m_queue.clear();
    }
    m_cache.clear();
}

void CoverPipeline::setCacheLimit(qint64 bytes)
{
    m_cache.setMaxCost(std::max<qint64>(bytes, 1));
}

int CoverPipeline::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_inFlight.size());
}

} // namespace vesk::ui
