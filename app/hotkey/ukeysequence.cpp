/*
 * Collects Qt key codes from text, key events or plain codes, and writes them back as text. Every
 * way of adding ends in addKey(int), which alone touches the list and so keeps its rules. Text is
 * split at the plus signs, and each part is either a modifier word or one key for QKeySequence to
 * read. A part that fails is warned about and skipped, while the others stay.
 */
#include "app/hotkey/ukeysequence.h"

#include <QDebug>
#include <QKeyEvent>
#include <QKeySequence>
#include <QStringList>

UKeySequence::UKeySequence(QObject *parent)
    : QObject(parent)
{
}

UKeySequence::UKeySequence(const QString &text, QObject *parent)
    : QObject(parent)
{
    addKeysFromText(text);
}

void UKeySequence::addKeysFromText(const QString &text)
{
    // Empty parts stay: "Ctrl++" is a mistake that the user should hear about twice.
    const QStringList parts = text.split(QLatin1Char('+'), Qt::KeepEmptyParts);
    // "Ctrl++" splits into "Ctrl" and two empty parts, so only Ctrl is kept. An empty text still
    // makes one empty part, hence one warning and no key.
    for (const QString &part : parts)
        addKey(part);
}

void UKeySequence::addKey(const QString &text)
{
    // QKeySequence gives both characters a meaning of their own: plus joins modifiers to a key,
    // and a comma separates successive strokes.
    if (text.contains(QLatin1Char('+')) || text.contains(QLatin1Char(','))) {
        qWarning() << "UKeySequence::addKey"
                   << "Wrong key" << text;
        return;
    }
    const QString word = text.toLower();
    if (word == QLatin1String("alt")) {
        addKey(Qt::Key_Alt);
    } else if (word == QLatin1String("shift") || word == QLatin1String("shft")) {
        addKey(Qt::Key_Shift);
    } else if (word == QLatin1String("control") || word == QLatin1String("ctrl")) {
        addKey(Qt::Key_Control);
    } else if (word == QLatin1String("win") || word == QLatin1String("meta")) {
        addKey(Qt::Key_Meta);
    } else {
        const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::NativeText);
        // QKeySequence reads a word it does not know as Key_unknown: a misspelt modifier would
        // otherwise become a key of its own, or silently give way to the next key.
        if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
            qWarning() << "UKeySequence::addKey"
                       << "Wrong key" << text;
            return;
        }
        addKey(sequence[0].toCombined());
    }
}

void UKeySequence::addKey(int key)
{
    // A repeated key keeps its first place: "Ctrl+F5+Ctrl" holds two codes, Ctrl and then F5.
    if (key <= 0 || m_keys.contains(key))
        return;
    m_keys.append(key);
}

void UKeySequence::addKey(const QKeyEvent *event)
{
    // When the key pressed is itself a modifier, it may also appear in the event's modifiers; the
    // duplicate check keeps one. The key comes first in the list, so Ctrl+F5 is held as F5, Ctrl.
    addKey(event->key());
    addModifierKeys(event->modifiers());
}

void UKeySequence::addModifierKeys(Qt::KeyboardModifiers modifiers)
{
    // Other flags, such as the keypad's, add nothing.
    if (modifiers & Qt::ShiftModifier)
        addKey(Qt::Key_Shift);
    if (modifiers & Qt::ControlModifier)
        addKey(Qt::Key_Control);
    if (modifiers & Qt::AltModifier)
        addKey(Qt::Key_Alt);
    if (modifiers & Qt::MetaModifier)
        addKey(Qt::Key_Meta);
}

int UKeySequence::operator[](int index) const
{
    if (index < 0 || index >= m_keys.size()) {
        qWarning() << "UKeySequence::operator []"
                   << "Out of bounds" << index;
        // 0 cannot be mistaken for a key, since addKey(int) never stores it.
        return 0;
    }
    return m_keys.at(index);
}

bool UKeySequence::isModifierKey(int key)
{
    // Relies on Qt numbering Shift, Control, Meta and Alt consecutively, 0x01000020 to 0x01000023.
    // AltGr lies outside that range and counts as a plain key.
    return key >= Qt::Key_Shift && key <= Qt::Key_Alt;
}

QList<int> UKeySequence::modifierKeys() const
{
    QList<int> result;
    for (int key : m_keys) {
        if (isModifierKey(key))
            result.append(key);
    }
    return result;
}

QList<int> UKeySequence::plainKeys() const
{
    QList<int> result;
    for (int key : m_keys) {
        if (!isModifierKey(key))
            result.append(key);
    }
    return result;
}

QString UKeySequence::toText() const
{
    QStringList names;
    // Modifiers go first whatever the order of adding, and each group keeps its own order: F5,
    // Shift, Ctrl reads "Shift+Ctrl+F5".
    const QList<int> keys = modifierKeys() + plainKeys();
    for (int key : keys)
        names.append(keyName(key));
    return names.join(QLatin1Char('+'));
}

QString UKeySequence::keyName(int key)
{
    // The four modifier names are words that addKey(const QString &) accepts, so they can be
    // parsed back.
    switch (key) {
    case Qt::Key_Shift:
        return QStringLiteral("Shift");
    case Qt::Key_Control:
        return QStringLiteral("Ctrl");
    case Qt::Key_Alt:
        return QStringLiteral("Alt");
    case Qt::Key_Meta:
        return QStringLiteral("Meta");
    default:
        return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}
