/*
 * Blurs a picture and caches it, veiled, at the size of the window that holds the widget.
 * blurredImage runs a running-sum box blur three times along rows, transposes, runs it three times
 * again and transposes back. Backdrop keeps the sharp picture, a blurred copy tied to one window
 * size, and the veiled pixmap that is painted. Setters clear only the caches their change touches,
 * and windowPixmap rebuilds them on the next paint. blurredFor is static and touches no member, so
 * a blurred copy can be made elsewhere and handed to the three-argument setPicture.
 */
#include "widgets/backdrop.h"

#include "widgets/controls.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace vesk::ui
{

namespace
{

// One horizontal pass of a running-sum box blur over ARGB32 premultiplied rows.
void boxBlurRows(const uchar *src, uchar *dst, int width, int height, qsizetype bpl, int r)
{
    // Each output pixel averages 2r+1 pixels, and columns past either edge repeat the edge pixel.
    // With r = 2 the first sum holds pixels 0, 0, 0, 1 and 2, divided by 5.
    const int window = 2 * r + 1;
    for (int y = 0; y < height; ++y) {
        const uchar *in = src + y * bpl;
        uchar *out = dst + y * bpl;
        int sum[4] = {0, 0, 0, 0};
        for (int k = -r; k <= r; ++k) {
            const int x = std::clamp(k, 0, width - 1);
            for (int c = 0; c < 4; ++c)
                sum[c] += in[x * 4 + c];
        }
        // Writes the current average, then slides the window one step right by adding the pixel
        // entering and subtracting the one leaving, so a row costs the same whatever r is.
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c)
                out[x * 4 + c] = static_cast<uchar>(sum[c] / window);
            const int addX = std::min(x + r + 1, width - 1);
            const int subX = std::max(x - r, 0);
            for (int c = 0; c < 4; ++c)
                sum[c] += in[addX * 4 + c] - in[subX * 4 + c];
        }
    }
}

QImage transposed(const QImage &img)
{
    // Swaps x and y, so the row pass run on the transposed image blurs columns.
    return img.transformed(QTransform(0, 1, 1, 0, 0, 0));
}

} // namespace

QImage blurredImage(const QImage &source, int radius)
{
    QImage img = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0 || img.isNull())
        return img;
    // tmp has the same size and format as img, hence the same bytesPerLine that boxBlurRows uses
    // for both buffers.
    QImage tmp(img.size(), img.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(img.constBits(), tmp.bits(), img.width(), img.height(), img.bytesPerLine(),
                    radius);
        std::swap(img, tmp);
    }
    img = transposed(img);
    tmp = QImage(img.size(), img.format());
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurRows(img.constBits(), tmp.bits(), img.width(), img.height(), img.bytesPerLine(),
                    radius);
        std::swap(img, tmp);
    }
    return transposed(img);
}

Backdrop::Backdrop(QWidget *parent) : QWidget(parent)
{
    setObjectName(u8("滤镜_背景"));
    // Every paint covers the whole widget with the opaque pixmap, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Backdrop::setPicture(const QImage &picture)
{
    m_picture = picture;
    m_custom = true;
    invalidate();
}

void Backdrop::setPicture(const QImage &picture, const QImage &blurred, const QSize &windowSize)
{
    // setPicture clears m_blurred through invalidate, so the ready blurred image must be stored
    // after it. In the other order it would be thrown away. m_shown stays cleared, so the next
    // paint only lays the veil over it.
    setPicture(picture);
    if (!blurred.isNull()) {
        m_blurred = blurred;
        m_blurredSize = windowSize;
    }
}

void Backdrop::clearPicture()
{
    // already showing the skin's picture: keep its blurred form
    if (!m_custom)
        return;
    m_picture = m_default;
    m_custom = false;
    invalidate();
}

void Backdrop::setDefaultPicture(const QImage &picture)
{
    m_default = picture;
    // While a title picture is set, the new default is only kept for clearPicture.
    if (!m_custom) {
        m_picture = picture;
        invalidate();
    }
}

void Backdrop::invalidate()
{
    m_blurred = QImage();
    m_shown = QPixmap();
    update();
    emit backgroundChanged();
}

void Backdrop::setBlur(int strength)
{
    strength = std::max(0, strength);
    if (strength == m_blur)
        return;
    m_blur = strength;
    invalidate();
}

void Backdrop::setVeil(const QColor &veil)
{
    if (veil == m_veil)
        return;
    m_veil = veil;
    // The veil goes over the blurred image, so only the veiled pixmap is rebuilt and m_blurred is
    // kept.
    m_shown = QPixmap();
    update();
    emit backgroundChanged();
}

const QPixmap &Backdrop::windowPixmap(const QSize &windowSize) const
{
    // The black fallback below is at least 1 x 1, so the size is compared in the same form.
    // Without that, an empty size would never hit the cache.
    if (!m_shown.isNull() && m_shown.size() == windowSize.expandedTo(QSize(1, 1)))
        return m_shown;
    if (m_blurredSize != windowSize || m_blurred.isNull()) {
        m_blurredSize = windowSize;
        m_blurred = m_picture.isNull() || windowSize.isEmpty()
                        ? QImage()
                        : blurredFor(m_picture, windowSize, m_blur);
    }
    QImage shown;
    if (m_blurred.isNull()) {
        // Without a picture or with an empty size, the window is shown black.
        shown = QImage(windowSize.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        shown.fill(Qt::black);
    } else {
        shown = m_blurred; // RGB32 already (blurredFor); the veil detaches it
    }
    if (m_veil.alpha() > 0) {
        QPainter p(&shown);
        p.fillRect(shown.rect(), m_veil);
    }
    m_shown = QPixmap::fromImage(std::move(shown));
    return m_shown;
}

QImage Backdrop::blurredFor(const QImage &picture, const QSize &windowSize, int blur)
{
    if (picture.isNull() || windowSize.isEmpty())
        return {};
    // Blur at half the window's size: four times less work, and the smooth
    // upscale afterwards only softens further.
    const QSize work = (windowSize / 2).expandedTo(QSize(1, 1));
    // Covers the working size and crops the overflow, centred. A 1920 x 1080 picture for a 1000 x
    // 600 window: work is 500 x 300, the scale gives about 533 x 300, and the copy starts at x =
    // 16.
    QImage scaled = picture.scaled(work, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    scaled = scaled.copy((scaled.width() - work.width()) / 2, (scaled.height() - work.height()) / 2,
                         work.width(), work.height());
    // The radius is halved because the image is at half scale. Blur 20 gives radius 10, while blur
    // 1 gives radius 0, which leaves the image sharp.
    const QImage blurred = blurredImage(scaled, blur / 2);
    // opaque, in the format the window's backing store blits by copying: made
    // here, so a picture blurred on a worker reaches the UI thread ready
    return blurred.scaled(windowSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

void Backdrop::paintEvent(QPaintEvent *)
{
    QWidget *top = window();
    QPainter p(this);
    // The pixmap is laid out in window coordinates. Drawing it shifted back by the widget's place
    // in the window shows the part behind this widget.
    const QPoint offset = mapTo(top, QPoint(0, 0));
    p.drawPixmap(-offset, windowPixmap(top->size()));
}

void Backdrop::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit pressed(event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}

} // namespace vesk::ui
