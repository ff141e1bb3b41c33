#pragma once
// Window-free rules behind the title, the popups and the hover hints.

#include <QString>

#include <string>

namespace vesk
{

// "VESK - " + text, or "VESK" alone for an empty text.
QString titleText(const QString &text);

enum class PopupIcon { None, Success, Failure };
PopupIcon popupIconFor(const std::string &title);

// Popups keep their left edge at the window's middle less 115, start at y 10
// and are 230 wide, or 350 when the message is 20 GBK bytes or longer.
inline constexpr int kPopupHeight = 60;
inline constexpr int kPopupStartY = 10;
inline constexpr int kPopupRestMs = 1500;
int popupWidth(const std::string &message);
int popupLeft(int windowWidth);
// Resting place of a popup when `shown` others are on screen (0 when negative).
int popupRestY(int shown);

// Hover hint text in lines of at most 19 characters, broken between words
// or phrases, never leaving one or two characters alone on the last line.
// Breaks are written as `lineBreak`; the text's own line breaks stay.
QString wrapHint(const QString &text, const QString &lineBreak = QStringLiteral("\n"));

} // namespace vesk
