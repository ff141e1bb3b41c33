#pragma once
// The entries of the statistics page as a list model: one row per entry,
// answered at once; the delegate draws each row when it comes into view.

#include "tools/statistics.h"

#include <QAbstractListModel>

#include <vector>

namespace vesk::ui {

class StatisticsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ValueRole = Qt::UserRole + 1, CountRole };

    explicit StatisticsModel(QObject *parent = nullptr);

    // Replaces the rows and the type they were counted for.
    void reset(StatisticsType type, std::vector<StatEntry> entries);
    [[nodiscard]] StatisticsType type() const { return m_type; }
    [[nodiscard]] const std::vector<StatEntry> &entries() const { return m_entries; }
    // The row of a value, -1 when it is not listed.
    [[nodiscard]] int rowOf(const std::string &value) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    // DisplayRole: the caption "name(count)", the name being the value's last
    // path component (a folder's own name for type 0).
    QVariant data(const QModelIndex &index, int role) const override;

private:
    StatisticsType m_type = StatisticsType::Folder;
    std::vector<StatEntry> m_entries;
};

} // namespace vesk::ui
