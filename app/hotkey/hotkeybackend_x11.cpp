/*
 * Grabs keys on the X root window and recognises their presses. A grab goes from virtual key to
 * keysym to keycode, sends one request per state of the locks, and is stored under its id only if
 * all of them succeed. Releasing and matching both work from that stored record, not from the
 * current keyboard map, so they agree with what was grabbed even if the map changes later. The
 * connection is borrowed and is never closed here.
 */
#include "app/hotkey/hotkeybackend_x11.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

constexpr uint32_t keysymF1 = 0xffbe;
constexpr uint32_t keysymNumLock = 0xff7f;

// The modifier bits that tell hotkeys apart; the locks are grabbed in every state instead.
constexpr uint16_t modifierBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// Alt is taken to be Mod1 and the Windows key Mod4, the customary layout; unlike Num Lock, they
// are not looked up in the server's map.
uint16_t x11Modifiers(quint32 modifiers)
{
    uint16_t result = 0;
    if (modifiers & HotkeyCombination::ModControl)
        result |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotkeyCombination::ModAlt)
        result |= XCB_MOD_MASK_1;
    if (modifiers & HotkeyCombination::ModShift)
        result |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotkeyCombination::ModWin)
        result |= XCB_MOD_MASK_4;
    return result;
}

QList<uint16_t> lockVariants(uint16_t numLockMask)
{
    // X activates a passive grab only when the modifier state matches exactly, hence one variant
    // per lock state. With Num Lock on Mod2 (0x10) they are 0, 0x02, 0x10 and 0x12. Without a Num
    // Lock modifier only the first two remain, as the others would repeat them.
    QList<uint16_t> variants { 0, XCB_MOD_MASK_LOCK };
    if (numLockMask != 0)
        variants << numLockMask << uint16_t(numLockMask | XCB_MOD_MASK_LOCK);
    return variants;
}

} // namespace

X11HotkeyBackend::X11HotkeyBackend(xcb_connection_t *connection)
    : m_connection(connection)
{
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    // Releases everything and then waits once, where calling ungrab for each id would cost a round
    // trip apiece.
    for (const Grab &grab : std::as_const(m_grabs))
        ungrabVariants(grab);
    waitUntilProcessed();
}

// A flush only sends the requests: another client's grab could still reach the server first.
// A round trip returns once the server has carried out everything sent before it.
void X11HotkeyBackend::waitUntilProcessed()
{
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

std::unique_ptr<HotkeyBackend> X11HotkeyBackend::create()
{
    auto *application
        = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!application || !application->connection())
        return nullptr;
    return std::make_unique<X11HotkeyBackend>(application->connection());
}

quint32 X11HotkeyBackend::keysymForVirtualKey(quint32 virtualKey)
{
    // Tested first because 0x70 to 0x7e are also the characters from 'p' to '~'; here they mean F1
    // to F15. F5, 0x74, gives 0xffbe + 4 = 0xffc2.
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return keysymF1 + (virtualKey - 0x70);
    // Letters are grabbed by their unshifted keysym, which names the key itself.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return virtualKey + 0x20;
    // Accented Latin-1 capitals also lie 0x20 below their small letters, 0xc0 becoming 0xe0. The
    // multiplication sign 0xd7 sits among them without a small form and is returned unchanged by
    // the next test.
    if (virtualKey >= 0xc0 && virtualKey <= 0xde && virtualKey != 0xd7)
        return virtualKey + 0x20;
    // In these two ranges a keysym equals the character's Latin-1 code.
    if ((virtualKey >= 0x20 && virtualKey <= 0x7e) || (virtualKey >= 0xa0 && virtualKey <= 0xff))
        return virtualKey;
    return 0;
}

// Finds the modifier bit that the Num Lock key is bound to, or 0 if there is no such key or
// binding. The server's reply is eight rows of keycodes, one per modifier from Shift to Mod5, and
// the row number gives the bit: row 4 is Mod2, 1 << 4 = 0x10.
uint16_t X11HotkeyBackend::numLockMask() const
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t *numLockCodes = xcb_key_symbols_get_keycode(symbols, keysymNumLock);
    xcb_key_symbols_free(symbols);
    if (!numLockCodes)
        return 0;
    uint16_t mask = 0;
    xcb_get_modifier_mapping_reply_t *reply = xcb_get_modifier_mapping_reply(
        m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (reply) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // Unused places in a row hold keycode 0 and are skipped. The Num Lock list ends
                // with XCB_NO_SYMBOL.
                for (const xcb_keycode_t *n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        mask = uint16_t(1 << modifier);
                }
            }
        }
        std::free(reply);
    }
    std::free(numLockCodes);
    return mask;
}

bool X11HotkeyBackend::grab(size_t id, quint32 modifiers, quint32 virtualKey)
{
    const quint32 keysym = keysymForVirtualKey(virtualKey);
    if (keysym == 0)
        return false;
    // The keyboard map may have changed since the last grab, so it is read afresh.
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_key_symbols_free(symbols);
    if (!keycodes)
        return false;
    Grab grab;
    // Several keys may carry the same keysym; only the first one listed is grabbed.
    grab.keycode = keycodes[0];
    std::free(keycodes);
    if (grab.keycode == XCB_NO_SYMBOL)
        return false;
    grab.modifiers = x11Modifiers(modifiers);
    grab.numLockMask = numLockMask();
    // The id's own entry is passed over, so it can be grabbed anew. This comes before the ungrab
    // below: a refusal up to here leaves the id's earlier grab in place, while a failure
    // afterwards leaves it with none.
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        if (it.key() != id && it->keycode == grab.keycode && it->modifiers == grab.modifiers)
            return false;
    }
    if (m_grabs.contains(id))
        ungrab(id);

    // All requests are sent before any answer is awaited, which saves a round trip per variant.
    QList<xcb_void_cookie_t> cookies;
    const QList<uint16_t> variants = lockVariants(grab.numLockMask);
    for (uint16_t variant : variants) {
        // The asynchronous modes keep keyboard and pointer events flowing; a synchronous grab
        // would freeze them until the client allowed them again.
        cookies << xcb_grab_key_checked(m_connection, 1, m_root, grab.modifiers | variant,
                                        grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool failed = false;
    // Every cookie is checked even after a failure, so that each error is collected and freed.
    for (const xcb_void_cookie_t &cookie : std::as_const(cookies)) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            failed = true;
            std::free(error);
        }
    }
    if (failed) {
        // Ungrabbing a combination that another client holds leaves that client's grab alone.
        ungrabVariants(grab);
        xcb_flush(m_connection);
        return false;
    }
    m_grabs.insert(id, grab);
    return true;
}

void X11HotkeyBackend::ungrabVariants(const Grab &grab)
{
    const QList<uint16_t> variants = lockVariants(grab.numLockMask);
    for (uint16_t variant : variants)
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | variant);
}

void X11HotkeyBackend::ungrab(size_t id)
{
    const auto it = m_grabs.constFind(id);
    if (it == m_grabs.cend())
        return;
    // Must precede the erase, which invalidates the iterator that the grab is read through.
    ungrabVariants(*it);
    m_grabs.erase(it);
    waitUntilProcessed();
}

std::optional<size_t> X11HotkeyBackend::match(const QByteArray &eventType, void *message) const
{
    if (m_grabs.isEmpty() || eventType != "xcb_generic_event_t")
        return std::nullopt;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The high bit marks an event that a client sent with SendEvent: anyone can forge those.
    if (event->response_type != XCB_KEY_PRESS)
        return std::nullopt;
    const auto *press = static_cast<const xcb_key_press_event_t *>(message);
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it) {
        // Caps Lock and the mouse buttons are not in modifierBits, and Num Lock is masked out per
        // grab. Ctrl+F5 with both locks on, Num Lock being Mod2, arrives as state 0x16 and reduces
        // to 0x04, the stored Control bit.
        const uint16_t state = press->state & modifierBits & ~it->numLockMask;
        if (press->detail == it->keycode && state == it->modifiers)
            return it.key();
    }
    return std::nullopt;
}
