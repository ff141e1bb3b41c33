#include "detail/nfoeditor.h"

#include "core/filesave.h"
#include "detail/detailrecord.h"
#include "scan/folderwalker.h"
#include "scan/nfoxml.h"
#include "scan/refreshengine.h"
#include "scan/titlereader.h"
#include "storage/catalogueschema.h"
#include "storage/settingsfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk
{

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

bool isWritableFile(const std::string &path, const struct stat &identity, int dirFd)
{
    return (identity.st_mode & 0222) != 0 && faccessat(dirFd, path.c_str(), W_OK, 0) == 0;
}

namespace
{

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Just before the rename: still the file that was read (nobody saved over it
// or replaced it since), and still writable (*readOnly set when not).
bool stillAsRead(const NfoSnapshot &snapshot, bool *readOnly)
{
    const int fd =
        open(snapshot.target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat now {
    };
    // The same size as read (sameFile): its bytes are all there is to compare.
    bool same = fstat(fd, &now) == 0 && sameFile(now, snapshot.identity);
    std::string current(same ? snapshot.bytes.size() : 0, '\0');
    for (std::size_t done = 0; same && done < current.size();) {
        const ssize_t n = read(fd, current.data() + done, current.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            same = false;
        else
            done += static_cast<std::size_t>(n);
    }
    close(fd);
    if (!same || current != snapshot.bytes)
        return false;
    // A change of the file's permissions, owner or links since the read
    // changes its ctime; without one, what was known at the read holds.
    if (now.st_ctim.tv_sec == snapshot.identity.st_ctim.tv_sec &&
        now.st_ctim.tv_nsec == snapshot.identity.st_ctim.tv_nsec) {
        *readOnly = !snapshot.writable;
        return snapshot.writable;
    }
    if (!isWritableFile(snapshot.target, now)) {
        *readOnly = true;
        return false;
    }
    // The new file takes the permissions known at the read; a change of them
    // since (a file made private) is not undone.
    return (now.st_mode & 07777) == (snapshot.identity.st_mode & 07777);
}

// readNfoForEdit; with folderFd (not null) the title folder stays open there
// and the file is read through it.
NfoSnapshot readSnapshot(const std::string &key, int *folderFd)
{
    NfoSnapshot s;
    s.identity = {};
    // The title's own .nfo, the one the import reads: the last one listed
    // directly in the title folder. A nested title's file is not this title's.
    std::vector<std::string> listed;
    WalkOptions walk;
    walk.temporarySeen = &s.temporaries;
    walk.folderFd = folderFd;
    walkFolder(key, "nfo", false, listed, walk);
    const int folder = folderFd ? *folderFd : -1;
    for (const std::string &file : listed)
        if (extensionOf(file) == ".nfo")
            s.path = file;
    if (s.path.empty()) {
        // Writing only the columns would be undone by the re-import that follows.
        s.refusal = kNfoMissing;
        return s;
    }
    // Through a symbolic link the file it points to is the one to change;
    // the new file is made beside it, not beside the link.
    s.target = s.path;
    bool tooLarge = false;
    const std::string name = fileNameOf(s.path, true);
    std::optional<std::string> original =
        folder >= 0 ? readWholeFileWithIdentityAt(folder, name, kNfoReadLimit, s.identity, false,
                                                  &tooLarge, &s.symlink)
                    : readWholeFileWithIdentity(s.path, kNfoReadLimit, s.identity, false,
                                                &tooLarge, &s.symlink);
    if (s.symlink) {
        if (char *real = realpath(s.path.c_str(), nullptr)) {
            s.target = real;
            free(real);
        }
        original = readWholeFileWithIdentity(s.target, kNfoReadLimit, s.identity, true, &tooLarge);
    }
    if (!original) {
        s.refusal = tooLarge ? kNfoTooLarge : kNfoUnreadable;
        return s;
    }
    s.bytes = std::move(*original);
    // Writing UTF-16 back as UTF-8, or a part of it, would leave a file
    // that is neither.
    if (isUtf16Text(s.bytes)) {
        s.refusal = kNfoUtf16;
        return s;
    }
    // Decoding a legacy code page as UTF-8 and writing it back would turn
    // every non-ASCII character of the file into a replacement character.
    // NUL bytes mean UTF-16 without its mark, or no text at all.
    if (!isValidUtf8(s.bytes) || s.bytes.find('\0') != std::string::npos) {
        s.refusal = kNfoNotUtf8;
        return s;
    }
    if (s.identity.st_nlink > 1) {
        // A rename would split the hard link: the other names would keep the
        // old text. Writing in place could leave a half-written file.
        s.refusal = kNfoHardLinked;
        return s;
    }
    s.writable = folder >= 0 && !s.symlink ? isWritableFile(name, s.identity, folder)
                                            : isWritableFile(s.target, s.identity);
    return s;
}

} // namespace

NfoSnapshot readNfoForEdit(const std::string &key, int *folderFd)
{
    if (!folderFd)
        return readSnapshot(key, nullptr);
    *folderFd = -1;
    NfoSnapshot s = readSnapshot(key, folderFd);
    // Through a link the file lies in another folder: the caller goes by path.
    if (s.symlink && *folderFd >= 0) {
        close(*folderFd);
        *folderFd = -1;
    }
    return s;
}

namespace
{

// The refusal for a save that failed with error (0: none); the old file is
// still in place, whole.
std::string editRefusal(const NfoSnapshot &snapshot, int error, bool readOnly)
{
    if (error == 0)
        return {};
    if (readOnly)
        return kNfoWriteFailed;
    if (error == ESTALE)
        return kNfoChanged;
    return isDiskFull(error) ? saveFailureText(snapshot.target, error)
                             : std::string(kNfoWriteFailed);
}

} // namespace

std::string writeNfoEdit(const NfoSnapshot &snapshot, std::string_view text)
{
    // What another program saved since the read would be lost; the check
    // also knows the file's permissions, which the new file takes.
    StagedFile staged;
    const std::string refusal = stageNfoEdit(snapshot, text, staged, AT_FDCWD, true);
    return refusal.empty() ? commitNfoEdit(snapshot, staged) : refusal;
}

std::string stageNfoEdit(const NfoSnapshot &snapshot, std::string_view text, StagedFile &staged,
                         int folderFd, bool durable)
{
    return editRefusal(snapshot,
                       staged.stage(snapshot.target, text,
                                    static_cast<int>(snapshot.identity.st_mode & 07777), durable,
                                    folderFd),
                       false);
}

std::string commitNfoEdit(const NfoSnapshot &snapshot, StagedFile &staged)
{
    bool readOnly = false;
    const int error = staged.commit([&] { return stillAsRead(snapshot, &readOnly); });
    return editRefusal(snapshot, error, readOnly);
}

NfoSaveResult saveNfoEdits(CatalogueDb &db, const std::string &library, const std::string &key,
                           const NfoBoxes &typed, const CacheFolders *reimportCaches,
                           RefreshHost *host)
{
    NfoSaveResult result;
    NfoBoxes boxes = typed;
    for (int i = 0; i < kNfoBoxCount; ++i) {
        std::string &box = boxes[static_cast<std::size_t>(i)];
        if (box == kNfoNullBox)
            continue;
        const std::string name = "详情编辑框" + std::to_string(i + 1);
        // Typed text that is not UTF-8 would either go into the file raw (and
        // every later save would refuse the file) or be silently replaced.
        if (!isValidUtf8(box)) {
            result.refusal = name + "的内容不是UTF-8编码,未保存";
            return result;
        }
        // Control characters would leave a file no XML reader accepts.
        if (!isXmlSafeText(box)) {
            result.refusal = name + "的内容含有控制字符,未保存";
            return result;
        }
        if (nfoBoxFields()[static_cast<std::size_t>(i)].list != NfoList::None)
            box = listBoxText(box); // the column gets the entries the file gets
    }
    NfoSnapshot snapshot = readNfoForEdit(key);
    result.nfoPath = snapshot.path;
    if (snapshot.refusal == kNfoMissing) {
        result.refusal = snapshot.refusal;
        return result;
    }
    const bool anyChange = std::any_of(boxes.begin(), boxes.end(),
                                       [](const std::string &b) { return b != kNfoNullBox; });
    if (!anyChange) {
        result.saved = true; // nothing to write: the file and the row stay as they are
        return result;
    }
    if (!snapshot.refusal.empty()) {
        result.refusal = snapshot.refusal;
        return result;
    }
    const std::string &original = snapshot.bytes;
    const std::string &target = snapshot.target;
    const std::string rewritten = rewriteNfoText(original, boxes);
    const bool fileChanged = rewritten != original;
    // A save killed before its rename left its temporary here; it is never
    // read (not an .nfo), and this is the moment to clear it.
    removeStaleTemporaries(folderOfPath(target));
    if (fileChanged) {
        result.refusal = writeNfoEdit(snapshot, rewritten);
        if (!result.refusal.empty())
            return result;
    } else if (struct stat now {}; stat(target.c_str(), &now) != 0 || !isWritableFile(target, now)) {
        // The rename would replace a file its owner made read-only; that is
        // honoured, also with rights that would let the write through.
        result.refusal = kNfoWriteFailed;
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
        if (fileChanged) {
            // Only over the text written here: a later save by another
            // program stays.
            NfoSnapshot written = snapshot;
            written.bytes = rewritten;
            struct stat now {
            };
            if (stat(target.c_str(), &now) == 0) {
                written.identity = now;
                writeNfoEdit(written, original);
            }
        }
        result.refusal = failure;
        return result;
    }
    result.saved = true;
    return result;
}

} // namespace vesk
