#pragma once
// Hover hints: tool tips wrapped every 20 characters, shown only while the
// option 选择框_打开提示 is checked unless the caller forces them.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <unordered_map>

#include <QAbstractButton>
class QWidget;

namespace vesk::ui
{

class HoverHint : public QObject
{
    Q_OBJECT
public:
    explicit HoverHint(QObject *parent = nullptr);

    // The check box that switches ordinary hints on.
    void setEnabledBox(QAbstractButton *box) { m_enabledBox = box; }
    bool hintsEnabled() const;

    // show false hides the tip. Returns whether a tip is now shown.
    bool hint(bool show, const QString &text, bool force = false);
    // Shows the hint while the pointer is over the widget. The text is asked
    // for on each entry, so it can follow the widget's state.
    void attach(QWidget *widget, std::function<QString()> text, bool force = false);
    void attach(QWidget *widget, const QString &text, bool force = false);

    // The text last shown, wrapped; empty after hiding.
    QString shownText() const { return m_shown; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        std::function<QString()> text;
        bool force = false;
    };
    QPointer<QAbstractButton> m_enabledBox;
    QString m_shown;
    std::unordered_map<QObject *, Entry> m_entries;
};

} // namespace vesk::ui
