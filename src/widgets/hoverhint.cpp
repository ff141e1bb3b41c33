/*
 * Shows tool tips for registered widgets. attach records a text source and a force flag per widget
 * and installs this object as that widget's event filter. eventFilter then shows the hint on Enter
 * and hides it on Leave through hint, which also checks the enabling check box.
 */
#include "widgets/hoverhint.h"

#include "core/notifytext.h"

#include <QAbstractButton>
#include <QCursor>
#include <QEvent>
#include <QToolTip>
#include <QWidget>

namespace vesk::ui
{

HoverHint::HoverHint(QObject *parent) : QObject(parent) {}

bool HoverHint::hintsEnabled() const
{
    // A box never set, or one already deleted (the QPointer then reads null), means hints are off.
    return m_enabledBox && m_enabledBox->isChecked();
}

bool HoverHint::hint(bool show, const QString &text, bool force)
{
    if (!show || text.isEmpty() || !(force || hintsEnabled())) {
        QToolTip::hideText();
        m_shown.clear();
        return false;
    }
    m_shown = wrapHint(text);
    // plain text, so that a hint holding "<" is never read as markup
    QToolTip::showText(QCursor::pos(),
                       m_shown.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    return true;
}

void HoverHint::attach(QWidget *widget, std::function<QString()> text, bool force)
{
    // destroyed is connected once per widget, so attaching again only replaces the entry. The
    // erase keeps a dead pointer from staying in the map.
    if (m_entries.find(widget) == m_entries.end())
        connect(widget, &QObject::destroyed, this,
                [this](QObject *gone) { m_entries.erase(gone); });
    m_entries[widget] = Entry{std::move(text), force};
    widget->installEventFilter(this);
}

void HoverHint::attach(QWidget *widget, const QString &text, bool force)
{
    attach(
        widget, [text] { return text; }, force);
}

bool HoverHint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Enter && event->type() != QEvent::Leave)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::Leave) {
        hint(false, {});
        return false;
    }
    const auto it = m_entries.find(widget);
    if (it != m_entries.end())
        hint(true, it->second.text(), it->second.force);
    // Always false, so the widget still receives its Enter and Leave events.
    return false;
}

} // namespace vesk::ui
