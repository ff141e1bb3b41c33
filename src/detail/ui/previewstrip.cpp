#include "detail/ui/previewstrip.h"

#include "core/threadpriority.h"

#include "detail/titlefiles.h"
#include "library/picturedirectories.h"
#include "widgets/backdrop.h"

#include <QFile>
#include <QImageReader>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>


namespace vesk::ui
{

namespace
{

constexpr int kEmptyRole = Qt::UserRole + 1; // bool: a picture that could not be read

QString localPath(const std::string &path)
{
    // file names are bytes; QFile::decodeName is the inverse of what Qt
    // uses to open them, so names that are not UTF-8 still open
    return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

} // namespace

QImage previewCell(const std::string &path, int height, int radius, qreal dpr)
{
    QImageReader reader(localPath(path));
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid() || size.height() <= 0 || height <= 0)
        return {};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    // width x height0 / height, truncated, as the strip's rule has it
    const int width = static_cast<int>(static_cast<long long>(size.width()) * height / size.height());
    if (width <= 0)
        return {};
    const QSize device(qRound(width * dpr), qRound(height * dpr));
    // JPEG decodes straight at a fraction of its size: far less work than
    // decoding the whole picture and scaling it afterwards
    QSize scaled = device;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        scaled.transpose();
    reader.setScaledSize(scaled);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    if (picture.size() != device)
        picture = picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage cell(device, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    QPainter p(&cell);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    const qreal r = radius * dpr;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), r, r);
    p.setClipPath(clip);
    p.drawImage(0, 0, picture);
    p.end();
    cell.setDevicePixelRatio(dpr);
    return cell;
}

void PreviewDelegate::setColours(const QColor &empty, const QColor &accent)
{
    m_empty = empty;
    m_accent = accent;
}

void PreviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // the view hands over a painter with smooth pixmap transform on; with it
    // even an unscaled picture is drawn span by span through Qt's GUI thread
    // pool, and the UI thread waits for it
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect cell = option.rect;
    const int height = std::min(cell.height(), index.data(Qt::SizeHintRole).toSize().height());
    const QRect picture(cell.left(), cell.top(), cell.width() - PreviewStrip::kCellExtra, height);
    if (index.data(kEmptyRole).toBool()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_empty);
        painter->drawRoundedRect(picture.adjusted(0, 0, 0, 0), 8, 8);
    } else {
        const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
        painter->drawPixmap(picture.topLeft(), pixmap);
    }
    if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        QPen pen(m_accent, 2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(picture).adjusted(1, 1, -1, -1), 6, 6);
    }
    painter->restore();
}

QSize PreviewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant hint = index.data(Qt::SizeHintRole);
    return hint.isValid() ? hint.toSize() : QStyledItemDelegate::sizeHint(option, index);
}

PreviewStrip::PreviewStrip(QListWidget *strip, PictureDirectories &directories,
                           std::atomic<bool> &runningFlag, QObject *parent)
    : QObject(parent), m_strip(strip), m_directories(directories), m_runningFlag(runningFlag),
      m_delegate(new PreviewDelegate(this))
{
    if (m_strip)
        m_strip->setItemDelegate(m_delegate);
}

PreviewStrip::~PreviewStrip()
{
    ++m_generation; // the worker stops at its next picture
    joinWorker();
    m_runningFlag = false;
}

void PreviewStrip::joinWorker()
{
    if (m_worker.joinable())
        m_worker.join();
}

void PreviewStrip::load(PreviewJob job)
{
    if (m_running) {
        ++m_generation;
        m_pending = std::move(job);
        m_hasPending = true;
        return;
    }
    startNow(std::move(job));
}

void PreviewStrip::startNow(PreviewJob job)
{
    joinWorker();
    m_running = true;
    m_runningFlag = true;
    const unsigned generation = ++m_generation;
    m_worker = std::thread([this, job = std::move(job), generation]() mutable {
        run(std::move(job), generation);
    });
}

// On the worker: nothing here touches a widget; every result goes to the UI
// thread as a queued call that checks it is still wanted.
void PreviewStrip::run(PreviewJob job, unsigned generation)
{
    // Below the UI thread, so a busy machine slows the strip, not the window.
    lowerThreadPriority();
    auto current = [this, generation] { return m_generation.load() == generation; };
    auto post = [this](auto &&call) {
        QMetaObject::invokeMethod(this, std::forward<decltype(call)>(call), Qt::QueuedConnection);
    };

    if (!job.fanart.empty()) {
        QImageReader reader(localPath(job.fanart));
        reader.setAutoTransform(true);
        const QSize size = reader.size();
        // about the window's half size is all the blur needs
        if (size.width() >= 1920 && size.height() >= 1080)
            reader.setScaledSize(size / 2);
        QImage picture = reader.read();
        QImage blurred = Backdrop::blurredFor(picture, job.windowSize, job.blur);
        const QSize windowSize = job.windowSize;
        post([this, generation, picture = std::move(picture), blurred = std::move(blurred),
              windowSize] {
            if (m_generation.load() == generation && backdropReady)
                backdropReady(picture, blurred, windowSize);
        });
    }

    std::vector<std::string> previews = std::move(job.previews);
    if (previews.empty())
        previews = externalPreviews(job.code, m_directories);
    const bool any = !previews.empty();
    post([this, generation, previews, any] {
        if (m_generation.load() != generation)
            return;
        if (listSettled)
            listSettled(previews);
        if (!any) {
            if (noPreviews)
                noPreviews();
            return;
        }
        if (starting)
            starting();
        if (m_strip)
            m_strip->clear();
    });

    for (std::size_t i = 0; any && i < previews.size() && current(); ++i) {
        QImage cell = previewCell(previews[i], job.height, job.radius, job.dpr);
        const int height = job.height;
        post([this, generation, cell = std::move(cell), height] {
            if (m_generation.load() != generation || !m_strip)
                return;
            auto *item = new QListWidgetItem;
            if (cell.isNull()) {
                item->setData(kEmptyRole, true);
                item->setSizeHint(QSize(height * 16 / 9 + kCellExtra, height));
            } else {
                item->setData(Qt::DecorationRole, QPixmap::fromImage(cell));
                item->setSizeHint(QSize(qRound(cell.width() / cell.devicePixelRatio()) + kCellExtra,
                                        height));
            }
            m_strip->addItem(item);
            m_strip->show();
            // the strip lies over the window's picture: one rectangle for the
            // new cell and whatever moved, so the pictures are copied whole
            // instead of span by span through Qt's GUI thread pool
            m_strip->viewport()->update();
        });
    }

    post([this] {
        m_running = false;
        m_runningFlag = false;
        if (m_hasPending) {
            m_hasPending = false;
            startNow(std::move(m_pending));
            return;
        }
        emit finished();
    });
}

} // namespace vesk::ui
