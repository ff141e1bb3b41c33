// The .nfo reading and the title preparation: the input is an .nfo file
// beside an empty video, a fanart and a poster in a real title folder.
#include "fuzzsupport.h"

#include "core/datafolder.h"
#include "scan/titlereader.h"
#include "storage/settingsfile.h"

#include <fcntl.h>

using namespace vesk;

namespace
{

void writeBytes(const std::string &path, std::string_view bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

struct TitleFolder {
    std::string folder = fuzz::scratch() + "title 中文/";
    CacheFolders caches;
    TitleFolder()
    {
        mkdir(folder.c_str(), 0700);
        writeBytes(folder + "movie.mp4", "");
        // Empty pictures: the cache paths are worked out, the decoding fails fast.
        writeBytes(folder + "movie-fanart.jpg", "");
        writeBytes(folder + "movie-poster.jpg", "");
        caches.fanart = fuzz::scratch() + "fanart/";
        caches.poster = fuzz::scratch() + "poster/";
    }
};

void checkCachePath(const std::string &path, const std::string &root, const std::string &code)
{
    if (path.empty())
        return;
    // The code becomes exactly one file name inside one bucket of the cache.
    FUZZ_CHECK(path.compare(0, root.size(), root) == 0);
    const std::string rest = path.substr(root.size());
    const std::size_t slash = rest.find('/');
    FUZZ_CHECK(slash != std::string::npos);
    FUZZ_CHECK(rest.substr(slash + 1) == code + ".jpg");
    FUZZ_CHECK(rest.find('/', slash + 1) == std::string::npos);
    FUZZ_CHECK(isSafeFileName(code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static TitleFolder title;
    const std::string_view text = fuzz::bytesOf(data, size);

    const NfoFields f = readNfoText(text);
    for (const std::string *value : {&f.code, &f.title, &f.plot, &f.premiered, &f.series,
                                     &f.studio, &f.publisher, &f.director, &f.rating, &f.genres,
                                     &f.actors, &f.runtime})
        FUZZ_CHECK(isValidUtf8(*value));
    FUZZ_CHECK(leadingInteger(f.rating) >= 1 || f.rating == "0");
    FUZZ_CHECK(f.genres.empty() || f.genres.back() == '/');
    FUZZ_CHECK(f.actors.empty() || f.actors.back() == '/');

    writeBytes(title.folder + "movie.nfo", text);
    const PreparedTitle t = prepareTitle(title.folder, title.caches);
    FUZZ_CHECK(t.key == title.folder);
    FUZZ_CHECK(t.hasNfo);
    FUZZ_CHECK(t.subtitled);
    FUZZ_CHECK(!t.nfo.code.empty() && !t.nfo.title.empty());
    FUZZ_CHECK(isValidUtf8(t.nfo.code) && isValidUtf8(t.nfo.title));
    checkCachePath(t.fanartCachePath, title.caches.fanart, t.nfo.code);
    checkCachePath(t.posterCachePath, title.caches.poster, t.nfo.code);
    FUZZ_CHECK(!t.fanartJpeg && !t.posterJpeg);
    return 0;
}
