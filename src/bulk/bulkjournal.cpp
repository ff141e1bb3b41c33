/*
 * Writes the bulk journal as a flat, length-prefixed byte stream, reads it back, and hashes file
 * bytes with SHA-256. stageBulkJournal writes the fields in a fixed order through put, and
 * readBulkJournal takes them in that same order through Reader, so the two field lists must change
 * together. A field that is short or too long makes Reader fail, so a truncated or foreign file
 * yields nullopt rather than a partial journal.
 */
#include "bulk/bulkjournal.h"

#include "core/datafolder.h"
#include "core/filesave.h"
#include "scan/titlereader.h"

#include <nettle/sha2.h>

#include <cstdint>

namespace vesk
{

namespace
{

// A header line, then every field as its byte length (8 bytes, little
// endian) and its bytes, then an end mark: a journal cut short is no journal.
constexpr std::string_view kMagic = "VESK bulk journal 1\n";
constexpr std::string_view kEnd = "end";

void put(std::string &out, std::string_view field)
{
    // For example, a 300-byte field is written as 2C 01 00 00 00 00 00 00, followed by its bytes.
    uint64_t n = field.size();
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out.append(field);
}

struct Reader {
    std::string_view data;
    std::size_t at = 0;
    bool ok = true;

    std::string take()
    {
        // at never exceeds data.size(), so the subtraction cannot wrap. Once ok is false, every
        // later take returns empty, so a caller can check ok once after several takes.
        if (!ok || data.size() - at < 8) {
            ok = false;
            return {};
        }
        uint64_t n = 0;
        for (int i = 0; i < 8; ++i)
            n |= uint64_t(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 8;
        // Comparing n with the bytes left, rather than at + n with the size, keeps a huge length
        // from overflowing.
        if (n > data.size() - at) {
            ok = false;
            return {};
        }
        std::string field(data.substr(at, n));
        at += n;
        return field;
    }
    // Any field other than "1" reads as false, including the empty field a failed take returns.
    bool flag() { return take() == "1"; }
};

} // namespace

std::string bulkJournalPath()
{
    return dataFolder() + "/上次批量修改.journal";
}

std::string bulkHash(std::string_view bytes)
{
    // SHA-256 in lower-case hex. Nettle's runs on the processor's SHA
    // instructions where there are some: a batch hashes every file it writes.
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t *>(bytes.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex(2 * sizeof digest, '0');
    // Each byte becomes two hex digits, high nibble first: 0xA7 gives "a7", and the 32 digest
    // bytes give 64 characters.
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        hex[2 * i] = kHex[digest[i] >> 4];
        hex[2 * i + 1] = kHex[digest[i] & 15];
    }
    return hex;
}

int stageBulkJournal(const std::string &path, const BulkJournal &journal, StagedFile &staged)
{
    std::string out(kMagic);
    put(out, journal.library);
    put(out, journal.description);
    // The entry count is written as decimal text, so the reader can bound it before it loops.
    put(out, std::to_string(journal.entries.size()));
    for (const BulkJournalEntry &e : journal.entries) {
        put(out, e.key);
        put(out, e.fileEdited ? "1" : "0");
        put(out, e.nfoPath);
        put(out, e.oldBytes);
        put(out, e.newHash);
        put(out, e.marksEdited ? "1" : "0");
        // These five fields are written here and read back in the same order. Changing one list
        // without the other shifts every later field.
        for (const std::string *v : {&e.oldFavourite, &e.oldWatched, &e.oldWatchedAt,
                                     &e.newFavourite, &e.newWatched})
            put(out, *v);
    }
    put(out, kEnd);
    return staged.stage(path, out);
}

std::optional<BulkJournal> readBulkJournal(const std::string &path)
{
    // Files over 1 << 32 bytes (4 GiB) are not read. A file shorter than the header fails the
    // compare and counts as no journal.
    const std::optional<std::string> bytes = readWholeFile(path, std::size_t(1) << 32);
    if (!bytes || bytes->compare(0, kMagic.size(), kMagic) != 0)
        return std::nullopt;
    Reader r{*bytes, kMagic.size()};
    BulkJournal j;
    j.library = r.take();
    j.description = r.take();
    const std::string countText = r.take();
    // At most 12 digits are accepted, so the largest count is 999,999,999,999 and stoull can
    // neither throw nor overflow.
    if (!r.ok || countText.empty() || countText.size() > 12 ||
        countText.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t count = std::stoull(countText);
    // The loop stops after the first entry in which a take fails, so a count larger than the data
    // cannot run on through empty entries.
    for (std::size_t i = 0; i < count && r.ok; ++i) {
        BulkJournalEntry e;
        e.key = r.take();
        e.fileEdited = r.flag();
        e.nfoPath = r.take();
        e.oldBytes = r.take();
        e.newHash = r.take();
        e.marksEdited = r.flag();
        for (std::string *v : {&e.oldFavourite, &e.oldWatched, &e.oldWatchedAt, &e.newFavourite,
                               &e.newWatched})
            *v = r.take();
        j.entries.push_back(std::move(e));
    }
    // The end mark must follow the last entry directly. The second ok check catches a take that
    // failed while reading the mark.
    if (!r.ok || r.take() != kEnd || !r.ok)
        return std::nullopt;
    return j;
}

} // namespace vesk
