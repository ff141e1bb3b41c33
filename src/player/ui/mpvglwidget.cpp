/*
 * Connects an mpv handle to a Qt OpenGL widget. attach stores the handle and creates an mpv render
 * context once a GL context exists. mpv's update callback queues frameReady onto the widget's
 * thread, and paintGL renders into the widget's default framebuffer. The render context is freed
 * before the handle goes away, either on the player's aboutToClose or in the destructor.
 */
#include "player/ui/mpvglwidget.h"

#include "player/mpvplayer.h"

#include <QOpenGLContext>

#include <mpv/client.h>
#include <mpv/render_gl.h>

namespace vesk::ui
{

namespace
{

// mpv resolves its GL functions through whichever Qt context is current, which is why creation
// runs between makeCurrent and doneCurrent.
void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

} // namespace

MpvGlWidget::MpvGlWidget(QWidget *parent) : QOpenGLWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents); // input belongs to the overlay
}

MpvGlWidget::~MpvGlWidget()
{
    freeRenderContext();
}

void MpvGlWidget::attach(MpvPlayer &player)
{
    m_handle = player.handle();
    // The render context has to go before mpv's handle does.
    connect(&player, &MpvPlayer::aboutToClose, this, [this] {
        freeRenderContext();
        m_handle = nullptr;
    });
    if (context())
        createRenderContext();
}

void MpvGlWidget::initializeGL()
{
    createRenderContext();
}

void MpvGlWidget::createRenderContext()
{
    // Returns early without a handle, with an existing context, or before the widget has a GL
    // context, so attach and initializeGL may both call it in either order.
    if (!m_handle || m_render || !context())
        return;
    makeCurrent();
    mpv_opengl_init_params gl{&procAddress, nullptr};
    // Decoding stays in software (mpv's default), so mpv needs no display
    // connection of its own for hardware interop.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    // On failure m_render stays null, so isDrawing reports false and paintGL draws nothing.
    if (mpv_render_context_create(&m_render, m_handle, params) < 0)
        m_render = nullptr;
    else
        mpv_render_context_set_update_callback(m_render, &MpvGlWidget::onUpdate, this);
    doneCurrent();
}

void MpvGlWidget::freeRenderContext()
{
    if (!m_render)
        return;
    makeCurrent();
    // The callback is cleared before the free, so no later update request names this widget.
    mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
    mpv_render_context_free(m_render);
    m_render = nullptr;
    doneCurrent();
}

void MpvGlWidget::onUpdate(void *self)
{
    // Called on mpv's render thread: only hand the work over.
    auto *widget = static_cast<MpvGlWidget *>(self);
    QMetaObject::invokeMethod(widget, &MpvGlWidget::frameReady, Qt::QueuedConnection);
}

void MpvGlWidget::frameReady()
{
    // Only an update that reports a new frame marks a paint as pending and schedules a repaint.
    if (m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME)) {
        m_framePending = true;
        update();
    }
}

void MpvGlWidget::paintGL()
{
    if (!m_render)
        return;
    const qreal ratio = devicePixelRatioF();
    // Sizes are in device pixels: a 400x300 widget at ratio 1.5 renders into 600x450.
    mpv_opengl_fbo fbo{static_cast<int>(defaultFramebufferObject()),
                       static_cast<int>(width() * ratio), static_cast<int>(height() * ratio), 0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(m_render, params);
    if (m_framePending) {
        m_framePending = false;
        emit frameDrawn();
    }
}

} // namespace vesk::ui
