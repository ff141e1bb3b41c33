#pragma once
// Short notifications that slide down from the top of the main window, rest
// about 1.5 s and slide back. Several stack 60 pixels apart. show() may be
// called from any thread; the popup itself is always made on the UI thread.

#include <QObject>
#include <QPointer>

#include <mutex>
#include <string>

class QFrame;
class QWidget;

namespace vesk::ui
{

class PopupNotifier : public QObject
{
    Q_OBJECT
public:
    // host: the main window; templateBox: the hidden 分组框_弹出提示 whose look
    // every popup copies.
    PopupNotifier(QWidget *host, QWidget *templateBox);

    // title "完成" gives the success icon, "失败" the failure icon, anything
    // else no icon; the title itself is not shown.
    void show(const std::string &message, const std::string &title);

    // Popups on screen and still arriving or resting.
    int shownCount() const { return m_shown; }
    // Held while a popup is made; the cover wall holds it too while it fills
    // a tile, so both never draw at once.
    std::recursive_mutex &lock() { return m_lock; }

private:
    void showOnUiThread(const QString &message, const std::string &title);

    QPointer<QWidget> m_host;
    QPointer<QWidget> m_template;
    int m_shown = 0;
    std::recursive_mutex m_lock;
};

} // namespace vesk::ui
