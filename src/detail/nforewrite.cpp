#include "detail/nforewrite.h"

#include "core/text.h"
#include "scan/nfoxml.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace vesk
{

namespace
{

bool isBlank(std::string_view text, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        if (text[i] != ' ' && text[i] != '\t')
            return false;
    return true;
}

std::size_t lineStartOf(std::string_view text, std::size_t pos)
{
    const std::size_t nl = pos == 0 ? std::string_view::npos : text.rfind('\n', pos - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

// Where the line holding pos ends, before its "\r\n" or "\n" (or the text's end).
std::size_t lineContentEnd(std::string_view text, std::size_t pos)
{
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos)
        return text.size();
    return nl > pos && text[nl - 1] == '\r' ? nl - 1 : nl;
}

// Past the line end that starts at contentEnd (or the text's end).
std::size_t pastLineEnd(std::string_view text, std::size_t contentEnd)
{
    if (contentEnd >= text.size())
        return text.size();
    return text[contentEnd] == '\r' ? contentEnd + 2 : contentEnd + 1;
}

// Bare "\n" in a value becomes the file's "\r\n" in a CRLF file, so a plot
// typed with line breaks matches the lines around it.
std::string withLineEnds(std::string_view value, std::string_view eol)
{
    if (eol == "\n")
        return std::string(value);
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\n' && (i == 0 || value[i - 1] != '\r'))
            out += '\r';
        out += value[i];
    }
    return out;
}

struct Edit {
    std::size_t begin, end;
    std::string text;
};

// Applies non-overlapping edits in one pass, so a save stays linear in the
// file however many elements change.
std::string applyEdits(std::string_view text, std::vector<Edit> edits)
{
    std::stable_sort(edits.begin(), edits.end(), [](const Edit &a, const Edit &b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end < b.end;
    });
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    for (const Edit &e : edits) {
        if (e.begin < at)
            continue; // cannot happen for the edits built here; never corrupt the text
        out.append(text.substr(at, e.begin - at));
        out += e.text;
        at = e.end;
    }
    out.append(text.substr(at));
    return out;
}

// The edit that makes an element's content the escaped text. A self-closing
// element ("<plot/>", "<plot lang=\"en\" />") becomes one with the text and
// keeps its attributes.
Edit contentEdit(std::string_view text, const XmlElement &e, std::string escaped)
{
    if (!e.selfClosing)
        return {e.contentBegin, e.contentEnd, std::move(escaped)};
    std::size_t slash = e.end - 2;
    while (slash > e.begin && (text[slash - 1] == ' ' || text[slash - 1] == '\t' ||
                               text[slash - 1] == '\r' || text[slash - 1] == '\n'))
        --slash;
    // The name as the file writes it, up to the first blank or "/".
    std::size_t nameEnd = e.begin + 1;
    while (nameEnd < slash && text[nameEnd] != ' ' && text[nameEnd] != '\t' &&
           text[nameEnd] != '\r' && text[nameEnd] != '\n' && text[nameEnd] != '/')
        ++nameEnd;
    const std::string_view name = text.substr(e.begin + 1, nameEnd - e.begin - 1);
    return {slash, e.end, ">" + escaped + "</" + std::string(name) + ">"};
}

// Edit distance between two texts, by characters.
std::size_t editDistance(const std::u32string &a, const std::u32string &b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// A name typed over another is a correction of the same person when the two
// differ in at most a third of their characters (at least one).
bool isCorrection(const std::string &before, const std::string &after)
{
    const std::u32string a = QString::fromStdString(before).toStdU32String();
    const std::u32string b = QString::fromStdString(after).toStdU32String();
    const std::size_t length = std::max(a.size(), b.size());
    if (length > 200)
        return false; // not a name; and the distance would cost too much
    return editDistance(a, b) * 3 <= std::max<std::size_t>(length, 3);
}

// Removes the elements [begin, end) of spans: neighbours separated by blanks
// only go as one stretch, and a stretch alone on its lines goes with them.
void removeSpans(std::string_view text, const std::vector<XmlElement> &spans,
                 std::vector<Edit> &edits)
{
    for (std::size_t i = 0; i < spans.size();) {
        std::size_t begin = spans[i].begin, end = spans[i].end;
        std::size_t j = i + 1;
        while (j < spans.size() && spans[j].begin >= end && isBlank(text, end, spans[j].begin)) {
            end = spans[j].end;
            ++j;
        }
        i = j;
        const std::size_t lineStart = lineStartOf(text, begin);
        const std::size_t contentEnd = lineContentEnd(text, end);
        if (isBlank(text, lineStart, begin) && isBlank(text, end, contentEnd)) {
            if (contentEnd < text.size()) {
                edits.push_back({lineStart, pastLineEnd(text, contentEnd), {}});
            } else if (lineStart > 0) {
                // The last line: the line end before it goes instead.
                std::size_t from = lineStart - 1;
                if (from > 0 && text[from - 1] == '\r')
                    --from;
                edits.push_back({from, text.size(), {}});
            } else {
                edits.push_back({0, text.size(), {}});
            }
        } else {
            // Shares its line: the blanks that led up to it go too.
            while (begin > lineStart && (text[begin - 1] == ' ' || text[begin - 1] == '\t') &&
                   (edits.empty() || edits.back().end < begin))
                --begin;
            edits.push_back({begin, end, {}});
        }
    }
}

// Leading blanks of the line that starts at lineStart.
std::string_view indentAt(std::string_view text, std::size_t lineStart)
{
    std::size_t i = lineStart;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return text.substr(lineStart, i - lineStart);
}

// New elements for a file that has none of their kind: before the root's
// closing tag, as deep as the root's children. makeElement gets the indent of
// the element. False when the text has no root to put them in.
template <typename Make>
bool insertBeforeRoot(std::string_view text, std::size_t count, Make makeElement,
                      std::string_view eol, std::vector<Edit> &edits)
{
    const std::size_t close = rootCloseTag(text);
    if (close == std::string_view::npos || count == 0)
        return false;
    const std::size_t lineStart = lineStartOf(text, close);
    std::string insert;
    if (!isBlank(text, lineStart, close)) {
        for (std::size_t i = 0; i < count; ++i)
            insert += makeElement(i, std::string_view());
        edits.push_back({close, close, insert});
        return true;
    }
    const std::string_view rootIndent = text.substr(lineStart, close - lineStart);
    std::string childIndent = std::string(rootIndent) + "  ";
    // The indentation of the last line with something on it, when deeper.
    std::size_t probe = lineStart;
    while (probe > 0) {
        const std::size_t prevStart = lineStartOf(text, probe - 1);
        const std::string_view indent = indentAt(text, prevStart);
        if (prevStart + indent.size() < lineContentEnd(text, prevStart)) {
            if (indent.size() > rootIndent.size())
                childIndent = std::string(indent);
            break;
        }
        probe = prevStart;
    }
    for (std::size_t i = 0; i < count; ++i)
        insert += makeElement(i, childIndent) + std::string(eol);
    edits.push_back({lineStart, lineStart, insert});
    return true;
}

std::vector<std::string> nonEmpty(const std::vector<std::string> &pieces)
{
    std::vector<std::string> out;
    for (const std::string &p : pieces)
        if (!p.empty())
            out.push_back(p);
    return out;
}

// The genre (or tag) elements become the pieces at the first one's place.
void replaceList(std::string_view text, const std::vector<XmlElement> &spans, std::string_view tag,
                 const std::vector<std::string> &pieces, std::string_view eol,
                 std::vector<Edit> &edits)
{
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    auto element = [&](const std::string &piece) { return open + escapeXmlText(piece) + close; };
    if (spans.empty()) {
        insertBeforeRoot(
            text, pieces.size(),
            [&](std::size_t i, std::string_view indent) {
                return std::string(indent) + element(pieces[i]);
            },
            eol, edits);
        return;
    }
    if (pieces.empty()) {
        removeSpans(text, spans, edits);
        return;
    }
    // An element whose text stays is kept as the file has it (CDATA,
    // character references, attributes), and the file around the list too
    // when the list only grows at its end or only loses entries.
    std::vector<std::string> have;
    have.reserve(spans.size());
    for (const XmlElement &e : spans)
        have.push_back(decodeXmlText(e.content(text)));
    // One per line when the element stood at the start of its line; side by
    // side when it shared its line.
    auto separatorBefore = [&](const XmlElement &e) {
        const std::size_t lineStart = lineStartOf(text, e.begin);
        if (!isBlank(text, lineStart, e.begin))
            return std::string();
        return std::string(eol) + std::string(text.substr(lineStart, e.begin - lineStart));
    };
    if (pieces.size() >= have.size() && std::equal(have.begin(), have.end(), pieces.begin())) {
        const XmlElement &last = spans.back();
        const std::string separator = separatorBefore(last);
        std::string added;
        for (std::size_t i = have.size(); i < pieces.size(); ++i)
            added += separator + element(pieces[i]);
        if (!added.empty())
            edits.push_back({last.end, last.end, added});
        return;
    }
    // Which elements the wanted entries keep, in order (the first of equal
    // ones); -1 for an entry that is new.
    std::vector<long> keptBy(pieces.size(), -1);
    std::vector<bool> kept(spans.size(), false);
    for (std::size_t i = 0, j = 0; i < pieces.size() && j < spans.size();) {
        if (pieces[i] == have[j]) {
            keptBy[i] = static_cast<long>(j);
            kept[j] = true;
            ++i;
            ++j;
        } else {
            ++j;
        }
    }
    if (std::all_of(keptBy.begin(), keptBy.end(), [](long k) { return k >= 0; })) {
        std::vector<XmlElement> gone;
        for (std::size_t j = 0; j < spans.size(); ++j)
            if (!kept[j])
                gone.push_back(spans[j]);
        removeSpans(text, gone, edits);
        return;
    }
    const XmlElement &first = spans.front();
    const std::string separator = separatorBefore(first);
    std::string block;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i)
            block += separator;
        if (keptBy[i] >= 0) {
            const XmlElement &e = spans[static_cast<std::size_t>(keptBy[i])];
            block += text.substr(e.begin, e.end - e.begin);
        } else {
            block += element(pieces[i]);
        }
    }
    edits.push_back({first.begin, first.end, block});
    removeSpans(text, std::vector<XmlElement>(spans.begin() + 1, spans.end()), edits);
}

std::vector<std::string> sortedTexts(std::string_view text, const std::vector<XmlElement> &spans)
{
    std::vector<std::string> out;
    for (const XmlElement &e : spans)
        out.push_back(decodeXmlText(e.content(text)));
    std::sort(out.begin(), out.end());
    return out;
}

// A file that gives only the year is dated by it when it has no premiered
// element; a date typed for it goes into a premiered element of its own,
// after the year and laid out as it is, or the next reading would take the
// year again. The year stays for the programs that read it.
std::string premieredBesideYear(std::string_view text, std::string_view value,
                                std::string_view eol)
{
    if (value.empty() || findXmlElement(text, "premiered"))
        return std::string(text);
    const auto year = findXmlElement(text, "year");
    if (!year)
        return std::string(text);
    const std::size_t lineStart = lineStartOf(text, year->begin);
    const std::string element = "<premiered>" + escapeXmlText(value) + "</premiered>";
    std::string insert;
    if (isBlank(text, lineStart, year->begin) &&
        isBlank(text, year->end, lineContentEnd(text, year->end)))
        insert = std::string(eol) + std::string(text.substr(lineStart, year->begin - lineStart)) +
                 element;
    else
        insert = element;
    return applyEdits(text, {{year->end, year->end, insert}});
}

} // namespace

const std::array<NfoBoxField, kNfoBoxCount> &nfoBoxFields()
{
    static const std::array<NfoBoxField, kNfoBoxCount> fields{{
        {"movie_片名", {"title"}},
        {"movie_编码", {"id", "num"}},
        {"movie_日期", {"premiered", "release"}},
        {"movie_导演", {"director"}},
        {"movie_系列", {"set"}},
        {"movie_发行", {"Publisher"}},
        {"movie_制作", {"studio"}},
        {"movie_类别", {}, NfoList::GenresAndTags},
        {"movie_演员", {}, NfoList::Names},
        {"movie_源简", {"plot"}},
        {"movie_时长", {"runtime"}},
        {"file_大小", {}},
        {"file_高清", {}},
        {"file_格式", {}},
        {"movie_评分", {}},
    }};
    return fields;
}

std::string_view lineEndOf(std::string_view text)
{
    const std::size_t nl = text.find('\n');
    if (nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r')
        return "\r\n";
    return "\n";
}

std::string listBoxText(std::string_view box)
{
    std::string out;
    out.reserve(box.size());
    for (std::size_t i = 0; i < box.size(); ++i) {
        if (box[i] == '\r' && i + 1 < box.size() && box[i + 1] == '\n')
            continue; // "\r\n" is one break
        out += box[i] == '\r' || box[i] == '\n' ? '/' : box[i];
    }
    return out;
}

std::vector<std::string> splitListBox(std::string_view box)
{
    std::vector<std::string> pieces = splitText(listBoxText(box), "/");
    // As a reader takes the entries back: without blanks at their ends.
    for (std::string &p : pieces) {
        const std::size_t first = p.find_first_not_of(" \t");
        p = first == std::string::npos ? std::string()
                                       : p.substr(first, p.find_last_not_of(" \t") + 1 - first);
    }
    return pieces;
}

bool isXmlSafeText(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
        // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
        if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE)
            return false;
    }
    return true;
}

NfoBoxes changedBoxes(const NfoBoxes &typed, const NfoBoxes &filled)
{
    NfoBoxes out = typed;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (typed[i] == filled[i])
            out[i] = kNfoNullBox;
    return out;
}

std::string replaceElement(std::string_view text, std::string_view tag, std::string_view value)
{
    const auto first = findXmlElement(text, tag);
    if (!first)
        return std::string(text);
    // Only real elements: a tag quoted in a comment or a CDATA plot stays.
    const QString current = QString::fromUtf8(first->content(text));
    const std::string escaped = escapeXmlText(value);
    std::vector<Edit> edits;
    for (const XmlElement &e : findXmlElements(text, tag, TagCase::Ignored)) {
        if (QString::fromUtf8(e.content(text)).compare(current, Qt::CaseInsensitive) != 0)
            continue;
        if (e.selfClosing && escaped.empty())
            continue;
        edits.push_back(contentEdit(text, e, escaped));
    }
    return applyEdits(text, std::move(edits));
}

std::string rewriteGenres(std::string_view text, const std::vector<std::string> &typed,
                          bool keepEmpty)
{
    const std::vector<std::string> pieces = keepEmpty ? typed : nonEmpty(typed);
    const std::string_view eol = lineEndOf(text);
    const std::vector<XmlElement> genres = findXmlElements(text, "genre");
    const std::vector<XmlElement> tags = findXmlElements(text, "tag");
    std::vector<Edit> edits;
    replaceList(text, genres, "genre", pieces, eol, edits);
    // Tags are often a list of their own; they follow only when they were a
    // copy of the genres.
    if (!tags.empty() && sortedTexts(text, tags) == sortedTexts(text, genres))
        replaceList(text, tags, "tag", pieces, eol, edits);
    return applyEdits(text, std::move(edits));
}

std::string rewriteActors(std::string_view text, const std::vector<std::string> &typed,
                          bool keepEmpty)
{
    const std::vector<std::string> names = keepEmpty ? typed : nonEmpty(typed);
    const std::string_view eol = lineEndOf(text);
    struct Actor {
        XmlElement element;
        XmlElement name;
        std::string decoded;
    };
    std::vector<Actor> actors;
    const std::vector<XmlElement> actorElements = findXmlElements(text, "actor");
    for (const XmlElement &e : actorElements) {
        // Searched inside the actor only.
        const std::string_view inside = text.substr(0, e.contentEnd);
        if (const auto name = findXmlElement(inside, "name", e.contentBegin))
            actors.push_back({e, *name, decodeXmlText(name->content(text))});
    }

    std::unordered_map<std::string, int> wanted;
    for (const std::string &n : names)
        ++wanted[n];
    // Each removed actor and each added name has its place: how many kept
    // entries come before it, and how many removed (or added) ones since.
    struct Place {
        std::size_t gap = 0, rank = 0;
        bool operator==(const Place &) const = default;
    };
    struct Removed {
        const Actor *actor;
        Place place;
    };
    std::vector<Removed> removed;
    std::unordered_map<std::string, int> kept;
    Place place;
    for (const Actor &a : actors) {
        auto it = wanted.find(a.decoded);
        if (it != wanted.end() && it->second > 0) {
            --it->second;
            ++kept[a.decoded];
            place = {place.gap + 1, 0};
        } else {
            removed.push_back({&a, place});
            ++place.rank;
        }
    }
    struct Added {
        std::string name;
        Place place;
    };
    std::vector<Added> added;
    place = {};
    for (const std::string &n : names) {
        auto it = kept.find(n);
        if (it != kept.end() && it->second > 0) {
            --it->second;
            place = {place.gap + 1, 0};
        } else {
            added.push_back({n, place});
            ++place.rank;
        }
    }
    if (removed.empty() && added.empty())
        return std::string(text);

    // A name typed over one at the same place with a close spelling is a
    // correction: the element keeps its role, order and photo. Any other new
    // name is another person and gets an element of its own.
    std::vector<Edit> edits;
    std::vector<XmlElement> gone;
    std::vector<std::string> fresh;
    std::size_t k = 0;
    for (const Added &a : added) {
        while (k < removed.size() &&
               (removed[k].place.gap < a.place.gap ||
                (removed[k].place.gap == a.place.gap && removed[k].place.rank < a.place.rank)))
            gone.push_back(removed[k++].actor->element);
        if (k < removed.size() && removed[k].place == a.place &&
            isCorrection(removed[k].actor->decoded, a.name)) {
            edits.push_back(contentEdit(text, removed[k++].actor->name, escapeXmlText(a.name)));
            continue;
        }
        fresh.push_back(a.name);
    }
    while (k < removed.size())
        gone.push_back(removed[k++].actor->element);
    removeSpans(text, gone, edits);
    if (fresh.empty())
        return applyEdits(text, std::move(edits));

    auto nameElement = [&](const std::string &n) {
        return "<name>" + escapeXmlText(n) + "</name>";
    };
    if (actorElements.empty()) {
        insertBeforeRoot(
            text, fresh.size(),
            [&](std::size_t i, std::string_view indent) {
                if (indent.empty())
                    return "<actor>" + nameElement(fresh[i]) + "</actor>";
                const std::string in(indent);
                return in + "<actor>" + std::string(eol) + in + "  " + nameElement(fresh[i]) +
                       std::string(eol) + in + "</actor>";
            },
            eol, edits);
        return applyEdits(text, std::move(edits));
    }

    // Laid out as the last actor is.
    const XmlElement &last = actorElements.back();
    const std::size_t lineStart = lineStartOf(text, last.begin);
    const std::size_t contentEnd = lineContentEnd(text, last.end);
    const bool indented = isBlank(text, lineStart, last.begin);
    const bool ownLines = indented && isBlank(text, last.end, contentEnd);
    const std::string indent =
        indented ? std::string(text.substr(lineStart, last.begin - lineStart)) : std::string();
    const bool multiLine = last.content(text).find('\n') != std::string_view::npos;
    std::string nameIndent = indent + "  ";
    if (multiLine) {
        const std::string_view inside = text.substr(0, last.contentEnd);
        if (const auto name = findXmlElement(inside, "name", last.contentBegin)) {
            const std::size_t nameLine = lineStartOf(text, name->begin);
            if (nameLine > last.begin && isBlank(text, nameLine, name->begin))
                nameIndent = std::string(text.substr(nameLine, name->begin - nameLine));
        }
    }
    auto element = [&](const std::string &n, bool withIndent) {
        const std::string in = withIndent ? indent : std::string();
        if (!multiLine)
            return in + "<actor>" + nameElement(n) + "</actor>";
        return in + "<actor>" + std::string(eol) + nameIndent + nameElement(n) + std::string(eol) +
               indent + "</actor>";
    };
    std::string insert;
    std::size_t at;
    if (!ownLines) {
        at = last.end;
        for (const std::string &n : fresh)
            insert += element(n, false);
    } else if (contentEnd < text.size()) {
        at = pastLineEnd(text, contentEnd);
        for (const std::string &n : fresh)
            insert += element(n, true) + std::string(eol);
    } else {
        at = text.size();
        for (const std::string &n : fresh)
            insert += std::string(eol) + element(n, true);
    }
    edits.push_back({at, at, insert});
    return applyEdits(text, std::move(edits));
}

std::vector<std::string> genresOf(std::string_view text)
{
    std::vector<std::string> out;
    for (const XmlElement &e : findXmlElements(text, "genre"))
        out.push_back(decodeXmlText(e.content(text)));
    return out;
}

std::vector<std::string> actorNamesOf(std::string_view text)
{
    std::vector<std::string> out;
    for (const XmlElement &e : findXmlElements(text, "actor")) {
        const std::string_view inside = text.substr(0, e.contentEnd);
        if (const auto name = findXmlElement(inside, "name", e.contentBegin))
            out.push_back(decodeXmlText(name->content(text)));
    }
    return out;
}

std::string renameActor(std::string_view text, std::string_view from, std::string_view to)
{
    if (from == to)
        return std::string(text);
    const std::vector<std::string> names = actorNamesOf(text);
    if (std::find(names.begin(), names.end(), to) != names.end()) {
        std::vector<std::string> rest;
        for (const std::string &n : names)
            if (n != from)
                rest.push_back(n);
        return rest.size() == names.size() ? std::string(text) : rewriteActors(text, rest, true);
    }
    std::vector<Edit> edits;
    for (const XmlElement &e : findXmlElements(text, "actor")) {
        const std::string_view inside = text.substr(0, e.contentEnd);
        const auto name = findXmlElement(inside, "name", e.contentBegin);
        if (name && decodeXmlText(name->content(text)) == from)
            edits.push_back(contentEdit(text, *name, escapeXmlText(to)));
    }
    return applyEdits(text, std::move(edits));
}

std::string setSeries(std::string_view text, std::string_view value, bool addWhenMissing)
{
    const std::string eol(lineEndOf(text));
    if (!findXmlElement(text, "set")) {
        if (!addWhenMissing || value.empty())
            return std::string(text);
        std::vector<Edit> edits;
        const std::string element = "<set>" + escapeXmlText(withLineEnds(value, eol)) + "</set>";
        insertBeforeRoot(
            text, 1,
            [&](std::size_t, std::string_view indent) { return std::string(indent) + element; },
            eol, edits);
        return applyEdits(text, std::move(edits));
    }
    NfoBoxes boxes;
    boxes.fill(kNfoNullBox);
    boxes[4] = std::string(value); // the series box
    return rewriteNfoText(text, boxes);
}

std::string clearSeries(std::string_view text)
{
    const std::vector<XmlElement> sets = findXmlElements(text, "set");
    if (sets.empty())
        return std::string(text);
    std::vector<Edit> edits;
    removeSpans(text, sets, edits);
    return applyEdits(text, std::move(edits));
}

std::string rewriteNfoText(std::string_view input, const NfoBoxes &boxes)
{
    std::string text(input);
    const std::string eol(lineEndOf(text));
    const auto &fields = nfoBoxFields();
    for (int i = 0; i < kNfoBoxCount; ++i) {
        const std::string &box = boxes[static_cast<std::size_t>(i)];
        if (box == kNfoNullBox)
            continue;
        const NfoBoxField &field = fields[static_cast<std::size_t>(i)];
        const std::string value = withLineEnds(box, eol);
        for (const char *element : field.elements) {
            if (std::string_view(element) == "premiered")
                text = premieredBesideYear(text, value, eol);
            if (std::string_view(element) != "set") {
                text = replaceElement(text, element, value);
                continue;
            }
            // The series: the first set (attributes allowed, as Jellyfin
            // writes it), in its <name> when it has one.
            const auto set = findXmlElement(text, "set");
            if (!set)
                continue; // not added
            const std::optional<XmlElement> name =
                set->selfClosing ? std::nullopt
                                 : findXmlElement(std::string_view(text).substr(0, set->contentEnd),
                                                  "name", set->contentBegin);
            text = applyEdits(text, {contentEdit(text, name ? *name : *set, escapeXmlText(value))});
        }
        if (field.list == NfoList::GenresAndTags)
            text = rewriteGenres(text, splitListBox(box));
        else if (field.list == NfoList::Names)
            text = rewriteActors(text, splitListBox(box));
    }
    return text;
}

} // namespace vesk
