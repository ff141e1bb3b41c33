/*
 * Carries a title's mark columns from a row a prune deletes to the row a later import writes for
 * the same code. The calls come in order: rememberPruned before each row is deleted saves the
 * row's code and marks, imported records each import whose code was saved, and apply writes the
 * saved marks onto the new rows. Marks move only when exactly one pruned row and exactly one
 * written import share the code.
 */
#include "scan/markcarrier.h"

namespace vesk {

namespace {

// Each column gets a leading ", " so the list can follow the first selected column: two columns a
// and b give ", a, b".
std::string columnList()
{
    std::string list;
    for (const char *column : MarkCarrier::kMarkColumns) {
        list += ", ";
        list += column;
    }
    return list;
}

} // namespace

// The select returns the code column and then each mark column in kMarkColumns order, for one
// only_code key.
MarkCarrier::MarkCarrier(CatalogueDb &db, const std::string &table)
    : m_db(db), m_table(table),
      m_select(db.prepare("select movie_编码" + columnList() + " from " + table +
                          " where only_code = ?"))
{
}

void MarkCarrier::rememberPruned(const std::string &key)
{
    // If the select failed to prepare, nothing is remembered, and apply later finds nothing to
    // carry.
    if (!m_select.isValid())
        return;
    m_select.reset();
    m_select.bind(1, key);
    if (m_select.step()) {
        std::string code = m_select.columnBytes(0);
        if (!code.empty()) {
            Pruned &entry = m_pruned[std::move(code)];
            // From the second row on the code is ambiguous and its marks unused.
            if (++entry.rows == 1) {
                for (std::size_t i = 0; i < entry.marks.size(); ++i) {
                    // Column 0 is the code, so mark i is column i + 1; null marks stay unset and
                    // are written back as null.
                    const int column = static_cast<int>(i) + 1;
                    if (!m_select.columnIsNull(column))
                        entry.marks[i] = m_select.columnBytes(column);
                }
            }
        }
    }
    m_select.reset(); // let go of the row before it is deleted
}

bool MarkCarrier::isCandidate(const std::string &code) const
{
    return !code.empty() && m_pruned.count(code) != 0;
}

void MarkCarrier::imported(const std::string &code, const std::string &key, bool written)
{
    if (!isCandidate(code))
        return;
    // titles counts the imports of each code; written and key keep the values from the last
    // import.
    Imported &entry = m_imported[code];
    ++entry.titles;
    entry.written = written;
    entry.key = key;
}

std::size_t MarkCarrier::apply()
{
    if (m_imported.empty())
        return 0;
    std::string sql = "update " + m_table + " set ";
    for (std::size_t i = 0; i < kMarkColumns.size(); ++i) {
        if (i)
            sql += ", ";
        sql += kMarkColumns[i];
        sql += " = ?";
    }
    sql += " where only_code = ?";
    bool ok = false;
    Statement update = m_db.prepare(sql, &ok);
    if (!ok)
        return 0;

    std::size_t kept = 0;
    for (const auto &[code, title] : m_imported) {
        const Pruned &old = m_pruned.at(code);
        // Only a code that is unambiguous on both sides and a title that was written get the
        // marks, and a mark counts as kept only when the update changed exactly one row.
        if (old.rows != 1 || title.titles != 1 || !title.written)
            continue;
        update.reset();
        int index = 1;
        for (const auto &mark : old.marks) {
            if (mark)
                update.bind(index, *mark);
            else
                update.bindNull(index);
            ++index;
        }
        update.bind(index, title.key);
        if (update.exec() && m_db.changes() == 1)
            ++kept;
    }
    return kept;
}

} // namespace vesk
