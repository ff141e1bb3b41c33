/*
 * Turns a library name, a folder filter, a sort state and search text into SQL over the library's
 * table, runs it and returns the matching only_code keys in order. The sort menu entries map to
 * columns; chooseSort either switches column or flips the direction of the current one. Every
 * query builder first checks the library identifier and passes the sort through orderBy, and gives
 * an empty result when either fails. Values the person typed are only ever bound as parameters,
 * wrapped in % by like. buildSearchQuery knows three forms: a named column, a "#" or "*" list of
 * prefixed terms, and plain text across several columns.
 */
#include "browse/viewquery.h"

#include "scan/titlereader.h"
#include "storage/catalogueschema.h"

#include <array>

namespace vesk {

std::string SortState::effectiveColumn() const { return column.empty() ? "movie_日期" : column; }
std::string SortState::effectiveDirection() const { return direction.empty() ? "DESC" : direction; }

const std::vector<SortOrder> &sortOrders()
{
    // A function-local static is built once, on the first call, so the returned reference stays
    // valid for the whole run.
    static const std::vector<SortOrder> orders{
        {"加入日期", "state_创建", "按加入日期排序"},
        {"发行日期", "movie_日期", "按发行日期排序"},
        {"视频编码", "movie_编码", "按视频编码排序"},
        {"最近观看", "state_已看", "按最近观看排序"},
    };
    return orders;
}

std::string sortCaption(const std::string &column)
{
    for (const SortOrder &o : sortOrders())
        if (column == o.column)
            return o.caption;
    // The fallback is the first entry's caption, so an unknown column reads as the added-date
    // sort.
    return "按加入日期排序";
}

std::string markedSortEntry(const std::string &column)
{
    for (const SortOrder &o : sortOrders())
        if (column == o.column)
            return o.entry;
    return "加入日期";
}

// Example: from {state_创建, DESC}, entry "加入日期" names the same column and gives ASC, while "发行日期"
// gives {movie_日期, DESC}.
SortState chooseSort(const SortState &current, const std::string &entry)
{
    SortState next = current;
    for (const SortOrder &o : sortOrders()) {
        if (entry != o.entry)
            continue;
        if (current.column != o.column)
            next.column = o.column;
        else
            next.direction = current.direction != "DESC" ? "DESC" : "ASC";
    }
    return next;
}

DisplaySettings readDisplaySettings(CatalogueDb &db, const std::string &library)
{
    DisplaySettings s;
    // The row is read by position, so the settings depend on columns 2 to 4 of data_list keeping
    // their order; only the first matching row counts.
    Statement st = db.prepare("select * from data_list where only_code = ?");
    st.bind(1, library);
    if (st.step()) {
        s.viewCode = st.columnText(2);
        s.titleChoice = st.columnText(3);
        s.subtitleChoice = st.columnText(4);
    }
    return s;
}

namespace {

// The ORDER BY tail, or empty when the sort cannot be used: only a real
// column and a real direction ever reach the SQL text.
std::string orderBy(const SortState &sort)
{
    const std::string column = sort.effectiveColumn();
    const std::string direction = sort.effectiveDirection();
    // The column and direction are spliced into the SQL text, so only a column libraryColumnIndex
    // knows and one of the two directions get through.
    if (libraryColumnIndex(column) < 0 || (direction != "ASC" && direction != "DESC"))
        return {};
    return " ORDER BY " + column + " " + direction;
}

ViewResult collectKeys(CatalogueDb &db, const std::string &sql,
                       const std::vector<std::string> &values)
{
    ViewResult result;
    // An empty query (an unusable search) gives ok false with no error, which reads as finding
    // nothing.
    if (sql.empty())
        return result;
    bool ok = false;
    Statement st = db.prepare(sql, &ok);
    if (!ok) {
        result.error = db.errorMessage();
        return result;
    }
    st.bindAll(values);
    // One key per row, read as bytes from the first column, in the ORDER BY order.
    while (st.step())
        result.keys.push_back(st.columnBytes(0));
    result.ok = true;
    return result;
}

std::string like(const std::string &value) { return "%" + value + "%"; }

struct Prefix {
    const char *prefix;
    const char *column;
};
constexpr std::array<Prefix, 11> kPrefixes{{
    {"yy", "movie_演员"},
    {"pm", "movie_片名"},
    {"bm", "movie_编码"},
    {"lb", "movie_类别"},
    {"rq", "movie_日期"},
    {"xl", "movie_系列"},
    {"fx", "movie_发行"},
    {"zz", "movie_制作"},
    {"dy", "movie_导演"},
    {"gq", "state_高清"},
    {"lx", "movie_类型"},
}};

} // namespace

std::string tooManyTermsText()
{
    return "搜索条件太多: 最多" + std::to_string(kMaxSearchTerms) + "个";
}

ViewResult loadView(CatalogueDb &db, const std::string &library, const std::string &folderFilter,
                    const SortState &sort)
{
    const std::string order = orderBy(sort);
    // The library name becomes part of the table name, so it is checked before any SQL is built; a
    // refused name or sort gives a default result, ok false.
    if (!isSafeIdentifier(library) || order.empty())
        return {};
    const std::string table = libraryTable(library);
    if (folderFilter.empty())
        return collectKeys(db, "select only_code from " + table + order, {});
    return collectKeys(db, "select only_code from " + table + " where only_code like ?" + order,
                       {like(folderFilter)});
}

ViewResult loadMarkedView(CatalogueDb &db, const std::string &library, MarkView which,
                          const SortState &sort)
{
    const std::string order = orderBy(sort);
    if (!isSafeIdentifier(library) || order.empty())
        return {};
    // Any value other than Watched selects the favourite column.
    const char *column = which == MarkView::Watched ? "state_已看" : "state_收藏";
    return collectKeys(db,
                       "select only_code from " + libraryTable(library) + " where " + column +
                           " = '真'" + order,
                       {});
}

SearchQuery buildSearchQuery(const std::string &textIn, const std::string &columnIn,
                             const std::string &library, const std::string &folderFilter,
                             const SortState &sort)
{
    std::string text = textIn;
    std::string column = columnIn;
    // The words 收藏 and 已看 are shortcuts: they search for the mark 真 in that state column and
    // override any column given.
    if (text == "收藏") {
        text = "真";
        column = "state_收藏";
    } else if (text == "已看") {
        text = "真";
        column = "state_已看";
    }
    const std::string order = orderBy(sort);
    if (!isSafeIdentifier(library) || order.empty())
        return {};
    const std::string head = "select only_code from " + libraryTable(library) + " where ";
    SearchQuery q;

    if (!column.empty()) {
        // The column is spliced into the SQL, so only a known library column is accepted.
        if (libraryColumnIndex(column) < 0)
            return {};
        q.sql = head + column + " like ?" + order;
        q.values = {like(text)};
        return q;
    }
    if (!text.empty() && (text[0] == '#' || text[0] == '*')) {
        const std::string connective = text[0] == '#' ? " and " : " or ";
        // Conditions read in reverse token order, as each new one goes in front.
        std::vector<std::pair<std::string, std::string>> conditions;
        std::size_t pos = 1;
        // Scanning starts after the '#' or '*'; empty tokens from doubled or trailing spaces match
        // no prefix and are dropped. Example: "#yyA !lbB" gives "movie_类别 not like ? and movie_演员
        // like ?" with %B%, %A%.
        while (pos <= text.size()) {
            std::size_t space = text.find(' ', pos);
            if (space == std::string::npos)
                space = text.size();
            const std::string token = text.substr(pos, space - pos);
            pos = space + 1;
            for (const Prefix &p : kPrefixes) {
                const std::string plain = p.prefix;
                // The negated form is tried first and substr(3) drops the '!' and both letters; a
                // token with no known prefix adds no condition.
                if (token.rfind("!" + plain, 0) == 0) {
                    conditions.insert(conditions.begin(),
                                      {std::string(p.column) + " not like ?", token.substr(3)});
                    break;
                }
                if (token.rfind(plain, 0) == 0) {
                    conditions.insert(conditions.begin(),
                                      {std::string(p.column) + " like ?", token.substr(2)});
                    break;
                }
            }
        }
        // A text whose tokens all lack a known prefix has no condition and finds nothing.
        if (conditions.empty())
            return {};
        if (conditions.size() > static_cast<std::size_t>(kMaxSearchTerms)) {
            q.error = tooManyTermsText();
            return q;
        }
        std::string where;
        for (std::size_t i = 0; i < conditions.size(); ++i) {
            if (i)
                where += connective;
            where += conditions[i].first;
            q.values.push_back(like(conditions[i].second));
        }
        // The folder condition is always added; with an empty filter it binds "%%", which matches
        // every non-null key.
        q.sql = head + "(" + where + ") and only_code like ?" + order;
        q.values.push_back(like(folderFilter));
        return q;
    }
    const std::string t = like(text);
    // With a folder filter the text is searched in five columns inside parentheses; without one,
    // seven columns including only_code itself.
    if (!folderFilter.empty()) {
        q.sql = head + "only_code like ? and (movie_片名 like ? or movie_演员 like ? or movie_编码 "
                       "like ? or movie_类别 like ? or movie_日期 like ?)" + order;
        q.values = {like(folderFilter), t, t, t, t, t};
        return q;
    }
    q.sql = head + "movie_演员 like ? or movie_片名 like ? or movie_编码 like ? or movie_类别 like ? "
                   "or movie_日期 like ? or movie_系列 like ? or only_code like ?" + order;
    q.values = {t, t, t, t, t, t, t};
    return q;
}

ViewResult runSearch(CatalogueDb &db, const std::string &text, const std::string &library,
                     const std::string &folderFilter, const SortState &sort)
{
    // An empty column is passed, so only the 收藏 and 已看 shortcuts pick a single column here.
    const SearchQuery q = buildSearchQuery(text, {}, library, folderFilter, sort);
    if (!q.error.empty()) {
        ViewResult failed;
        failed.error = q.error;
        return failed;
    }
    return collectKeys(db, q.sql, q.values);
}

} // namespace vesk
