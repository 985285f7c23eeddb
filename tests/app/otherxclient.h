#pragma once

// A second X client for tests on a real X server: presses keys and moves the pointer through
// XTest, grabs keys for
// itself, holds the keyboard focus with a window of its own and forges key events with
// SendEvent. Needs xcb, xcb-keysyms and xcb-xtest.

#include <QList>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace xtest {

inline constexpr xcb_keysym_t keysymF5 = 0xffc2;
inline constexpr xcb_keysym_t keysymF7 = 0xffc4;
inline constexpr xcb_keysym_t keysymF8 = 0xffc5;
inline constexpr xcb_keysym_t keysymF9 = 0xffc6;
inline constexpr xcb_keysym_t keysymF12 = 0xffc9;
inline constexpr xcb_keysym_t keysymShiftL = 0xffe1;
inline constexpr xcb_keysym_t keysymControlL = 0xffe3;
inline constexpr xcb_keysym_t keysymCapsLock = 0xffe5;
inline constexpr xcb_keysym_t keysymNumLock = 0xff7f;

class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        xcb_test_fake_input(m_connection, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }

    // Holds the modifiers down around one press of the key, then syncs with the server.
    void press(xcb_keysym_t key, const QList<xcb_keysym_t> &modifiers = {})
    {
        for (xcb_keysym_t modifier : modifiers)
            fake(XCB_KEY_PRESS, modifier);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        for (xcb_keysym_t modifier : modifiers)
            fake(XCB_KEY_RELEASE, modifier);
        sync();
    }

    // Moves the pointer to a point of the screen, as a hand on the mouse would, and syncs.
    void movePointer(int x, int y)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root,
                            int16_t(x), int16_t(y), 0);
        sync();
    }

    // Grabs the key on the root window; false when another client holds it (BadAccess).
    bool grab(xcb_keysym_t key, uint16_t modifiers = 0)
    {
        const xcb_void_cookie_t cookie
            = xcb_grab_key_checked(m_connection, 1, m_screen->root, modifiers, keycode(key),
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        const bool grabbed = !error;
        std::free(error);
        return grabbed;
    }

    void ungrab(xcb_keysym_t key, uint16_t modifiers = 0)
    {
        xcb_ungrab_key(m_connection, keycode(key), m_screen->root, modifiers);
        sync();
    }

    // Maps a window of this client and gives it the keyboard focus.
    xcb_window_t focusOwnWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, 100,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
        return window;
    }

    xcb_window_t focus()
    {
        xcb_get_input_focus_reply_t *reply
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }

    // A key press that this client makes up and sends to the window with SendEvent.
    void forgePress(xcb_window_t window, xcb_keysym_t key, uint16_t state = 0)
    {
        xcb_key_press_event_t event {};
        event.response_type = XCB_KEY_PRESS;
        event.detail = keycode(key);
        event.root = m_screen->root;
        event.event = window;
        event.state = state;
        event.same_screen = 1;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    void sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_key_symbols_t *m_symbols = nullptr;
};

} // namespace xtest
