#pragma once
// The detail page's behaviour over the controls buildDetailPage made:
// OpenDetail with its layout, blurred background, poster, tags and parts;
// the preview strip and its viewer; the copy, back, edit, refresh, folder,
// remove and play buttons with their hover hints; the item menu
// "媒体库操作3" of a tile; the NFO editor panel.

#include "core/state.h"
#include "detail/detailrecord.h"
#include "browse/titleremoval.h"
#include "detail/nforewrite.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QToolButton;

namespace vesk
{
class CatalogueDb;
class PictureDirectories;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class Backdrop;
class HoverHint;
class NfoEditorPanel;
class PopupMenuHost;
class PreviewStrip;
class TagDelegate;

// Where the rest of the program plugs in. Every hook may stay empty.
struct DetailHooks {
    std::function<void()> showWall;       // page 1 of the main tab
    std::function<void()> showDetailPage; // page 4
    // A tag's left click: 编辑框_搜索 := text, RunSearch, then the wall page.
    std::function<void(const QString &text)> searchFor;
    // Whether 选择框_从视频目录扫描 is ticked, asked at each opening.
    std::function<bool()> scanTitleFolders;
    // A press that moves the main window as a press on its caption does.
    std::function<void(const QPoint &globalPos)> startWindowMove;
    // A removed title's tiles leave the walls (no rebuild).
    std::function<void(const TitleRemoval &removal)> removeTiles;
    // After a single-title refresh: the wall and the tree, as every refresh ends.
    std::function<void()> afterTitleRefresh;
    // Playback. 超级按钮_详情播放: a click plays in the embedded player, a right
    // click with the default application; the title's files are
    // DetailState::partsList. 下拉框_分集part: part i (0-based) was chosen.
    std::function<void(bool defaultApplication)> playTitle;
    std::function<void(int part)> playPart;
    // The item menu offers "从继续观看中移除" for a title with stored positions;
    // choosing it clears them (index: the tile of the list in use).
    std::function<bool(const std::string &key)> hasPositions;
    std::function<void(const std::string &key, int index)> leaveContinueWatching;
    // Asks before "移除视频" (true: go ahead); empty: the confirmation box.
    std::function<bool(const QString &question)> confirm;
    // Shows a title folder in the file manager (true: a program took it);
    // empty: the desktop's default application.
    std::function<bool(const std::string &folder)> openFolder;
};

class DetailController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kItemMenu = "媒体库操作3";
    // The values and the plot grow with the page up to this width.
    static constexpr int kValueWidth = 900;
    static constexpr const char *kLeaveContinueWatching = "从继续观看中移除";

    DetailController(QWidget &page, Backdrop *backdrop, BrowseState &browse, DetailState &detail,
                     AppearanceState &appearance, RefreshState &refreshState, CatalogueDb &db,
                     PictureDirectories &pictures, Shell &shell, HoverHint *hints,
                     PopupMenuHost &menus, DetailHooks hooks, QObject *parent = nullptr);
    ~DetailController() override;

    // OpenDetail: entry index of the list in use (the search list in search
    // mode, else the view list). Callers set the menu target to it first.
    void openDetail(int index);
    [[nodiscard]] DetailHooks &hooks() { return m_hooks; }
    // Shows the title with this key (after its refresh, whose reload may have
    // moved it in the lists). False when it has no row: the page keeps what
    // it showed.
    bool openKey(const std::string &key);
    // Step 9: the text panel beside the poster box, its columns and rows.
    void layoutPage();
    // The preview viewer shows entry (preview index) of the preview list.
    void showPreview();
    // 超级按钮_刷新信息: the single-title refresh, then the page again.
    void refreshTitle();
    // Skin change: tags, strip and the shown pictures in the new colours.
    void restyle();

    // Item operations.
    void openItemMenu(int index, const QPoint &globalPos);
    bool dispatchMenu(const QString &menuName, const QString &entryText);
    // RemoveTitle on entry (menu target) of the list in use.
    void removeTitle();
    // OpenTitleFolder of entry (menu target): the desktop's file manager.
    void openTitleFolder();

    [[nodiscard]] const DetailRecord &record() const { return m_record; }
    [[nodiscard]] PreviewStrip &previewStrip() { return *m_strip; }
    [[nodiscard]] NfoEditorPanel &editor() { return *m_editor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The title folder in the file manager; false, with a popup, when no
    // program could be started for it.
    bool openFolder(const std::string &folder);
    // "移除视频" asks first.
    bool confirmRemoval();
    // 标签_详情编码: the code, cut with "…" to the label's width.
    void showCode();
    [[nodiscard]] std::string keyAt(int index) const;
    void showRecord(const DetailView &view);
    void showPictures(const TitleFiles &files);
    void showParts();
    void copyText(const QString &text);
    void runTitleRefresh(const std::string &key);
    // 按钮_编辑NFO保存: file and columns, then the single-title refresh.
    void saveEdits(const NfoBoxes &boxes);
    bool tagEvent(QListWidget *list, QEvent *event);
    bool stripEvent(QEvent *event);
    bool viewerEvent(QEvent *event);
    void setUpButtons();
    void elidePlot();
    bool plotEvent(QEvent *event);

    QWidget &m_page;
    QPointer<Backdrop> m_backdrop;
    BrowseState &m_browse;
    DetailState &m_detail;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    CatalogueDb &m_db;
    PictureDirectories &m_pictures;
    Shell &m_shell;
    HoverHint *m_hints;
    PopupMenuHost &m_menus;
    DetailHooks m_hooks;

    QFrame *m_base = nullptr;        // 图片框_详情底图
    QLabel *m_poster = nullptr;      // 图片框_背景1
    QFrame *m_panel = nullptr;       // 图片框_详情背景
    QLabel *m_title = nullptr, *m_code = nullptr, *m_date = nullptr, *m_runtime = nullptr,
           *m_plot = nullptr;
    QListWidget *m_actors = nullptr, *m_categories = nullptr, *m_stripList = nullptr;
    QComboBox *m_parts = nullptr;
    QLabel *m_viewer = nullptr; // 图片框_缩略图显示

    TagDelegate *m_tagDelegate = nullptr;
    std::unique_ptr<PreviewStrip> m_strip;
    std::unique_ptr<NfoEditorPanel> m_editor;
    DetailRecord m_record;
    QString m_titleText;
    QString m_plotText;
    // the plot's first line shown, and the last line it may scroll to
    int m_plotFirstLine = 0;
    int m_plotLastFirstLine = 0;
    QImage m_posterImage; // what 图片框_背景1 shows, kept for a skin change
    std::optional<std::string> m_fanart;
};

} // namespace vesk::ui
