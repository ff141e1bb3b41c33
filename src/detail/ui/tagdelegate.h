#pragma once
// The detail page's tags (超级列表框_类别, 超级列表框_演员): each tag is a
// cell as wide as its text in "微软雅黑" 14 bold plus 10 pixels and 38 high,
// painted as a rounded chip in the skin's colours.

#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>

class QListWidget;

namespace vesk::ui
{

class TagDelegate : public QStyledItemDelegate
{
public:
    static constexpr int kHeight = 38;
    static constexpr int kExtraWidth = 10;

    explicit TagDelegate(QObject *parent = nullptr);
    static QFont tagFont();
    void setColours(const QColor &text, const QColor &chip, const QColor &hover);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    // A chip's round end as a pixmap as tall as the cell, made once per colour,
    // size and side. The chip is painted as its two ends and the straight
    // middle: a whole antialiased rounded shape per tag would go span by span
    // through Qt's GUI thread pool on every paint of the page.
    const QPixmap &chipEnd(const QColor &fill, int cellHeight, bool right) const;

    QFont m_font;
    QColor m_text, m_chip, m_hover;
    // by colour, cell height and side
    mutable QHash<quint64, QPixmap> m_ends;
};

// Clears the list and puts one tag per piece, in order.
void fillTags(QListWidget *list, const std::vector<std::string> &pieces);
// The height the tags need in a list of the given width, at most maxRows rows.
int tagRowsHeight(const QListWidget *list, int width, int maxRows);

} // namespace vesk::ui
