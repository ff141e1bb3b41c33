#include "detail/nfoeditor.h"

#include "core/filesave.h"
#include "detail/detailrecord.h"
#include "scan/folderwalker.h"
#include "scan/refreshengine.h"
#include "scan/titlereader.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{

namespace
{

// The rename would replace a file its owner made read-only; honour that,
// also when running with rights that would let the write through.
bool isWritable(const std::string &path)
{
    struct stat st {
    };
    return stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
           access(path.c_str(), W_OK) == 0;
}

} // namespace

NfoBoxes fillNfoBoxes(const DetailRecord &r)
{
    const std::string *values[kNfoBoxCount] = {
        &r.title,      &r.code,   &r.date,     &r.director, &r.series,
        &r.publisher,  &r.maker,  &r.categories, &r.actors, &r.plot,
        &r.runtime,    &r.fileSize, &r.fileDefinition, &r.fileFormat, &r.rating};
    NfoBoxes boxes;
    for (int i = 0; i < kNfoBoxCount; ++i)
        boxes[static_cast<std::size_t>(i)] = values[i]->empty() ? kNfoNullBox : *values[i];
    return boxes;
}

NfoSaveResult saveNfoEdits(CatalogueDb &db, const std::string &library, const std::string &key,
                           const NfoBoxes &boxes, const CacheFolders *reimportCaches,
                           RefreshHost *host)
{
    NfoSaveResult result;
    // Typed text that is not UTF-8 would either go into the file raw (and
    // every later save would refuse the file) or be silently replaced.
    for (int i = 0; i < kNfoBoxCount; ++i) {
        const std::string &box = boxes[static_cast<std::size_t>(i)];
        if (box != kNfoNullBox && !isValidUtf8(box)) {
            result.refusal = "详情编辑框" + std::to_string(i + 1) + "的内容不是UTF-8编码,未保存";
            return result;
        }
    }
    // The title's own .nfo, the one the import reads: the last one listed
    // directly in the title folder. A nested title's file is not this title's.
    std::vector<std::string> listed;
    walkFolder(key, "nfo", false, listed);
    for (const std::string &file : listed)
        if (extensionOf(file) == ".nfo")
            result.nfoPath = file;
    if (result.nfoPath.empty()) {
        // Writing only the columns would be undone by the re-import that follows.
        result.refusal = kNfoMissing;
        return result;
    }
    const bool anyChange = std::any_of(boxes.begin(), boxes.end(),
                                       [](const std::string &b) { return b != kNfoNullBox; });
    if (!anyChange) {
        result.saved = true; // nothing to write: the file and the row stay as they are
        return result;
    }
    bool tooLarge = false;
    const std::optional<std::string> original =
        readWholeFile(result.nfoPath, kNfoReadLimit, &tooLarge);
    if (!original) {
        result.refusal = tooLarge ? kNfoTooLarge : kNfoUnreadable;
        return result;
    }
    // Decoding a legacy code page as UTF-8 and writing it back would turn
    // every non-ASCII character of the file into a replacement character.
    if (!isValidUtf8(*original)) {
        result.refusal = kNfoNotUtf8;
        return result;
    }
    // Through a symbolic link the file it points to is the one to change;
    // the new file is made beside it, not beside the link.
    std::string target = result.nfoPath;
    if (char *real = realpath(result.nfoPath.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    struct stat st {
    };
    if (stat(target.c_str(), &st) == 0 && st.st_nlink > 1) {
        // A rename would split the hard link: the other names would keep the
        // old text. Writing in place could leave a half-written file.
        result.refusal = kNfoHardLinked;
        return result;
    }
    const std::string rewritten = rewriteNfoText(*original, boxes);
    // A save killed before its rename left its temporary here; it is never
    // read (not an .nfo), and this is the moment to clear it.
    removeStaleTemporaries(folderOfPath(target));
    if (!isWritable(target)) {
        result.refusal = kNfoWriteFailed;
        return result;
    }
    const bool fileChanged = rewritten != *original;
    int error = 0;
    if (fileChanged && !writeFileAtomic(target, rewritten, true, &error)) {
        // The old file is still in place, whole.
        result.refusal = isDiskFull(error) ? saveFailureText(target, error)
                                           : std::string(kNfoWriteFailed);
        return result;
    }

    // Another program keeping the catalogue busy past the busy time-out
    // fails the save like a full disk does.
    Savepoint savepoint(db, "编辑");
    std::string failure;
    if (!savepoint.isOpen())
        failure = catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
    if (failure.empty() && isSafeIdentifier(library)) {
        const std::string table = libraryTable(library);
        const auto &fields = nfoBoxFields();
        for (int i = 0; i < kNfoBoxCount && failure.empty(); ++i) {
            const std::string &box = boxes[static_cast<std::size_t>(i)];
            if (box == kNfoNullBox)
                continue;
            // A statement that fails is skipped; a disk that refuses fails the save.
            if (!db.run(std::string("update ") + table + " set " +
                            fields[static_cast<std::size_t>(i)].column + "=? where only_code=?",
                        {box, key}) &&
                db.writeRefused())
                failure = "数据库写入失败: " + db.errorMessage();
        }
    }
    if (failure.empty() && reimportCaches) {
        RefreshOptions options;
        options.library = library;
        options.target = key;
        SilentRefreshHost quiet;
        failure = RefreshEngine(db, *reimportCaches)
                      .run(RefreshMode::OneTitle, options, host ? *host : quiet)
                      .failure;
    }
    if (failure.empty() && savepoint.release() != 0)
        failure = catalogueWriteFailure(savepoint.errorCode(), savepoint.errorMessage());
    if (!failure.empty()) {
        // All or nothing: the columns roll back with the savepoint (its
        // destructor when not released), so the file goes back to what it
        // was. Should the disk refuse even that, the file holds the new text,
        // whole, and the next refresh of the title reads it.
        if (fileChanged)
            writeFileAtomic(target, *original, true);
        result.refusal = failure;
        return result;
    }
    result.saved = true;
    return result;
}

} // namespace vesk
