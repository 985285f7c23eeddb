#pragma once

#include "app_hotkey_export.h"

#include "app/hotkey/hotkeybackend.h"

#include <QHash>

#include <cstdint>

struct xcb_connection_t;

// Global hotkeys on X11: passive key grabs on the root window through Qt's own xcb connection,
// one per combination of the hotkey with Caps Lock and Num Lock, so that the locks never hide
// a press. A grab that another client holds (BadAccess) undoes the ones already made and
// fails; a combination already grabbed under another id is refused, since X would accept it
// again without complaint. Only real key presses match: events that a client sent (the
// send-event bit) never do.
class APP_HOTKEY_EXPORT X11HotkeyBackend : public HotkeyBackend
{
public:
    explicit X11HotkeyBackend(xcb_connection_t *connection);
    ~X11HotkeyBackend() override;

    // Null unless the application runs on the xcb platform.
    static std::unique_ptr<HotkeyBackend> create();

    // The X keysym for a virtual-key code: F1 to F24, digits, letters and Latin-1; 0 for the
    // rest.
    static quint32 keysymForVirtualKey(quint32 virtualKey);

    bool grab(size_t id, quint32 modifiers, quint32 virtualKey) override;
    void ungrab(size_t id) override;
    std::optional<size_t> match(const QByteArray &eventType, void *message) const override;

private:
    struct Grab
    {
        uint8_t keycode = 0;
        uint16_t modifiers = 0;
        uint16_t numLockMask = 0;
    };

    uint16_t numLockMask() const;
    void ungrabVariants(const Grab &grab);
    void waitUntilProcessed();

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    QHash<size_t, Grab> m_grabs;
};
