#pragma once
// The cover walls of page 1: the library wall and the search wall, the count
// label, the sort button with its menu "列表排序", the search box with its two
// buttons, and the events on the parts of a tile. The window owns the widgets;
// this controller gives them their models, delegates and behaviour.

#include "core/state.h"
#include "browse/ui/covermodel.h"
#include "browse/viewquery.h"
#include "browse/titleremoval.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QMouseEvent;
class QSlider;
class QToolButton;

namespace vesk
{
class CatalogueDb;
class PictureDirectories;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class CoverDelegate;
class CoverPipeline;
class PopupMenuHost;
class SelectionBar;
class WallView;

// The window's controls the walls work with. Only the two walls and the count
// label are required; a control left null is simply not wired.
struct CoverWallControls {
    WallView *libraryWall = nullptr;   // 图标列表框_媒体库
    WallView *searchWall = nullptr;    // 图标列表框_搜索库
    QLabel *countLabel = nullptr;      // 标签_项目数量
    QToolButton *sortButton = nullptr; // 超级按钮_排序
    QLineEdit *searchBox = nullptr;    // 编辑框_搜索
    QLabel *searchButton = nullptr;    // 搜索按钮
    QLabel *clearButton = nullptr;     // 清空按钮
    QSlider *scaleSlider = nullptr; // 封面比例滑块条; leave null when another part owns it
};

// Where the later parts plug in. Every hook may stay empty.
struct CoverWallHooks {
    // PlayTitle(key, tile index, single file 0); PlaybackState::externalOnce is set before the call.
    std::function<void(const std::string &key, int index)> play;
    // OpenItemMenu; BrowseState::menuTarget is set before the call.
    std::function<void(const std::string &key, int index, const QPoint &globalPos)> itemMenu;
    // OpenDetail; BrowseState::menuTarget is set before the call.
    std::function<void(const std::string &key, int index)> openDetail;
    // Whether 选择框_从视频目录扫描 is ticked, asked at each BuildWall.
    std::function<bool()> scanTitleFolders;
    // A tile's favourite or watched mark was written: counts that depend on
    // the marks (the saved searches "收藏", "已看") follow.
    std::function<void()> marksChanged;
    // A right click on a selected tile: the item menu for the whole selection.
    std::function<void(const QPoint &globalPos)> selectionMenu;
    // An action of the selection bar (SelectionBar's texts; "取消选择" is the wall's own).
    std::function<void(const QString &action, const QPoint &globalPos)> selectionAction;
};

enum class TileEventKind { HoverEnter, HoverLeave, Click, RightClick, DoubleClick };

class CoverWall : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kSortMenu = "列表排序";
    static constexpr const char *kRefusal = "当前正在刷新目录,请稍后再试...";
    // Search as you type below this many titles in the view list; Enter above.
    static constexpr std::size_t kTypeSearchLimit = 10000;
    // Grid rows beyond the view, in the scroll direction, whose covers are
    // made ahead of time.
    static constexpr int kRowsAhead = 2;

    // menus: the program's one popup-menu host; when null the wall keeps its
    // own, which only ever shows "列表排序".
    CoverWall(const CoverWallControls &controls, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, PlaybackState &playback, CatalogueDb &db,
              PictureDirectories &pictures, Shell &shell, CoverWallHooks hooks,
              PopupMenuHost *menus = nullptr, QObject *parent = nullptr);
    ~CoverWall() override;

    // LoadView: the library's display settings and the view list.
    void loadView();
    // The watched or favourite titles as the view list (the navigation tree's views).
    void loadMarkedView(MarkView which);
    // A view of the current library given by its keys (the continue-watching
    // view) with the library's display settings; BuildWall follows.
    void loadKeys(std::vector<std::string> keys);
    // BuildWall: lays out the wall in use with one empty tile per key and sets the count.
    void buildWall();
    // Both, as every library, folder or sort switch does.
    void showLibrary();

    void runSearch(const std::string &text);
    void clearSearch();
    // Takes a removed title's tiles off the walls and its keys out of the
    // lists without rebuilding anything; ends the search when its wall is left
    // empty, and brings the count label up to date.
    void removeTiles(const TitleRemoval &removal);
    // The catalogue of a library changed under the walls (the folder
    // watcher): in the library's own view new titles come in at their place
    // in the sort order, removed ones go and re-read ones show their new
    // texts and covers; nothing is rebuilt, so the scroll position and the
    // selection stay. (coverwall_follow.cpp)
    void followCatalogue(const std::string &library, const std::vector<std::string> &removed,
                         const std::vector<std::string> &reread);

    // ShowSortState: the sort button's caption and direction icon.
    void showSortState();
    // The sort button: refused during a refresh, else the menu "列表排序".
    void openSortMenu();
    void chooseSort(const std::string &entry);
    // The popup-menu dispatcher's share: true when the menu was the wall's.
    bool dispatchMenu(const QString &menuName, const QString &entryText);

    // The scale slider moved: cover scale = value / 2, then BuildWall.
    void setScale(int sliderValue);
    // The corner radius or the skin changed: the sort icon and the wall anew.
    void redraw();

    // TileEvent: what the mouse does to a layer of a tile. Public so that the
    // window's own input paths (and tests) can feed it.
    void tileEvent(WallView *wall, TileEventKind kind, int index, int layer,
                   const QPoint &globalPos = {});
    // The topmost layer under a point of a tile (tile coordinates), or -1.
    [[nodiscard]] int layerAt(const CoverModel &model, int row, const QPoint &tilePos) const;

    [[nodiscard]] CoverModel &libraryModel() { return *m_libraryModel; }
    [[nodiscard]] CoverModel &searchModel() { return *m_searchModel; }
    [[nodiscard]] CoverPipeline &pipeline() { return *m_pipeline; }
    [[nodiscard]] PopupMenuHost &menus() { return *m_menus; }
    [[nodiscard]] WallView *wallInUse() const;

    // The selection of the wall in use, on the view's own selection model
    // (Ctrl+click, Shift+click, rubber band, Ctrl+A; Esc clears), and its bar.
    // (coverwall_selection.cpp)
    [[nodiscard]] std::vector<std::string> selectedKeys() const;
    void clearSelection();
    [[nodiscard]] SelectionBar *selectionBar(WallView *wall) const;
    // A batch's progress line in the bar of the wall in use; empty ends it.
    void showBatchProgress(const QString &text);
    void setUndoAvailable(bool available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUpWall(WallView *wall, CoverModel *model, CoverDelegate *delegate);
    void setUpSelection(WallView *wall);
    // A Ctrl or Shift press on a tile: the selection changes, nothing else.
    bool selectionPress(WallView *wall, int row, const QMouseEvent *event);
    bool selectionKey(WallView *wall, QEvent *event);
    void selectionCountChanged(WallView *wall);
    WallAppearance currentAppearance() const;
    void setCount(std::size_t count);
    [[nodiscard]] std::string searchText() const;
    // Empties the search wall and brings the library wall back up to date.
    void leaveSearchWall();
    bool refuseDuringRefresh();

    // search box and its buttons
    bool searchBoxEvent(QEvent *event);
    // A text that finds nothing leaves the library wall as it is; the box
    // says so instead, with the skin's warning frame and "没有匹配的影片"
    // beside it, until its text changes.
    void markSearchMiss(bool miss);
    void placeMissNote();
    void searchKeyReleased(int key);

    // tile events
    bool viewportEvent(WallView *wall, QEvent *event);
    void updateHover(WallView *wall, const QPoint &viewportPos);
    void hoverEnter(WallView *wall, CoverModel &model, int row);
    void hoverLeave(CoverModel &model);
    void copyLine(const QString &text);
    CoverModel *modelOf(WallView *wall) const;

    CoverWallControls m_controls;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    PlaybackState &m_playback;
    CatalogueDb &m_db;
    PictureDirectories &m_pictures;
    Shell &m_shell;
    CoverWallHooks m_hooks;
    PopupMenuHost *m_menus = nullptr;
    std::unique_ptr<PopupMenuHost> m_ownMenus;
    std::unique_ptr<CoverPipeline> m_pipeline;
    CoverModel *m_libraryModel = nullptr;
    QLabel *m_missNote = nullptr; // 标签_搜索无结果, made on the first miss
    CoverModel *m_searchModel = nullptr;
    DisplaySettings m_display;
    // The view list is the library's own view (not the marked titles or the
    // continue-watching keys), which new titles may join.
    bool m_plainView = true;

    SelectionBar *m_libraryBar = nullptr;
    SelectionBar *m_searchBar = nullptr;

    // the press a click or right click is made of
    struct Press {
        WallView *wall = nullptr;
        int row = -1;
        int layer = -1;
        Qt::MouseButton button = Qt::NoButton;
        bool doubled = false;
    } m_press;
};

} // namespace vesk::ui
