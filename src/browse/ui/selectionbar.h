#pragma once
// The bar over the top of a wall while tiles are selected: how many, and the
// actions for all of them. While a batch runs it shows the batch's progress
// line and a stop button instead.

#include "core/state.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace vesk::ui
{

class SelectionBar : public QWidget
{
    Q_OBJECT
public:
    // The actions, as the buttons say them and as actionChosen() names them.
    static constexpr const char *kFavourite = "收藏";
    static constexpr const char *kWatched = "已看";
    static constexpr const char *kEdit = "批量修改";
    static constexpr const char *kUndo = "撤销上次批量修改";
    static constexpr const char *kClear = "取消选择";
    static constexpr const char *kStop = "停止";
    static constexpr int kHeight = 40;

    explicit SelectionBar(QWidget *parent);

    // "已选择N部影片"; the bar shows while N > 0 or a batch runs.
    void setCount(int count);
    // A batch's progress line with its stop button; an empty text ends it.
    void setProgress(const QString &text);
    void setUndoAvailable(bool available);
    // Colours for skin (nothing to do when they are those already).
    void restyle(Skin skin);
    // Over the top of the parent's area, as wide as it less a margin.
    void place();

signals:
    // One of the action texts above; globalPos is below the button (for a menu).
    void actionChosen(const QString &action, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *addButton(const char *objectName, const char *text);
    void updateShown();

    QLabel *m_countLabel;
    QLabel *m_progressLabel;
    QList<QPushButton *> m_actions;
    QPushButton *m_undo;
    QPushButton *m_stop;
    QHBoxLayout *m_row;
    int m_count = 0;
    QString m_progressText;
    QColor m_ground, m_border;
    std::optional<Skin> m_skin;
};

} // namespace vesk::ui
