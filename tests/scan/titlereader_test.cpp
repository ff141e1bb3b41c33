/*
 * Unit tests for the title reader cover NFO text extraction, cache bucket and file name rules, and
 * picture re-encoding. They also cover atomic file writing, per-folder title preparation and time
 * formatting. Two helpers decode JPEG bytes back to a size with QImage, and one builds a
 * fanart/poster cache pair under the test home. Most tests feed literal inputs and compare exact
 * outputs. The PrepareTitle tests instead lay out real folders of pictures and NFO files, call
 * prepareTitle, and only then call writeCachePictures, checking that the cache is untouched before
 * that second call.
 */
#include "scan/titlereader.h"
#include "support/testhome.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <sys/stat.h>

namespace fs = std::filesystem;
using vesk::test::readFile;
using vesk::test::TestHome;
using vesk::test::writeFile;
using vesk::test::writePicture;

namespace
{

// Decodes the bytes as JPEG only; anything else gives an empty 0x0 size, so size checks also
// confirm the format.
QSize jpegSize(const std::string &bytes)
{
    QImage img;
    img.loadFromData(reinterpret_cast<const uchar *>(bytes.data()), static_cast<int>(bytes.size()),
                     "JPEG");
    return img.size();
}

bool isJpeg(const std::string &bytes)
{
    // Checks only the two-byte JPEG start-of-image marker at offset 0, not that the rest decodes.
    return bytes.rfind("\xff\xd8", 0) == 0;
}

// A cache folder pair with every bucket a test might need.
vesk::CacheFolders makeCaches(const TestHome &home)
{
    // Both paths end in a slash so tests can append a bucket directly, as in caches.fanart +
    // "A/ABC-123.jpg"; buckets A, X and OTHER are created.
    vesk::CacheFolders caches;
    caches.fanart = (home.dataDir() / "fanart").string() + "/";
    caches.poster = (home.dataDir() / "poster").string() + "/";
    for (const char *bucket : {"A", "X", "OTHER"}) {
        fs::create_directories(caches.fanart + bucket);
        fs::create_directories(caches.poster + bucket);
    }
    return caches;
}

} // namespace

TEST(NfoText, TextBetweenAndLeadingInteger)
{
    // Only the first pair is taken, with its inner spaces kept; a missing close, a close before
    // the open, a case mismatch or nothing between the tags all give an empty string.
    EXPECT_EQ(vesk::textBetween("<a> x </a><a>y</a>", "<a>", "</a>"), " x ");
    EXPECT_EQ(vesk::textBetween("<a>x", "<a>", "</a>"), "");
    EXPECT_EQ(vesk::textBetween("x</a><a>", "<a>", "</a>"), "");
    EXPECT_EQ(vesk::textBetween("<A>x</A>", "<a>", "</a>"), "");
    EXPECT_EQ(vesk::textBetween("<a></a>", "<a>", "</a>"), "");

    // leadingInteger skips leading blanks, reads an optional sign and digits, and stops at the
    // first non-digit. Text without digits gives 0, and the too-long number is clamped to
    // LLONG_MAX.
    const std::pair<const char *, long long> ints[] = {
        {"120", 120}, {" 95 min", 95},
        {"-3", -3},   {"+7", 7},
        {"7.5", 7},   {"abc", 0},
        {"", 0},      {"0", 0},
        {"12a3", 12}, {"99999999999999999999999", LLONG_MAX},
    };
    for (const auto &[text, value] : ints)
        EXPECT_EQ(vesk::leadingInteger(text), value) << text;
}

TEST(NfoText, GenreListTakesOneEntryPerLine)
{
    struct Case {
        const char *text, *expected;
    };
    // Each found entry adds its text and a slash. A line must hold both tags with something
    // between them, and case-mismatched tags add an empty entry. Comments and CDATA sections are
    // skipped, while CDATA and character references inside a real element are decoded.
    const Case cases[] = {
        {"<genre>Drama</genre>\n<genre>Crime</genre>\n", "Drama/Crime/"},
        {"<genre>Drama</genre><genre>Crime</genre>", "Drama/"},
        {"<Genre>Drama</Genre>", "/"}, // matched, but no exact tag
        {"  <genre>Drama</genre>\r\n  <genre>Crime</genre>\r\n", "Drama/Crime/"},
        {"<genre>Drama\n</genre>", ""},   // a match never spans lines
        {"<genre></genre>", ""},          // needs one character between
        {"<genre></genre></genre>", "/"}, // ...which the last close gives
        {"<genre>Drama</GENRE>", "/"},    // exact close tag missing
        {"<genre>unterminated\n<genre>", ""},
        // only real elements: not in comments or CDATA
        {"<!-- <genre>Old</genre> -->\n<genre>New</genre>\n<plot><![CDATA[\n<genre>Q</genre>\n]]>"
         "</plot>\n",
         "New/"},
        {"<genre><![CDATA[A & B]]></genre>\n<genre>Sci&#x2D;Fi</genre>", "A & B/Sci-Fi/"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vesk::joinedElementList(c.text, "genre"), c.expected) << c.text;

    // Nested elements are found by their own tag, whatever the enclosing actor element or line
    // layout.
    const char *actors = "<actor>\n  <name>Ann</name>\n</actor>\n<actor><name>Bo</name></actor>\n";
    EXPECT_EQ(vesk::joinedElementList(actors, "name"), "Ann/Bo/");
}

TEST(NfoText, RatingFallsBackToValueThenZero)
{
    // A rating below 1 counts as missing, so value is tried next under the same rule; failing
    // both, for example 0.9 then 0.5, or a negative rating, gives "0".
    const std::pair<const char *, const char *> cases[] = {
        {"<rating>0</rating><value>6.8</value>", "6.8"},
        {"<rating>8.1</rating><value>6.8</value>", "8.1"},
        {"", "0"},
        {"<rating>0.9</rating><value>0.5</value>", "0"},
        {"<rating></rating><value>7</value>", "7"},
        {"<rating>-2</rating>", "0"},
    };
    for (const auto &[text, rating] : cases)
        EXPECT_EQ(vesk::ratingOf(text), rating) << text;
}

TEST(NfoText, ReadsElementsWithCodeFallbacks)
{
    // Publisher appears twice: the result shows the capitalised tag is read and the lower-case one
    // ignored.
    const std::string nfo = "<?xml version=\"1.0\"?>\n<movie>\n"
                            "  <title>Some Title</title>\n  <id>ABC-123</id>\n"
                            "  <num>NUM-1</num>\n  <plot> plot &amp; more </plot>\n"
                            "  <premiered>2019-03-04</premiered>\n  <runtime>118 min</runtime>\n"
                            "  <set>Saga</set>\n  <studio>Stu</studio>\n"
                            "  <publisher>lower</publisher>\n  <Publisher>Pub</Publisher>\n"
                            "  <director>Dir</director>\n  <rating>7.5</rating>\n"
                            "  <genre>Drama</genre>\n  <genre>Crime</genre>\n"
                            "  <actor><name>Ann</name></actor>\n</movie>\n";
    const vesk::NfoFields f = vesk::readNfoText(nfo);
    EXPECT_EQ(f.code, "ABC-123");
    EXPECT_EQ(f.title, "Some Title");
    EXPECT_EQ(f.plot, "plot & more") << "entities decoded, blanks at the ends trimmed";
    EXPECT_EQ(f.premiered, "2019-03-04");
    // runtime goes through the leading-integer rule, so "118 min" becomes "118".
    EXPECT_EQ(f.runtime, "118");
    EXPECT_EQ(f.series, "Saga");
    EXPECT_EQ(f.studio, "Stu");
    EXPECT_EQ(f.publisher, "Pub");
    EXPECT_EQ(f.director, "Dir");
    EXPECT_EQ(f.rating, "7.5");
    EXPECT_EQ(f.genres, "Drama/Crime/");
    EXPECT_EQ(f.actors, "Ann/");

    // code falls back from id to num to title, each step taken only when the earlier element is
    // empty.
    EXPECT_EQ(vesk::readNfoText("<id></id><num>N-9</num><title>T</title>").code, "N-9");
    EXPECT_EQ(vesk::readNfoText("<id></id><num></num><title>T</title>").code, "T");
    const vesk::NfoFields empty = vesk::readNfoText("<movie></movie>");
    EXPECT_EQ(empty.code, "");
    EXPECT_EQ(empty.title, "");
    // Missing runtime and rating default to "0" rather than to an empty string.
    EXPECT_EQ(empty.runtime, "0");
    EXPECT_EQ(empty.rating, "0");
}

TEST(NfoText, LegacyCodePageAndBinaryContentStayValidUtf8)
{
    // "中文" in GBK inside an otherwise readable file.
    const vesk::NfoFields f =
        vesk::readNfoText("<id>ABC-1</id><title>\xd6\xd0\xce\xc4</title><genre>\xd6\xd0</genre>\n");
    EXPECT_EQ(f.code, "ABC-1");
    // Bytes that are not valid UTF-8 are replaced, so the stored title stays valid UTF-8 while
    // readable fields such as the id are kept as they are.
    EXPECT_EQ(f.title, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(f.genres, "\xef\xbf\xbd\xef\xbf\xbd/");
    EXPECT_EQ(vesk::readNfoText("<title>中字</title>").title, "中字");

    // One MiB of varied bytes; only a round trip through QString is checked, which holds exactly
    // when the title is valid UTF-8.
    std::string binary(1 << 20, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 7919) ^ (i >> 8));
    const vesk::NfoFields b = vesk::readNfoText(binary);
    EXPECT_EQ(QString::fromUtf8(b.title.data(), b.title.size()).toUtf8().toStdString(), b.title);
}

TEST(NfoText, HugeFileWithUnterminatedTags)
{
    // 50 MB on a single line and on many lines, with openers that never close:
    // a quadratic scan would not finish.
    std::string oneLine;
    oneLine.reserve(50u << 20);
    // Appends unclosed openers until 50 MiB, that is 50 × 1,048,576 bytes, all on a single line.
    while (oneLine.size() < (50u << 20))
        oneLine += "<genre><name><id><rating>x";
    vesk::NfoFields f = vesk::readNfoText(oneLine);
    EXPECT_EQ(f.genres, "");
    EXPECT_EQ(f.rating, "0");

    std::string lines;
    lines.reserve(50u << 20);
    while (lines.size() < (50u << 20))
        lines += "<genre>x</GENRE <genre> <name>\n";
    f = vesk::readNfoText(lines);
    EXPECT_EQ(f.genres, "");
    EXPECT_EQ(f.actors, "");
}

TEST(CacheNames, BucketAndSafeFileName)
{
    // The bucket is the upper-cased first ASCII letter, or the first character when it is a digit,
    // '-' or '_'; other first characters and the empty string go to OTHER.
    const std::pair<const char *, const char *> buckets[] = {
        {"ABC-123", "A"},  {"abc-1", "A"}, {"-x", "-"},     {"_x", "_"},     {"9z", "9"},
        {"中文", "OTHER"}, {"", "OTHER"},  {".x", "OTHER"}, {"~x", "OTHER"},
    };
    for (const auto &[code, bucket] : buckets)
        EXPECT_EQ(vesk::bucketFor(code), bucket) << code;

    // Names made only of dots or spaces, and non-ASCII names, pass; the failing cases are empty,
    // '.', '..', any slash and an embedded NUL.
    for (const char *ok : {"ABC-123", "a.b", "...", "中文", " "})
        EXPECT_TRUE(vesk::isSafeFileName(ok)) << ok;
    // The three-byte string_view keeps its embedded NUL, which a C string literal would cut off.
    for (std::string_view bad :
         {std::string_view(""), std::string_view("."), std::string_view(".."),
          std::string_view("../../x"), std::string_view("a/b"), std::string_view("a\0b", 3)})
        EXPECT_FALSE(vesk::isSafeFileName(bad)) << bad;
}

// A name too long for the file system keeps a readable start, cut between
// two characters, and a hash of the whole name; names that fit stay as they are.
TEST(CacheNames, LongNamesShortenedAtACharacterBoundary)
{
    EXPECT_EQ(vesk::pictureFileName("ABC-123", ".jpg"), "ABC-123.jpg");
    // 251 stem bytes plus 4 for ".jpg" make 255, the longest name kept unchanged.
    const std::string fits(251, 'a');
    EXPECT_EQ(vesk::pictureFileName(fits, ".jpg"), fits + ".jpg");

    std::string cjk;
    for (int i = 0; i < 100; ++i)
        cjk += "長"; // 3 bytes each
    // Every name exceeds 255 bytes once its extension is added, starting with 252 + 4 = 256. Stems
    // are shifted by one or two bytes so the cut lands at different offsets inside a three-byte
    // character. The set also has a bracketed extension, none at all, and a 4000-byte stem.
    const struct {
        std::string stem;
        std::string extension;
    } longNames[] = {{fits + "b", ".jpg"},   {cjk, ".jpg"},         {cjk + "x", ".jpg"},
                     {"x" + cjk, ".jpg"},    {"xy" + cjk, "[1].jpg"}, {cjk, ""},
                     {std::string(4000, 'z'), ".jpg"}};
    std::set<std::string> distinct;
    for (const auto &n : longNames) {
        const std::string name = vesk::pictureFileName(n.stem, n.extension);
        // Results fall between 240 and 255 bytes, because shortening keeps as much of the stem as
        // fits beside the hash and the extension.
        EXPECT_LE(name.size(), 255u) << n.stem;
        EXPECT_GE(name.size(), 240u) << n.stem; // as much of the name as fits
        EXPECT_TRUE(vesk::isSafeFileName(name));
        EXPECT_EQ(name.substr(name.size() - n.extension.size()), n.extension);
        // valid UTF-8 throughout: the cut fell between two characters
        EXPECT_EQ(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUtf8().toStdString(), name);
        // Everything before the last '~' must be a prefix of the original stem; the part from '~'
        // onward carries the hash.
        const std::size_t tilde = name.rfind('~');
        ASSERT_NE(tilde, std::string::npos);
        EXPECT_EQ(n.stem.rfind(name.substr(0, tilde), 0), 0u);
        EXPECT_EQ(vesk::pictureFileName(n.stem, n.extension), name); // the same every time
        // Seven distinct hash parts for seven inputs show that stems sharing a kept prefix still
        // get different names.
        distinct.insert(name.substr(tilde));
    }
    EXPECT_EQ(distinct.size(), std::size(longNames));
}

TEST(CachePicture, ScalesWideAndReencodesNarrow)
{
    TestHome home;
    const fs::path dir = home.scratch("pics");
    writePicture(dir / "wide.jpg", 1920, 1080);
    writePicture(dir / "edge.png", 820, 300);
    writePicture(dir / "poster.png", 500, 707);

    // Fanart limits are 820 and 800: 1920 exceeds 820, so the width becomes 800 and the height
    // 1080 × 800 / 1920 = 450.
    const auto wide = vesk::encodeCachePicture(readFile(dir / "wide.jpg"), 820, 800);
    ASSERT_TRUE(wide);
    EXPECT_TRUE(isJpeg(*wide));
    EXPECT_EQ(jpegSize(*wide), QSize(800, 450));

    // A width of 820 is not over the 820 limit, so the size stays and only the format changes.
    const auto edge = vesk::encodeCachePicture(readFile(dir / "edge.png"), 820, 800);
    ASSERT_TRUE(edge);
    EXPECT_TRUE(isJpeg(*edge)); // a PNG comes out as JPEG even unscaled
    EXPECT_EQ(jpegSize(*edge), QSize(820, 300));

    // 500 is over the 400 limit, so the poster is scaled to 380 wide.
    const auto poster = vesk::encodeCachePicture(readFile(dir / "poster.png"), 400, 380);
    ASSERT_TRUE(poster);
    EXPECT_EQ(jpegSize(*poster), QSize(380, 537)); // 707 * 380 / 500 = 537.32

    const std::string jpeg = readFile(dir / "wide.jpg");
    // Empty input, plain text and a 20-byte JPEG head all give no result rather than a picture.
    EXPECT_FALSE(vesk::encodeCachePicture("", 820, 800));
    EXPECT_FALSE(vesk::encodeCachePicture("not a picture at all", 820, 800));
    EXPECT_FALSE(vesk::encodeCachePicture(jpeg.substr(0, 20), 820, 800));
    // A picture cut in half may still decode partly; it must not crash.
    const auto half = vesk::encodeCachePicture(jpeg.substr(0, jpeg.size() / 2), 820, 800);
    if (half) {
        EXPECT_TRUE(isJpeg(*half));
    }
}

TEST(Files, WriteAtomicAndReadWhole)
{
    TestHome home;
    const fs::path dir = home.scratch("files");
    const std::string path = (dir / "out.nfo").string();

    EXPECT_TRUE(vesk::writeFileAtomic(path, "first"));
    EXPECT_EQ(vesk::readWholeFile(path), "first");
    // Permissions are changed before the second write so the check below can show that replacing
    // the file keeps them.
    chmod(path.c_str(), 0640);
    std::string big(50u << 20, 'n');
    // A NUL in the middle checks that writing and reading use the byte length, not C-string
    // termination.
    big[12345] = '\0';
    EXPECT_TRUE(vesk::writeFileAtomic(path, big));
    EXPECT_EQ(vesk::readWholeFile(path), big);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // replacing keeps the user's permissions

    // Writing an empty string succeeds and leaves a zero-length file.
    EXPECT_TRUE(vesk::writeFileAtomic(path, ""));
    EXPECT_EQ(vesk::readWholeFile(path), "");

    // Failing cases: a missing parent folder, a path ending in a slash, a missing file, a folder,
    // and a FIFO.
    EXPECT_FALSE(vesk::writeFileAtomic((dir / "missing" / "x.jpg").string(), "x"));
    EXPECT_FALSE(vesk::writeFileAtomic(dir.string() + "/", "x"));
    EXPECT_FALSE(vesk::readWholeFile((dir / "none").string()));
    EXPECT_FALSE(vesk::readWholeFile(dir.string()));
    ASSERT_EQ(mkfifo((dir / "pipe.nfo").c_str(), 0600), 0);
    EXPECT_FALSE(vesk::readWholeFile((dir / "pipe.nfo").string())); // must not block

    // Nothing but the target and the fifo is left behind.
    std::vector<std::string> names;
    // Lists the folder after both successful and failed writes, so any leftover temporary file
    // would show up here.
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"out.nfo", "pipe.nfo"}));
}

TEST(PrepareTitle, ReadsTheTitleFolder)
{
    TestHome home;
    const vesk::CacheFolders caches = makeCaches(home);
    const fs::path dir = home.scratch("lib") / "ABC-123";
    writeFile(dir / "ABC-123.mkv", "video");
    writePicture(dir / "fanart.jpg", 1920, 1080);
    writePicture(dir / "poster.jpg", 600, 900);
    writeFile(dir / "ABC-123.nfo", "<movie><id>ABC-123</id><title>T</title>"
                                   "<rating>0</rating><value>6.8</value></movie>\n");
    // movie.NFO holds a different id; the expected code shows that ABC-123.nfo is the file read.
    writeFile(dir / "movie.NFO", "<id>WRONG</id>");

    const vesk::PreparedTitle t = vesk::prepareTitle(dir.string(), caches);
    // key is the folder path with a trailing slash added.
    EXPECT_EQ(t.key, dir.string() + "/");
    EXPECT_TRUE(t.hasNfo);
    EXPECT_EQ(t.nfo.code, "ABC-123");
    EXPECT_EQ(t.nfo.title, "T");
    EXPECT_EQ(t.nfo.rating, "6.8");
    EXPECT_FALSE(t.subtitled);
    // created is a 19-character timestamp, the same length as nowText.
    EXPECT_EQ(t.created.size(), 19u);
    EXPECT_EQ(t.fanartCachePath, caches.fanart + "A/ABC-123.jpg");
    EXPECT_EQ(t.posterCachePath, caches.poster + "A/ABC-123.jpg");
    ASSERT_TRUE(t.fanartJpeg && t.posterJpeg);
    EXPECT_EQ(jpegSize(*t.fanartJpeg), QSize(800, 450));
    // The 600×900 poster is over 400 wide, so it becomes 380 wide and 900 × 380 / 600 = 570 high.
    EXPECT_EQ(jpegSize(*t.posterJpeg), QSize(380, 570));

    // Nothing is written until asked.
    EXPECT_FALSE(fs::exists(t.fanartCachePath));
    vesk::writeCachePictures(t);
    EXPECT_EQ(readFile(t.fanartCachePath), *t.fanartJpeg);
    EXPECT_EQ(readFile(t.posterCachePath), *t.posterJpeg);

    // A picture that no longer decodes leaves the earlier cache file alone.
    writeFile(dir / "fanart.jpg", "garbage");
    writeFile(dir / "poster.jpg", "");
    const vesk::PreparedTitle broken = vesk::prepareTitle(dir.string(), caches);
    EXPECT_FALSE(broken.fanartJpeg);
    EXPECT_FALSE(broken.posterJpeg);
    vesk::writeCachePictures(broken);
    EXPECT_EQ(readFile(t.fanartCachePath), *t.fanartJpeg);
    EXPECT_EQ(readFile(t.posterCachePath), *t.posterJpeg);
}

TEST(PrepareTitle, PictureRoles)
{
    TestHome home;
    const vesk::CacheFolders caches = makeCaches(home);
    const fs::path lib = home.scratch("lib");
    // Each case: the pictures in the folder, then the expected fanart and poster
    // source (told apart by their sizes in the cache).
    struct Case {
        std::vector<std::pair<const char *, int>> pictures; // name, width
        int fanartWidth, posterWidth;                       // width of the cached picture, 0 = none
    };
    const Case cases[] = {
        // poster.png is listed after poster.jpg and wins.
        {{{"poster.jpg", 300}, {"poster.png", 310}}, 310, 310},
        // Poster.png counts; poster.JPG is not a picture here.
        {{{"Poster.png", 320}, {"poster.JPG", 330}}, 320, 320},
        // poster-fanart.jpg is fanart; the real poster stays poster.
        {{{"poster-fanart.jpg", 340}, {"cover.poster.jpg", 350}}, 340, 350},
        // One other picture serves both roles.
        {{{"thumb.jpg", 360}}, 360, 360},
        // No fanart: the poster fills in for it.
        {{{"poster.jpg", 370}, {"other.jpg", 380}}, 370, 370},
        // No poster: the fanart fills in for it.
        {{{"fanart.jpg", 390}, {"other.png", 200}}, 390, 390},
        {{}, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        const fs::path dir = lib / ("X-" + std::to_string(++n));
        SCOPED_TRACE(dir.filename().string());
        fs::create_directories(dir);
        for (const auto &[name, width] : c.pictures)
            writePicture(dir / name, width, 100);
        const vesk::PreparedTitle t = vesk::prepareTitle(dir.string() + "/", caches);
        EXPECT_FALSE(t.hasNfo);
        // Without an NFO, code and title both come from the folder name, and rating stays empty
        // rather than "0".
        EXPECT_EQ(t.nfo.code, dir.filename().string());
        EXPECT_EQ(t.nfo.title, dir.filename().string());
        EXPECT_EQ(t.nfo.rating, "");
        EXPECT_EQ(t.fanartJpeg ? jpegSize(*t.fanartJpeg).width() : 0, c.fanartWidth);
        EXPECT_EQ(t.posterJpeg ? jpegSize(*t.posterJpeg).width() : 0, c.posterWidth);
        // A cache path is set only when a picture was chosen for that role.
        EXPECT_EQ(t.fanartCachePath.empty(), c.fanartWidth == 0);
        EXPECT_EQ(t.posterCachePath.empty(), c.posterWidth == 0);
    }
}

TEST(PrepareTitle, CodeFallbacksSubtitlesAndUnsafeCodes)
{
    TestHome home;
    const vesk::CacheFolders caches = makeCaches(home);
    const fs::path lib = home.scratch("lib");

    // The suffix on this folder name, like the one on the next folder, is what sets subtitled.
    const fs::path zh = lib / "abc-9 中字";
    writeFile(zh / "a.nfo", "<id></id><num></num><title>abc-9 title</title>");
    writePicture(zh / "fanart.jpg", 100, 50);
    vesk::PreparedTitle t = vesk::prepareTitle(zh.string(), caches);
    EXPECT_TRUE(t.subtitled);
    // id and num are empty, so code falls back to the title; the space is kept in the cache file
    // name, and the code buckets under A.
    EXPECT_EQ(t.nfo.code, "abc-9 title");
    EXPECT_EQ(t.fanartCachePath, caches.fanart + "A/abc-9 title.jpg");

    // An id without a title: the folder name becomes the title.
    const fs::path idOnly = lib / "Folder 字幕";
    writeFile(idOnly / "x.nfo", "<id>中-1</id>");
    t = vesk::prepareTitle(idOnly.string(), caches);
    EXPECT_TRUE(t.subtitled);
    EXPECT_EQ(t.nfo.code, "中-1");
    EXPECT_EQ(t.nfo.title, "Folder 字幕");
    EXPECT_TRUE(t.fanartCachePath.empty()); // no picture, no cache file

    // A code that would leave the cache folder gives no cache file at all.
    const fs::path evil = lib / "evil";
    writeFile(evil / "x.nfo", "<id>../../x</id>");
    writePicture(evil / "poster.jpg", 100, 50);
    t = vesk::prepareTitle(evil.string(), caches);
    EXPECT_EQ(t.nfo.code, "../../x");
    EXPECT_TRUE(t.fanartCachePath.empty());
    EXPECT_TRUE(t.posterCachePath.empty());
    vesk::writeCachePictures(t);
    // Nothing is written outside the cache either, even with a decodable poster present.
    EXPECT_FALSE(fs::exists(home.dataDir() / "x.jpg"));

    // A GBK folder name: the key keeps its bytes, the code is valid UTF-8.
    const std::string gbk = (lib / "\xd6\xd0\xce\xc4").string();
    writePicture(gbk + "/poster.jpg", 100, 50);
    t = vesk::prepareTitle(gbk, caches);
    EXPECT_EQ(t.key, gbk + "/");
    EXPECT_EQ(t.nfo.code, "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    // A code starting with a non-ASCII character buckets under OTHER.
    EXPECT_EQ(t.posterCachePath, caches.poster + "OTHER/" + t.nfo.code + ".jpg");
    EXPECT_TRUE(t.posterJpeg);
}

TEST(Times, NowAndFolderCreation)
{
    TestHome home;
    const std::string now = vesk::nowText();
    ASSERT_EQ(now.size(), 19u);
    // The format is YYYY-MM-DD HH:MM:SS, checked here at its separators.
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
    const std::string created = vesk::folderCreationText(home.scratch("c").string());
    EXPECT_EQ(created.size(), 19u);
    // Only the year is compared, since the folder was created moments ago.
    EXPECT_EQ(created.substr(0, 4), now.substr(0, 4));
    // A missing folder gives the Unix epoch text rather than an error.
    EXPECT_EQ(vesk::folderCreationText((home.root() / "missing").string()), "1970-01-01 00:00:00");
}
