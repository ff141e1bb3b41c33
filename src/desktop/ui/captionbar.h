#pragma once
// 窗口EX1: the caption strip of the borderless main window with its title and
// caption buttons. Dragging the strip moves the window; a double click is
// left to the main window, which decides by the height of the strip.

#include <QFrame>

class QLabel;
class QToolButton;

namespace vesk::ui
{

class CaptionBar : public QFrame
{
    Q_OBJECT
public:
    // Button codes as the frame reports them.
    enum Code { HideCode = 0, MaximiseCode = 1, CloseCode = 2 };

    explicit CaptionBar(QWidget *parent);

    void setTitle(const QString &title);
    QString title() const;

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
    QPoint m_pressPos;
    bool m_pressed = false;
};

} // namespace vesk::ui
