#pragma once

#include "app_core_export.h"

#include "zel/core/param/contextgroup.h"

#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

// The project's group of user-defined objects, "Calculations": parameters, tables, sub-groups,
// triggers and report templates that users add beside the hardware tree. A group like any other,
// except that its children are stored under "parameters" and its JSON carries the data format
// version, which it hands to the context before the children are read so that their readers
// upgrade older data. Stored in the project entry "userconfig.json"; whoever is logged in sees
// the same group. QML singleton of app.core, owned by the engine's singleton stack; GUI thread.
class APP_CORE_EXPORT UserConfiguration : public zel::ContextGroup
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    UserConfiguration(QObject *parent, zel::NameRegistry *nameRegistry,
                      zel::ObjectFactoryRegistry *factoryRegistry);
    ~UserConfiguration() override;

    static UserConfiguration *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QString childListName() const override;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;
};
