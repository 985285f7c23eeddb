#pragma once

#include "app_hotkey_export.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>

class UKeySequence;

// A key combination as the platform-neutral pair that GlobalHotkeys hands to its back end:
// the modifier flags (MOD_*) and one virtual-key code, with the values of the Windows hotkey
// interface, which every back end translates to its own.
struct APP_HOTKEY_EXPORT HotkeyCombination
{
    enum Modifier : quint32 {
        ModAlt = 0x0001,
        ModControl = 0x0002,
        ModShift = 0x0004,
        ModWin = 0x0008,
    };
    // F2: what a sequence of modifiers alone registers.
    static constexpr quint32 DefaultVirtualKey = 0x71;

    quint32 modifiers = 0;
    quint32 virtualKey = DefaultVirtualKey;

    // Modifier codes add their flag; the last other code is the virtual key, F1 to F24 shifted
    // to VK_F1 (0x70) to VK_F24 (0x87), anything else taken as it is.
    static HotkeyCombination fromSequence(const UKeySequence &sequence);

    friend bool operator==(const HotkeyCombination &, const HotkeyCombination &) = default;
};

// What GlobalHotkeys needs of the windowing system: grab a combination system-wide under an
// id, release it, and tell which id a native event is a press of. Made by create() for the
// platform the application runs on; one that has no global hotkeys (Wayland, offscreen) warns
// once and refuses every grab. GUI thread only.
class APP_HOTKEY_EXPORT HotkeyBackend
{
public:
    virtual ~HotkeyBackend();

    virtual bool grab(size_t id, quint32 modifiers, quint32 virtualKey) = 0;
    virtual void ungrab(size_t id) = 0;
    virtual std::optional<size_t> match(const QByteArray &eventType, void *message) const = 0;

    static std::unique_ptr<HotkeyBackend> create();
};
