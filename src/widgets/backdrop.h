#pragma once
// 滤镜_背景: the blurred picture behind the window's content, with the skin's
// veil laid over it. The veiled picture is made once per window size,
// picture, strength and veil, opaque, and then only copied: a scroll of the
// wall repaints the whole area behind it, and a copy is a plain memcpy where a
// translucent fill on every paint would go span by span through Qt's GUI
// thread pool. The main window paints the same picture behind its caption
// strip and side panel, so the layers line up.

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace vesk::ui
{

class Backdrop : public QWidget
{
    Q_OBJECT
public:
    explicit Backdrop(QWidget *parent);

    // A title's picture; it stays until clearPicture().
    void setPicture(const QImage &picture);
    // The same with its blurred form for a window of windowSize already made
    // (by blurredFor, on any thread), so the next paint only copies it.
    void setPicture(const QImage &picture, const QImage &blurred, const QSize &windowSize);
    void clearPicture();
    // The skin's own picture, shown whenever no title picture is set.
    void setDefaultPicture(const QImage &picture);
    const QImage &picture() const { return m_picture; }
    // Blur strength in pixels of the window's scale (0 = sharp).
    void setBlur(int strength);
    int blur() const { return m_blur; }
    // The shade laid over the blurred picture (the skin's veil colour).
    void setVeil(const QColor &veil);

    // The blurred picture scaled to cover a window of the given size, veiled.
    const QPixmap &windowPixmap(const QSize &windowSize) const;
    // What windowPixmap shows for a picture before the veil, opaque (RGB32),
    // made without a widget: safe on any thread.
    static QImage blurredFor(const QImage &picture, const QSize &windowSize, int blur);

signals:
    void pressed(const QPoint &globalPos);
    void backgroundChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void invalidate();

    QImage m_picture;
    QImage m_default;
    bool m_custom = false;
    int m_blur = 0;
    QColor m_veil = Qt::transparent;
    // the blurred picture for m_blurredSize, and what is shown: it veiled
    mutable QImage m_blurred;
    mutable QSize m_blurredSize;
    mutable QPixmap m_shown;
};

// A box blur run three times, close to a Gaussian of the given radius.
QImage blurredImage(const QImage &source, int radius);

} // namespace vesk::ui
