/*
 * Drives the library editor panel: it binds to controls built elsewhere by object name, opens the
 * panel in New or Edit mode, fills the folder table and writes the form to the catalogue on create
 * or save. Every action first calls refuse(), so nothing runs while a refresh is in progress. The
 * folder table is a draft; rows are added and removed in the widget and stored as one
 * LibraryRecord by create() or save(). Deleting or resetting a library then settles the current
 * selection, falling back to the first remaining library, and the hooks redraw the wall and the
 * tree.
 */
#include "library/ui/libraryeditor.h"
#include "widgets/folderpicker.h"

#include "core/shell.h"
#include "widgets/hoverhint.h"
#include "library/ui/listtable.h"
#include "scan/folderwalker.h"
#include "scan/ui/refreshmenu.h"
#include "storage/catalogueschema.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>
#include <filesystem>

namespace vesk::ui
{

namespace
{

// The explicit length means an embedded NUL byte does not cut the text short.
QString shown(const std::string &bytes)
{
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The direct sub-folders of a folder as full paths, in byte order.
std::vector<std::string> subFolders(const std::string &path)
{
    const std::string folder = withTrailingSlash(path);
    // No folder text means no sub-folders.
    if (folder.empty())
        return {};
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overloads end the walk at the first error instead of throwing; a failed kind
    // check just skips that entry, and sorting fixes the order the rows are added in.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kindError;
        if (it->is_directory(kindError))
            out.push_back(folder + it->path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

template <class T> T *LibraryEditor::find(const char *name) const
{
    // Searches the whole window tree; a missing name gives null, which every member checks before
    // use.
    return m_window.findChild<T *>(QString::fromUtf8(name));
}

LibraryEditor::LibraryEditor(QWidget &window, BrowseState &browse, AppearanceState &appearance, RefreshState &refreshState, WindowState &windowState, CatalogueDb &db, Shell &shell,
                             RefreshMenu &refresh, HoverHint *hints, LibraryEditorHooks hooks,
                             QObject *parent)
    : QObject(parent), m_window(window), m_browse(browse), m_appearance(appearance), m_refreshState(refreshState), m_windowState(windowState), m_db(db), m_shell(shell),
      m_refresh(refresh), m_hints(hints), m_hooks(std::move(hooks))
{
    m_panel = find<QWidget>("图片框_设置窗口");
    m_title = find<QToolButton>("超级按钮_VESK设置");
    m_name = find<QLineEdit>("编辑框_媒体库名");
    m_view = find<QComboBox>("下拉框_默认视图");
    m_titleField = find<QComboBox>("下拉框_默认标题");
    m_subtitleField = find<QComboBox>("下拉框_默认副标题");
    m_loadPath = find<QLineEdit>("编辑框_加载路径");
    m_list = find<QTableWidget>("超级列表框_目录路径");
    m_create = find<QPushButton>("按钮_新建");
    m_save = find<QPushButton>("按钮_保存");
    m_delete = find<QPushButton>("按钮_删除媒体库");
    m_reset = find<QPushButton>("按钮_重置媒体库");
    m_shade = find<QWidget>("图片框_阴影遮挡");
    m_sidePanel = find<QWidget>("图片框EX_弹窗");
    m_libraryName = find<QLabel>("标签_媒体库名");
    m_count = find<QLabel>("标签_项目数量");

    // A missing button is skipped without error; the member-function pointer lets one lambda route
    // each button to its action.
    auto onClick = [this](const char *name, void (LibraryEditor::*action)()) {
        if (auto *b = find<QAbstractButton>(name))
            connect(b, &QAbstractButton::clicked, this, [this, action] { (this->*action)(); });
    };
    onClick("按钮_新建媒体库", &LibraryEditor::openNew);
    onClick("按钮_新建", &LibraryEditor::create);
    onClick("按钮_保存", &LibraryEditor::save);
    onClick("按钮_删除媒体库", &LibraryEditor::deleteCurrent);
    onClick("按钮_重置媒体库", &LibraryEditor::resetCurrent);
    onClick("按钮_选择文件夹", &LibraryEditor::addFolder);
    onClick("按钮_选择子文件夹", &LibraryEditor::addSubFolders);
    onClick("超级按钮_设置关闭", &LibraryEditor::close);
    // 超级按钮_其他设置's click reaches toggleEdit() through the window's hook;
    // its hint is ours
    if (auto *b = find<QWidget>("超级按钮_其他设置"); b && m_hints)
        m_hints->attach(b, QStringLiteral("媒体库设置"));

    if (m_list) {
        // Mouse tracking lets cellEntered fire without a button held; the viewport filter handles
        // focus and hint clearing in eventFilter.
        m_list->setMouseTracking(true);
        m_list->viewport()->installEventFilter(this);
        connect(m_list, &QTableWidget::cellClicked, this, &LibraryEditor::cellClicked);
        connect(m_list, &QTableWidget::cellEntered, this, [this](int row, int) {
            // the row's path, even with hints switched off
            if (m_hints)
                m_hints->hint(true, shown(pathOfRow(row)), true);
        });
    }
    // The shade filter lets a left press on the dimmed area close the editor.
    if (m_shade)
        m_shade->installEventFilter(this);
}

LibraryEditor::Mode LibraryEditor::mode() const
{
    // A hidden panel reports Hidden, whatever m_mode last held.
    return m_panel && !m_panel->isHidden() ? m_mode : Mode::Hidden;
}

bool LibraryEditor::refuse()
{
    return m_refresh.refuseWhileRefreshing();
}

void LibraryEditor::setMode(Mode mode)
{
    m_mode = mode;
    const bool editing = mode == Mode::Edit;
    if (m_title)
        m_title->setText(editing ? QStringLiteral("编辑媒体库") : QStringLiteral("新建媒体库"));
    // Save, delete and reset belong to Edit mode; New shows only the create button.
    for (QWidget *w : {static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_delete),
                       static_cast<QWidget *>(m_reset)})
        if (w)
            w->setVisible(editing);
    if (m_create)
        m_create->setVisible(!editing);
    if (m_panel) {
        m_panel->show();
        m_panel->raise();
    }
}

void LibraryEditor::resetFolderList()
{
    resetListColumns(m_list,
                     {QStringLiteral("序号"), QStringLiteral("路径"), QStringLiteral("操作"),
                      QStringLiteral("刷新")},
                     {50, 180, 50, 50});
}

void LibraryEditor::addRow(const std::string &path)
{
    if (!m_list)
        return;
    // the number is given once, when the row is added
    const QString number = QString::number(m_list->rowCount() + 1);
    appendListRow(m_list, {number, shown(path), QStringLiteral("删除"), QStringLiteral("刷新")},
                  PathColumn, path, QColor::fromRgba(m_appearance.textColour));
}

std::string LibraryEditor::pathOfRow(int row) const
{
    return listRowPath(m_list, row, PathColumn);
}

std::vector<std::string> LibraryEditor::folders() const
{
    std::vector<std::string> out;
    // Table order is the folder order stored in the record.
    if (m_list)
        for (int r = 0; r < m_list->rowCount(); ++r)
            out.push_back(pathOfRow(r));
    return out;
}

void LibraryEditor::hidePanel()
{
    if (m_panel)
        m_panel->hide();
    if (m_hints)
        m_hints->hint(false, {});
}

void LibraryEditor::hideShadeUnlessPinned()
{
    // A pinned panel keeps the shade up, so only an unpinned one hides it.
    if (m_shade && !m_windowState.panelPinned)
        m_shade->hide();
}

void LibraryEditor::showLibraryName()
{
    if (m_libraryName)
        m_libraryName->setText(m_browse.library.empty() ? QStringLiteral("未创建媒体")
                                                       : shown(m_browse.library));
}

void LibraryEditor::openNew()
{
    if (refuse())
        return;
    setMode(Mode::New);
    if (m_name)
        m_name->clear();
    for (QComboBox *c : {m_view, m_titleField, m_subtitleField})
        if (c)
            c->setCurrentIndex(0);
    resetFolderList();
}

void LibraryEditor::toggleEdit()
{
    if (refuse())
        return;
    // A second call closes an open panel, making this the settings button's toggle.
    if (m_panel && !m_panel->isHidden()) {
        hidePanel();
        hideShadeUnlessPinned();
        return;
    }
    // Editing needs a current library; with none, a popup explains and the panel stays closed.
    if (m_browse.library.empty()) {
        m_shell.popup("当前未选择媒体库", "失败");
        return;
    }
    if (m_shade)
        m_shade->show();
    setMode(Mode::Edit);
    if (m_name)
        m_name->setText(shown(m_browse.library));
    resetFolderList();
    const auto record = LibraryCatalogue(m_db).readLibrary(m_browse.library);
    // The panel is already shown, so a missing record leaves it open with the name and an empty
    // table.
    if (!record)
        return;
    const std::pair<QComboBox *, int> indices[] = {{m_view, record->viewIndex},
                                                   {m_titleField, record->titleIndex},
                                                   {m_subtitleField, record->subtitleIndex}};
    // A stored index out of range, such as 7 in the two-item view box, falls back to 0 instead of
    // leaving the box blank.
    for (const auto &[box, index] : indices)
        if (box)
            box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
    for (const std::string &folder : record->folders)
        addRow(folder);
}

void LibraryEditor::close()
{
    if (refuse())
        return;
    hidePanel();
    hideShadeUnlessPinned();
}

QString LibraryEditor::pick()
{
    if (refuse())
        return {};
    const QString start = m_loadPath ? m_loadPath->text() : QString();
    const QString title = QStringLiteral("选择路径");
    // The hook lets a caller replace the folder dialog; the chosen text, even when empty,
    // overwrites the load-path box.
    const QString chosen = m_hooks.pickFolder
                               ? m_hooks.pickFolder(title, start)
                               : ::vesk::ui::pickFolder(&m_window, title, start);
    if (m_loadPath)
        m_loadPath->setText(chosen);
    return chosen;
}

void LibraryEditor::addFolder()
{
    const QString chosen = pick();
    if (chosen.isEmpty())
        return;
    // The comparison is byte-exact, so "/a" and "/a/" count as different folders.
    const std::string path = chosen.toStdString();
    bool present = false;
    for (const std::string &existing : folders()) {
        if (existing == path) {
            // one message per equal row
            m_shell.popup("目录已存在", "失败");
            present = true;
        }
    }
    if (!present)
        addRow(path);
}

void LibraryEditor::addSubFolders()
{
    const QString chosen = pick();
    if (chosen.isEmpty())
        return;
    // existing grows as rows are added, so no sub-folder is added twice; ones already listed are
    // skipped without the popup addFolder shows.
    std::vector<std::string> existing = folders();
    for (const std::string &sub : subFolders(chosen.toStdString())) {
        if (std::find(existing.begin(), existing.end(), sub) != existing.end())
            continue;
        addRow(sub);
        existing.push_back(sub);
    }
}

void LibraryEditor::cellClicked(int row, int column)
{
    if (refuse())
        return;
    if (!m_list || row < 0 || row >= m_list->rowCount())
        return;
    if (column == RemoveColumn) {
        m_list->removeRow(row); // nothing is stored until Save
    } else if (column == RefreshColumn) {
        // Refreshing one folder starts at once and records it as the refresh target, whether or
        // not the form was saved.
        const std::string path = pathOfRow(row);
        m_refreshState.refreshTarget = path;
        m_refresh.startRefresh(RefreshMode::OneFolder, path);
    }
}

// A missing widget contributes its default: an empty name or index 0.
LibraryRecord LibraryEditor::recordFromForm() const
{
    LibraryRecord record;
    record.name = m_name ? m_name->text().toStdString() : std::string();
    record.folders = folders();
    record.viewIndex = m_view ? m_view->currentIndex() : 0;
    record.titleIndex = m_titleField ? m_titleField->currentIndex() : 0;
    record.subtitleIndex = m_subtitleField ? m_subtitleField->currentIndex() : 0;
    return record;
}

void LibraryEditor::create()
{
    if (refuse())
        return;
    const LibraryRecord record = recordFromForm();
    LibraryCatalogue libraries(m_db);
    // An empty string means success, otherwise it is the popup text; saveLibrary below follows the
    // same rule.
    if (const std::string failure = libraries.createLibrary(record); !failure.empty()) {
        m_shell.popup(failure, "失败");
        return;
    }
    // Switches to the new library and clears any folder filter before the first refresh.
    m_browse.library = record.name;
    m_browse.folderFilter.clear();
    hidePanel();
    showLibraryName();
    if (m_hooks.closeSidePanel)
        m_hooks.closeSidePanel();
    // The refresh starts only when the library's table exists after creation.
    if (libraries.libraryTableExists(record.name))
        m_refresh.startRefresh(RefreshMode::AddNew); // its end redraws the wall and the tree
    else
        m_shell.popup("未选择媒体库", "失败");
}

void LibraryEditor::save()
{
    if (refuse())
        return;
    const LibraryRecord record = recordFromForm();
    if (const std::string failure = LibraryCatalogue(m_db).saveLibrary(m_browse.library, record);
        !failure.empty()) {
        m_shell.popup(failure, "失败");
        return;
    }
    // A rename drops the folder filter; keeping the name keeps it.
    if (record.name != m_browse.library)
        m_browse.folderFilter.clear();
    m_browse.library = record.name;
    hidePanel();
    hideShadeUnlessPinned();
    showLibraryName();
    if (m_hooks.showCurrentLibrary)
        m_hooks.showCurrentLibrary();
    if (m_hooks.rebuildTree)
        m_hooks.rebuildTree();
    m_shell.popup("保存成功", "完成");
}

void LibraryEditor::deleteCurrent()
{
    if (refuse())
        return;
    // The panel is hidden after the delete, whatever library becomes current.
    deleteLibrary(m_browse.library);
    hidePanel();
    hideShadeUnlessPinned();
    if (m_hooks.rebuildTree)
        m_hooks.rebuildTree();
}

void LibraryEditor::resetCurrent()
{
    if (refuse())
        return;
    resetLibrary(m_browse.library);
    if (m_hooks.rebuildTree)
        m_hooks.rebuildTree();
}

void LibraryEditor::deleteLibrary(const std::string &name)
{
    if (refuse())
        return;
    LibraryCatalogue(m_db).removeLibrary(name);
    settleCurrentLibrary();
    m_shell.popup("删除媒体库成功", "完成");
}

void LibraryEditor::resetLibrary(const std::string &name)
{
    if (refuse())
        return;
    LibraryCatalogue(m_db).resetLibrary(name);
    // the shown wall would still list the emptied titles
    settleCurrentLibrary(name == m_browse.library);
    m_shell.popup("重置媒体库成功", "完成");
}

void LibraryEditor::settleCurrentLibrary(bool reloadKept)
{
    LibraryCatalogue libraries(m_db);
    // While the current library still has a table it stays current and is redrawn only on request;
    // otherwise the first name from libraryNames becomes current, or none when the list is empty.
    if (!m_browse.library.empty() && libraries.libraryTableExists(m_browse.library)) {
        if (reloadKept) {
            showLibraryName();
            if (m_hooks.showCurrentLibrary)
                m_hooks.showCurrentLibrary();
        }
        return;
    }
    const std::vector<std::string> names = libraries.libraryNames();
    m_browse.library = names.empty() ? std::string() : names.front();
    m_browse.folderFilter.clear();
    showLibraryName();
    if (m_hooks.showCurrentLibrary)
        m_hooks.showCurrentLibrary(); // an empty name leaves an empty wall
    // With no library left, the item-count label is emptied too.
    if (m_browse.library.empty() && m_count)
        m_count->clear();
}

bool LibraryEditor::eventFilter(QObject *watched, QEvent *event)
{
    if (m_list && watched == m_list->viewport()) {
        // Entering the table gives it focus; leaving clears the path hint that cellEntered shows.
        if (event->type() == QEvent::Enter)
            m_list->setFocus();
        else if (event->type() == QEvent::Leave && m_hints)
            m_hints->hint(false, {});
        // Returning false lets the viewport still handle every event.
        return false;
    }
    if (watched == m_shade && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        // the open side panel is the window's business; with it closed, a
        // press on the shade closes the editor shown over it
        const bool panelOpen = m_sidePanel && m_sidePanel->x() == -1;
        if (panelOpen || !m_panel || m_panel->isHidden())
            return false;
        // The press is consumed even when refuse() blocks the close, so it never reaches anything
        // under the shade.
        if (!refuse()) {
            hidePanel();
            hideShadeUnlessPinned();
        }
        return true;
    }
    return false;
}

} // namespace vesk::ui
