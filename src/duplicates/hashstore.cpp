/*
 * Reads and writes the two duplicate tables through prepared statements: the per-path hash cache
 * and the set of title pairs kept apart. The readers return empty results when a table does not
 * exist yet. Apart pairs are always written in one order, so a pair entered either way is a single
 * row.
 */
#include "duplicates/hashstore.h"

#include "storage/cataloguedb.h"

namespace vesk
{

bool ensureDuplicateTables(CatalogueDb &db)
{
    return db.execute("create table if not exists video_hashes (path Blob Primary Key Not Null, "
                      "size Integer, mtime Integer, duration Double, hash Integer)") &&
           db.execute("create table if not exists duplicate_apart (library_a Text Not Null, "
                      "key_a Blob Not Null, library_b Text Not Null, key_b Blob Not Null, "
                      "primary key(library_a, key_a, library_b, key_b))");
}

std::unordered_map<std::string, StoredHash> loadStoredHashes(CatalogueDb &db)
{
    std::unordered_map<std::string, StoredHash> all;
    if (!db.tableExists("video_hashes"))
        return all;
    Statement st = db.prepare("select path, size, mtime, duration, hash from video_hashes");
    while (st.step()) {
        StoredHash h;
        h.size = st.columnInt(1);
        h.mtime = st.columnInt(2);
        h.duration = st.columnDouble(3);
        // A NULL hash column stays none, which is how a file stored without a picture hash reads
        // back.
        if (!st.columnIsNull(4))
            h.hash = std::uint64_t(st.columnInt(4));
        all.emplace(st.columnBytes(0), h);
    }
    return all;
}

bool storeHash(CatalogueDb &db, const std::string &path, const StoredHash &hash)
{
    // Insert or replace, keyed on the path, overwrites the stale entry when a changed file is
    // hashed again.
    Statement st = db.prepare("insert or replace into video_hashes (path, size, mtime, duration, "
                              "hash) values (?, ?, ?, ?, ?)");
    st.bind(1, path).bindInt(2, hash.size).bindInt(3, hash.mtime).bindDouble(4, hash.duration);
    if (hash.hash)
        st.bindInt(5, std::int64_t(*hash.hash));
    else
        st.bindNull(5);
    return st.exec();
}

std::pair<TitleRef, TitleRef> orderedPair(const TitleRef &a, const TitleRef &b)
{
    // TitleRef compares by library first and then by key, so ("a","x") and ("b","x") always store
    // "a" first.
    return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
}

std::set<std::pair<TitleRef, TitleRef>> loadApartPairs(CatalogueDb &db)
{
    std::set<std::pair<TitleRef, TitleRef>> pairs;
    if (!db.tableExists("duplicate_apart"))
        return pairs;
    Statement st = db.prepare("select library_a, key_a, library_b, key_b from duplicate_apart");
    while (st.step())
        pairs.insert(
            {{st.columnText(0), st.columnBytes(1)}, {st.columnText(2), st.columnBytes(3)}});
    return pairs;
}

bool storeApartPair(CatalogueDb &db, const TitleRef &a, const TitleRef &b)
{
    // The tables are made here, so marking a pair also works on a catalogue that does not have
    // them yet.
    if (!ensureDuplicateTables(db))
        return false;
    const auto [first, second] = orderedPair(a, b);
    // Insert or ignore lets marking the same pair twice succeed without adding a second row.
    Statement st = db.prepare("insert or ignore into duplicate_apart (library_a, key_a, library_b, "
                              "key_b) values (?, ?, ?, ?)");
    st.bind(1, first.first).bind(2, first.second).bind(3, second.first).bind(4, second.second);
    return st.exec();
}

} // namespace vesk
