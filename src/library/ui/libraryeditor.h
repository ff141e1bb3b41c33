#pragma once
// The library editor panel 图片框_设置窗口: new and edit modes, the folder list
// 超级列表框_目录路径, Create, Save, Delete and Reset, and settling the current
// library after a library went away. The window owns the widgets; this
// controller finds them by objectName and gives them their behaviour.

#include "core/state.h"
#include "storage/catalogueschema.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QWidget;

namespace vesk
{
class CatalogueDb;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class HoverHint;
class RefreshMenu;

struct LibraryEditorHooks {
    // LoadView + BuildWall of the current library (an empty name gives an
    // empty wall).
    std::function<void()> showCurrentLibrary;
    // BuildTree.
    std::function<void()> rebuildTree;
    // SlidePanel(false); a pinned panel stays.
    std::function<void()> closeSidePanel;
    // The folder picker: a full path, or empty when cancelled. Empty hook:
    // the platform's folder dialog.
    std::function<QString(const QString &title, const QString &startPath)> pickFolder;
};

class LibraryEditor : public QObject
{
    Q_OBJECT
public:
    enum class Mode { Hidden, New, Edit };
    // Columns of 超级列表框_目录路径.
    enum Column { NumberColumn = 0, PathColumn = 1, RemoveColumn = 2, RefreshColumn = 3 };

    LibraryEditor(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, WindowState &windowState, CatalogueDb &db, Shell &shell,
                  RefreshMenu &refresh, HoverHint *hints, LibraryEditorHooks hooks,
                  QObject *parent = nullptr);

    LibraryEditorHooks &hooks() { return m_hooks; }
    [[nodiscard]] Mode mode() const;

    // 按钮_新建媒体库.
    void openNew();
    // 超级按钮_其他设置: hides a visible panel, else opens it for the current library.
    void toggleEdit();
    // 超级按钮_设置关闭.
    void close();

    void create();
    void save();
    // The buttons: the current library.
    void deleteCurrent();
    void resetCurrent();
    // Also called by the tree's library menu, for the library of the node.
    void deleteLibrary(const std::string &name);
    void resetLibrary(const std::string &name);
    // After delete and reset: keep the current library while its table
    // exists, else take the first library, else none ("未创建媒体").
    // reloadKept: reload the wall even when the current library stays.
    void settleCurrentLibrary(bool reloadKept = false);

    // 按钮_选择文件夹 and 按钮_选择子文件夹.
    void addFolder();
    void addSubFolders();
    // A click on a cell of the folder list.
    void cellClicked(int row, int column);
    // The folder list as it stands, in row order (exact bytes).
    [[nodiscard]] std::vector<std::string> folders() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The editor's fields as a library row.
    [[nodiscard]] LibraryRecord recordFromForm() const;
    template <class T> T *find(const char *name) const;
    bool refuse();
    void setMode(Mode mode);
    void resetFolderList();
    void addRow(const std::string &path);
    [[nodiscard]] std::string pathOfRow(int row) const;
    // The chosen folder, or empty when cancelled or refused during a refresh.
    QString pick();
    void hidePanel();
    void hideShadeUnlessPinned();
    void showLibraryName();

    QWidget &m_window;
    BrowseState &m_browse;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    WindowState &m_windowState;
    CatalogueDb &m_db;
    Shell &m_shell;
    RefreshMenu &m_refresh;
    HoverHint *m_hints;
    LibraryEditorHooks m_hooks;
    Mode m_mode = Mode::Hidden;

    QWidget *m_panel = nullptr;
    QToolButton *m_title = nullptr;
    QLineEdit *m_name = nullptr;
    QComboBox *m_view = nullptr;
    QComboBox *m_titleField = nullptr;
    QComboBox *m_subtitleField = nullptr;
    QLineEdit *m_loadPath = nullptr;
    QTableWidget *m_list = nullptr;
    QPushButton *m_create = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_reset = nullptr;
    QWidget *m_shade = nullptr;
    QWidget *m_sidePanel = nullptr;
    QLabel *m_libraryName = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace vesk::ui
