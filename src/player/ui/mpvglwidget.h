#pragma once
// The player's picture: mpv draws each frame through its render API into this
// widget's framebuffer. mpv's render thread only asks for a repaint by a
// queued call; the drawing itself happens in paintGL on the UI thread.

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

namespace vesk
{
class MpvPlayer;
}

namespace vesk::ui
{

class MpvGlWidget : public QOpenGLWidget
{
    Q_OBJECT

public:
    explicit MpvGlWidget(QWidget *parent = nullptr);
    ~MpvGlWidget() override;

    // Draws the player's video from now on. The render context needs this
    // widget's GL context, so it is made at once when the widget is already
    // initialised, otherwise in initializeGL. It must exist before mpv opens
    // its video output, so callers attach before the first file loads.
    void attach(MpvPlayer &player);
    [[nodiscard]] bool isDrawing() const { return m_render != nullptr; }

signals:
    // A new video frame was drawn into the widget.
    void frameDrawn();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    static void onUpdate(void *self);
    void createRenderContext();
    void freeRenderContext();
    void frameReady();

    mpv_handle *m_handle = nullptr;
    mpv_render_context *m_render = nullptr;
    bool m_framePending = false; // mpv has a new frame for the next paint
};

} // namespace vesk::ui
