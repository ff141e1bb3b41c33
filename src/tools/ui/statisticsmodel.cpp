/*
 * Exposes the counted entries to the wall. reset() swaps in a new list between beginResetModel and
 * endResetModel, so views drop every old index. data() serves the caption, the raw value as
 * tooltip and as ValueRole bytes, and the count.
 */
#include "tools/ui/statisticsmodel.h"

#include "scan/folderwalker.h"

namespace vesk::ui {

StatisticsModel::StatisticsModel(QObject *parent) : QAbstractListModel(parent) {}

void StatisticsModel::reset(StatisticsType type, std::vector<StatEntry> entries)
{
    beginResetModel();
    m_type = type;
    m_entries = std::move(entries);
    endResetModel();
}

int StatisticsModel::rowOf(const std::string &value) const
{
    // A linear scan that gives the first row whose value matches exactly.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].value == value)
            return static_cast<int>(i);
    return -1;
}

int StatisticsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant StatisticsModel::data(const QModelIndex &index, int role) const
{
    // A row past the list, such as one left over after a reset shrank it, gets an empty variant.
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const StatEntry &entry = m_entries[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(displayNameOf(entry.value) + "(" +
                                      std::to_string(entry.count) + ")");
    case Qt::ToolTipRole:
        return QString::fromStdString(entry.value);
    case ValueRole:
        return QByteArray::fromStdString(entry.value);
    case CountRole:
        return entry.count;
    default:
        return {};
    }
}

} // namespace vesk::ui
