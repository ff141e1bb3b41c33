/*
 * Makes actor pictures off the UI thread and keeps them for painting. picture() answers from the
 * cache, the set of actors without a picture, or the in-flight set, and otherwise queues one job
 * on a two-thread pool. The job reads and prepares the image and posts it to finish() on this
 * object's thread, which caches it or marks the actor as without and emits ready(). A shared
 * generation counter, bumped by clear() and the destructor, makes older jobs and results drop out.
 */
#include "tools/ui/actorpictures.h"

#include "browse/ui/coverpipeline.h"
#include "browse/ui/tileglyphs.h"
#include "library/picturedirectories.h"
#include "scan/titlereader.h"

#include <QPointer>

namespace vesk::ui {

namespace {

// The placeholder is 128 x 128 with corner radius 20; in the 106-wide element
// it keeps its look at the element's size.
constexpr int kPlaceholderRadius = 20;
constexpr int kPlaceholderSize = 128;

} // namespace

ActorPictures::ActorPictures(const PictureDirectories &dirs, QObject *parent)
    : QObject(parent), m_dirs(dirs), m_pictures(64 * 1024 * 1024),
      m_generation(std::make_shared<std::atomic<quint64>>(0))
{
    m_pool.setMaxThreadCount(2);
}

ActorPictures::~ActorPictures()
{
    // Running jobs return at their next generation check, clear() drops queued ones, and
    // waitForDone lets the running ones end before the pool goes.
    ++*m_generation;
    m_pool.clear();
    m_pool.waitForDone();
}

void ActorPictures::clear()
{
    ++*m_generation;
    m_pool.clear();
    m_pictures.clear();
    m_without.clear();
    m_inFlight.clear();
}

QPixmap ActorPictures::placeholder(qreal dpr)
{
    if (m_placeholder.isNull() || m_placeholderDpr != dpr) {
        const int side = kActorPictureSize.width();
        // Scales the radius to the element: 20 * 106 / 128 = 16 px.
        const int r = kPlaceholderRadius * side / kPlaceholderSize;
        m_placeholder = QPixmap::fromImage(
            roundedImage(placeholderCoverImage(), QSize(side, side), r, dpr));
        m_placeholderDpr = dpr;
    }
    return m_placeholder;
}

ActorPictures::Answer ActorPictures::picture(const std::string &name, int radius, qreal dpr)
{
    if (radius != m_radius || dpr != m_dpr) {
        // Pictures made for another radius or ratio are stale, so everything is forgotten and made
        // again.
        clear();
        m_radius = radius;
        m_dpr = dpr;
    }
    const QString key = QString::fromStdString(name);
    if (m_without.contains(key))
        return {placeholder(dpr), true};
    if (const QPixmap *made = m_pictures.object(key))
        return {*made, false};
    if (m_inFlight.contains(key))
        return {};
    m_inFlight.insert(key);

    const quint64 generation = m_generation->load();
    // The job holds its own reference to the counter, so it can still check it after this object
    // is gone; self is null by then, so the queued call does nothing.
    auto current = m_generation;
    const PictureDirectories *dirs = &m_dirs;
    QPointer<ActorPictures> self(this);
    m_pool.start(
        [=] {
            if (current->load() != generation)
                return;
            QImage image;
            if (const auto path = dirs->findActorPicture(name)) {
                if (const auto bytes = readWholeFile(*path))
                    image = prepareCoverImage(QByteArray::fromStdString(*bytes), "0",
                                              kActorPictureSize, radius, dpr);
            }
            if (current->load() != generation)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, generation, key, image] {
                    if (self)
                        self->finish(generation, key, image);
                },
                Qt::QueuedConnection);
        },
        // later requests first: the items painted last are the ones in view
        ++m_sequence);
    return {};
}

void ActorPictures::finish(quint64 generation, const QString &name, const QImage &image)
{
    // A result from before the last clear() belongs to a list or size no longer shown, and that
    // clear() has already emptied m_inFlight.
    if (generation != m_generation->load())
        return;
    m_inFlight.remove(name);
    if (image.isNull()) {
        m_without.insert(name);
    } else {
        auto *pixmap = new QPixmap(QPixmap::fromImage(image));
        m_pictures.insert(name, pixmap,
                          std::max<qint64>(1, qint64(image.width()) * image.height() * 4));
    }
    emit ready(name);
}

} // namespace vesk::ui
