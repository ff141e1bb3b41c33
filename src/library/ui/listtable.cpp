/*
 * Shared helpers for the folder-list tables. resetListColumns empties a table and lays out headed
 * columns with set widths. appendListRow adds a read-only row whose path cell also carries the
 * path's exact bytes under kPathBytesRole, and listRowPath reads those bytes back. Each helper
 * does nothing, or returns empty, for a null table.
 */
#include "library/ui/listtable.h"

#include <QFont>
#include <QHeaderView>
#include <QTableWidget>

namespace vesk::ui
{

namespace
{

// Headers use 14 px bold and cells 12 px plain. The families are tried in order, so a face with
// CJK glyphs is found where the first is missing.
QFont listFont(int pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("Noto Sans CJK SC")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

void resetListColumns(QTableWidget *table, const QStringList &labels,
                      const std::vector<int> &widths)
{
    if (!table)
        return;
    // clear() drops items and header labels but keeps rows, so setRowCount(0) is needed for a
    // second call to start from an empty table.
    table->clear();
    table->setRowCount(0);
    table->setColumnCount(static_cast<int>(labels.size()));
    table->setHorizontalHeaderLabels(labels);
    table->horizontalHeader()->setFont(listFont(14, true));
    // the end of a path tells folders apart (folders of one disk share their
    // beginning): "…" stands at the start; the hint shows the whole of it
    table->setTextElideMode(Qt::ElideLeft);
    // Extra widths are ignored and columns without one keep the default; four labels with {50,
    // 170, 60, 50} set all four.
    for (int i = 0; i < static_cast<int>(widths.size()) && i < table->columnCount(); ++i)
        table->setColumnWidth(i, widths[static_cast<std::size_t>(i)]);
}

void appendListRow(QTableWidget *table, const QStringList &cells, int pathColumn,
                   const std::string &pathBytes, const QColor &text)
{
    if (!table)
        return;
    const int row = table->rowCount();
    table->insertRow(row);
    for (int c = 0; c < cells.size() && c < table->columnCount(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        item->setFont(listFont(12, false));
        item->setForeground(text);
        // Leaving out ItemIsEditable keeps a double-click from editing the cell text.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (c == pathColumn)
            item->setData(kPathBytesRole, QByteArray::fromStdString(pathBytes));
        if (c != pathColumn)
            item->setTextAlignment(Qt::AlignCenter);
        table->setItem(row, c, item);
    }
}

std::string listRowPath(const QTableWidget *table, int row, int pathColumn)
{
    if (!table)
        return {};
    const QTableWidgetItem *item = table->item(row, pathColumn);
    if (!item)
        return {};
    const QVariant bytes = item->data(kPathBytesRole);
    // A cell without the bytes role gives its shown text as UTF-8 instead.
    return bytes.isValid() ? bytes.toByteArray().toStdString() : item->text().toStdString();
}

} // namespace vesk::ui
