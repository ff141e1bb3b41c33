#pragma once
// Saving a file so that a crash, a full disk or a read-only folder never
// leaves a half-written file in its place: the bytes go to a temporary file in
// the same folder, which is renamed over the target only once it is complete.
// The .nfo files, the settings file, the cache pictures and the preview frames
// are all written this way.

#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace vesk {

// The start of every temporary file name this program writes.
inline constexpr std::string_view kSaveTemporaryPrefix = ".vesk-";

// Writes bytes to path through a temporary file in the same folder and a
// rename; a file that is replaced keeps its permissions. On failure the
// target is left as it was, the temporary file is removed, false comes back
// and *error (when given) holds the errno of the step that failed.
// durable flushes the data (and the folder entry after the rename) to the
// disk, for files whose loss a person would notice: the .nfo files, the
// settings file, the preview frames. Cache pictures can be made again and
// skip it.
bool writeFileAtomic(const std::string &path, std::string_view bytes, bool durable = false,
                     int *error = nullptr);

// One file of a save of many at once, in steps, so that one flush of the
// file system serves them all: stage() writes the new file as a temporary
// beside the target; once the caller has flushed the file system (syncfs),
// commit() puts it in place in one step. Where the file system can swap two
// names, the old file takes the temporary's name and stays until the
// StagedFile goes: a batch can finish and report first, and the old files'
// removal (on some disks the slowest part of replacing a file) comes after.
// Elsewhere commit() renames over the old file. A kill at any moment leaves
// the target old or new, and at most a temporary that removeStaleTemporaries
// clears. Both steps return 0 or an errno; on failure the target is as it was
// and the temporary is gone (a stale beforeRename gives ESTALE).
class StagedFile
{
public:
    StagedFile() = default;
    ~StagedFile(); // removes the temporary: the old file, or a new one never put in place
    StagedFile(StagedFile &&other) noexcept;
    StagedFile &operator=(StagedFile &&other) noexcept;
    StagedFile(const StagedFile &) = delete;
    StagedFile &operator=(const StagedFile &) = delete;

    // mode, when not -1, is the permissions the new file takes (the
    // replaced file's, as the caller knows them); otherwise the replaced
    // file's are looked up. durable flushes the new file, and commit() the
    // folder after it. folderFd, when not AT_FDCWD, is path's folder, open:
    // the temporary is made through it.
    int stage(const std::string &path, std::string_view bytes, int mode = -1,
              bool durable = false, int folderFd = AT_FDCWD);
    // undoable: puts the file in place only where undoCommit() can take it
    // back (by a swap, or where there was no file); elsewhere it returns
    // ENOTSUP and the file stays staged for a plain commit().
    int commit(const std::function<bool()> &beforeRename = {}, bool undoable = false);
    // Takes back what commit() did: the old file back by a swap, or no file
    // where there was none (the new one is removed). 0 or an errno.
    int undoCommit();
    // Removes the temporary now.
    void removeTemporary();
    // commit() put the new file in place.
    [[nodiscard]] bool placed() const { return m_placed; }

private:
    std::string m_path;
    std::string m_temporary;
    bool m_placed = false;
    bool m_durable = false;
    bool m_createdTarget = false; // placed where no file was
};

// Flushes every file system a save of many files wrote to, once each (a
// flush per file, a disk write each, would cost more than all the rest of
// the save). A kill needs no flush (each file goes in place complete); this
// is for a power cut.
class FileSystemFlush
{
public:
    FileSystemFlush() = default;
    FileSystemFlush(const FileSystemFlush &) = delete;
    FileSystemFlush &operator=(const FileSystemFlush &) = delete;
    ~FileSystemFlush();
    // path was written on the file system of device (from any thread). The
    // first folder seen on a file system stays open until the end: a flush
    // through it reports the write errors since then, also those the
    // system's own write-back met before the flush.
    void wrote(dev_t device, const std::string &path);
    // 0, or the first error a file system gave (a write that never reached
    // its disk shows here), with *failedFolder set.
    int flush(std::string *failedFolder = nullptr) const;

private:
    struct Folder {
        dev_t device;
        std::string path;
        int fd;
    };
    mutable std::mutex m_mutex;
    std::vector<Folder> m_folders; // one a file system
};

// The one-line message for a file that could not be saved:
// "磁盘空间不足,无法保存: " + path for a full disk or quota,
// "没有写入权限,无法保存: " + path for a read-only file system or missing rights,
// "无法保存: " + path otherwise.
std::string saveFailureText(const std::string &path, int error);

// Removes what a killed process left in folder: regular files named exactly
// prefix + pid + "-" + number + suffix (writeFileAtomic's ".vesk-<pid>-<n>.tmp"
// by default) whose process no longer runs. A live process's temporary is
// left alone, and so is anything of that name that is not a regular file (a
// folder, a link): nothing is followed or removed recursively. Returns the
// number removed.
std::size_t removeStaleTemporaries(const std::string &folder,
                                   std::string_view prefix = kSaveTemporaryPrefix,
                                   std::string_view suffix = ".tmp");

// True for names of this program's temporaries (".vesk-..."): never data,
// whatever their extension says.
bool isSaveTemporary(std::string_view fileName);

// True for the errors that mean the disk has no room left.
bool isDiskFull(int error);

} // namespace vesk
