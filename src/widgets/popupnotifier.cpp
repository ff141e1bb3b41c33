/*
 * Shows short notification frames inside a host widget. show hands the message to the notifier's
 * own thread, where showOnUiThread builds a styled frame with an optional status icon and the
 * text, slides and fades it in, lets it rest, then slides it out and deletes it. The m_shown count
 * of popups still arriving or resting picks each new popup's resting height, and the recursive
 * lock is held while a popup is built.
 */
#include "widgets/popupnotifier.h"

#include "core/notifytext.h"
#include "widgets/controls.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QThread>
#include <QTimer>

namespace vesk::ui
{

PopupNotifier::PopupNotifier(QWidget *host, QWidget *templateBox)
    : QObject(host), m_host(host), m_template(templateBox)
{
}

void PopupNotifier::show(const std::string &message, const std::string &title)
{
    const QString text = QString::fromStdString(message);
    // The notifier is parented to the host, so it lives on the host's thread; calls from any other
    // thread are queued there with copies of the text and title.
    if (QThread::currentThread() == thread()) {
        showOnUiThread(text, title);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, text, title] { showOnUiThread(text, title); }, Qt::QueuedConnection);
}

void PopupNotifier::showOnUiThread(const QString &message, const std::string &title)
{
    std::lock_guard guard(m_lock);
    // The host is held by a guarded pointer, so notifications are dropped once it has been
    // destroyed.
    if (!m_host)
        return;
    const std::string bytes = message.toStdString();

    // a fresh copy of the template: same style role, own text and icon
    auto *popup = new QFrame(m_host);
    popup->setObjectName(u8("弹出提示"));
    // The style role is copied from the template while the template still exists; otherwise the
    // fixed "popup" role applies.
    popup->setProperty(kRole, m_template ? m_template->property(kRole) : QVariant("popup"));
    popup->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(popup);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    const PopupIcon icon = popupIconFor(title);
    if (icon != PopupIcon::None) {
        auto *iconLabel = new QLabel(popup);
        iconLabel->setObjectName(QStringLiteral("popupIcon"));
        iconLabel->setPixmap(makePixmap(
            icon == PopupIcon::Success ? IconKind::Success : IconKind::Failure, Qt::white, 22));
        iconLabel->setFixedSize(22, 22);
        row->addWidget(iconLabel);
    }
    auto *text = new QLabel(message, popup);
    text->setObjectName(QStringLiteral("popupText"));
    setRole(text, "popupText");
    text->setWordWrap(true);
    row->addWidget(text, 1);

    const int width = popupWidth(bytes);
    const int left = popupLeft(m_host->width());
    // The resting height depends on how many popups were already shown, so a new one lands clear
    // of those still up.
    const int rest = popupRestY(m_shown);
    popup->setGeometry(left, kPopupStartY, width, kPopupHeight);
    popup->setProperty("restY", rest);
    popup->setProperty("iconKind", static_cast<int>(icon));
    auto *fade = new QGraphicsOpacityEffect(popup);
    fade->setOpacity(0.0);
    popup->setGraphicsEffect(fade);
    popup->raise();
    popup->show();

    auto *arrive = new QParallelAnimationGroup(popup);
    auto *move = new QPropertyAnimation(popup, "pos", arrive);
    move->setDuration(260);
    move->setStartValue(QPoint(left, kPopupStartY));
    move->setEndValue(QPoint(left, rest));
    move->setEasingCurve(QEasingCurve::OutCubic);
    auto *appear = new QPropertyAnimation(fade, "opacity", arrive);
    appear->setDuration(200);
    appear->setStartValue(0.0);
    appear->setEndValue(1.0);
    arrive->start();
    // The count goes up when the arrival starts and down when the leave starts, not on deletion,
    // so a popup sliding away frees its slot at once.
    ++m_shown;

    QPointer<QFrame> guardPopup(popup);
    connect(arrive, &QAbstractAnimation::finished, popup, [this, guardPopup, fade, left] {
        // The guarded popup is the timer's context, so the rest timer is dropped if the popup is
        // deleted first.
        QTimer::singleShot(kPopupRestMs, guardPopup, [this, guardPopup, fade, left] {
            if (!guardPopup)
                return;
            auto *leave = new QParallelAnimationGroup(guardPopup);
            // No start values are set, so the leave animation starts from the popup's current
            // position and opacity.
            auto *up = new QPropertyAnimation(guardPopup, "pos", leave);
            up->setDuration(260);
            up->setEndValue(QPoint(left, kPopupStartY));
            up->setEasingCurve(QEasingCurve::InCubic);
            auto *vanish = new QPropertyAnimation(fade, "opacity", leave);
            vanish->setDuration(240);
            vanish->setEndValue(0.0);
            --m_shown;
            connect(leave, &QAbstractAnimation::finished, guardPopup, &QObject::deleteLater);
            leave->start();
        });
    });
}

} // namespace vesk::ui
