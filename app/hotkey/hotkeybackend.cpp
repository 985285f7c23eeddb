/*
 * Reduces a key sequence to modifier flags plus one key code, and picks the back end that will
 * grab it. X11 is tried first; if it yields nothing, a back end takes its place that refuses every
 * grab and matches no event.
 */
#include "app/hotkey/hotkeybackend.h"

#include "app/hotkey/hotkeybackend_x11.h"
#include "app/hotkey/logging.h"
#include "app/hotkey/ukeysequence.h"

#include <QGuiApplication>

HotkeyCombination HotkeyCombination::fromSequence(const UKeySequence &sequence)
{
    // Starts from the default key, so "Ctrl+Shift" alone becomes Ctrl+Shift+F2. With two plain
    // keys, as in "A+B", B overwrites A.
    HotkeyCombination combination;
    const QList<int> keys = sequence.keys();
    for (int key : keys) {
        switch (key) {
        case Qt::Key_Control:
            combination.modifiers |= ModControl;
            break;
        case Qt::Key_Alt:
            combination.modifiers |= ModAlt;
            break;
        case Qt::Key_Shift:
            combination.modifiers |= ModShift;
            break;
        case Qt::Key_Meta:
            combination.modifiers |= ModWin;
            break;
        default:
            // Qt numbers F1 as 0x01000030, and subtracting 0x00FFFFC0 leaves 0x70; F5, 0x01000034,
            // becomes 0x74.
            if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
                combination.virtualKey = quint32(key - 0x00FFFFC0);
            else
                combination.virtualKey = quint32(key);
            break;
        }
    }
    return combination;
}

HotkeyBackend::~HotkeyBackend() = default;

namespace {

// Wayland gives clients no global key grabs, and offscreen has no keyboard at all: say so once
// instead of failing each registration in silence.
class UnavailableHotkeyBackend : public HotkeyBackend
{
public:
    UnavailableHotkeyBackend()
    {
        qCWarning(lcHotkey).noquote()
            << QStringLiteral("[hotkey] Global hotkeys are unavailable on platform %1")
                   .arg(QGuiApplication::platformName());
    }

    // After this refusal GlobalHotkeys keeps no id, so it never calls ungrab here.
    bool grab(size_t, quint32, quint32) override { return false; }
    void ungrab(size_t) override { }
    std::optional<size_t> match(const QByteArray &, void *) const override { return std::nullopt; }
};

} // namespace

std::unique_ptr<HotkeyBackend> HotkeyBackend::create()
{
    if (auto backend = X11HotkeyBackend::create())
        return backend;
    return std::make_unique<UnavailableHotkeyBackend>();
}
