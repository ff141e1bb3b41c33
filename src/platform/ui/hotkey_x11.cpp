// Global hotkey through a passive key grab on the X root window. Qt reads the
// events of its own xcb connection; a native event filter picks our key out
// before Qt looks at it.

#include "platform/ui/hotkeybackend.h"

#include "core/appid.h"
#include "platform/portalhotkey.h"

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace vesk
{

namespace
{

// NumLock (Mod2) and CapsLock must not stop the key from working, so the key
// is grabbed with each combination of them as well.
constexpr uint16_t kLockCombos[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

class X11GlobalHotkey final : public GlobalHotkey, public QAbstractNativeEventFilter
{
public:
    X11GlobalHotkey()
    {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        if (auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            m_connection = x11->connection();
        if (!m_connection)
            return;
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (; it.rem; xcb_screen_next(&it))
            m_roots.push_back(it.data->root);
        app->installNativeEventFilter(this);
    }

    ~X11GlobalHotkey() override
    {
        unregisterKey();
        if (m_connection)
            if (auto *app = QCoreApplication::instance())
                app->removeNativeEventFilter(this);
    }

    bool isAvailable() const override { return m_connection != nullptr; }

    bool registerKey(int index) override
    {
        unregisterKey();
        if (!m_connection || !isValidIndex(index))
            return false;
        const xcb_keycode_t keycode = keycodeFor(x11Keysym(index));
        if (keycode == 0)
            return false;

        bool taken = true;
        for (const xcb_window_t root : m_roots) {
            for (const uint16_t mods : kLockCombos) {
                // owner_events off: the press comes to the root window even
                // while one of our own windows has the focus.
                const xcb_void_cookie_t cookie = xcb_grab_key_checked(
                    m_connection, 0, root, mods, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
                if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                    std::free(error);
                    // Only the plain key decides; a lock combination held by
                    // someone else just means the key misses under that lock.
                    if (mods == 0)
                        taken = false;
                }
            }
        }
        m_keycode = keycode;
        if (!taken) {
            unregisterKey();
            return false;
        }
        m_index = index;
        return true;
    }

    void unregisterKey() override
    {
        if (m_connection && m_keycode != 0) {
            // Ungrabbing only ever drops our own grabs, so this is safe for
            // combinations another client holds.
            for (const xcb_window_t root : m_roots)
                for (const uint16_t mods : kLockCombos)
                    xcb_ungrab_key(m_connection, m_keycode, root, mods);
            xcb_flush(m_connection);
        }
        m_keycode = 0;
        m_index = -1;
        m_down = false;
    }

    int registeredIndex() const override { return m_index; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (m_keycode == 0 || eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        // Press and release events share one layout.
        auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
        if (key->detail != m_keycode || !isRoot(key->event))
            return false;
        if (type == XCB_KEY_RELEASE) {
            m_down = false;
            m_lastRelease = key->time;
            return true;
        }
        // Auto-repeat shows either as presses without releases (detectable
        // auto-repeat) or as a release and a press with the same time stamp.
        const bool repeat = m_down || (m_lastRelease != 0 && key->time == m_lastRelease);
        m_down = true;
        if (!repeat)
            emit activated();
        return true;
    }

private:
    bool isRoot(xcb_window_t window) const
    {
        for (const xcb_window_t root : m_roots)
            if (root == window)
                return true;
        return false;
    }

    xcb_keycode_t keycodeFor(quint32 keysym) const
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            m_connection,
            xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        if (perCode == 0) {
            std::free(reply);
            return 0;
        }
        const int total = xcb_get_keyboard_mapping_keysyms_length(reply);
        xcb_keycode_t found = 0;
        for (int i = 0; i < total && found == 0; ++i)
            if (syms[i] == keysym)
                found = xcb_keycode_t(setup->min_keycode + i / perCode);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection = nullptr;
    std::vector<xcb_window_t> m_roots;
    xcb_keycode_t m_keycode = 0;
    int m_index = -1;
    bool m_down = false;
    xcb_timestamp_t m_lastRelease = 0;
};

} // namespace

std::unique_ptr<GlobalHotkey> createGlobalHotkey()
{
    auto x11 = std::make_unique<X11GlobalHotkey>();
    if (x11->isAvailable())
        return x11;
    // No X display (Wayland): the desktop portal, where the session has one.
    return std::make_unique<PortalGlobalHotkey>(QDBusConnection::sessionBus(),
                                                QString::fromLatin1(kApplicationId));
}

} // namespace vesk
