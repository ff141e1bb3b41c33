/*
 * Reads and writes an ini-style settings file, held in memory as ordered sections of ordered
 * key/value pairs. Loading is lazy: the first read, contains or write under the mutex parses the
 * whole file through parseSettingsText. Every write then changes the in-memory copy through
 * setLocked and saves the whole file again through settingsText and an atomic write.
 * readInitSettings and writeInitSettings map the start-up section to a struct, and the snapshot
 * functions turn control states into one-line values.
 */
#include "storage/settingsfile.h"

#include "core/filesave.h"

#include <QByteArray>
#include <QString>

#include <charconv>
#include <limits>
#include <cstdio>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vesk {

// ---- text helpers ----

bool isValidUtf8(std::string_view s)
{
    // Decodes each multi-byte sequence to its code point and rejects a bad lead byte, a missing or
    // malformed continuation byte, an overlong form, a surrogate or a value past U+10FFFF. For
    // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 and is accepted; C0 80 decodes to 0, below
    // 0x80 for a two-byte form, and is refused.
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

std::string gbkToUtf8(std::string_view bytes)
{
    // Empty input gives empty output, the same as a failure; parseSettingsText only passes bytes
    // that failed the UTF-8 check, and those are never empty.
    if (bytes.empty())
        return {};
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    // One GBK byte can give three UTF-8 bytes (0x80 is the euro sign), two
    // give at most three; a smaller buffer fails the whole file with E2BIG.
    std::string out(bytes.size() * 3 + 16, '\0');
    char *in = const_cast<char *>(bytes.data());
    std::size_t inLeft = bytes.size();
    char *outPtr = out.data();
    std::size_t outLeft = out.size();
    // One call converts everything, and any invalid or incomplete GBK sequence makes it return -1,
    // which drops the whole result. On success outLeft is the unused tail, so 10 input bytes give
    // a 46-byte buffer that is cut down to the bytes written.
    const std::size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1))
        return {};
    out.resize(out.size() - outLeft);
    return out;
}


// ---- SettingsFile ----

SettingsFile::SettingsFile(std::string path) : m_path(std::move(path)) {}

static std::string trim(std::string_view s)
{
    // Strips spaces, tabs and carriage returns only; lines are already split at \n, and dropping
    // \r lets CRLF files parse like LF ones.
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return std::string(s.substr(b, e - b));
}

SettingsSections parseSettingsText(std::string text)
{
    SettingsSections sections;
    // The byte-order mark is removed before the UTF-8 check and is not written back, because
    // settingsText never adds one.
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    if (!isValidUtf8(text)) {
        std::string converted = gbkToUtf8(text);
        if (!converted.empty()) {
            text = std::move(converted);
        } else {
            // Neither: most likely UTF-8 with a damaged byte. Its keys are still
            // found, the bad bytes become U+FFFD, and what is written back is
            // UTF-8, read the same way the next time.
            const QByteArray repaired =
                QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toUtf8();
            text.assign(repaired.constData(), static_cast<std::size_t>(repaired.size()));
        }
    }
    SettingsSection *current = nullptr;
    std::size_t pos = 0;
    // The loop runs while pos <= size so that a last line without a newline is still read; after a
    // trailing newline it makes one more pass over an empty line, then pos passes size and the
    // loop ends.
    while (pos <= text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string::npos)
            eol = text.size();
        std::string line = trim(std::string_view(text).substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string name = trim(std::string_view(line).substr(1, line.size() - 2));
            current = nullptr;
            for (auto &s : sections)
                if (s.first == name)
                    current = &s.second;
            if (!current) {
                sections.emplace_back(name, SettingsSection{});
                current = &sections.back().second;
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines before the first header and lines without '=' are dropped. The key is everything
        // before the first '=', so a=b=c gives key a and value b=c.
        if (!current || eq == std::string::npos)
            continue;
        const std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        bool replaced = false;
        for (auto &kv : *current)
            if (kv.first == key) {
                kv.second = value;
                replaced = true;
            }
        if (!replaced)
            current->emplace_back(key, std::move(value));
    }
    return sections;
}

std::string settingsText(const SettingsSections &sections)
{
    // Each section ends with an empty line, which the parser skips, so the blank lines do not
    // change what is read back.
    std::string text;
    for (const auto &[name, entries] : sections) {
        text += "[" + name + "]\n";
        for (const auto &[key, value] : entries)
            text += key + "=" + value + "\n";
        text += "\n";
    }
    return text;
}

void SettingsFile::loadLocked() const
{
    // m_loaded is set before the file is opened, so a missing or unreadable file loads as no
    // sections and is not tried again until reload.
    if (m_loaded)
        return;
    m_loaded = true;
    m_sections.clear();
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
        return;
    std::ostringstream ss;
    ss << in.rdbuf();
    m_sections = parseSettingsText(ss.str());
}

bool SettingsFile::saveLocked() const
{
    const std::string text = settingsText(m_sections);
    // Durable: the file holds every option of the settings page; a crash
    // right after saving must find either the old file or the new one.
    int error = 0;
    if (!m_staleCleared) {
        // A save killed before its rename left its temporary beside the
        // file; nothing reads it, and the first save of this run clears it.
        const std::size_t slash = m_path.rfind('/');
        // With no slash the path is relative to the working directory, so "." is the directory
        // cleared.
        removeStaleTemporaries(slash == std::string::npos ? "." : m_path.substr(0, slash));
        m_staleCleared = true;
    }
    const bool saved = writeFileAtomic(m_path, text, true, &error);
    // error starts at 0 and is stored after every save, so the message saveFailure builds always
    // refers to the latest save.
    m_saveError = error;
    return saved;
}

std::string SettingsFile::saveFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_saveError ? saveFailureText(m_path, m_saveError) : std::string();
}

void SettingsFile::setLocked(const std::string &section, const std::string &key,
                             const std::string &value)
{
    // Values are one line in the file; callers encode line breaks themselves.
    std::string clean = value;
    // For example, "a\r\nb" becomes "a  b" with two spaces, so one value can never become two
    // lines.
    for (char &c : clean)
        if (c == '\n' || c == '\r')
            c = ' ';
    // A new key goes to the end of its section and a new section to the end of the list, which
    // keeps file order for settingsText.
    for (auto &s : m_sections) {
        if (s.first != section)
            continue;
        for (auto &kv : s.second)
            if (kv.first == key) {
                kv.second = clean;
                return;
            }
        s.second.emplace_back(key, clean);
        return;
    }
    m_sections.emplace_back(section, SettingsSection{{key, clean}});
}

std::string SettingsFile::read(const std::string &section, const std::string &key,
                               const std::string &defaultValue) const
{
    std::lock_guard lock(m_mutex);
    // Loads on first use; read is const, which is why the loaded state and the sections are
    // mutable.
    loadLocked();
    for (const auto &s : m_sections)
        if (s.first == section)
            for (const auto &kv : s.second)
                if (kv.first == key)
                    return kv.second;
    return defaultValue;
}

bool SettingsFile::contains(const std::string &section, const std::string &key) const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const auto &s : m_sections)
        if (s.first == section)
            for (const auto &kv : s.second)
                if (kv.first == key)
                    return true;
    return false;
}

bool SettingsFile::write(const std::string &section, const std::string &key,
                         const std::string &value)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    setLocked(section, key, value);
    return saveLocked();
}

bool SettingsFile::writeMany(
    const std::vector<std::tuple<std::string, std::string, std::string>> &entries)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    for (const auto &[section, key, value] : entries)
        setLocked(section, key, value);
    return saveLocked();
}

void SettingsFile::reload()
{
    std::lock_guard lock(m_mutex);
    // Clearing the sections along with the flag means nothing of the old content survives,
    // including values whose save failed.
    m_loaded = false;
    m_sections.clear();
}

// Skips leading spaces only, then reads an optional minus sign and digits, ignoring whatever
// follows: " 12px" gives 12, while "", "+5" or "abc" give fallback.
static int toInt(const std::string &text, int fallback)
{
    int value = fallback;
    const char *b = text.data();
    while (b < text.data() + text.size() && *b == ' ')
        ++b;
    auto res = std::from_chars(b, text.data() + text.size(), value);
    return res.ec == std::errc() ? value : fallback;
}

InitSettings readInitSettings(const SettingsFile &file)
{
    using namespace init_keys;
    InitSettings s;
    s.sortField = file.read(kSection, kSortField, s.sortField);
    s.sortDirection = file.read(kSection, kSortDirection, s.sortDirection);
    s.library = file.read(kSection, kLibrary, s.library);
    s.coverScale = toInt(file.read(kSection, kCoverScale, "25"), 25);
    s.volume = toInt(file.read(kSection, kVolume, "100"), 100);
    s.width = toInt(file.read(kSection, kWidth, "1000"), 1000);
    s.height = toInt(file.read(kSection, kHeight, "718"), 718);
    // Only the exact value written for true counts as pinned; a missing key reads as pinned
    // through its default, while maximised defaults to false.
    s.panelPinned = file.read(kSection, kPanelPinned, "真") == "真";
    // The smallest int stands for a missing or unreadable corner key, so a position is used only
    // when both keys read as numbers.
    constexpr int kUnset = std::numeric_limits<int>::min();
    const int left = toInt(file.read(kSection, kLeft, ""), kUnset);
    const int top = toInt(file.read(kSection, kTop, ""), kUnset);
    s.hasPosition = left != kUnset && top != kUnset;
    if (s.hasPosition) {
        s.left = left;
        s.top = top;
    }
    s.maximised = file.read(kSection, kMaximised, "假") == "真";
    return s;
}

bool writeInitSettings(SettingsFile &file, const InitSettings &s)
{
    using namespace init_keys;
    std::vector<std::tuple<std::string, std::string, std::string>> entries{
        {kSection, kSortField, s.sortField},
        {kSection, kSortDirection, s.sortDirection},
        {kSection, kLibrary, s.library},
        {kSection, kCoverScale, std::to_string(s.coverScale)},
        {kSection, kVolume, std::to_string(s.volume)},
        {kSection, kWidth, std::to_string(s.width)},
        {kSection, kHeight, std::to_string(s.height)},
        {kSection, kPanelPinned, s.panelPinned ? "真" : "假"},
        {kSection, kMaximised, s.maximised ? "真" : "假"},
    };
    // Without a position the corner keys are not written, and writeMany only sets keys, so corner
    // values already in the file stay as they are.
    if (s.hasPosition) {
        entries.emplace_back(kSection, kLeft, std::to_string(s.left));
        entries.emplace_back(kSection, kTop, std::to_string(s.top));
    }
    return file.writeMany(entries);
}

// ---- snapshot forms ----

namespace snapshot {

static std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    // An empty pattern would match at every position and never advance, so the text is returned
    // unchanged. Matches are found left to right without overlap, and the inserted text is not
    // searched again.
    if (from.empty())
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, at - pos);
        out += to;
        pos = at + from.size();
    }
    return out;
}

std::string encodeEdit(const std::string &text)
{
    // A lone "\n" (what Qt edit boxes hold) is a line break too.
    std::string crlf = replaceAll(text, "\r\n", "\n");
    // Folding CRLF first turns it into one break marker rather than a stray \r plus a marker; a,
    // CRLF, b becomes a><br><b.
    crlf = replaceAll(crlf, "\n", "><br><");
    return replaceAll(crlf, "\"", "#引号");
}

std::string decodeEdit(const std::string &value)
{
    // Undoes encodeEdit's steps, so a break saved from CRLF comes back as a lone \n.
    return replaceAll(replaceAll(value, "><br><", "\n"), "#引号", "\"");
}

std::string encodeCheck(bool checked) { return checked ? "真" : "假"; }
bool decodeCheck(const std::string &value) { return value != "假"; }

// Each item is written as text<|>value<||>, followed by the selected index and the shown text
// joined by <|>. Items (A,1) and (B,2) with selection 1 showing B give A<|>1<||>B<|>2<||>1<|>B.
std::string encodeCombo(const ComboState &state)
{
    std::string out;
    for (const ComboItem &item : state.items)
        out += item.text + "<|>" + std::to_string(item.value) + "<||>";
    out += std::to_string(state.selected) + "<|>" + state.shown;
    return replaceAll(out, "\"", "#引号");
}

ComboState decodeCombo(const std::string &value)
{
    ComboState state;
    const std::string text = replaceAll(value, "#引号", "\"");
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (true) {
        // Splitting on <||> gives one part per item plus a last part for the selection. The
        // encodeCombo example gives A<|>1, B<|>2 and 1<|>B, and an empty value gives one empty
        // part and no items.
        const std::size_t at = text.find("<||>", pos);
        if (at == std::string::npos) {
            parts.push_back(text.substr(pos));
            break;
        }
        parts.push_back(text.substr(pos, at - pos));
        pos = at + 4;
    }
    auto leftOfFirst = [](const std::string &p) {
        const std::size_t at = p.find("<|>");
        return at == std::string::npos ? p : p.substr(0, at);
    };
    auto rightOfLast = [](const std::string &p) {
        const std::size_t at = p.rfind("<|>");
        return at == std::string::npos ? std::string() : p.substr(at + 3);
    };
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        ComboItem item;
        item.text = leftOfFirst(parts[i]);
        const std::string v = rightOfLast(parts[i]);
        // A value that does not parse leaves item.value at 0.
        std::from_chars(v.data(), v.data() + v.size(), item.value);
        state.items.push_back(std::move(item));
    }
    const std::string &last = parts.back();
    const std::string sel = leftOfFirst(last);
    int selected = -1;
    // A selection that does not parse keeps -1.
    if (std::from_chars(sel.data(), sel.data() + sel.size(), selected).ec == std::errc())
        state.selected = selected;
    state.shown = rightOfLast(last);
    return state;
}

} // namespace snapshot
} // namespace vesk
