#pragma once
// 滤镜_背景: the blurred picture behind the window's content. The blurred
// picture is computed once per window size, picture and strength and then
// only copied, so repainting costs nothing. The main window paints the same
// picture behind its caption strip and side panel, so the layers line up.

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

    // The blurred picture scaled to cover a window of the given size.
    const QPixmap &windowPixmap(const QSize &windowSize) const;
    // What windowPixmap shows for a picture, made without a widget: safe on
    // any thread.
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
    mutable QPixmap m_cache;
    mutable QSize m_cacheSize;
};

// A box blur run three times, close to a Gaussian of the given radius.
QImage blurredImage(const QImage &source, int radius);

} // namespace vesk::ui
