#pragma once
// The program's popup menus: one named menu of text entries open at a time,
// at a screen point, 32 pixels per entry. Choosing an entry calls one
// dispatcher with the menu's name and the entry's text, so every menu of the
// program ("列表排序", "媒体库操作", "列表播放", ...) is answered in one place.

#include "core/state.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vesk::ui
{

struct PopupEntry {
    QString text;
    QIcon icon; // shown at the right end of the entry; empty for none
};

struct PopupMenuStyle {
    int entryWidth = 160;
    QFont font;
    QColor text, background, hover, border;
};
// The skin's menu look: "微软雅黑" 16 bold, text colour, menu background.
PopupMenuStyle popupMenuStyle(Skin skin, int entryWidth);

// One open menu. Made by PopupMenuHost; exposed for tests and keyboard use.
class PopupMenu : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 32;

    PopupMenu(QString name, std::vector<PopupEntry> entries, PopupMenuStyle style);

    [[nodiscard]] const QString &name() const { return m_name; }
    [[nodiscard]] const std::vector<PopupEntry> &entries() const { return m_entries; }
    // The rectangle of entry i inside the menu.
    [[nodiscard]] QRect entryRect(int i) const;
    // Chooses entry i as a click would.
    void choose(int i);

signals:
    void chosen(const QString &menuName, const QString &entryText);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int entryAt(const QPoint &pos) const;

    QString m_name;
    std::vector<PopupEntry> m_entries;
    PopupMenuStyle m_style;
    int m_hot = -1;
    static constexpr int kBorder = 1;
    static constexpr int kIconSide = 18;
};

class PopupMenuHost : public QObject
{
    Q_OBJECT
public:
    using Dispatcher = std::function<void(const QString &menuName, const QString &entryText)>;
    explicit PopupMenuHost(QObject *parent = nullptr);
    ~PopupMenuHost() override;

    void setDispatcher(Dispatcher dispatcher) { m_dispatcher = std::move(dispatcher); }

    // Closes a menu still open, then shows this one with its top-left corner
    // at screenPos (moved inside the screen when it would not fit).
    PopupMenu *open(const QString &name, std::vector<PopupEntry> entries, const QPoint &screenPos,
                    const PopupMenuStyle &style);
    void close();
    // The menu on screen, or null.
    [[nodiscard]] PopupMenu *current() const
    {
        return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr;
    }

private:
    QPointer<PopupMenu> m_menu;
    Dispatcher m_dispatcher;
};

} // namespace vesk::ui
