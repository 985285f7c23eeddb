/*
 * Ties numeric ids to key combinations grabbed by the platform's back end. Registering goes from
 * text to UKeySequence to HotkeyCombination to grab, and an id enters m_ids only once the grab
 * succeeds. Presses return through nativeEventFilter, where the back end names the id and
 * activated is emitted.
 */
#include "app/hotkey/globalhotkeys.h"

#include "app/hotkey/hotkeybackend.h"
#include "app/hotkey/logging.h"
#include "app/hotkey/ukeysequence.h"

#include <QCoreApplication>
#include <QDebug>

Q_LOGGING_CATEGORY(lcHotkey, "app.hotkey")

GlobalHotkeys::GlobalHotkeys(QObject *parent)
    : m_backend(HotkeyBackend::create())
{
    Q_UNUSED(parent);
    // The application object must already exist, since it is dereferenced here. The filter's base
    // class removes it again on destruction.
    QCoreApplication::instance()->installNativeEventFilter(this);
}

GlobalHotkeys::~GlobalHotkeys()
{
    // A copy, because unregisterHotkey removes from m_ids during the loop.
    const QSet<size_t> ids = m_ids;
    for (size_t id : ids)
        unregisterHotkey(id);
}

void GlobalHotkeys::registerHotkey(const QString &keySeq, size_t id)
{
    const UKeySequence sequence(keySeq);
    registerHotkey(sequence, id);
}

void GlobalHotkeys::registerHotkey(const UKeySequence &sequence, size_t id)
{
    if (sequence.count() == 0) {
        qWarning() << "GlobalHotkeys::registerHotkey"
                   << "Empty key sequence";
        return;
    }
    // The old combination is released first, so if the new one is refused the id ends up with
    // none.
    if (m_ids.contains(id))
        unregisterHotkey(id);
    const HotkeyCombination combination = HotkeyCombination::fromSequence(sequence);
    if (!m_backend->grab(id, combination.modifiers, combination.virtualKey)) {
        qDebug() << "Error activating hotkey!";
        return;
    }
    m_ids.insert(id);
}

void GlobalHotkeys::unregisterHotkey(size_t id)
{
    if (!m_ids.remove(id)) {
        qWarning() << "GlobalHotkeys::unregisterHotkey"
                   << "Unregistered hotkey" << id;
        return;
    }
    m_backend->ungrab(id);
}

bool GlobalHotkeys::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    const std::optional<size_t> id = m_backend->match(eventType, message);
    if (!id)
        return false;
    if (!m_ids.contains(*id)) {
        qWarning() << "GlobalHotkeys::nativeEventFilter"
                   << "Received message for unregistered hotkey";
        return false;
    }
    emit activated(*id);
    // True ends the event here, so Qt does not handle the key press further.
    return true;
}
