#pragma once
// The tile walls (图标列表框_*). An icon-mode list view with uniform items;
// the cover wall sets its own model and delegate. While the model is empty the
// view shows a quiet hint instead of a blank area.

#include <QListView>
#include <QPixmap>

namespace vesk::ui
{

class WallView : public QListView
{
    Q_OBJECT
public:
    WallView(QWidget *parent, const char *name);

    void setEmptyText(const QString &text);
    QString emptyText() const { return m_emptyText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_emptyText;
    // the empty hint's logo, redrawn only when the text colour changes
    QPixmap m_emptyLogo;
    QColor m_emptyLogoColour;
};

} // namespace vesk::ui
