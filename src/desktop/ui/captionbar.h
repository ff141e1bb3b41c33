#pragma once
// 窗口EX1: the caption strip of the borderless main window with its title and
// caption buttons. Dragging the strip moves the window; a double click is
// left to the main window, which decides by the height of the strip.

#include <QFrame>

class QGraphicsOpacityEffect;
class QLabel;
class QTimer;
class QToolButton;
class QVariantAnimation;

namespace vesk::ui
{

class CaptionBar : public QFrame
{
    Q_OBJECT
public:
    // Button codes as the frame reports them.
    enum Code { HideCode = 0, MaximiseCode = 1, CloseCode = 2 };

    explicit CaptionBar(QWidget *parent);

    // A new title stops a fade under way.
    void setTitle(const QString &title);
    QString title() const;
    // The title stays for delayMs, then fades out and gives way to plain
    // (the caption of a finished task goes once it has been read).
    void fadeTitleAfter(int delayMs, const QString &plain);
    bool fadePending() const;

signals:
    void buttonPressed(int code);
    void moveRequested(const QPoint &globalPress);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_logo = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_hide = nullptr;
    QToolButton *m_maximise = nullptr;
    QToolButton *m_close = nullptr;
    QTimer *m_fadeDelay = nullptr;
    QVariantAnimation *m_fade = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QString m_plainTitle;
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace vesk::ui
