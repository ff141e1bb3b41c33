/*
 * Reads one title's catalogue row into a DetailRecord and pairs it with the title's files for the
 * detail page. loadDetailView reads the row first and lists no files when the row is missing.
 */
#include "detail/detailrecord.h"

#include "storage/cataloguedb.h"
#include "core/text.h"
#include "storage/catalogueschema.h"

namespace vesk
{

std::optional<DetailRecord> readDetailRecord(CatalogueDb &db, const std::string &library,
                                             const std::string &key)
{
    // The library name goes into the SQL text unbound, so an unusable name stops here, before
    // prepare; the key is bound.
    if (!isSafeIdentifier(library))
        return std::nullopt;
    // Named columns, so the record does not depend on the table's column order.
    Statement st = db.prepare(
        "select movie_片名, movie_编码, movie_日期, movie_演员, movie_类别, movie_源简, "
        "movie_系列, movie_制作, movie_发行, movie_导演, movie_评分, state_收藏, state_已看, "
        "movie_时长, file_大小, file_格式, file_高清 from " +
        libraryTable(library) + " where only_code = ?");
    if (!st.isValid())
        return std::nullopt;
    st.bind(1, key);
    // No matching row gives nullopt; only the first row is read.
    if (!st.step())
        return std::nullopt;
    DetailRecord r;
    r.folder = key;
    // This order must match the select's column order, because column i is copied into field i.
    std::string *fields[] = {&r.title,    &r.code,      &r.date,      &r.actors,    &r.categories,
                             &r.plot,     &r.series,    &r.maker,     &r.publisher, &r.director,
                             &r.rating,   &r.favourite, &r.watched,   &r.runtime,   &r.fileSize,
                             &r.fileFormat, &r.fileDefinition};
    for (int i = 0; i < static_cast<int>(std::size(fields)); ++i)
        *fields[i] = st.columnText(i);
    return r;
}

std::vector<std::string> splitTags(const std::string &text)
{
    return splitText(text, "/");
}

std::optional<DetailView> loadDetailView(CatalogueDb &db, const std::string &library,
                                         const std::string &key,
                                         const PictureDirectories &directories,
                                         bool scanTitleFolders)
{
    std::optional<DetailRecord> record = readDetailRecord(db, library, key);
    if (!record)
        return std::nullopt;
    DetailView view;
    // The picture-directory fallback is looked up by the row's code, so it runs only after the row
    // is read.
    view.files = listTitleFiles(key);
    if (scanTitleFolders)
        addDirectoryPictures(view.files, record->code, directories);
    view.record = std::move(*record);
    return view;
}

} // namespace vesk
