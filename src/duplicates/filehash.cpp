/*
 * Computes two file digests from raw POSIX reads: a cheap sampled one built from up to three
 * fixed-size pieces and mixed by a local two-lane function, and a SHA-1 over every byte computed
 * with Qt. Both open the file through a handle that closes it when it goes out of scope, and both
 * return none when any read fails.
 */
#include "duplicates/filehash.h"

#include <QCryptographicHash>

#include <cstdio>
#include <cstring>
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

// Loops because pread may return fewer bytes than asked; a zero return (end of file before length
// was reached) and an error both count as failure, so a file that shrank since its size was taken
// is not hashed.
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

// A fast two-lane hash of 8-byte words: the quick hash only picks the
// candidates, the full hash proves them, so speed beats strength here.
struct QuickHash {
    std::uint64_t a = 0x9e3779b97f4a7c15ULL, b = 0xc2b2ae3d27d4eb4fULL;
    void add(const char *data, std::size_t length)
    {
        std::size_t i = 0;
        for (; i + 8 <= length; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, data + i, 8);
            a = (a ^ w) * 0xff51afd7ed558ccdULL;
            a ^= a >> 29;
            b = (b + w) * 0xc4ceb9fe1a85ec53ULL;
            b ^= b >> 31;
        }
        for (; i < length; ++i) {
            a = (a ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ULL;
            b = (b + static_cast<unsigned char>(data[i])) * 0x9e3779b97f4a7c15ULL;
        }
        // Each piece's length is mixed in after its bytes, so the boundaries between pieces count
        // toward the result.
        a ^= length;
        b += length;
    }
    std::string hex() const
    {
        char text[33];
        std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                      static_cast<unsigned long long>(b));
        return text;
    }
};

} // namespace

std::optional<std::string> quickFileHash(const std::string &path, std::int64_t size)
{
    FileHandle file(path);
    if (file.fd < 0 || size < 0)
        return std::nullopt;
    QuickHash hash;
    std::vector<char> buffer(static_cast<std::size_t>(kQuickHashPiece));
    auto piece = [&](std::int64_t offset, std::int64_t length) {
        if (!readAt(file.fd, buffer.data(), length, offset))
            return false;
        hash.add(buffer.data(), std::size_t(length));
        return true;
    };
    // With 64 KB pieces, a 150 KB file is read whole as pieces of 64, 64 and 22 KB. A 1 MB file
    // gives pieces at 0, at 512 − 32 = 480 KB and over its last 64 KB.
    if (size <= 3 * kQuickHashPiece) {
        for (std::int64_t at = 0; at < size; at += kQuickHashPiece)
            if (!piece(at, std::min(kQuickHashPiece, size - at)))
                return std::nullopt;
    } else if (!piece(0, kQuickHashPiece) ||
               !piece(size / 2 - kQuickHashPiece / 2, kQuickHashPiece) ||
               !piece(size - kQuickHashPiece, kQuickHashPiece)) {
        return std::nullopt;
    }
    // The size prefix means that files of different sizes never share a quick hash, even when the
    // sampled bytes agree.
    return std::to_string(size) + ":" + hash.hex();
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
        // Stop is checked before each 1 MB read, so it takes effect within one buffer.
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
