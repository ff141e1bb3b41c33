/*
 * Writes one imported title into a library table through statements prepared once per writer. The
 * constructor prepares six statements: an insert of the key, a delete, and four updates chosen by
 * whether the title has an .nfo and whether the favourite and watched marks are kept. If any of
 * them fails to prepare, the writer is invalid and every method returns false. importTitle uses
 * them in a fixed order: the insert decides new or present, prepareTitle reads the folder, the
 * cache pictures are written, and only then are the columns updated.
 */
#include "scan/titlewriter.h"

#include "scan/folderwalker.h"
#include "storage/catalogueschema.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

namespace vesk
{

namespace
{

// The import columns in the order they are written; with and without .nfo.
const char *const kColumnsWithNfo[] = {"movie_编码", "movie_发行", "movie_制作", "movie_系列",
                                       "movie_导演", "movie_源简", "movie_时长", "movie_类别",
                                       "movie_演员", "state_创建", "file_大小",  "state_更新",
                                       "state_收藏", "state_已看", "state_字幕", "movie_评分",
                                       "state_高清", "movie_片名", "movie_日期"};
// writeColumns matches its values to these arrays by position, so adding or reordering a column
// here needs the same change in its value lists.
const char *const kColumnsWithoutNfo[] = {"movie_编码", "state_创建", "file_大小",  "state_更新",
                                          "state_收藏", "state_已看", "state_字幕", "movie_评分",
                                          "state_高清", "movie_片名", "movie_日期"};

// The favourite and watched columns; with keepMarks they are left out of both the SET list and the
// bound values.
bool isMark(const char *column)
{
    return std::string_view(column) == "state_收藏" || std::string_view(column) == "state_已看";
}

// Builds "update T set a=?, b=?, … where only_code=?" with one placeholder per column, skipping
// the marks when keepMarks is set. For example, the 11 columns without .nfo become 9 placeholders
// plus the key. The first flag keeps a comma from going before the first column.
template <std::size_t N>
std::string updateSql(const std::string &table, const char *const (&cols)[N], bool keepMarks)
{
    std::string sql = "update " + table + " set ";
    bool first = true;
    for (const char *col : cols) {
        if (keepMarks && isMark(col))
            continue;
        if (!first)
            sql += ", ";
        first = false;
        sql += col;
        sql += "=?";
    }
    sql += " where only_code=?";
    return sql;
}

} // namespace

TitleWriter::TitleWriter(CatalogueDb &db, const std::string &library) : m_db(db)
{
    // The library name is pasted into SQL text, so an unsafe name prepares nothing and leaves
    // m_valid false.
    if (!isSafeIdentifier(library))
        return;
    const std::string table = libraryTable(library);
    // Each prepare reports through its own flag; the writer is valid only when all six succeeded.
    bool ok[6] = {};
    m_insert = m_db.prepare("insert into " + table + " (only_code) values (?)", &ok[0]);
    m_delete = m_db.prepare("delete from " + table + " where only_code=?", &ok[1]);
    m_updateWithNfo = m_db.prepare(updateSql(table, kColumnsWithNfo, false), &ok[2]);
    m_updateWithoutNfo = m_db.prepare(updateSql(table, kColumnsWithoutNfo, false), &ok[3]);
    m_updateWithNfoKeepMarks = m_db.prepare(updateSql(table, kColumnsWithNfo, true), &ok[4]);
    m_updateWithoutNfoKeepMarks = m_db.prepare(updateSql(table, kColumnsWithoutNfo, true), &ok[5]);
    m_valid = std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; });
}

bool TitleWriter::deleteRow(const std::string &key)
{
    if (!m_valid)
        return false;
    m_delete.reset();
    m_delete.bind(1, key);
    return m_delete.exec();
}

bool TitleWriter::insertRow(const std::string &key)
{
    if (!m_valid)
        return false;
    m_insert.reset();
    m_insert.bind(1, key);
    return m_insert.exec();
}

bool TitleWriter::writeColumns(const PreparedTitle &t, const std::string &updatedText,
                               bool keepMarks)
{
    if (!m_valid)
        return false;
    // The .nfo premiered date, else the date part of created: "2020-05-01 12:00:00" gives
    // "2020-05-01".
    const std::string date = t.nfo.premiered.empty() ? t.created.substr(0, 10) : t.nfo.premiered;
    const char *subtitled = t.subtitled ? "真" : "假";
    Statement &st = t.hasNfo ? (keepMarks ? m_updateWithNfoKeepMarks : m_updateWithNfo)
                             : (keepMarks ? m_updateWithoutNfoKeepMarks : m_updateWithoutNfo);
    // One value per column of the chosen form. The size and HD columns are written empty, both
    // marks are reset to "假", and the runtime keeps only its leading digits ("120 min" gives
    // "120", "" gives "0").
    std::vector<std::string> values;
    if (t.hasNfo) {
        values = {t.nfo.code,
                  t.nfo.publisher,
                  t.nfo.studio,
                  t.nfo.series,
                  t.nfo.director,
                  t.nfo.plot,
                  std::to_string(leadingInteger(t.nfo.runtime)),
                  t.nfo.genres,
                  t.nfo.actors,
                  t.created,
                  "",
                  updatedText,
                  "假",
                  "假",
                  subtitled,
                  t.nfo.rating,
                  "",
                  t.nfo.title,
                  date};
    } else {
        values = {t.nfo.code, t.created, "", updatedText, "假", "假",
                  subtitled,  "",        "", t.nfo.title, date};
    }
    const auto &columns =
        t.hasNfo ? std::vector<const char *>(std::begin(kColumnsWithNfo), std::end(kColumnsWithNfo))
                 : std::vector<const char *>(std::begin(kColumnsWithoutNfo),
                                             std::end(kColumnsWithoutNfo));
    // Drops the values at mark positions when keepMarks is set, so the count matches the
    // statement's placeholders; the key goes last, for only_code=?.
    std::vector<std::string> bound;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (!(keepMarks && isMark(columns[i])))
            bound.push_back(std::move(values[i]));
    bound.push_back(t.key);
    st.reset();
    st.bindAll(bound);
    return st.exec();
}

std::string importTitle(CatalogueDb &db, const std::string &library, const std::string &folder,
                        bool force, const CacheFolders &caches)
{
    // A writer is built per call, so its six statements are prepared again on each import.
    TitleWriter writer(db, library);
    const std::string key = withTrailingSlash(folder);
    // A failed insert means the row exists, the table is missing or the writer is invalid. Without
    // force, the import stops here, before the folder is read.
    const bool inserted = writer.insertRow(key);
    if (!inserted && !force)
        return "存在";
    const PreparedTitle title = prepareTitle(key, caches);
    // A failure converts to true. The columns are then not written, and a row inserted by this
    // call is deleted so no empty row remains.
    if (writeCachePictures(title)) {
        if (inserted)
            writer.deleteRow(key); // not done: a later refresh imports it again
        return "失败";
    }
    // keepMarks is left false here, so a forced re-import resets the favourite and watched marks
    // to "假".
    writer.writeColumns(title, nowText());
    return "成功";
}

} // namespace vesk
