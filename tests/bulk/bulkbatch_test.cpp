// A batch over real title folders: files rewritten, rows re-read with their
// marks, titles that cannot be edited skipped with their reason, and the undo
// that puts back the exact bytes unless a file changed since.
#include "support/testhome.h"

#include "bulk/bulkbatch.h"
#include "core/datafolder.h"
#include "detail/nfoeditor.h"
#include "library/titlerow.h"
#include "scan/refreshengine.h"
#include "storage/cataloguedb.h"
#include "storage/catalogueschema.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vesk;

namespace
{

// Runs runBulk, previewBulk and undoLastBulk against a scratch library of real title folders, each
// holding an empty video and a movie.nfo, imported into catalogue "m" before every test. Library
// sets up that state and reads both the file bytes and the catalogue columns back for comparison.
// Recorder stands in for the batch host: it counts progress calls, runs an optional hook on each
// progress text and reports a stop once a set number of asks has passed. Each test snapshots the
// files first, runs a batch and checks bytes, columns and skip reasons. Several then undo and
// check that the snapshot returns.
struct Recorder : BulkHost {
    std::size_t calls = 0;
    std::size_t stopAfter = 0; // stop requests after this many asks (0: never)
    std::size_t asked = 0;
    std::function<void(const std::string &)> onProgress;
    void progress(std::size_t, std::size_t, const std::string &text) override
    {
        ++calls;
        if (onProgress)
            onProgress(text);
    }
    // The && short-circuits, so with stopAfter 0 the counter never moves and no stop is ever
    // reported. With stopAfter 1, the first ask makes asked 1, which is not above 1, so the batch
    // goes on. The second ask makes asked 2 and returns true.
    bool stopRequested() override { return stopAfter && ++asked > stopAfter; }
};

// The line end is chosen per title, so one library mixes both kinds. nfoOf(3, true) ends every
// line with CRLF, and the odd titles built in Library get this shape. Each file has exactly one
// genre and one actor, named "Old Name", which the edits below match.
std::string nfoOf(int i, bool crlf)
{
    const std::string eol = crlf ? "\r\n" : "\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + eol + "<movie>" + eol +
           "  <title>Title " + std::to_string(i) + "</title>" + eol + "  <id>T-" +
           std::to_string(i) + "</id>" + eol + "  <genre>Drama</genre>" + eol +
           "  <actor>" + eol + "    <name>Old Name</name>" + eol + "  </actor>" + eol + "</movie>" +
           eol;
}

class Library
{
public:
    // Each title gets its own folder T<i> with an empty v.mp4 beside the .nfo. The refresh then
    // imports every folder, so every key has a catalogue row before a test starts.
    explicit Library(int titles)
    {
        prepareDataFolder();
        media = home.scratch("media");
        for (int i = 0; i < titles; ++i) {
            const fs::path dir = media / ("T" + std::to_string(i));
            test::writeFile(dir / "v.mp4", "");
            test::writeFile(dir / "movie.nfo", nfoOf(i, i % 2));
            // The key is the folder path with a trailing "/". It must equal the only_code the
            // import stores, because column() looks rows up by it.
            keys.push_back(dir.string() + "/");
        }
        EXPECT_TRUE(db.open(cataloguePath()));
        LibraryCatalogue libs(db);
        libs.ensureDataList();
        EXPECT_EQ(libs.createLibrary({"m", {media.string()}, 0, 0, 0}), "");
        SilentRefreshHost quiet;
        RefreshOptions o;
        o.library = "m";
        // The import must report exactly one new title per folder. Otherwise later column reads
        // would return "<no row>" rather than fail clearly.
        EXPECT_EQ(RefreshEngine(db, cacheFolders()).run(RefreshMode::AddNew, o, quiet).imported,
                  std::size_t(titles));
    }
    fs::path nfo(int i) const { return media / ("T" + std::to_string(i)) / "movie.nfo"; }
    std::string column(int i, const char *col)
    {
        // The column name is pasted into the query text rather than bound, so only fixed column
        // names are passed in. The key is bound as a parameter.
        Statement st = db.prepare(std::string("select ") + col + " from local_m where only_code=?");
        st.bind(1, keys[std::size_t(i)]);
        // A missing row yields "<no row>", which no column value in these tests equals. This keeps
        // it apart from an empty value.
        return st.step() ? st.columnText(0) : "<no row>";
    }
    std::map<int, std::string> files() const
    {
        std::map<int, std::string> out;
        for (std::size_t i = 0; i < keys.size(); ++i)
            out[int(i)] = test::readFile(nfo(int(i)));
        return out;
    }

    test::TestHome home;
    fs::path media;
    std::vector<std::string> keys;
    CatalogueDb db;
};

} // namespace

TEST(BulkBatch, EditsRereadRowsKeepMarksAndUndoRestoresExactBytes)
{
    Library lib(4);
    // The favourite mark is set before the batch, so the check after it shows that re-reading the
    // edited rows does not drop marks.
    ASSERT_TRUE(setFavourite(lib.db, "m", lib.keys[1], true).written);
    const auto before = lib.files();
    Recorder host;
    const BulkOutcome out = runBulk(
        lib.db, "m", lib.keys,
        {{BulkAction::AddGenre, "Crime"}, {BulkAction::RenameActor, "Old Name", "New Name"}}, host);
    EXPECT_EQ(out.failure, "");
    EXPECT_EQ(out.titles, 4u);
    EXPECT_EQ(out.files, 4u);
    EXPECT_TRUE(out.skipped.empty());
    EXPECT_EQ(out.changedKeys.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // This follows nfoOf: odd titles use CRLF. For i = 1 the new genre line is inserted as "
        // <genre>Crime</genre>\r\n" with the same two-space indent.
        const std::string eol = i % 2 ? "\r\n" : "\n";
        std::string expected = before.at(i);
        expected.replace(expected.find("<genre>Drama</genre>" + eol),
                         std::string("<genre>Drama</genre>").size() + eol.size(),
                         "<genre>Drama</genre>" + eol + "  <genre>Crime</genre>" + eol);
        // 8 is the length of "Old Name". Only the first occurrence is replaced, and each file has
        // just one.
        expected.replace(expected.find("Old Name"), 8, "New Name");
        EXPECT_EQ(test::readFile(lib.nfo(i)), expected) << i;
        // The catalogue stores list values each followed by "/", so two genres read back as
        // "Drama/Crime/".
        EXPECT_EQ(lib.column(i, "movie_类别"), "Drama/Crime/");
        EXPECT_EQ(lib.column(i, "movie_演员"), "New Name/");
    }
    EXPECT_EQ(lib.column(1, "state_收藏"), "真"); // the re-read keeps the marks
    EXPECT_TRUE(hasBulkUndo());

    // Another program changes one file after the batch: the undo leaves it.
    const std::string theirs = test::readFile(lib.nfo(2)) + "<!-- theirs -->\n";
    test::writeFile(lib.nfo(2), theirs);
    const BulkOutcome undone = undoLastBulk(lib.db, host);
    EXPECT_EQ(undone.failure, "");
    // Four files were written, but one changed since, so only three go back.
    EXPECT_EQ(undone.files, 3u);
    ASSERT_EQ(undone.skipped.size(), 1u);
    EXPECT_EQ(undone.skipped[0].key, lib.keys[2]);
    EXPECT_EQ(undone.skipped[0].reason, kBulkChangedSince);
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(test::readFile(lib.nfo(i)), before.at(i)) << i;
        EXPECT_EQ(lib.column(i, "movie_类别"), "Drama/");
        EXPECT_EQ(lib.column(i, "movie_演员"), "Old Name/");
    }
    EXPECT_EQ(test::readFile(lib.nfo(2)), theirs);
    EXPECT_EQ(lib.column(1, "state_收藏"), "真");
    // A completed undo uses up the journal, so a second undo reports kBulkNothingToUndo rather
    // than restoring again.
    EXPECT_FALSE(hasBulkUndo());
    EXPECT_EQ(undoLastBulk(lib.db, host).failure, kBulkNothingToUndo);
}

// A file that cannot be written back now (read-only) keeps the undo for a
// later try, which then puts it back; the files undone already stay undone.
TEST(BulkBatch, AnUndoThatCouldNotWriteAFileCanBeTriedAgain)
{
    Library lib(2);
    const auto before = lib.files();
    Recorder host;
    ASSERT_EQ(runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Crime"}}, host).files, 2u);
    // A read-only file cannot be written back. The undo restores title 0, reports title 1 as
    // skipped and keeps the undo available.
    chmod(lib.nfo(1).c_str(), 0444);
    const BulkOutcome first = undoLastBulk(lib.db, host);
    EXPECT_EQ(first.files, 1u);
    ASSERT_EQ(first.skipped.size(), 1u);
    EXPECT_EQ(first.skipped[0].key, lib.keys[1]);
    EXPECT_EQ(test::readFile(lib.nfo(0)), before.at(0));
    EXPECT_TRUE(hasBulkUndo());

    chmod(lib.nfo(1).c_str(), 0644);
    const BulkOutcome second = undoLastBulk(lib.db, host);
    EXPECT_EQ(second.failure, "");
    EXPECT_TRUE(second.skipped.empty());
    // The retry writes one file only. Title 0 was restored by the first attempt and is not written
    // again, yet both files end equal to the snapshot.
    EXPECT_EQ(second.files, 1u);
    for (int i : {0, 1}) {
        EXPECT_EQ(test::readFile(lib.nfo(i)), before.at(i)) << i;
        EXPECT_EQ(lib.column(i, "movie_类别"), "Drama/") << i;
    }
    EXPECT_FALSE(hasBulkUndo());
}

TEST(BulkBatch, TitlesThatCannotBeEditedAreSkippedWithTheirReasonAndTheRestDone)
{
    Library lib(6);
    const auto before = lib.files();
    // 0 read-only, 1 a link, 2 two hard links, 3 not UTF-8, 4 no .nfo, 5 fine.
    chmod(lib.nfo(0).c_str(), 0444);
    const fs::path elsewhere = lib.home.scratch("elsewhere") / "real.nfo";
    test::writeFile(elsewhere, before.at(1));
    fs::remove(lib.nfo(1));
    fs::create_symlink(elsewhere, lib.nfo(1));
    // A second name for title 2's file elsewhere gives it two hard links. Writing a new file in
    // its place would split the two names, so the title is skipped with kNfoHardLinked.
    fs::create_hard_link(lib.nfo(2), lib.home.scratch("links") / "copy.nfo");
    // These bytes are not valid UTF-8, so title 3 is skipped with kNfoNotUtf8.
    test::writeFile(lib.nfo(3), "<movie><title>\xb1\xea\xcc\xe2</title></movie>");
    fs::remove(lib.nfo(4));
    Recorder host;
    const BulkOutcome out =
        runBulk(lib.db, "m", lib.keys, {{BulkAction::RemoveActor, "Old Name"}}, host);
    EXPECT_EQ(out.failure, "");
    std::map<std::string, std::string> reasons;
    for (const BulkSkip &s : out.skipped)
        reasons[s.key] = s.reason;
    EXPECT_EQ(reasons[lib.keys[0]], kBulkNfoReadOnly);
    EXPECT_EQ(reasons[lib.keys[1]], kBulkNfoLink);
    EXPECT_EQ(reasons[lib.keys[2]], kNfoHardLinked);
    EXPECT_EQ(reasons[lib.keys[3]], kNfoNotUtf8);
    EXPECT_EQ(reasons[lib.keys[4]], kNfoMissing);
    EXPECT_EQ(out.skipped.size(), 5u);
    // Five of the six titles are skipped with their reasons; only title 5 is edited.
    EXPECT_EQ(out.titles, 1u);
    EXPECT_EQ(test::readFile(lib.nfo(0)), before.at(0));
    // The symlink is left alone, and so is the file it points to.
    EXPECT_EQ(test::readFile(elsewhere), before.at(1));
    EXPECT_EQ(test::readFile(lib.nfo(5)).find("Old Name"), std::string::npos);
    // Removing the only actor leaves the re-read actor column empty rather than "<no row>".
    EXPECT_EQ(lib.column(5, "movie_演员"), "");
}

TEST(BulkBatch, PreviewCountsWithoutWritingAndMarksAreUndoneToo)
{
    Library lib(3);
    const auto before = lib.files();
    // Title 0 lacks the genre to remove: it does not count.
    test::writeFile(lib.nfo(0), "<movie>\n  <title>x</title>\n</movie>\n");
    const std::vector<BulkEdit> edits = {{BulkAction::RemoveGenre, "Drama"}};
    const BulkPreview preview = previewBulk(lib.db, "m", lib.keys, edits);
    EXPECT_EQ(preview.titles, 2u);
    EXPECT_EQ(preview.files, 2u);
    EXPECT_EQ(test::readFile(lib.nfo(1)), before.at(1));
    // A preview writes nothing and creates no journal, so there is still nothing to undo.
    EXPECT_FALSE(hasBulkUndo());

    Recorder host;
    const BulkOutcome marked =
        runBulk(lib.db, "m", lib.keys, {{BulkAction::Favourite}, {BulkAction::Watched}}, host);
    EXPECT_EQ(marked.titles, 3u);
    // Favourite and Watched change only catalogue marks, so three titles count but no file is
    // written.
    EXPECT_EQ(marked.files, 0u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lib.column(i, "state_收藏"), "真");
        EXPECT_EQ(lib.column(i, "state_已看"), "真");
        // The Watched edit also fills state_观看, so the undo must clear that column too.
        EXPECT_NE(lib.column(i, "state_观看"), "");
    }
    ASSERT_TRUE(setFavourite(lib.db, "m", lib.keys[2], false).written); // the person's own
    EXPECT_EQ(undoLastBulk(lib.db, host).failure, "");
    for (int i = 0; i < 3; ++i) {
        // The undo resets every mark the batch set, including title 2's favourite, which was
        // already set false by hand.
        EXPECT_EQ(lib.column(i, "state_收藏"), "假");
        EXPECT_EQ(lib.column(i, "state_已看"), "假");
        EXPECT_EQ(lib.column(i, "state_观看"), "");
    }
}

TEST(BulkBatch, ClearsWhatAKilledSaveLeftInTheFoldersItWrites)
{
    Library lib(2);
    // The child exits at once and is reaped, so its pid names a process that no longer exists. A
    // temporary file carrying that pid counts as left behind by a killed save.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path folder = lib.nfo(0).parent_path();
    // Temporaries that fit ".vesk-<pid>-<n>.tmp" with a dead pid are what the batch clears in each
    // folder it writes.
    const fs::path stale = folder / (".vesk-" + std::to_string(gone) + "-7.tmp");
    // This name carries no pid, so the batch must leave it.
    const fs::path someonesOwn = folder / ".vesk-notes.tmp";
    test::writeFile(stale, "<movie>half");
    test::writeFile(someonesOwn, "mine");
    Recorder host;
    const BulkOutcome out = runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Noir"}}, host);
    EXPECT_EQ(out.files, 2u);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(someonesOwn));
}

TEST(BulkBatch, AStoppedBatchKeepsWhatItWroteAndItsUndo)
{
    // A stop is asked for between rounds of titles: the second ask stops
    // after two rounds, short of the last few titles.
    const int count = int(2 * kBulkStopEvery) + 3;
    Library lib(count);
    const auto before = lib.files();
    Recorder host;
    // With stopAfter 1 the first ask lets the batch go on and the second stops it. Per the comment
    // above, that happens after two rounds of kBulkStopEvery titles.
    host.stopAfter = 1;
    const BulkOutcome out = runBulk(lib.db, "m", lib.keys, {{BulkAction::ClearSeries},
                                                           {BulkAction::SetSeries, "S"}},
                                    host);
    EXPECT_TRUE(out.stopped);
    // Titles written before the stop are kept, with their files and rows, and stay in the undo
    // journal.
    EXPECT_EQ(out.files, 2 * kBulkStopEvery);
    EXPECT_EQ(out.titles, 2 * kBulkStopEvery);
    EXPECT_EQ(lib.column(0, "movie_系列"), "S");
    EXPECT_EQ(lib.column(count - 1, "movie_系列"), "");
    EXPECT_EQ(test::readFile(lib.nfo(count - 1)), before.at(count - 1));
    EXPECT_EQ(undoLastBulk(lib.db, host).failure, "");
    // The undo of a stopped batch restores every file it wrote, byte for byte. The files it never
    // reached are unchanged already.
    EXPECT_EQ(lib.files(), before);
    EXPECT_EQ(lib.column(0, "movie_系列"), "");
}

// Another program writes a file after the batch wrote its new one beside it
// but before it went in place: that file is theirs, its row untouched, the
// rest done. A journal that cannot be written replaces nothing at all. Either
// way no temporary is left once the batch is let go.
TEST(BulkBatch, AFileChangedDuringTheBatchOrAJournalNotWrittenReplacesNothingOfIt)
{
    Library lib(3);
    const auto before = lib.files();
    const std::string theirs = "<movie>\n  <title>Theirs</title>\n  <genre>Drama</genre>\n</movie>\n";
    Recorder host;
    // When the third of three progress steps is reported, title 1's file is overwritten with other
    // content. The check against theirs keeps a repeated report from writing it again.
    host.onProgress = [&](const std::string &text) {
        if (text == "正在批量修改 3/3" && test::readFile(lib.nfo(1)) != theirs)
            test::writeFile(lib.nfo(1), theirs);
    };
    {
        const BulkOutcome out =
            runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Crime"}}, host);
        EXPECT_EQ(out.failure, "");
        EXPECT_EQ(out.files, 2u);
        ASSERT_EQ(out.skipped.size(), 1u);
        EXPECT_EQ(out.skipped[0].key, lib.keys[1]);
        EXPECT_EQ(out.skipped[0].reason, kNfoChanged);
        // The batch refuses to replace a file whose bytes changed after it read them, so the other
        // content stays and title 1's row is not re-read.
        EXPECT_EQ(test::readFile(lib.nfo(1)), theirs);
        EXPECT_EQ(lib.column(1, "movie_类别"), "Drama/");
        EXPECT_EQ(lib.column(0, "movie_类别"), "Drama/Crime/");
        EXPECT_EQ(lib.column(2, "movie_类别"), "Drama/Crime/");
    }
    // Counts the files anywhere under the media folder whose names isSaveTemporary recognises.
    // Zero means no temporary outlived the batch.
    auto temporaries = [&] {
        std::size_t n = 0;
        for (const auto &e : fs::recursive_directory_iterator(lib.media))
            n += isSaveTemporary(e.path().filename().string());
        return n;
    };
    EXPECT_EQ(temporaries(), 0u);

    const auto edited = lib.files();
    // The hook is cleared so the second batch runs without interference.
    host.onProgress = {};
    // The folder "missing" is never created, so the journal cannot be written at this path.
    const std::string nowhere = (lib.home.root() / "missing" / "journal").string();
    {
        const BulkOutcome out =
            runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Noir"}}, host, nowhere);
        EXPECT_NE(out.failure, "");
        EXPECT_EQ(out.files, 0u);
        // Without a journal the batch writes no file and changes no row. The folders still match
        // the state after the first batch.
        EXPECT_TRUE(out.changedKeys.empty());
    }
    EXPECT_EQ(lib.files(), edited);
    EXPECT_EQ(lib.column(0, "movie_类别"), "Drama/Crime/");
    EXPECT_EQ(temporaries(), 0u);
}

// The catalogue stays busy past its time-out: the batch changes no file and
// the last batch's undo is kept (its journal is not replaced).
TEST(BulkBatch, ABatchWhoseRowsCannotBeSavedChangesNoFileAndKeepsTheLastUndo)
{
    Library lib(2);
    const auto before = lib.files();
    Recorder host;
    ASSERT_EQ(runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Crime"}}, host).files, 2u);
    const auto edited = lib.files();
    {
        CatalogueDb other;
        ASSERT_TRUE(other.open(cataloguePath()));
        // A second connection takes the write lock and holds it while the batch runs, so the batch
        // cannot save its rows.
        ASSERT_TRUE(other.execute("begin immediate"));
        const BulkOutcome out =
            runBulk(lib.db, "m", lib.keys, {{BulkAction::AddGenre, "Noir"}}, host);
        EXPECT_NE(out.failure, "");
        EXPECT_EQ(out.files, 0u);
        // Releasing the lock lets the undo below save its rows.
        other.execute("rollback");
    }
    EXPECT_EQ(lib.files(), edited);
    // The failed batch did not replace the journal, so this undo takes back the first batch and
    // the files return to their state before it.
    EXPECT_EQ(undoLastBulk(lib.db, host).failure, "");
    EXPECT_EQ(lib.files(), before);
    EXPECT_EQ(lib.column(0, "movie_类别"), "Drama/");
}
