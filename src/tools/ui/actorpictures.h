#pragma once
// Actor pictures for the statistics page: looked up in the actor picture
// folders, cropped by the portrait crop rules, scaled to 106 x 150 and
// rounded on a small thread pool. The page asks picture() while painting
// and gets an answer at once; ready() follows for pictures still in work.

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <string>

namespace vesk {
class PictureDirectories;
}

namespace vesk::ui {

inline constexpr QSize kActorPictureSize{106, 150};

class ActorPictures : public QObject {
    Q_OBJECT
public:
    explicit ActorPictures(const PictureDirectories &dirs, QObject *parent = nullptr);
    ~ActorPictures() override;

    struct Answer {
        QPixmap pixmap;         // null while the picture is in work
        bool placeholder = false;
    };
    // The actor's picture, or the placeholder when the actor has none. A
    // picture not made yet is queued (pictures asked for last are made first,
    // which are the items on screen now) and answered with a null pixmap.
    Answer picture(const std::string &name, int radius, qreal dpr);
    // The placeholder: the built-in picture, square with rounded corners,
    // made once per pixel ratio.
    QPixmap placeholder(qreal dpr);
    // Forgets every picture and drops work not started (a new list, a new
    // radius or new picture folders).
    void clear();

signals:
    void ready(const QString &name);

private:
    void finish(quint64 generation, const QString &name, const QImage &image);

    const PictureDirectories &m_dirs;
    QCache<QString, QPixmap> m_pictures;
    QSet<QString> m_without;  // actors that have no picture
    QSet<QString> m_inFlight;
    QPixmap m_placeholder;
    qreal m_placeholderDpr = 0;
    int m_sequence = 0;
    int m_radius = -1;
    qreal m_dpr = 0;
    std::shared_ptr<std::atomic<quint64>> m_generation;
    QThreadPool m_pool;
};

} // namespace vesk::ui
