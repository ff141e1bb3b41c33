#include "duplicates/filehash.h"

#include <QCryptographicHash>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace vesk
{

namespace
{

struct FileHandle {
    int fd = -1;
    explicit FileHandle(const std::string &path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool readAt(int fd, char *data, std::int64_t length, std::int64_t offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(fd, data, std::size_t(length), offset);
        if (got <= 0)
            return false;
        data += got;
        length -= got;
        offset += got;
    }
    return true;
}

} // namespace

std::optional<std::string> quickFileHash(const std::string &path, std::int64_t size)
{
    FileHandle file(path);
    if (file.fd < 0 || size < 0)
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    std::vector<char> buffer(static_cast<std::size_t>(kQuickHashPiece));
    auto piece = [&](std::int64_t offset, std::int64_t length) {
        if (!readAt(file.fd, buffer.data(), length, offset))
            return false;
        hash.addData(QByteArrayView(buffer.data(), qsizetype(length)));
        return true;
    };
    if (size <= 3 * kQuickHashPiece) {
        for (std::int64_t at = 0; at < size; at += kQuickHashPiece)
            if (!piece(at, std::min(kQuickHashPiece, size - at)))
                return std::nullopt;
    } else if (!piece(0, kQuickHashPiece) || !piece(size / 2 - kQuickHashPiece / 2, kQuickHashPiece) ||
               !piece(size - kQuickHashPiece, kQuickHashPiece)) {
        return std::nullopt;
    }
    return std::to_string(size) + ":" + hash.result().toHex().toStdString();
}

std::optional<std::string> fullFileHash(const std::string &path, const std::atomic<bool> *stop)
{
    FileHandle file(path);
    if (file.fd < 0)
        return std::nullopt;
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    QCryptographicHash hash(QCryptographicHash::Sha1);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        if (stop && stop->load())
            return std::nullopt;
        const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        hash.addData(QByteArrayView(buffer.data(), qsizetype(got)));
    }
    return hash.result().toHex().toStdString();
}

} // namespace vesk
