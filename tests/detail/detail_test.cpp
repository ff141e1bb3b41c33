// The detail page's engine over real folders, pictures and a real catalogue.
#include "core/datafolder.h"
#include "detail/detailrecord.h"
#include "browse/titleremoval.h"
#include "detail/nfoeditor.h"
#include "library/picturedirectories.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"
#include "support/testhome.h"
#include "library/titlerow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace
{

// Shared setup: a TestHome with a prepared data folder, an open catalogue and one library "m"
// whose only folder is the scratch "media" directory. Tests write title folders under it and then
// call refresh().
struct Fixture {
    test::TestHome home;
    CatalogueDb db;
    std::string media;

    Fixture()
    {
        // The data folder is prepared before the catalogue at cataloguePath() is opened, and the
        // data list is ensured before createLibrary, whose empty-string result counts as success.
        prepareDataFolder();
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        media = home.scratch("media").string();
        EXPECT_EQ(libs.createLibrary({"m", {media}, 0, 0, 0}), "");
    }

    // A title folder with a video and the given files; returns its key.
    std::string title(const std::string &rel, std::vector<std::pair<std::string, std::string>> files)
    {
        // Every title folder gets an empty v.mp4 beside the given files. The returned key is the
        // folder path with a trailing slash, the form that only_code is queried with.
        const fs::path dir = fs::path(media) / rel;
        test::writeFile(dir / "v.mp4", "");
        for (const auto &[name, bytes] : files)
            test::writeFile(dir / name, bytes);
        return media + "/" + rel + "/";
    }

    void refresh()
    {
        SilentRefreshHost quiet;
        RefreshOptions o;
        o.library = "m";
        // An AddNew refresh of library "m" with a host that reports nothing, so the rows come from
        // the files written before the call.
        RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet);
    }

    std::string column(const std::string &key, const char *name)
    {
        // The column name is pasted into the SQL text and only the key is bound, so callers pass
        // fixed column names. Library m's rows live in local_m.
        Statement st = db.prepare(std::string("select ") + name + " from local_m where only_code=?");
        st.bind(1, key);
        // "<no row>" marks a missing row, which keeps it apart from an empty column in the removal
        // and refusal checks.
        return st.step() ? st.columnText(0) : "<no row>";
    }
};

std::vector<std::string> names(const std::vector<std::string> &paths)
{
    std::vector<std::string> out;
    for (const std::string &p : paths)
        out.push_back(p.substr(p.rfind('/') + 1));
    return out;
}

std::string nameOf(const std::optional<std::string> &path)
{
    // An absent picture prints as "-", the value the cases use for no fanart or poster.
    return path ? path->substr(path->rfind('/') + 1) : "-";
}

NfoBoxes nullBoxes()
{
    NfoBoxes b;
    // Every box starts as kNfoNullBox, so a test sets only the boxes it changes; the save test
    // shows such boxes leave their column as it was.
    b.fill(kNfoNullBox);
    return b;
}

} // namespace

TEST(TitleFiles, FolderListingRules)
{
    struct Case {
        const char *name;
        std::vector<std::string> files;
        std::string fanart, poster;
        std::vector<std::string> previews, parts;
    };
    // In the last case, natural order puts CD2 before CD10 and s9 before s10, while
    // extrafanart/s1.jpg from the sub-folder comes after the folder's own previews.
    const std::vector<Case> cases = {
        {"fanart, poster, one preview, one part",
         {"movie.mkv", "movie-fanart.jpg", "movie-poster.jpg", "shot1.jpg", "movie.nfo"},
         "movie-fanart.jpg", "movie-poster.jpg", {"shot1.jpg"}, {"movie.mkv"}},
        {"extensions compare exactly: poster.JPG and movie.NFO are parts",
         {"poster.JPG", "movie.NFO", "fanart.jpg"}, "fanart.jpg", "-", {}, {"poster.JPG", "movie.NFO"}},
        {"suffix rule is exact and at the end: Fanart.jpg and poster-big.jpg are previews",
         {"Fanart.jpg", "poster-big.jpg", "big-poster.png"}, "-", "big-poster.png",
         {"Fanart.jpg", "poster-big.jpg"}, {}},
        {"a later file replaces an earlier one: .png after .jpg, sub-folder after folder",
         {"a-fanart.jpg", "b-fanart.png", "sub/c-poster.jpg", "d-poster.jpg"}, "b-fanart.png",
         "c-poster.jpg", {}, {}},
        {"parts and previews in natural order",
         {"CD10.avi", "CD2.avi", "CD1.avi", "s10.jpg", "s9.jpg", "extrafanart/s1.jpg"}, "-", "-",
         {"s9.jpg", "s10.jpg", "s1.jpg"}, {"CD1.avi", "CD2.avi", "CD10.avi"}},
    };
    // Each case gets its own TestHome and folder, so the files of one case never appear in
    // another.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TestHome home;
        const fs::path dir = home.scratch("t");
        for (const std::string &f : c.files)
            test::writeFile(dir / f, "x");
        const TitleFiles files = listTitleFiles(dir.string() + "/");
        EXPECT_EQ(nameOf(files.fanart), c.fanart);
        EXPECT_EQ(nameOf(files.poster), c.poster);
        EXPECT_EQ(names(files.previews), c.previews);
        // v.mp4 is not in these folders, so parts are exactly the listed ones
        EXPECT_EQ(names(files.parts), c.parts);
    }
}

TEST(TitleFiles, PictureDirectoriesAndExternalPreviews)
{
    test::TestHome home;
    prepareDataFolder();
    const CacheFolders cache = cacheFolders();
    PictureDirectories dirs(cache);
    const fs::path extra = home.scratch("more-preview");
    // One extra preview directory is added after the cache's own; externalPreviews below returns
    // the cache's findings first, then this one's.
    dirs.addFolder(extra.string());

    // The poster sits under the letter folder "A" and the fanart under "other";
    // addDirectoryPictures finds both from the code alone.
    test::writeFile(fs::path(cache.poster) / "A" / "ABC-001.jpg", "x");
    test::writeFile(fs::path(cache.fanart) / "other" / "ABC-001.jpg", "x");
    TitleFiles files;
    addDirectoryPictures(files, "ABC-001", dirs);
    EXPECT_EQ(files.poster, cache.poster + "A/ABC-001.jpg");
    EXPECT_EQ(files.fanart, cache.fanart + "other/ABC-001.jpg");

    // A picture of the folder itself is never replaced.
    files.poster = "/own/poster.jpg";
    addDirectoryPictures(files, "ABC-001", dirs);
    EXPECT_EQ(files.poster, "/own/poster.jpg");

    // Both preview directories hold a set: their findings accumulate in order.
    test::writeFile(fs::path(cache.preview) / "A/ABC-001/ABC-001[1].jpg", "x");
    test::writeFile(fs::path(cache.preview) / "A/ABC-001/ABC-001[2].png", "x");
    test::writeFile(extra / "A/ABC-001/ABC-001[1].jpg", "x");
    // ABC-002's folder has other.jpg but no [1].jpg, so it is not a set and yields nothing.
    test::writeFile(extra / "A/ABC-002/other.jpg", "x"); // no [1].jpg: not a set
    EXPECT_EQ(externalPreviews("ABC-001", dirs),
              (std::vector<std::string>{cache.preview + "A/ABC-001/ABC-001[1].jpg",
                                        cache.preview + "A/ABC-001/ABC-001[2].png",
                                        extra.string() + "/A/ABC-001/ABC-001[1].jpg"}));
    EXPECT_TRUE(externalPreviews("ABC-002", dirs).empty());
    // A code that climbs with "../" yields an empty list.
    EXPECT_TRUE(externalPreviews("../A", dirs).empty());
}

TEST(DetailRecord, LoadsRowFilesAndTheFallbackOnlyWhenAsked)
{
    Fixture f;
    const std::string key = f.title("ABC-001", {{"movie.nfo", "<id>ABC-001</id><title>T</title>"
                                                              "<plot>P</plot>\n<genre>a</genre>\n"
                                                              "<genre>b</genre>\n<name>X</name>\n"},
                                                {"CD2.avi", ""}});
    f.refresh();
    PictureDirectories dirs(cacheFolders());
    test::writeFile(fs::path(cacheFolders().poster) / "A" / "ABC-001.jpg", "x");

    // With the last argument false, the poster in the cache directory is not added. A fresh row
    // reads as unwatched ("假").
    const auto plain = loadDetailView(f.db, "m", key, dirs, false);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->record.folder, key);
    EXPECT_EQ(plain->record.code, "ABC-001");
    EXPECT_EQ(plain->record.title, "T");
    EXPECT_EQ(plain->record.plot, "P");
    EXPECT_EQ(plain->record.watched, "假");
    EXPECT_EQ(splitTags(plain->record.categories), (std::vector<std::string>{"a", "b"}));
    // The parts are the v.mp4 written by title() followed by CD2.avi; the .nfo is not a part.
    EXPECT_EQ(names(plain->files.parts), (std::vector<std::string>{"v.mp4", "CD2.avi"}));
    EXPECT_FALSE(plain->files.poster) << "the poster in a picture directory needs the box";

    const auto withBox = loadDetailView(f.db, "m", key, dirs, true);
    ASSERT_TRUE(withBox);
    EXPECT_EQ(withBox->files.poster, cacheFolders().poster + "A/ABC-001.jpg");

    // A key with no row gives no view, and so does a library name that carries extra SQL.
    EXPECT_FALSE(loadDetailView(f.db, "m", f.media + "/missing/", dirs, true));
    EXPECT_FALSE(loadDetailView(f.db, "m; drop table data_list", key, dirs, true));
    EXPECT_EQ(splitTags("a/b/"), (std::vector<std::string>{"a", "b"}));
    // Only the empty piece after a trailing "/" is dropped: "a//b" keeps its empty middle tag, and
    // "" gives no tags at all.
    EXPECT_EQ(splitTags("a//b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(splitTags("").empty());
}

TEST(NfoEditor, FillsBoxesWithNullForEmptyValues)
{
    DetailRecord r;
    r.title = "T";
    r.rating = "7.5";
    // fillNfoBoxes turns empty fields into the text "NULL". Here boxes[0] holds the title and
    // boxes[14] the rating.
    const NfoBoxes boxes = fillNfoBoxes(r);
    EXPECT_EQ(boxes[0], "T");
    EXPECT_EQ(boxes[1], "NULL");
    EXPECT_EQ(boxes[14], "7.5");
}

TEST(NfoEditor, SaveWritesFileAndColumnsAndTheRefreshReadsThemBack)
{
    Fixture f;
    // CRLF line ends and two-space indents, which the rewritten file must keep.
    const std::string nfo = "<movie>\r\n  <title>Old</title>\r\n  <id>ABC-001</id>\r\n"
                            "  <plot>P</plot>\r\n  <genre>A</genre>\r\n  <genre>B</genre>\r\n"
                            "  <rating>6</rating>\r\n</movie>\r\n";
    const std::string key = f.title("t", {{"movie.nfo", nfo}});
    const fs::path file = fs::path(key) / "movie.nfo";
    chmod(file.c_str(), 0640);
    f.refresh();

    NfoBoxes boxes = nullBoxes();
    boxes[0] = "New 'quoted' title";
    boxes[4] = "Series";   // no <set> in the file: column only
    boxes[7] = "Drama/Crime/";
    boxes[11] = "2 GB";     // column only, and the re-import empties it
    boxes[14] = "9.9";      // the re-import writes the file's rating again
    // Traced: the title and genre boxes match elements in the file, so those lines change and
    // "Drama/Crime/" becomes two genre lines. Boxes 4, 11 and 14 reach only the columns, so the
    // file keeps rating 6 while movie_评分 reads 9.9.
    const NfoSaveResult saved = saveNfoEdits(f.db, "m", key, boxes);
    ASSERT_TRUE(saved.saved) << saved.refusal;
    EXPECT_EQ(test::readFile(file), "<movie>\r\n  <title>New 'quoted' title</title>\r\n"
                                    "  <id>ABC-001</id>\r\n  <plot>P</plot>\r\n"
                                    "  <genre>Drama</genre>\r\n  <genre>Crime</genre>\r\n"
                                    "  <rating>6</rating>\r\n</movie>\r\n");
    struct stat st {};
    stat(file.c_str(), &st);
    // The rewritten file keeps the 0640 mode set before the refresh.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(f.column(key, "movie_片名"), "New 'quoted' title");
    EXPECT_EQ(f.column(key, "movie_系列"), "Series");
    EXPECT_EQ(f.column(key, "file_大小"), "2 GB");
    EXPECT_EQ(f.column(key, "movie_评分"), "9.9");
    EXPECT_EQ(f.column(key, "movie_编码"), "ABC-001") << "NULL boxes leave their column";

    // Saved again with the single-title refresh: the file is as it was, and
    // the re-import writes what the file says.
    const CacheFolders caches = cacheFolders();
    ASSERT_TRUE(saveNfoEdits(f.db, "m", key, boxes, &caches).saved);
    // The genres survive the re-import because the file now holds them.
    EXPECT_EQ(f.column(key, "movie_类别"), "Drama/Crime/");
    EXPECT_EQ(f.column(key, "movie_系列"), "") << "the re-import reads the file, which has no set";
    EXPECT_EQ(f.column(key, "movie_评分"), "6");
    EXPECT_EQ(f.column(key, "file_大小"), "");
}

TEST(NfoEditor, KeepsMarksAndLeavesAnUnchangedFileAlone)
{
    Fixture f;
    const std::string nfo = "<movie>\n  <title>T</title>\n  <actor>\n    <name>A</name>\n"
                            "  </actor>\n</movie>\n";
    const std::string key = f.title("marks", {{"movie.nfo", nfo}});
    const fs::path file = fs::path(key) / "movie.nfo";
    f.refresh();
    ASSERT_TRUE(f.db.run("update local_m set state_收藏='真', state_已看='真' where only_code=?",
                         {key}));
    const auto record = readDetailRecord(f.db, "m", key);
    ASSERT_TRUE(record);
    const NfoBoxes filled = fillNfoBoxes(*record);
    const CacheFolders caches = cacheFolders();

    // Saved as filled: not a byte of the file, nor its time, changes.
    struct stat before {}, after {};
    stat(file.c_str(), &before);
    // changedBoxes compares the filled boxes with themselves, so nothing counts as changed. The
    // unchanged mtime and inode below show that no new file replaced the old one.
    ASSERT_TRUE(saveNfoEdits(f.db, "m", key, changedBoxes(filled, filled), &caches).saved);
    stat(file.c_str(), &after);
    EXPECT_EQ(test::readFile(file), nfo);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_ino, after.st_ino);

    // A real change re-reads the title and keeps the person's marks.
    NfoBoxes typed = filled;
    // "&" is escaped as &amp; in the file but stored plainly in the title column.
    typed[0] = "Tom & Jerry";
    ASSERT_TRUE(saveNfoEdits(f.db, "m", key, changedBoxes(typed, filled), &caches).saved);
    EXPECT_EQ(test::readFile(file), "<movie>\n  <title>Tom &amp; Jerry</title>\n  <actor>\n"
                                    "    <name>A</name>\n  </actor>\n</movie>\n");
    EXPECT_EQ(f.column(key, "movie_片名"), "Tom & Jerry");
    EXPECT_EQ(f.column(key, "movie_演员"), "A/");
    // The marks set by the direct update survive the re-read that the cache folders trigger.
    EXPECT_EQ(f.column(key, "state_收藏"), "真");
    EXPECT_EQ(f.column(key, "state_已看"), "真");
}

TEST(NfoEditor, EditsTheTitlesOwnFileThroughItsLinks)
{
    Fixture f;
    // A symbolic link: the file it points to changes, the link stays a link.
    const std::string real = f.home.scratch("elsewhere").string() + "/real.nfo";
    test::writeFile(real, "<movie><title>Old</title></movie>");
    const std::string linked = f.title("linked", {});
    // A symbolic link as movie.nfo: the save writes the file it points to and leaves the link in
    // place.
    ASSERT_EQ(symlink(real.c_str(), (linked + "movie.nfo").c_str()), 0);
    // A nested title's .nfo is not this title's.
    const std::string outer = f.title("outer", {});
    // Only the inner title has a movie.nfo, in its sub-folder; the outer title has none of its
    // own, so its save is refused with kNfoMissing.
    const std::string inner = f.title("outer/inner", {{"movie.nfo", "<title>I</title>"}});
    // A hard-linked file is refused rather than split.
    const std::string hard = f.title("hard", {{"movie.nfo", "<title>H</title>"}});
    // A second hard link gives the .nfo two names; the save refuses it with kNfoHardLinked and
    // leaves both names on the same bytes.
    ASSERT_EQ(link((hard + "movie.nfo").c_str(), (f.home.scratch("x").string() + "/h.nfo").c_str()),
              0);
    f.refresh();

    NfoBoxes boxes = nullBoxes();
    boxes[0] = "New";
    ASSERT_TRUE(saveNfoEdits(f.db, "m", linked, boxes).saved);
    EXPECT_EQ(test::readFile(real), "<movie><title>New</title></movie>");
    EXPECT_TRUE(fs::is_symlink(linked + "movie.nfo"));

    NfoSaveResult saved = saveNfoEdits(f.db, "m", outer, boxes);
    EXPECT_FALSE(saved.saved);
    EXPECT_EQ(saved.refusal, kNfoMissing);
    EXPECT_EQ(test::readFile(inner + "movie.nfo"), "<title>I</title>");

    saved = saveNfoEdits(f.db, "m", hard, boxes);
    EXPECT_EQ(saved.refusal, kNfoHardLinked);
    EXPECT_EQ(test::readFile(hard + "movie.nfo"), "<title>H</title>");

    // Typed bytes that are not UTF-8 are refused before anything is written.
    boxes[8] = "A/\xB5\xE7";
    // The refusal names the box one-based, 详情编辑框9 for boxes[8], and the linked file keeps the
    // earlier save.
    saved = saveNfoEdits(f.db, "m", linked, boxes);
    EXPECT_FALSE(saved.saved);
    EXPECT_NE(saved.refusal.find("详情编辑框9"), std::string::npos) << saved.refusal;
    EXPECT_EQ(test::readFile(real), "<movie><title>New</title></movie>");
}

TEST(NfoEditor, RefusalsChangeNothing)
{
    Fixture f;
    struct Case {
        const char *name;
        std::string nfo; // empty: no .nfo at all
        mode_t mode;
        const char *refusal;
    };
    // Each refusal must leave both the title column and the file's bytes as they were before the
    // save.
    const std::vector<Case> cases = {
        {"no .nfo file", "", 0644, kNfoMissing},
        {"a legacy code page", "<title>\xB5\xE7\xD3\xB0</title>", 0644, kNfoNotUtf8},
        {"a read-only file", "<title>x</title>", 0444, kNfoWriteFailed},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder (r0, r1, r2), so every refresh adds just one new title.
        const std::string key = f.title("r" + std::to_string(n++), {});
        const fs::path file = fs::path(key) / "movie.nfo";
        if (!c.nfo.empty()) {
            test::writeFile(file, c.nfo);
            chmod(file.c_str(), c.mode);
        }
        f.refresh();
        const std::string before = f.column(key, "movie_片名");
        NfoBoxes boxes = nullBoxes();
        boxes[0] = "changed";
        const NfoSaveResult saved = saveNfoEdits(f.db, "m", key, boxes);
        EXPECT_FALSE(saved.saved);
        EXPECT_EQ(saved.refusal, c.refusal);
        EXPECT_EQ(f.column(key, "movie_片名"), before);
        if (!c.nfo.empty()) {
            EXPECT_EQ(test::readFile(file), c.nfo);
        }
    }
}

TEST(NfoEditor, RefusesTextAnXmlFileCannotHoldAndSplitsListsAtLineBreaks)
{
    Fixture f;
    const std::string nfo = "<movie>\n  <title>Old</title>\n  <actor><name>Ann</name></actor>\n"
                            "  <plot>p</plot>\n</movie>\n";
    const std::string key = f.title("unsafe", {{"movie.nfo", nfo}});
    const fs::path file = fs::path(key) / "movie.nfo";
    f.refresh();
    // Pairs of a one-based box number and text the save must refuse. The last text is built with
    // an explicit length of 3 so that it holds a NUL byte.
    const std::pair<int, std::string> unsafe[] = {
        {1, "a\x01" "b"},          {10, "line\x1F" "end"},      {9, "Ann/\x1B[2JBob"},
        {1, "\xEF\xBF\xBE"},     {4, "x\xEF\xBF\xBFy"},     {1, std::string("a\0b", 3)},
    };
    for (const auto &[box, text] : unsafe) {
        SCOPED_TRACE(box);
        NfoBoxes boxes = nullBoxes();
        // box - 1 turns the one-based number into the index into boxes.
        boxes[static_cast<std::size_t>(box - 1)] = text;
        const NfoSaveResult saved = saveNfoEdits(f.db, "m", key, boxes);
        EXPECT_FALSE(saved.saved);
        EXPECT_EQ(saved.refusal, "详情编辑框" + std::to_string(box) + "的内容含有控制字符,未保存");
        EXPECT_EQ(test::readFile(file), nfo);
        EXPECT_EQ(f.column(key, "movie_片名"), "Old");
    }

    // TAB and line breaks are text; in the actors box a line break separates
    // names as "/" does, in the file and in the column.
    NfoBoxes boxes = nullBoxes();
    // boxes[9] fills the plot, where TAB and the line break stay as they are. In boxes[8], the
    // actors, the line break gives a second actor element and the column "Ann/Bob".
    boxes[9] = "one\ttwo\nthree";
    boxes[8] = "Ann\nBob";
    ASSERT_TRUE(saveNfoEdits(f.db, "m", key, boxes).saved);
    EXPECT_EQ(test::readFile(file),
              "<movie>\n  <title>Old</title>\n  <actor><name>Ann</name></actor>\n"
              "  <actor><name>Bob</name></actor>\n  <plot>one\ttwo\nthree</plot>\n</movie>\n");
    EXPECT_EQ(f.column(key, "movie_演员"), "Ann/Bob");
}

TEST(NfoEditor, Utf16FilesAreReadAndNeverHalfConverted)
{
    Fixture f;
    const std::u16string text = u"<movie>\r\n  <title>标题 Old</title>\r\n</movie>\r\n";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // Each UTF-16 unit is split into its low and high byte, low first for LE and high first for
    // BE, after the matching byte-order mark.
    for (char16_t c : text) {
        le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    const std::string keyLe = f.title("le", {{"movie.nfo", le}});
    const std::string keyBe = f.title("be", {{"movie.nfo", be}});
    f.refresh();
    // The refresh reads both encodings into the title column, but the save is refused with
    // kNfoUtf16 and neither file changes.
    for (const auto &[key, bytes] : {std::pair(keyLe, le), std::pair(keyBe, be)}) {
        EXPECT_EQ(f.column(key, "movie_片名"), "标题 Old");
        NfoBoxes boxes = nullBoxes();
        boxes[0] = "New";
        const NfoSaveResult saved = saveNfoEdits(f.db, "m", key, boxes);
        EXPECT_FALSE(saved.saved);
        EXPECT_EQ(saved.refusal, kNfoUtf16);
        EXPECT_EQ(test::readFile(fs::path(key) / "movie.nfo"), bytes);
        EXPECT_EQ(f.column(key, "movie_片名"), "标题 Old");
    }
}

TEST(NfoEditor, AFileChangedSinceTheReadIsNeverOverwritten)
{
    Fixture f;
    const std::string key = f.title("race", {{"movie.nfo", "<title>Old</title>"}});
    const fs::path file = fs::path(key) / "movie.nfo";
    // Counts names starting with ".vesk-" in the title folder, which is how leftover temporaries
    // are spotted here.
    auto leftovers = [&] {
        std::size_t n = 0;
        for (const auto &entry : fs::directory_iterator(key))
            n += entry.path().filename().string().rfind(".vesk-", 0) == 0;
        return n;
    };

    // Another program saves between the editor's read and its rename: the
    // same size, and the time put back, so only the bytes tell.
    NfoSnapshot read = readNfoForEdit(key);
    ASSERT_EQ(read.refusal, "");
    test::writeFile(file, "<title>New</title>");
    // The file keeps its size, and its atime and mtime are put back to the values from the read,
    // so only the bytes differ; writeNfoEdit still returns kNfoChanged.
    const timespec times[2] = {read.identity.st_atim, read.identity.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(writeNfoEdit(read, "<title>Mine</title>"), kNfoChanged);
    EXPECT_EQ(test::readFile(file), "<title>New</title>");
    EXPECT_EQ(leftovers(), 0u) << "the temporary goes";

    // Replaced by a rename with the very same bytes: another file now.
    read = readNfoForEdit(key);
    const fs::path other = fs::path(key) / "other.tmp";
    test::writeFile(other, "<title>New</title>");
    // A rename with identical bytes puts a different file in place, and that is also reported as
    // kNfoChanged.
    fs::rename(other, file);
    EXPECT_EQ(writeNfoEdit(read, "<title>Mine</title>"), kNfoChanged);

    // Its permissions changed since the read: made read-only, the save is
    // refused as for any read-only file; made private, it is not replaced by
    // a file the old permissions would open to others.
    read = readNfoForEdit(key);
    // A file made read-only after the read is refused with kNfoWriteFailed. A file made 0600 is
    // refused as changed rather than replaced with the old, wider mode.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    EXPECT_EQ(writeNfoEdit(read, "<title>Mine</title>"), kNfoWriteFailed);
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    read = readNfoForEdit(key);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(writeNfoEdit(read, "<title>Mine</title>"), kNfoChanged);
    EXPECT_EQ(test::readFile(file), "<title>New</title>");
    EXPECT_EQ(leftovers(), 0u);

    // Still the file read: written, with its permissions.
    read = readNfoForEdit(key);
    // An empty result means written; the file keeps the 0600 mode it had at the read.
    EXPECT_EQ(writeNfoEdit(read, "<title>Mine</title>"), "");
    EXPECT_EQ(test::readFile(file), "<title>Mine</title>");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_EQ(leftovers(), 0u);
}

TEST(ItemOperations, RemovalPlans)
{
    const std::vector<std::string> view{"a", "b", "c", "d", "e"};
    struct Case {
        const char *name;
        std::vector<std::string> search;
        bool searchMode;
        int target;
        std::string key;
        int searchIndex, viewIndex;
        bool clear;
    };
    const std::vector<Case> cases = {
        {"third of five on the library wall", {}, false, 2, "c", -1, 2, false},
        {"a search result also leaves the library wall", {"d", "b"}, true, 1, "b", 1, 1, false},
        {"the only search result ends the search", {"e"}, true, 0, "e", 0, 4, true},
        {"a result not in the view list", {"z", "a"}, true, 0, "z", 0, -1, false},
        {"outside the list", {}, false, 5, "", -1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With searchMode on, target indexes the search list and the key is looked up in the view.
        // "b" is found at view index 1, "z" gives -1, a lone result clears the search, and target
        // 5 gives an empty key.
        const TitleRemoval r = planRemoval(view, c.search, c.searchMode, c.target);
        EXPECT_EQ(r.key, c.key);
        EXPECT_EQ(r.searchIndex, c.searchIndex);
        EXPECT_EQ(r.viewIndex, c.viewIndex);
        EXPECT_EQ(r.clearSearch, c.clear);
    }
    std::vector<std::string> v = view, s{"d", "b"};
    // Applying the plan for "b" removes it from both lists.
    applyRemoval(planRemoval(v, s, true, 1), v, s);
    EXPECT_EQ(v, (std::vector<std::string>{"a", "c", "d", "e"}));
    EXPECT_EQ(s, (std::vector<std::string>{"d"}));
}

TEST(ItemOperations, RemoveTitleRowDeletesOnlyTheRowAndReportsFailures)
{
    Fixture f;
    // An apostrophe in the key; the delete must remove only this row and keep the folder's files.
    const std::string key = f.title("it's", {{"movie.nfo", "<title>T</title>"}});
    const std::string other = f.title("other", {});
    f.refresh();
    std::string error;
    EXPECT_TRUE(removeTitleRow(f.db, "m", key, &error)) << error;
    EXPECT_EQ(f.column(key, "movie_片名"), "<no row>");
    EXPECT_NE(f.column(other, "movie_片名"), "<no row>");
    EXPECT_TRUE(fs::exists(fs::path(key) / "movie.nfo")) << "files stay";

    // An unknown library returns false and puts the database error, containing "no such table",
    // into error.
    EXPECT_FALSE(removeTitleRow(f.db, "gone", key, &error));
    EXPECT_NE(error.find("no such table"), std::string::npos) << error;
}
