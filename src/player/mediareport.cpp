#include "player/mediareport.h"

#include "player/mediaheaders.h"

#include <MediaInfo/MediaInfo.h>

#include <QString>


#include <string_view>

namespace vesk
{

namespace
{

// Our translation of the fields the panel keeps, the column width and the
// separator, handed to the library as its language table. Frame-rate mode is
// named too so that its line reads as a name of its own and is not taken for
// the frame rate.
constexpr const wchar_t *kLanguage = L"  Config_Text_ColumnSize;32\n"
                                     L"  Config_Text_Separator; : \n"
                                     L"CompleteName;文件路径\n"
                                     L"Format;格式\n"
                                     L"FileSize;文件大小\n"
                                     L"Duration;时长\n"
                                     L"OverallBitRate;总体码率\n"
                                     L"Width;画面宽度\n"
                                     L"Height;画面高度\n"
                                     L"DisplayAspectRatio;显示比例\n"
                                     L"FrameRate;帧率\n"
                                     L"FrameRate_Mode;帧率模式\n";

void removeAll(std::string &text, const std::string &what)
{
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    text.swap(out);
}

bool startsWith(std::string_view line, std::string_view head)
{
    return line.substr(0, head.size()) == head;
}

// The library's full text report of the file's headers; empty when the file
// cannot be read.
std::string informOf(const std::string &path, bool *readable)
{
    MediaInfoLib::MediaInfo info;
    info.Option(L"Language", kLanguage);
    info.Option(L"LineSeparator", L"\n");
    // Headers only: the kept fields all come from the container, and a deeper
    // parse reads tens of megabytes of a large file.
    info.Option(L"ParseSpeed", L"0");
    info.Option(L"File_FileName", QString::fromUtf8(path).toStdWString());
    *readable = parseMediaHeaders(info, path, nullptr);
    if (!*readable)
        return {};
    const std::wstring text = info.Inform();
    info.Close();
    return QString::fromStdWString(text).toStdString();
}

} // namespace

std::string MediaReport::text() const
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += '\n';
        out += lines[i];
    }
    return out;
}

MediaReport keepReportLines(const std::string &report)
{
    std::string text = report;
    // With the 32-character column these runs join each short name to its
    // separator: "格式" + 31 blanks + ": " becomes "格式: ".
    for (int run : {31, 29, 27, 24, 20})
        removeAll(text, std::string(std::size_t(run), ' '));

    static constexpr std::array<std::string_view, 7> kKept = {
        "文件大小", "时长", "总体码率", "画面宽度", "画面高度", "显示比例", "帧率:"};

    MediaReport out;
    std::string result;
    bool formatTaken = false;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + from, end - from);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        from = end + 1;

        if (startsWith(line, "文件路径")) {
            // The result starts again from the path line.
            result.assign(line);
            result += '\n';
            continue;
        }
        if (startsWith(line, "格式:")) {
            if (!formatTaken) { // only the container's format
                result += '\n';
                result += line;
                formatTaken = true;
            }
            continue;
        }
        for (std::string_view head : kKept) {
            if (startsWith(line, head)) {
                result += '\n';
                result += line;
                break;
            }
        }
        if (startsWith(line, "画面高度")) {
            std::string digits;
            for (char c : line)
                if (c >= '0' && c <= '9')
                    digits += c;
            out.resolution = digits + "P";
        }
    }
    from = 0;
    while (true) {
        const std::size_t end = result.find('\n', from);
        out.lines.emplace_back(result, from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    if (result.empty())
        out.lines.clear();
    return out;
}

MediaReport mediaReport(const std::string &path)
{
    bool readable = false;
    const std::string report = informOf(path, &readable);
    if (!readable)
        return {};
    MediaReport out = keepReportLines(report);
    out.readable = true;
    return out;
}

} // namespace vesk
