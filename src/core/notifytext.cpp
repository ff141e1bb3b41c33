#include "core/notifytext.h"

#include "core/text.h"

namespace vesk
{

QString titleText(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("VESK") : QStringLiteral("VESK - ") + text;
}

PopupIcon popupIconFor(const std::string &title)
{
    if (title == "完成")
        return PopupIcon::Success;
    if (title == "失败")
        return PopupIcon::Failure;
    return PopupIcon::None;
}

int popupWidth(const std::string &message)
{
    return gbkByteLength(message) >= 20 ? 350 : 230;
}

int popupLeft(int windowWidth)
{
    return windowWidth / 2 - 115;
}

int popupRestY(int shown)
{
    return 50 + 60 * (shown > 0 ? shown : 0);
}

QString wrapHint(const QString &text, const QString &lineBreak)
{
    QString out;
    out.reserve(text.size() + text.size() / 10);
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        // one character: a CR LF pair, a surrogate pair, or a single unit
        qsizetype len = 1;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            len = 2;
        else if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            len = 2;
        ++count;
        if (count % 20 == 0)
            out += lineBreak;
        out += text.mid(i, len);
        i += len;
    }
    return out;
}

} // namespace vesk
