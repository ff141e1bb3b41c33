#pragma once
// The statistics page's behaviour over its controls: ShowStatistics fills
// 图标列表框_文件库 for a type, an item's click searches the library for its
// value and shows the wall, the pointer entering the list gives it the focus
// and leaving it gives the window its plain title back.

#include "core/shell.h"
#include "core/state.h"

#include <QObject>

#include <functional>
#include <string>

namespace vesk {
class CatalogueDb;
class PictureDirectories;
} // namespace vesk

namespace vesk::ui {

class ActorPictures;
class StatisticsDelegate;
class StatisticsModel;
class WallView;

struct StatisticsViewHooks {
    // Searches the current library for the text and shows the wall (page 1).
    std::function<void(const std::string &text)> search;
};

class StatisticsView : public QObject {
    Q_OBJECT
public:
    StatisticsView(WallView *wall, const BrowseState &browse, const AppearanceState &appearance,
                   const RefreshState &refresh, StatisticsState &statistics, CatalogueDb &db,
                   const PictureDirectories &pictures, Shell &shell, StatisticsViewHooks hooks,
                   QObject *parent = nullptr);
    ~StatisticsView() override;

    // ShowStatistics: counts the current library for the type and lays the
    // list out in the type's item layout. The items show at once; actor
    // pictures follow as they are made.
    void show(int type);
    // The skin or the cover radius changed.
    void redraw();
    // Picture folders changed: actor pictures are looked up again.
    void picturesChanged();

    [[nodiscard]] StatisticsModel &model() const { return *m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(int row);

    WallView *m_wall;
    const BrowseState &m_browse;
    const AppearanceState &m_appearance;
    const RefreshState &m_refresh;
    StatisticsState &m_statistics;
    CatalogueDb &m_db;
    Shell &m_shell;
    StatisticsViewHooks m_hooks;
    ActorPictures *m_pictures;
    StatisticsModel *m_model;
    StatisticsDelegate *m_delegate;
};

} // namespace vesk::ui
