#include "core/filesave.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// Flushes a folder's entries, so a rename inside it survives a power cut.
void syncFolder(const std::string &dir)
{
    const int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd); // a folder that cannot be flushed still holds the complete file
    close(fd);
}

std::atomic<pid_t> cachedPid{0};

// This process's id, asked once (every temporary's name holds it); a child
// made by fork asks again.
pid_t processId()
{
    static const bool forgetInChild = [] {
        pthread_atfork(nullptr, nullptr, [] { cachedPid.store(0); });
        return true;
    }();
    (void)forgetInChild;
    pid_t pid = cachedPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        cachedPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::atomic<unsigned> temporaryCounter{0};

// Writes bytes to a new temporary file beside path (dir is path's folder):
// with mode's permissions when mode is not -1, else with path's (when it is
// there). On failure the temporary is gone and the errno comes back.
int writeTemporary(const std::string &path, const std::string &dir, std::string_view bytes,
                   int mode, bool durable, std::string &temp, int dirFd = AT_FDCWD)
{
    int failure = 0;
    auto fail = [&](int e) {
        if (!failure)
            failure = e ? e : EIO;
    };
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = dir + std::string(kSaveTemporaryPrefix) + std::to_string(processId()) + "-" +
               std::to_string(temporaryCounter++) + ".tmp";
        fd = openat(dirFd, dirFd == AT_FDCWD ? temp.c_str() : temp.c_str() + dir.size(),
                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        temp.clear();
        return errno ? errno : EIO;
    }

    std::size_t done = 0;
    while (!failure && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno != EINTR)
                fail(errno);
        } else if (n == 0) {
            fail(ENOSPC); // no progress on a regular file: the disk took nothing more
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    // Replacing a user's file keeps its permissions.
    if (mode < 0) {
        struct stat old;
        if (!failure && stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            mode = static_cast<int>(old.st_mode & 07777);
    }
    if (!failure && mode >= 0)
        fchmod(fd, static_cast<mode_t>(mode & 07777));
    // Without the flush a crash soon after the rename can leave the new name
    // pointing at data that never reached the disk: an empty file in place
    // of the old one.
    if (!failure && durable && fsync(fd) != 0)
        fail(errno);
    if (close(fd) != 0)
        fail(errno); // delayed write errors (network file systems) show here
    if (failure) {
        unlink(temp.c_str());
        temp.clear();
    }
    return failure;
}

// The folder part of path, with its slash ("" for a bare name); false for a
// path that names no file.
bool splitFolder(const std::string &path, std::string &dir)
{
    const std::size_t slash = path.rfind('/');
    dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return !path.empty() && slash + 1 != path.size();
}

// rename with renameat2's flags (RENAME_EXCHANGE, RENAME_NOREPLACE).
bool renameWith(const std::string &from, const std::string &to, unsigned flags)
{
    return syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

} // namespace

bool writeFileAtomic(const std::string &path, std::string_view bytes, bool durable, int *error)
{
    std::string dir, temp;
    int failure = splitFolder(path, dir) ? writeTemporary(path, dir, bytes, -1, durable, temp)
                                         : EISDIR; // a folder path names no file
    if (!failure && rename(temp.c_str(), path.c_str()) != 0)
        failure = errno ? errno : EIO;
    if (failure && !temp.empty())
        unlink(temp.c_str());
    if (error)
        *error = failure;
    if (failure)
        return false;
    if (durable)
        syncFolder(dir);
    return true;
}

StagedFile::~StagedFile()
{
    removeTemporary();
}

StagedFile::StagedFile(StagedFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_temporary(std::move(other.m_temporary)),
      m_placed(other.m_placed), m_durable(other.m_durable), m_createdTarget(other.m_createdTarget)
{
    other.m_temporary.clear();
}

StagedFile &StagedFile::operator=(StagedFile &&other) noexcept
{
    if (this != &other) {
        removeTemporary();
        m_path = std::move(other.m_path);
        m_temporary = std::move(other.m_temporary);
        m_placed = other.m_placed;
        m_durable = other.m_durable;
        m_createdTarget = other.m_createdTarget;
        other.m_temporary.clear();
    }
    return *this;
}

int StagedFile::stage(const std::string &path, std::string_view bytes, int mode, bool durable,
                      int folderFd)
{
    removeTemporary();
    m_placed = false;
    m_createdTarget = false;
    m_durable = durable;
    m_path = path;
    std::string dir;
    if (!splitFolder(path, dir))
        return EISDIR;
    return writeTemporary(path, dir, bytes, mode, durable, m_temporary, folderFd);
}

int StagedFile::commit(const std::function<bool()> &beforeRename, bool undoable)
{
    if (m_temporary.empty())
        return EINVAL;
    int failure = 0;
    if (beforeRename && !beforeRename()) {
        failure = ESTALE;
    } else if (renameWith(m_temporary, m_path, RENAME_EXCHANGE)) {
        m_placed = true; // the old file now has the temporary's name
    } else if (undoable) {
        // Where there is no file, one that appears meanwhile is not replaced.
        if (errno != ENOENT || !renameWith(m_temporary, m_path, RENAME_NOREPLACE))
            return ENOTSUP;
        m_temporary.clear();
        m_placed = m_createdTarget = true;
    } else if (rename(m_temporary.c_str(), m_path.c_str()) == 0) {
        // A file system that cannot swap names (or no file to swap with).
        m_temporary.clear();
        m_placed = true;
    } else {
        failure = errno ? errno : EIO;
    }
    if (m_placed) {
        if (m_durable) {
            std::string dir;
            splitFolder(m_path, dir);
            syncFolder(dir);
        }
        return 0;
    }
    removeTemporary();
    return failure;
}

int StagedFile::undoCommit()
{
    if (!m_placed)
        return 0;
    if (!m_temporary.empty()) {
        if (!renameWith(m_temporary, m_path, RENAME_EXCHANGE))
            return errno ? errno : EIO;
    } else if (!m_createdTarget) {
        return ENOTSUP; // renamed over the old file: it is gone
    } else if (unlink(m_path.c_str()) != 0) {
        return errno ? errno : EIO;
    }
    m_placed = m_createdTarget = false;
    return 0;
}

void StagedFile::removeTemporary()
{
    if (!m_temporary.empty())
        unlink(m_temporary.c_str());
    m_temporary.clear();
}

FileSystemFlush::~FileSystemFlush()
{
    for (const Folder &f : m_folders)
        if (f.fd >= 0)
            close(f.fd);
}

void FileSystemFlush::wrote(dev_t device, const std::string &path)
{
    std::lock_guard lock(m_mutex);
    for (const Folder &f : m_folders)
        if (f.device == device)
            return;
    std::string folder;
    splitFolder(path, folder);
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_folders.push_back({device, std::move(folder), fd});
}

int FileSystemFlush::flush(std::string *failedFolder) const
{
    std::vector<Folder> folders;
    {
        std::lock_guard lock(m_mutex);
        folders = m_folders;
    }
    int failure = 0;
    for (const Folder &f : folders) {
        if (f.fd >= 0 && syncfs(f.fd) != 0 && failure == 0) {
            failure = errno;
            if (failedFolder)
                *failedFolder = f.path;
        }
    }
    return failure;
}

bool isDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

std::string saveFailureText(const std::string &path, int error)
{
    if (isDiskFull(error))
        return "磁盘空间不足,无法保存: " + path;
    if (error == EROFS || error == EACCES || error == EPERM)
        return "没有写入权限,无法保存: " + path;
    return "无法保存: " + path;
}

std::size_t removeStaleTemporaries(const std::string &folder, std::string_view prefix,
                                   std::string_view suffix)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    DIR *dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    auto digitsEnd = [](std::string_view name, std::size_t i) {
        while (i < name.size() && name[i] >= '0' && name[i] <= '9')
            ++i;
        return i;
    };
    std::size_t removed = 0;
    while (const dirent *de = readdir(dir)) {
        const std::string_view name(de->d_name);
        // Exactly prefix + pid + "-" + number + suffix, as writeFileAtomic
        // names them; anything else of a similar name is somebody's own.
        if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        const std::size_t pidEnd = digitsEnd(name, prefix.size());
        if (pidEnd == prefix.size() || pidEnd - prefix.size() > 9 || pidEnd >= name.size() ||
            name[pidEnd] != '-')
            continue;
        const std::size_t numberEnd = digitsEnd(name, pidEnd + 1);
        if (numberEnd == pidEnd + 1 || numberEnd != name.size() - suffix.size())
            continue;
        const long pid = std::stol(std::string(name.substr(prefix.size(), pidEnd - prefix.size())));
        // ESRCH only: EPERM means the process runs under another user.
        if (pid <= 0 || pid == processId() || kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // Only a regular file, looked at without following a link: a folder
        // or a link of that name is left alone, and so is whatever it holds
        // or points to.
        struct stat st;
        if (fstatat(fd, de->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlinkat(fd, de->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir); // closes fd
    return removed;
}

bool isSaveTemporary(std::string_view fileName)
{
    return fileName.substr(0, kSaveTemporaryPrefix.size()) == kSaveTemporaryPrefix;
}

} // namespace vesk
