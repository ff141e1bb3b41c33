#pragma once
// What engine code may ask of the windows. Every call is safe from any
// thread: the implementation hands the work to the UI thread.

#include <string>

namespace vesk
{

class Shell
{
public:
    virtual ~Shell() = default;
    // The window title rule: "VESK - " + text, or "VESK" for an empty text.
    virtual void setTitle(const std::string &text) = 0;
    // A short notification; title "完成" shows the success icon, "失败" the
    // failure icon, anything else none.
    virtual void popup(const std::string &message, const std::string &title) = 0;
};

} // namespace vesk
