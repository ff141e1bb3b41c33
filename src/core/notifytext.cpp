#include "core/notifytext.h"

#include <vector>

#include <QTextBoundaryFinder>

#include <QStringList>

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
    // At most kLine characters a line, broken where a line may break (between
    // words, after a CJK character, after a "/" of a path), preferably after
    // a punctuation mark or a blank near the end of the line, so a phrase
    // stays whole; a tail of kLoneTail characters or fewer stays on the line
    // before it instead of standing alone.
    constexpr qsizetype kLine = 19, kPhraseReach = 11, kLoneTail = 2;
    auto isPhraseEnd = [](QChar c) {
        return c.isSpace() || c.isPunct();
    };
    QString out;
    out.reserve(text.size() + text.size() / 10);
    const QStringList paragraphs = text.split(u'\n');
    for (qsizetype n = 0; n < paragraphs.size(); ++n) {
        if (n > 0)
            out += u'\n';
        const QString &p = paragraphs[n];
        std::vector<qsizetype> breaks;
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, p);
        for (qsizetype b = finder.toNextBoundary(); b > 0 && b < p.size();
             b = finder.toNextBoundary())
            breaks.push_back(b);
        qsizetype start = 0;
        while (p.size() - start > kLine + kLoneTail) {
            const qsizetype limit = start + kLine;
            qsizetype best = -1, phrase = -1;
            for (const qsizetype b : breaks) {
                if (b <= start || b > limit)
                    continue;
                best = b;
                if (b >= limit - kPhraseReach && isPhraseEnd(p[b - 1]))
                    phrase = b;
            }
            qsizetype cut = phrase > 0 ? phrase : best > 0 ? best : limit;
            if (p[cut - 1].isHighSurrogate())
                --cut;
            qsizetype lineEnd = cut;
            while (lineEnd > start + 1 && p[lineEnd - 1] == u' ')
                --lineEnd; // a blank at a break is not shown
            out += QStringView(p).mid(start, lineEnd - start);
            out += lineBreak;
            start = cut;
            while (start < p.size() - 1 && p[start] == u' ')
                ++start;
        }
        out += QStringView(p).mid(start);
    }
    return out;
}

} // namespace vesk
