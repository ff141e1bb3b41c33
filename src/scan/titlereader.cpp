#include "scan/titlereader.h"

#include "scan/folderwalker.h"
#include "scan/nfoxml.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{

namespace
{

constexpr int kFanartMaxWidth = 820;
constexpr int kFanartTargetWidth = 800;
constexpr int kPosterMaxWidth = 400;
constexpr int kPosterTargetWidth = 380;

std::string timeText(time_t t)
{
    struct tm local {
    };
    if (!localtime_r(&t, &local))
        return "1970-01-01 00:00:00";
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(const char *a, std::string_view b)
{
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

// memmem keeps the search linear on the 50 MB files people do name ".nfo".
std::size_t findBytes(std::string_view text, std::string_view part, std::size_t from)
{
    if (from > text.size())
        return std::string_view::npos;
    if (part.empty())
        return from;
    const void *hit = memmem(text.data() + from, text.size() - from, part.data(), part.size());
    return hit ? static_cast<std::size_t>(static_cast<const char *>(hit) - text.data())
               : std::string_view::npos;
}

// First case-insensitive occurrence of tag (which starts with "<") in line.
std::size_t findTagNoCase(std::string_view line, std::string_view tag)
{
    std::size_t pos = 0;
    while (pos + tag.size() <= line.size()) {
        const void *lt = std::memchr(line.data() + pos, tag[0], line.size() - pos);
        if (!lt)
            break;
        pos = static_cast<std::size_t>(static_cast<const char *>(lt) - line.data());
        if (pos + tag.size() > line.size())
            break;
        if (equalsNoCase(line.data() + pos, tag))
            return pos;
        ++pos;
    }
    return std::string_view::npos;
}

// Last case-insensitive occurrence of tag in line starting at or after minStart.
// A plain backward scan, linear in the line: a memrchr per candidate "<" is
// linear only when memrchr stops at its hit, and a checked (instrumented)
// memrchr reads its whole range each call, quadratic on a 50 MB line.
std::size_t rfindTagNoCase(std::string_view line, std::string_view tag, std::size_t minStart)
{
    if (line.size() < tag.size() || minStart > line.size() - tag.size())
        return std::string_view::npos;
    for (std::size_t pos = line.size() - tag.size() + 1; pos-- > minStart;) {
        if (line[pos] == tag[0] && equalsNoCase(line.data() + pos, tag))
            return pos;
    }
    return std::string_view::npos;
}

// Values go to the catalogue as UTF-8; bytes of a legacy code page become U+FFFD.
std::string validUtf8(std::string text)
{
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return text;
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toUtf8()
        .toStdString();
}

bool containsBytes(std::string_view text, std::string_view part)
{
    return findBytes(text, part, 0) != std::string_view::npos;
}

} // namespace

std::string nowText()
{
    return timeText(std::time(nullptr));
}

std::string folderCreationText(const std::string &folder)
{
    struct statx stx {
    };
    if (folder.empty() || statx(AT_FDCWD, folder.c_str(), 0, STATX_BTIME | STATX_MTIME, &stx) != 0)
        return "1970-01-01 00:00:00";
    if (stx.stx_mask & STATX_BTIME)
        return timeText(static_cast<time_t>(stx.stx_btime.tv_sec));
    if (stx.stx_mask & STATX_MTIME)
        return timeText(static_cast<time_t>(stx.stx_mtime.tv_sec));
    return "1970-01-01 00:00:00";
}

std::string textBetween(std::string_view text, std::string_view open, std::string_view close)
{
    const std::size_t openAt = findBytes(text, open, 0);
    if (openAt == std::string_view::npos)
        return std::string();
    const std::size_t valueAt = openAt + open.size();
    const std::size_t closeAt = findBytes(text, close, valueAt);
    if (closeAt == std::string_view::npos)
        return std::string();
    return std::string(text.substr(valueAt, closeAt - valueAt));
}

long long leadingInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        if (value > (LLONG_MAX - digit) / 10) {
            value = LLONG_MAX; // saturate rather than wrap on absurd runtimes
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace
{

// The stretches the genre and actor lists take their pieces from: per line,
// from the first "<tag>" to the last "</tag>" (case ignored), then the text
// between the exact tags inside it.
std::vector<std::string_view> listPieces(std::string_view text, std::string_view tag)
{
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    // Tags are looked for where an XML reader sees them (not in comments,
    // CDATA or the DOCTYPE); the pieces are taken from the text as written.
    const std::string tagsOnly = blankNonElementMarkup(text);
    std::vector<std::string_view> pieces;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const void *nl = std::memchr(text.data() + lineStart, '\n', text.size() - lineStart);
        const std::size_t lineEnd =
            nl ? static_cast<std::size_t>(static_cast<const char *>(nl) - text.data())
               : text.size();
        const std::string_view line =
            std::string_view(tagsOnly).substr(lineStart, lineEnd - lineStart);
        const std::string_view written = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        const std::size_t openAt = findTagNoCase(line, open);
        if (openAt == std::string_view::npos)
            continue;
        // The match needs at least one character between the two tags.
        const std::size_t closeAt = rfindTagNoCase(line, close, openAt + open.size() + 1);
        if (closeAt == std::string_view::npos)
            continue;
        const std::string_view match = line.substr(openAt, closeAt + close.size() - openAt);
        const std::size_t valueAt = findBytes(match, open, 0);
        const std::size_t valueEnd =
            valueAt == std::string_view::npos ? valueAt : findBytes(match, close, valueAt + open.size());
        pieces.push_back(valueEnd == std::string_view::npos
                             ? std::string_view()
                             : written.substr(openAt + valueAt + open.size(),
                                              valueEnd - valueAt - open.size()));
    }
    return pieces;
}

void appendDecodedPieces(std::string &list, std::string_view text, std::string_view tag)
{
    for (std::string_view piece : listPieces(text, tag)) {
        list += decodeXmlText(piece);
        list += '/';
    }
}

// The first <tag> element's text, decoded; empty when it is missing.
std::string elementText(std::string_view text, std::string_view tag)
{
    const auto e = findXmlElement(text, tag);
    return e ? decodeXmlText(e->content(text)) : std::string();
}

} // namespace

std::string joinedElementList(std::string_view text, std::string_view tag)
{
    std::string list;
    appendDecodedPieces(list, text, tag);
    return list;
}

std::string actorList(std::string_view text)
{
    // Only the names inside <actor> elements are actors: a set, a producer
    // or a director credit may hold a <name> of its own.
    std::string list;
    for (const XmlElement &actor : findXmlElements(text, "actor"))
        appendDecodedPieces(list, actor.content(text), "name");
    return list;
}

std::string seriesOf(std::string_view text)
{
    // Jellyfin and Emby give the set attributes (<set tmdbcolid="...">).
    const auto set = findXmlElement(text, "set");
    if (!set)
        return std::string();
    // Kodi's form: <set><name>Series</name><overview>...</overview></set>
    const std::string_view inner = set->content(text);
    if (const auto name = findXmlElement(inner, "name"))
        return decodeXmlText(name->content(inner));
    return decodeXmlText(inner);
}

std::string ratingOf(std::string_view nfoText)
{
    std::string rating = elementText(nfoText, "rating");
    if (leadingInteger(rating) < 1)
        rating = elementText(nfoText, "value");
    if (leadingInteger(rating) < 1)
        rating = "0";
    return rating;
}

NfoFields readNfoText(std::string_view text)
{
    // A file saved as UTF-16 is read as the text it holds.
    if (isUtf16Text(text))
        return readNfoText(utf16AsUtf8(text));
    NfoFields f;
    f.code = elementText(text, "id");
    if (f.code.empty())
        f.code = elementText(text, "num");
    f.title = elementText(text, "title");
    if (f.code.empty() && !f.title.empty())
        f.code = f.title;
    f.plot = elementText(text, "plot");
    f.premiered = elementText(text, "premiered");
    // Files that give only the year: as written it sorts among full dates.
    if (f.premiered.empty())
        f.premiered = elementText(text, "year");
    f.runtime = std::to_string(leadingInteger(elementText(text, "runtime")));
    f.series = seriesOf(text);
    f.studio = elementText(text, "studio");
    f.publisher = elementText(text, "Publisher");
    f.director = elementText(text, "director");
    f.rating = ratingOf(text);
    f.genres = joinedElementList(text, "genre");
    f.actors = actorList(text);

    for (std::string *value : {&f.code, &f.title, &f.plot, &f.premiered, &f.series, &f.studio,
                               &f.publisher, &f.director, &f.rating, &f.genres, &f.actors})
        *value = validUtf8(std::move(*value));
    return f;
}

std::string bucketFor(std::string_view code)
{
    if (code.empty())
        return "OTHER";
    const char c = code[0];
    const std::string upper(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    const auto &letters = cacheLetters();
    return std::find(letters.begin(), letters.end(), upper) != letters.end() ? upper : "OTHER";
}

bool isSafeFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string pictureFileName(std::string_view stem, std::string_view extension)
{
    if (stem.size() + extension.size() <= kMaxFileNameBytes)
        return std::string(stem).append(extension);
    // FNV-1a, 64 bits: the same name on every machine and in every run.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : stem) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char hex[18];
    std::snprintf(hex, sizeof hex, "~%016llx", static_cast<unsigned long long>(hash));
    const std::size_t room =
        kMaxFileNameBytes > extension.size() + 17 ? kMaxFileNameBytes - extension.size() - 17 : 0;
    std::size_t cut = std::min(room, stem.size());
    // Back to the start of a character: never half of a multi-byte one.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(stem.substr(0, cut)).append(hex).append(extension);
}

namespace
{

// Memory taken by the cache-picture decodes running at this moment, across
// the refresh's workers: together they stay within kPictureDecodeBudget.
class DecodeBudget
{
public:
    void acquire(std::size_t bytes)
    {
        std::unique_lock lock(m_mutex);
        m_freed.wait(lock, [&] { return m_used + bytes <= kPictureDecodeBudget; });
        m_used += bytes;
    }
    void release(std::size_t bytes)
    {
        {
            std::lock_guard lock(m_mutex);
            m_used -= bytes;
        }
        m_freed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::size_t m_used = 0;
};

DecodeBudget &decodeBudget()
{
    static DecodeBudget budget;
    return budget;
}

// What decoding a picture of this size takes at most: the decoded picture
// (4 bytes a pixel; a JPEG scaled while it is decoded comes out smaller by
// a power of two up to 8 on each side), the scaled copy, and room for the
// encoder.
std::size_t decodeCost(QSize size, const QByteArray &format, int maxWidth, int targetWidth,
                       int targetHeight)
{
    constexpr std::size_t slack = 2u << 20;
    const bool scaled = size.width() > maxWidth;
    long long w = size.width(), h = size.height();
    if (scaled && format == "jpeg") {
        int d = 1;
        while (d < 8 && w / (d * 2) >= targetWidth)
            d *= 2;
        w = (w + d - 1) / d;
        h = (h + d - 1) / d;
    }
    const unsigned long long full = static_cast<unsigned long long>(w) * static_cast<unsigned long long>(h) * 4;
    const unsigned long long small =
        scaled ? static_cast<unsigned long long>(targetWidth) * targetHeight * 4 : 0;
    const unsigned long long total = full + small + slack;
    return total > SIZE_MAX / 2 ? SIZE_MAX / 2 : static_cast<std::size_t>(total);
}

// A picture whose header gives no size is decoded within this much.
constexpr std::size_t kUnsizedDecodeCost = 64u << 20;

std::optional<std::string> encodeFromDevice(QIODevice &input, int maxWidth, int targetWidth,
                                            bool budgeted, PictureRead *read)
{
    if (read)
        *read = PictureRead::Unreadable;
    QImageReader reader(&input);
    reader.setAutoTransform(false);

    auto scaledHeight = [targetWidth](const QSize &size) {
        const long long h = static_cast<long long>(size.height()) * targetWidth / size.width();
        // a 1-pixel-high sliver stays 1 high; an absurd height is capped
        return static_cast<int>(std::clamp(h, 1LL, static_cast<long long>(INT_MAX / 8)));
    };

    const QSize size = reader.size();
    std::size_t cost = 0;
    if (budgeted) {
        cost = size.isValid() && size.width() > 0 && size.height() > 0
                   ? decodeCost(size, reader.format(), maxWidth, targetWidth, scaledHeight(size))
                   : kUnsizedDecodeCost;
        if (cost > kPictureDecodeBudget) {
            if (read)
                *read = PictureRead::TooLarge;
            return std::nullopt;
        }
        // The header could lie: the decoder itself stops at what was reserved.
        reader.setAllocationLimit(static_cast<int>(cost >> 20) + 1);
        decodeBudget().acquire(cost);
    }
    struct Release {
        std::size_t cost;
        ~Release()
        {
            if (cost)
                decodeBudget().release(cost);
        }
    } release{cost};

    QImage image;
    if (size.isValid() && size.width() > maxWidth) {
        // Lets the JPEG decoder drop resolution while decoding.
        reader.setScaledSize(QSize(targetWidth, scaledHeight(size)));
        image = reader.read();
    } else {
        image = reader.read();
        if (!image.isNull() && image.width() > maxWidth)
            image = image.scaled(targetWidth, scaledHeight(image.size()), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
    }
    if (image.isNull())
        return std::nullopt;

    QByteArray encoded;
    QBuffer output(&encoded);
    if (!output.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(75);
    if (!writer.write(image))
        return std::nullopt;
    output.close();
    if (read)
        *read = PictureRead::Done;
    return encoded.toStdString();
}

// Opens a regular file for reading by its byte path; -1 when it cannot be.
// O_NONBLOCK: a FIFO named like a picture must not hang the scan.
int openRegular(const std::string &path, struct stat *st, int flags = 0, int dirFd = AT_FDCWD)
{
    const int fd = openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0)
        return -1;
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads fd from its start: at most limit bytes; *more is set when the file
// holds more than that.
std::optional<std::string> readUpTo(int fd, const struct stat &st, std::size_t limit, bool *more)
{
    *more = false;
    std::string data;
    const std::size_t cap = limit == SIZE_MAX ? limit : limit + 1;
    const std::size_t size = static_cast<std::size_t>(std::max<off_t>(st.st_size, 0));
    // One byte more than the size the file had: a read that stops exactly at
    // that size has met the end, without a second read to find it.
    data.resize(std::min(size == SIZE_MAX ? size : size + 1, cap));
    std::size_t done = 0;
    while (done < cap) {
        ssize_t n;
        if (done < data.size()) {
            n = read(fd, data.data() + done, data.size() - done);
            if (n >= 0 && done == 0 && static_cast<std::size_t>(n) == size && size < data.size()) {
                done = size;
                break;
            }
        } else {
            // Past the size the file had: it grew while we read it. Ask on
            // the stack rather than growing (and clearing) the string.
            char probe[4096];
            n = read(fd, probe, std::min(sizeof probe, cap - done));
            if (n > 0)
                data.append(probe, static_cast<std::size_t>(n));
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) {
        *more = true;
        done = limit;
    }
    data.resize(done);
    return data;
}

} // namespace

std::optional<std::string> encodeCachePicture(const std::string &bytes, int maxWidth,
                                              int targetWidth)
{
    if (bytes.empty() || targetWidth < 1)
        return std::nullopt;
    const QByteArray data =
        QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer input;
    input.setData(data);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    return encodeFromDevice(input, maxWidth, targetWidth, false, nullptr);
}

std::optional<std::string> encodeCachePictureFile(const std::string &path, int maxWidth,
                                                  int targetWidth, PictureRead *read)
{
    if (read)
        *read = PictureRead::Unreadable;
    if (targetWidth < 1)
        return std::nullopt;
    struct stat st;
    const int fd = openRegular(path, &st);
    if (fd < 0)
        return std::nullopt;
    if (static_cast<unsigned long long>(st.st_size) > kPictureFileLimit) {
        close(fd);
        if (read)
            *read = PictureRead::TooLarge;
        return std::nullopt;
    }
    // Reads block on a regular file whatever O_NONBLOCK says; Qt reads the
    // descriptor (byte paths: Qt's file classes cannot open names that are
    // not UTF-8) and closes it.
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return std::nullopt;
    }
    return encodeFromDevice(file, maxWidth, targetWidth, true, read);
}

std::optional<std::string> readWholeFile(const std::string &path, std::size_t maxBytes,
                                         bool *tooLarge)
{
    struct stat st;
    return readWholeFileWithIdentity(path, maxBytes, st, true, tooLarge);
}

std::optional<std::string> readWholeFileWithIdentity(const std::string &path, std::size_t maxBytes,
                                                     struct stat &st, bool followLinks,
                                                     bool *tooLarge, bool *isLink)
{
    return readWholeFileWithIdentityAt(AT_FDCWD, path, maxBytes, st, followLinks, tooLarge,
                                       isLink);
}

std::optional<std::string> readWholeFileWithIdentityAt(int dirFd, const std::string &path,
                                                       std::size_t maxBytes, struct stat &st,
                                                       bool followLinks, bool *tooLarge,
                                                       bool *isLink)
{
    if (tooLarge)
        *tooLarge = false;
    if (isLink)
        *isLink = false;
    const int fd = openRegular(path, &st, followLinks ? 0 : O_NOFOLLOW, dirFd);
    if (fd < 0) {
        if (errno == ELOOP && !followLinks && isLink) {
            struct stat link;
            *isLink = fstatat(dirFd, path.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISLNK(link.st_mode);
        }
        return std::nullopt;
    }
    bool more = false;
    std::optional<std::string> data;
    // Known too large before anything is read.
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        more = true;
    else
        data = readUpTo(fd, st, maxBytes, &more);
    close(fd);
    if (more) {
        if (tooLarge)
            *tooLarge = true;
        return std::nullopt;
    }
    return data;
}

std::optional<std::string> readFileStart(const std::string &path, std::size_t maxBytes, bool *cut)
{
    bool more = false;
    struct stat st;
    const int fd = openRegular(path, &st);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> data = readUpTo(fd, st, maxBytes, &more);
    close(fd);
    if (cut)
        *cut = data && more;
    return data;
}

std::string nfoCutText(const std::string &path)
{
    return "nfo文件过大,只读取了开头" + std::to_string(kNfoReadLimit >> 20) + "MB: " + path;
}

std::string pictureTooLargeText(const std::string &path)
{
    return "图片过大,已跳过: " + path;
}

PreparedTitle prepareTitleText(const std::string &folder,
                               const std::optional<std::string> &nfoText,
                               const std::string &created)
{
    PreparedTitle t;
    t.key = folder.empty() ? std::string("/") : withTrailingSlash(folder);
    t.hasNfo = nfoText.has_value();
    if (t.hasNfo)
        t.nfo = readNfoText(*nfoText);
    const std::string folderName = validUtf8(displayNameOf(t.key));
    if (t.nfo.code.empty() && t.nfo.title.empty())
        t.nfo.code = folderName;
    if (t.nfo.title.empty())
        t.nfo.title = folderName;

    t.created = created.empty() ? folderCreationText(t.key) : created;
    t.subtitled = containsBytes(t.key, "㊥") || containsBytes(t.key, "中文") ||
                  containsBytes(t.key, "中字") || containsBytes(t.key, "字幕");
    return t;
}

PreparedTitle prepareTitle(const std::string &folder, const CacheFolders &caches)
{
    PreparedTitle t;
    t.key = folder.empty() ? std::string("/") : withTrailingSlash(folder);

    std::vector<std::string> files;
    walkFolder(t.key, kTitleFileExtensions, false, files);
    std::string nfoPath, fanartPath, posterPath, otherPath;
    for (const std::string &file : files) {
        const std::string ext = extensionOf(file);
        if (ext == ".nfo") {
            nfoPath = file;
        } else if (ext == ".jpg" || ext == ".png") {
            const std::string stem = fileNameOf(file, false);
            if (findTextNoCase(stem, "fanart") > 0)
                fanartPath = file;
            else if (findTextNoCase(stem, "poster") > 0)
                posterPath = file;
            else
                otherPath = file;
        }
    }
    if (fanartPath.empty())
        fanartPath = !posterPath.empty() ? posterPath : otherPath;
    if (posterPath.empty())
        posterPath = !fanartPath.empty() ? fanartPath : otherPath;

    std::optional<std::string> nfoText;
    bool cut = false;
    if (!nfoPath.empty())
        nfoText = readFileStart(nfoPath, kNfoReadLimit, &cut).value_or(std::string());
    t = prepareTitleText(t.key, nfoText);
    if (cut)
        t.oversized.push_back(nfoCutText(nfoPath));

    if (isSafeFileName(t.nfo.code)) {
        const std::string bucket = bucketFor(t.nfo.code);
        auto encode = [&](const std::string &path, int maxWidth, int targetWidth) {
            PictureRead read = PictureRead::Done;
            std::optional<std::string> jpeg =
                encodeCachePictureFile(path, maxWidth, targetWidth, &read);
            if (read == PictureRead::TooLarge &&
                std::find(t.oversized.begin(), t.oversized.end(), pictureTooLargeText(path)) ==
                    t.oversized.end())
                t.oversized.push_back(pictureTooLargeText(path));
            return jpeg;
        };
        if (!fanartPath.empty()) {
            t.fanartCachePath = caches.fanart + bucket + "/" + pictureFileName(t.nfo.code, ".jpg");
            t.fanartJpeg = encode(fanartPath, kFanartMaxWidth, kFanartTargetWidth);
        }
        if (!posterPath.empty()) {
            t.posterCachePath = caches.poster + bucket + "/" + pictureFileName(t.nfo.code, ".jpg");
            t.posterJpeg = encode(posterPath, kPosterMaxWidth, kPosterTargetWidth);
        }
    }
    return t;
}

CacheWriteFailure writeCachePictures(const PreparedTitle &title)
{
    CacheWriteFailure failure;
    auto write = [&](const std::string &path, const std::optional<std::string> &jpeg) {
        if (failure.error || path.empty() || !jpeg)
            return;
        if (!writeFileAtomic(path, *jpeg, false, &failure.error))
            failure.path = path;
    };
    write(title.fanartCachePath, title.fanartJpeg);
    write(title.posterCachePath, title.posterJpeg);
    return failure;
}

} // namespace vesk
