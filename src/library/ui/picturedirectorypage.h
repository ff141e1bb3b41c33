#pragma once
// The settings page's picture-folder list 超级列表框_图片目录 with its add
// button 按钮_图片目录添加, over the program's PictureDirectories and the
// stored value "图片路径" / "目录" of the settings file.

#include "core/state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QPushButton;
class QTableWidget;
class QWidget;

namespace vesk
{
class PictureDirectories;
class SettingsFile;
class Shell;
} // namespace vesk

namespace vesk::ui
{

class HoverHint;

class PictureDirectoryPage : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "图片路径";
    static constexpr const char *kKey = "目录";
    enum Column { NumberColumn = 0, PathColumn = 1, TypeColumn = 2, RemoveColumn = 3 };

    PictureDirectoryPage(QWidget &window, PictureDirState &pictureDirs, AppearanceState &appearance, RefreshState &refreshState, PictureDirectories &directories,
                         SettingsFile &settings, Shell &shell, HoverHint *hints,
                         QObject *parent = nullptr);

    // The folder picker: a full path or empty. Empty: the platform dialog.
    std::function<QString(const QString &title, const QString &startPath)> pickFolder;

    // At start-up: the lists from the stored value, unchecked; the page's
    // list is not touched.
    void loadAtStart();
    // Each time the settings page is shown from the tree: the page's list
    // and the lists anew from the stored value, dropping folders that are
    // gone or have no keyword.
    void rebuildPage();
    // Writes the list's folders, in row order, to the settings file.
    void save();

    // 按钮_图片目录添加: refused during a refresh; a folder that is missing or
    // has no keyword adds nothing, silently.
    void addFolder();
    // Adds a chosen folder as the add button does after its picker.
    bool addChosen(const std::string &folder);
    // The "操作" cell of a row.
    void removeRow(int row);

    [[nodiscard]] std::vector<std::string> rows() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void resetList();
    void appendRow(const std::string &folder);
    void mirrorToState();

    QWidget &m_window;
    PictureDirState &m_pictureDirs;
    AppearanceState &m_appearance;
    RefreshState &m_refreshState;
    PictureDirectories &m_directories;
    SettingsFile &m_settings;
    Shell &m_shell;
    HoverHint *m_hints;
    QTableWidget *m_list = nullptr;
    QPushButton *m_add = nullptr;
};

} // namespace vesk::ui
