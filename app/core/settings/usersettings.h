#pragma once

#include "app_core_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

// The preferences of the user who is logged in; their JSON form ({"saveOnExit"}) is the user's
// `preferences` at the login provider. The account manager loads them at every login (fromJson,
// which never makes them dirty) and stores them back whenever they become dirty. QML singleton
// of app.core, owned by the engine's singleton stack; GUI thread only.
class APP_CORE_EXPORT UserSettings : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool saveOnExit READ saveOnExit WRITE setSaveOnExit NOTIFY saveOnExitChanged)

public:
    explicit UserSettings(QObject *parent = nullptr);

    static UserSettings *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    bool saveOnExit() const { return m_saveOnExit; }
    void setSaveOnExit(bool saveOnExit);

    // The settings differ from what was last stored.
    bool dirty() const { return m_dirty; }
    // Ignored while fromJson runs.
    void setDirty(bool dirty);

    QJsonValue toJson(zel::JsonContext *context) override;
    // A missing or non-boolean "saveOnExit" keeps the current value.
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void saveOnExitChanged();
    void dirtyChanged();

private:
    bool m_saveOnExit = false;
    bool m_dirty = false;
    bool m_loading = false;
};
