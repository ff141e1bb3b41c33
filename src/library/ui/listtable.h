#pragma once
// The look both folder lists share (the editor's 超级列表框_目录路径 and the
// settings page's 超级列表框_图片目录): fixed columns, bold headers, cells in
// the skin's text colour, and the exact path bytes kept beside the shown text.

#include <QColor>
#include <QStringList>

#include <string>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace vesk::ui
{

// The raw bytes of a path cell (a name that is not UTF-8 shows replacement
// characters but keeps its bytes here).
inline constexpr int kPathBytesRole = 0x0100 + 7; // Qt::UserRole + 7

// Clears rows and columns and creates the given columns.
void resetListColumns(QTableWidget *table, const QStringList &labels,
                      const std::vector<int> &widths);
// Appends a row of cells; the cell at pathColumn keeps the path's bytes.
void appendListRow(QTableWidget *table, const QStringList &cells, int pathColumn,
                   const std::string &pathBytes, const QColor &text);
// The bytes of a row's path cell.
std::string listRowPath(const QTableWidget *table, int row, int pathColumn);

} // namespace vesk::ui
