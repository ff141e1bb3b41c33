/*
 * Builds the caption strip: a logo, a title label, and three tool buttons. Each button reports its
 * fixed code through buttonPressed. A title fade runs in two stages. A single-shot timer waits out
 * the delay, then a 700 ms animation drives an opacity effect from 1 to 0. When the animation
 * finishes it calls setTitle with the stored plain text, which also switches the effect off again.
 * A left press records the global point, and a move past the drag distance turns it into one
 * moveRequested.
 */
#include "desktop/ui/captionbar.h"

#include "widgets/controls.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QTimer>
#include <QVariantAnimation>
#include <QMouseEvent>
#include <QToolButton>

namespace vesk::ui
{

CaptionBar::CaptionBar(QWidget *parent) : QFrame(parent)
{
    setObjectName(u8("窗口EX1"));
    setRole(this, "caption");
    m_logo = new QLabel(this);
    m_logo->setObjectName(QStringLiteral("captionLogo"));
    m_logo->setGeometry(12, 6, 20, 20);
    m_title = new QLabel(QStringLiteral("VESK"), this);
    m_title->setObjectName(QStringLiteral("captionTitle"));
    setRole(m_title, "captionTitle");
    m_title->setGeometry(40, 0, 600, 32);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_opacity = new QGraphicsOpacityEffect(m_title);
    // The effect stays off until a fade begins, so the title normally draws without it.
    m_opacity->setEnabled(false);
    m_title->setGraphicsEffect(m_opacity);
    m_fadeDelay = new QTimer(this);
    m_fadeDelay->setSingleShot(true);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(1.0);
    m_fade->setEndValue(0.0);
    m_fade->setDuration(700);
    // Opacity is reset to 1 before the effect is enabled, so a fade that starts again does not
    // begin at the value the last fade left.
    connect(m_fadeDelay, &QTimer::timeout, this, [this] {
        m_opacity->setOpacity(1.0);
        m_opacity->setEnabled(true);
        m_fade->start();
    });
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_opacity->setOpacity(v.toDouble()); });
    // setTitle also turns the effect off, so after the fade the plain title shows at full opacity.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { setTitle(m_plainTitle); });

    auto makeButton = [this](const char *name, IconKind icon, int code, const char *role) {
        auto *b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(name));
        setRole(b, role);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIconSize(QSize(16, 16));
        setButtonIcon(b, icon);
        // The code is captured per button, so all three buttons share one signal and differ only
        // by the code.
        connect(b, &QToolButton::clicked, this, [this, code] { emit buttonPressed(code); });
        return b;
    };
    m_hide = makeButton("captionHide", IconKind::Minimise, HideCode, "captionButton");
    m_maximise = makeButton("captionMaximise", IconKind::Maximise, MaximiseCode, "captionButton");
    m_close = makeButton("captionClose", IconKind::Close, CloseCode, "captionClose");
    m_hide->setToolTip(u8("隐藏到托盘"));
    m_maximise->setToolTip(u8("最大化"));
    m_close->setToolTip(u8("关闭"));
}

void CaptionBar::setTitle(const QString &title)
{
    // Both fade stages stop here, so a fade still pending cannot later replace the title just set
    // with the older plain text.
    m_fadeDelay->stop();
    m_fade->stop();
    m_opacity->setEnabled(false);
    m_title->setText(title);
}

void CaptionBar::fadeTitleAfter(int delayMs, const QString &plain)
{
    m_plainTitle = plain;
    // A second call restarts the delay from zero and replaces the plain text.
    m_fade->stop();
    m_fadeDelay->start(delayMs);
}

bool CaptionBar::fadePending() const
{
    return m_fadeDelay->isActive() || m_fade->state() == QAbstractAnimation::Running;
}

QString CaptionBar::title() const
{
    return m_title->text();
}

void CaptionBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // Buttons are 46 wide and packed from the right edge. At width 800, close sits at 754,
    // maximise at 708 and hide at 662. The title runs from 40 with width 800 − 138 − 48 = 614,
    // ending 8 px before hide.
    const int w = 46;
    m_close->setGeometry(width() - w, 0, w, 32);
    m_maximise->setGeometry(width() - 2 * w, 0, w, 32);
    m_hide->setGeometry(width() - 3 * w, 0, w, 32);
    m_title->setGeometry(40, 0, qMax(0, width() - 3 * w - 48), 32);
    // The logo pixmap is rebuilt on every resize.
    m_logo->setPixmap(makePixmap(IconKind::Logo, QColor(0x40, 0x9E, 0xFF), 20));
}

void CaptionBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // The global position is kept so the move is later reported from the press point, not from
        // where the drag threshold was crossed.
        m_pressPos = event->globalPosition().toPoint();
    }
    // The press is accepted even for other buttons, so it does not reach the window below.
    event->accept();
}

void CaptionBar::mouseMoveEvent(QMouseEvent *event)
{
    // The move starts only once the pointer travels, so that a double click
    // still reaches the window.
    if (m_pressed && (event->globalPosition().toPoint() - m_pressPos).manhattanLength() >=
                         QApplication::startDragDistance()) {
        // The flag is cleared first, so one press gives at most one moveRequested.
        m_pressed = false;
        emit moveRequested(m_pressPos);
    }
}

void CaptionBar::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}

void CaptionBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_pressed = false;
    // Ignoring the event lets it reach the parent window; clearing the flag keeps the double
    // click's press from turning into a move.
    event->ignore(); // the main window owns the double-click rule
}

} // namespace vesk::ui
