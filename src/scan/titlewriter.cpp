#include "scan/titlewriter.h"

#include "scan/folderwalker.h"
#include "storage/catalogueschema.h"

namespace vesk {

namespace {

// The import columns in the order they are written; with and without .nfo.
const char *const kColumnsWithNfo[] = {
    "movie_编码", "movie_发行", "movie_制作", "movie_系列", "movie_导演", "movie_源简",
    "movie_时长", "movie_类别", "movie_演员", "state_创建", "file_大小",  "state_更新",
    "state_收藏", "state_已看", "state_字幕", "movie_评分", "state_高清", "movie_片名",
    "movie_日期"};
const char *const kColumnsWithoutNfo[] = {"movie_编码", "state_创建", "file_大小", "state_更新",
                                          "state_收藏", "state_已看", "state_字幕", "movie_评分",
                                          "state_高清", "movie_片名", "movie_日期"};

template <std::size_t N> std::string updateSql(const std::string &table, const char *const (&cols)[N])
{
    std::string sql = "update " + table + " set ";
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            sql += ", ";
        sql += cols[i];
        sql += "=?";
    }
    sql += " where only_code=?";
    return sql;
}

} // namespace

TitleWriter::TitleWriter(CatalogueDb &db, const std::string &library) : m_db(db)
{
    if (!isSafeIdentifier(library))
        return;
    const std::string table = libraryTable(library);
    bool a = false, b = false, c = false, d = false;
    m_insert = m_db.prepare("insert into " + table + " (only_code) values (?)", &a);
    m_delete = m_db.prepare("delete from " + table + " where only_code=?", &d);
    m_updateWithNfo = m_db.prepare(updateSql(table, kColumnsWithNfo), &b);
    m_updateWithoutNfo = m_db.prepare(updateSql(table, kColumnsWithoutNfo), &c);
    m_valid = a && b && c && d;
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

bool TitleWriter::writeColumns(const PreparedTitle &t, const std::string &updatedText)
{
    if (!m_valid)
        return false;
    const std::string date = t.nfo.premiered.empty() ? t.created.substr(0, 10) : t.nfo.premiered;
    const char *subtitled = t.subtitled ? "真" : "假";
    Statement &st = t.hasNfo ? m_updateWithNfo : m_updateWithoutNfo;
    st.reset();
    if (t.hasNfo) {
        st.bindAll({t.nfo.code, t.nfo.publisher, t.nfo.studio, t.nfo.series, t.nfo.director,
                    t.nfo.plot, std::to_string(leadingInteger(t.nfo.runtime)), t.nfo.genres,
                    t.nfo.actors, t.created, "", updatedText, "假", "假", subtitled, t.nfo.rating,
                    "", t.nfo.title, date, t.key});
    } else {
        st.bindAll({t.nfo.code, t.created, "", updatedText, "假", "假", subtitled, "", "",
                    t.nfo.title, date, t.key});
    }
    return st.exec();
}

std::string importTitle(CatalogueDb &db, const std::string &library, const std::string &folder,
                        bool force, const CacheFolders &caches)
{
    TitleWriter writer(db, library);
    const std::string key = withTrailingSlash(folder);
    const bool inserted = writer.insertRow(key);
    if (!inserted && !force)
        return "存在";
    const PreparedTitle title = prepareTitle(key, caches);
    if (writeCachePictures(title)) {
        if (inserted)
            writer.deleteRow(key); // not done: a later refresh imports it again
        return "失败";
    }
    writer.writeColumns(title, nowText());
    return "成功";
}

} // namespace vesk
