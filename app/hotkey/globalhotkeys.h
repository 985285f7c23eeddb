#pragma once

#include "app_hotkey_export.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <memory>

class HotkeyBackend;
class UKeySequence;

// System-wide hotkeys: key combinations that reach the program whatever application has the
// keyboard focus, each registered under a numeric id and reported by activated(id). Holds the
// ids that the windowing system accepted and releases them all when it goes. A native event
// filter of the application, made without a parent (QML singleton of app.hotkey, owned by the
// engine); GUI thread only.
class APP_HOTKEY_EXPORT GlobalHotkeys : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The parent is ignored: the engine owns the singleton.
    explicit GlobalHotkeys(QObject *parent = nullptr);
    ~GlobalHotkeys() override;

    Q_INVOKABLE void registerHotkey(const QString &keySeq, size_t id = 1);
    void registerHotkey(const UKeySequence &sequence, size_t id = 1);
    Q_INVOKABLE void unregisterHotkey(size_t id = 1);

    bool isRegistered(size_t id) const { return m_ids.contains(id); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void activated(size_t id);

private:
    QSet<size_t> m_ids;
    std::unique_ptr<HotkeyBackend> m_backend;
};
