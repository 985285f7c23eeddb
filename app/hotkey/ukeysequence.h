#pragma once

#include "app_hotkey_export.h"

#include <QList>
#include <QObject>
#include <QString>

QT_BEGIN_NAMESPACE
class QKeyEvent;
QT_END_NAMESPACE

// A key combination for a global hotkey: an ordered list of Qt key codes, each held once and
// none of 0 or below, a modifier being its own code (Key_Shift, Key_Control, Key_Meta,
// Key_Alt). Parsed from text such as "F8" or "Ctrl+Shift+F5", where the modifier words match
// in any letter case and every other part goes through QKeySequence. A short-lived value owned
// by whoever made it; GUI thread only.
class APP_HOTKEY_EXPORT UKeySequence : public QObject
{
    Q_OBJECT

public:
    explicit UKeySequence(QObject *parent = nullptr);
    explicit UKeySequence(const QString &text, QObject *parent = nullptr);

    void addKeysFromText(const QString &text);
    void addKey(const QString &text);
    void addKey(int key);
    void addKey(const QKeyEvent *event);
    void addModifierKeys(Qt::KeyboardModifiers modifiers);

    int count() const { return int(m_keys.size()); }
    int operator[](int index) const;
    QList<int> keys() const { return m_keys; }
    QList<int> modifierKeys() const;
    QList<int> plainKeys() const;
    QString toText() const;

    static QString keyName(int key);
    static bool isModifierKey(int key);

private:
    QList<int> m_keys;
};
