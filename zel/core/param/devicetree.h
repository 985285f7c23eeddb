#pragma once

#include "zel_core_export.h"

#include "zel/core/param/contextgroup.h"

#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

// The root of the hardware configuration: the top group of the tree of device groups and
// devices, named "Hardware". A project stores it as its "context.json" entry; its JSON is the
// group's with the format "version" of the data, which it hands to the JSON context before
// anything inside the tree is read, so that every object below can upgrade its own part.
// QML singleton of zel.core, made by create() and deleted by the engine's singleton stack;
// never replaced, only emptied and refilled. GUI thread only.
class ZEL_CORE_EXPORT DeviceTree : public ContextGroup
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // No default arguments: Qt 6.4 would construct a default-constructible singleton itself
    // and never call create(), leaving it outside the singleton stack.
    Q_INVOKABLE DeviceTree(QObject *parent, zel::NameRegistry *nameRegistry,
                           zel::ObjectFactoryRegistry *factories);
    ~DeviceTree() override;

    static DeviceTree *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;
    // fromJson read straight from checked text (the class's registered reader).
    void readJson(const JsonObjectView &data, JsonContext *context);

private:
    // The data's format version, announced when it is not the current one.
    static void takeVersion(const QJsonValue &versionValue, JsonContext *context);
};

} // namespace zel
