/*
 * Drives the settings page's picture-folder table over PictureDirectories and the stored settings
 * value. Adding goes through the picker into addChosen, which appends a row, copies the four
 * per-type lists into PictureDirState and saves. Removing deletes the row, saves the remaining
 * rows, then rebuilds the page from that stored value. loadAtStart fills the state but leaves the
 * table empty, so rows() reflects nothing until rebuildPage or an add has run.
 */
#include "library/ui/picturedirectorypage.h"
#include "widgets/folderpicker.h"

#include "core/datafolder.h"
#include "core/shell.h"
#include "widgets/hoverhint.h"
#include "library/picturedirectories.h"
#include "library/ui/listtable.h"
#include "scan/ui/refreshmenu.h"
#include "storage/settingsfile.h"

#include <QEvent>
#include <QPushButton>
#include <QTableWidget>

namespace vesk::ui
{

namespace
{

QString shown(const std::string &bytes)
{
    // Invalid UTF-8 shows replacement characters, while the row keeps the raw bytes for saving.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

PictureDirectoryPage::PictureDirectoryPage(QWidget &window, PictureDirState &pictureDirs, AppearanceState &appearance, RefreshState &refreshState,
                                           PictureDirectories &directories, SettingsFile &settings,
                                           Shell &shell, HoverHint *hints, QObject *parent)
    : QObject(parent), m_window(window), m_pictureDirs(pictureDirs), m_appearance(appearance), m_refreshState(refreshState), m_directories(directories),
      m_settings(settings), m_shell(shell), m_hints(hints)
{
    // Either widget may be absent; each is null-checked and its wiring skipped.
    m_list = m_window.findChild<QTableWidget *>(QStringLiteral("超级列表框_图片目录"));
    m_add = m_window.findChild<QPushButton *>(QStringLiteral("按钮_图片目录添加"));
    if (m_add) {
        connect(m_add, &QPushButton::clicked, this, [this] { addFolder(); });
        if (m_hints)
            m_hints->attach(m_add,
                            QStringLiteral("新增图片目录名必须包含关键词poster/fanart/"
                                           "preview/actor,对应四种类型:海报/缩略/预览/头像"));
    }
    if (m_list) {
        // Mouse tracking makes cellEntered fire on hover with no button pressed, which drives the
        // full-path hint. The viewport filter hides the hint on leave.
        m_list->setMouseTracking(true);
        m_list->viewport()->installEventFilter(this);
        connect(m_list, &QTableWidget::cellClicked, this, [this](int row, int column) {
            if (column == RemoveColumn)
                removeRow(row);
        });
        connect(m_list, &QTableWidget::cellEntered, this, [this](int row, int) {
            if (m_hints)
                m_hints->hint(true, shown(listRowPath(m_list, row, PathColumn)), true);
        });
    }
}

void PictureDirectoryPage::mirrorToState()
{
    // Runs after every change, so the state's four lists always match m_directories.
    m_pictureDirs.posterDirs = m_directories.list(PictureType::Poster);
    m_pictureDirs.fanartDirs = m_directories.list(PictureType::Fanart);
    m_pictureDirs.previewDirs = m_directories.list(PictureType::Preview);
    m_pictureDirs.actorDirs = m_directories.list(PictureType::Actor);
}

void PictureDirectoryPage::loadAtStart()
{
    m_directories.rebuildFromStored(m_settings.read(kSection, kKey));
    mirrorToState();
}

void PictureDirectoryPage::resetList()
{
    resetListColumns(m_list,
                     {QStringLiteral("序号"), QStringLiteral("附加图片路径"),
                      QStringLiteral("类型"), QStringLiteral("操作")},
                     {50, 170, 60, 50});
}

void PictureDirectoryPage::appendRow(const std::string &folder)
{
    if (!m_list)
        return;
    appendListRow(m_list,
                  {QString::number(m_list->rowCount() + 1), shown(folder),
                   QString::fromStdString(PictureDirectories::typeLabel(folder)),
                   QStringLiteral("删除")},
                  PathColumn, folder, QColor::fromRgba(m_appearance.textColour));
}

void PictureDirectoryPage::rebuildPage()
{
    resetList();
    // rebuildChecked reads the stored value again, drops missing or keyword-less folders, and
    // returns the ones kept.
    for (const std::string &folder : m_directories.rebuildChecked(m_settings.read(kSection, kKey)))
        appendRow(folder);
    mirrorToState();
}

std::vector<std::string> PictureDirectoryPage::rows() const
{
    std::vector<std::string> out;
    if (m_list)
        for (int r = 0; r < m_list->rowCount(); ++r)
            out.push_back(listRowPath(m_list, r, PathColumn));
    return out;
}

void PictureDirectoryPage::save()
{
    // The list on the page stays; the next change saves it again.
    if (!m_settings.write(kSection, kKey, PictureDirectories::storedValue(rows())))
        m_shell.popup(m_settings.saveFailure(), "失败");
}

bool PictureDirectoryPage::addChosen(const std::string &folder)
{
    // An empty result means the folder was refused, and nothing is shown. On success, the returned
    // value is what becomes the row.
    const auto added = m_directories.addFolder(folder);
    if (!added)
        return false;
    appendRow(*added);
    mirrorToState();
    save();
    return true;
}

void PictureDirectoryPage::addFolder()
{
    if (refuseWhileRefreshing(m_refreshState, m_shell))
        return;
    const QString title = QStringLiteral("图片路径");
    const QString start = QString::fromStdString(runDirectory());
    // A set pickFolder member replaces the platform dialog; the qualified name reaches the free
    // function that the member's name hides.
    const QString chosen = pickFolder ? pickFolder(title, start)
                                      : ::vesk::ui::pickFolder(&m_window, title, start);
    if (!chosen.isEmpty())
        addChosen(chosen.toStdString());
}

void PictureDirectoryPage::removeRow(int row)
{
    // Out-of-range rows are ignored. Saving first means rebuildPage reloads the shortened list,
    // renumbering the rows and refreshing the state.
    if (!m_list || row < 0 || row >= m_list->rowCount())
        return;
    m_list->removeRow(row);
    save();
    rebuildPage();
}

bool PictureDirectoryPage::eventFilter(QObject *watched, QEvent *event)
{
    // Returns false, so the Leave event still reaches the viewport after the hint is hidden.
    if (m_list && watched == m_list->viewport() && event->type() == QEvent::Leave && m_hints)
        m_hints->hint(false, {});
    return false;
}

} // namespace vesk::ui
