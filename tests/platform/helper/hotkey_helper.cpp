// Runs the X11 hotkey against a real X server (the test starts it under
// xvfb-run) and prints one line per check:
//   register <0|1>            F5 taken
//   press <count>             activations after pressing F5 once, then twice
//   held <count>              activations after holding F5 (auto-repeat)
//   focused <count>           after two presses while our window has the focus
//   conflict <0|1>            F6 while another client holds it (0 expected)
//   released <0|1>            another client can take F5 after we move to F7
// "no-x" when there is no X connection.
#include "platform/ui/hotkeybackend.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

xcb_keycode_t keycodeFor(xcb_connection_t *c, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    auto *reply = xcb_get_keyboard_mapping_reply(
        c,
        xcb_get_keyboard_mapping(c, setup->min_keycode,
                                 uint8_t(setup->max_keycode - setup->min_keycode + 1)),
        nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
    xcb_keycode_t found = 0;
    for (int i = 0; i < total && !found; ++i)
        if (syms[i] == keysym)
            found = xcb_keycode_t(setup->min_keycode + i / reply->keysyms_per_keycode);
    std::free(reply);
    return found;
}

// XTEST FakeInput, sent by hand so the test needs no extra library.
void fakeKey(xcb_connection_t *c, bool press, xcb_keycode_t keycode)
{
    static xcb_extension_t xtest = {"XTEST", 0};
    uint8_t request[36] = {};
    request[4] = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    request[5] = keycode;
    struct iovec parts[4];
    parts[2].iov_base = request;
    parts[2].iov_len = sizeof request;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = 0;
    xcb_protocol_request_t info = {1, &xtest, 2 /* FakeInput */, 1};
    xcb_void_cookie_t cookie = {xcb_send_request(c, XCB_REQUEST_CHECKED, parts + 2, &info)};
    std::free(xcb_request_check(c, cookie));
}

// Lets Qt read the events until the count reaches want (or a generous
// deadline passes, in which case the printed count tells the test).
void waitFor(const int &count, int want)
{
    QDeadlineTimer deadline(5000);
    while (count < want && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    // A little more time so a wrong extra activation would show.
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool otherClientGrab(xcb_connection_t *c, xcb_window_t root, xcb_keycode_t keycode)
{
    xcb_generic_error_t *error = xcb_request_check(
        c, xcb_grab_key_checked(c, 1, root, 0, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return error == nullptr;
}

void say(const char *what, int value)
{
    std::printf("%s %d\n", what, value);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    QGuiApplication app(argc, argv);
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(other)) {
        std::puts("no-x");
        return 0;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    const xcb_keycode_t f5 = keycodeFor(other, vesk::GlobalHotkey::x11Keysym(4));
    const xcb_keycode_t f6 = keycodeFor(other, vesk::GlobalHotkey::x11Keysym(5));

    auto hotkey = vesk::createGlobalHotkey();
    int count = 0;
    QObject::connect(hotkey.get(), &vesk::GlobalHotkey::activated, [&count] { ++count; });

    say("register", hotkey->registerKey(4) && hotkey->registeredIndex() == 4);

    fakeKey(other, true, f5);
    fakeKey(other, false, f5);
    waitFor(count, 1);
    say("press", count);
    fakeKey(other, true, f5);
    fakeKey(other, false, f5);
    waitFor(count, 2);
    say("press", count);

    // Held past the server's auto-repeat delay (660 ms by default), so
    // repeated presses arrive before the release; they must not count.
    fakeKey(other, true, f5);
    {
        QDeadlineTimer hold(1500);
        while (!hold.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    fakeKey(other, false, f5);
    waitFor(count, 3);
    say("held", count);

    // With one of our own windows focused the presses and their releases must
    // still come to us (a release lost to the window would make the next
    // press look like a repeat).
    QWindow window;
    window.resize(200, 100);
    window.show();
    window.requestActivate();
    {
        QDeadlineTimer deadline(5000);
        while (!window.isActive() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    for (int i = 0; i < 2; ++i) {
        fakeKey(other, true, f5);
        fakeKey(other, false, f5);
        waitFor(count, 4 + i);
    }
    say("focused", window.isActive() ? count : -1);

    if (!otherClientGrab(other, root, f6)) {
        std::puts("setup-failed");
        return 1;
    }
    say("conflict", hotkey->registerKey(5) || hotkey->registeredIndex() != -1);

    hotkey->registerKey(6);
    say("released", otherClientGrab(other, root, f5));

    xcb_disconnect(other);
    return 0;
}
