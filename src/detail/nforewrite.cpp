#include "detail/nforewrite.h"

#include "scan/titlereader.h"
#include "core/text.h"

#include <QString>

namespace vesk
{

namespace
{

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool allBlanks(std::string_view text)
{
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

// Where the line holding pos ends, before its "\r\n" or "\n" (or the text's end).
std::size_t lineContentEnd(const std::string &text, std::size_t pos)
{
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos)
        return text.size();
    return nl > pos && text[nl - 1] == '\r' ? nl - 1 : nl;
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

std::string replaceElement(std::string_view text, std::string_view tag, std::string_view value)
{
    const std::string open = "<" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";
    const std::string current = textBetween(text, open, close);
    const QString pattern = QString::fromUtf8(open + current + close);
    QString working = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Without a match the bytes go back untouched.
    if (!working.contains(pattern, Qt::CaseInsensitive))
        return std::string(text);
    const std::string replacement = open + std::string(value) + close;
    working.replace(pattern, QString::fromUtf8(replacement), Qt::CaseInsensitive);
    const QByteArray bytes = working.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string rewriteList(std::string_view input, std::string_view tag,
                        const std::vector<std::string> &pieces)
{
    std::string text(input);
    const std::string open = "  <" + std::string(tag) + ">";
    const std::string close = "</" + std::string(tag) + ">";

    // The found positions, not the found texts: an element text that occurs
    // twice must not take the place of the new block with it.
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (std::size_t pos = 0;;) {
        const std::size_t start = text.find(open, pos);
        if (start == std::string::npos)
            break;
        const std::size_t closeAt = text.find(close, start + open.size());
        if (closeAt == std::string::npos)
            break;
        found.emplace_back(start, closeAt + close.size());
        pos = closeAt + close.size();
    }
    if (found.empty() || pieces.empty())
        return text;

    const std::string_view eol = lineEndOf(text);
    const bool names = tag == "name";
    std::string block;
    for (std::size_t i = pieces.size(); i-- > 0;) {
        // the last piece opens the block; for names the rest sit two deeper
        block += names && i + 1 != pieces.size() ? "    <" : "  <";
        block.append(tag).append(">").append(pieces[i]).append(close).append(eol);
    }

    // Edits run from the end so the earlier positions stay valid.
    {
        const auto [start, end] = found.back();
        // The element's own line end follows the block, so the block's last
        // one would leave an empty line.
        if (allBlanks(std::string_view(text).substr(end, lineContentEnd(text, end) - end)))
            block.resize(block.size() - eol.size());
        text.replace(start, end - start, block);
    }
    for (std::size_t k = found.size() - 1; k-- > 0;) {
        const auto [start, end] = found[k];
        const std::size_t before = start == 0 ? std::string::npos : text.rfind('\n', start - 1);
        const std::size_t lineStart = before == std::string::npos ? 0 : before + 1;
        const std::size_t contentEnd = lineContentEnd(text, end);
        const std::string_view view(text);
        if (allBlanks(view.substr(lineStart, start - lineStart)) &&
            allBlanks(view.substr(end, contentEnd - end))) {
            const std::size_t nl = text.find('\n', end);
            text.erase(lineStart, (nl == std::string::npos ? text.size() : nl + 1) - lineStart);
        } else {
            text.erase(start, end - start);
        }
    }
    return text;
}

std::string rewriteNfoText(std::string_view input, const NfoBoxes &boxes)
{
    if (input.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        input.remove_prefix(kByteOrderMark.size());
    std::string text(input);
    const std::string eol(lineEndOf(text));
    const auto &fields = nfoBoxFields();
    for (int i = 0; i < kNfoBoxCount; ++i) {
        const std::string &box = boxes[static_cast<std::size_t>(i)];
        if (box == kNfoNullBox)
            continue;
        const NfoBoxField &field = fields[static_cast<std::size_t>(i)];
        if (!field.elements.empty()) {
            const std::string value = withLineEnds(box, eol);
            for (const char *element : field.elements)
                text = replaceElement(text, element, value);
        }
        if (field.list == NfoList::None)
            continue;
        const std::vector<std::string> pieces = splitText(box, "/");
        if (field.list == NfoList::GenresAndTags) {
            text = rewriteList(text, "genre", pieces);
            text = rewriteList(text, "tag", pieces);
        } else {
            text = rewriteList(text, "name", pieces);
        }
    }
    return text;
}

} // namespace vesk
