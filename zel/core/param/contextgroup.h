#pragma once

#include "zel_core_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {

class JsonObjectView;
class NameRegistry;
class ObjectFactoryRegistry;

// A named folder of the device tree: an ordered list of devices and sub-groups (`deviceTree`)
// that it owns, stored as one JSON object ("name" and the children under childListName()).
// The children's QObject parent is the list model, whose parent is the group; that chain is how
// ContextGroupRegistry finds the group of an object. The group's name is its objectName, listed
// in the group category of the name registry. Subclasses (the device-tree root, the per-user
// configuration) keep the behaviour and may store the children under another key. Scripts see
// it as an SContextGroup. The registries are not owned. GUI thread only.
class ZEL_CORE_EXPORT ContextGroup : public QObject, public JsonSerializable, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ObjectListModel *deviceTree READ deviceTree CONSTANT)
    Q_MOC_INCLUDE("zel/serialize/nameregistry.h")
    Q_MOC_INCLUDE("zel/serialize/objectfactoryregistry.h")

public:
    Q_INVOKABLE ContextGroup(QObject *parent, zel::NameRegistry *nameRegistry,
                             zel::ObjectFactoryRegistry *factories);
    ~ContextGroup() override;

    // The JSON key of the children.
    virtual QString childListName() const;

    ObjectListModel *deviceTree() { return &m_deviceTree; }
    NameRegistry *nameRegistry() const { return m_nameRegistry; }
    ObjectFactoryRegistry *factoryRegistry() const { return m_factories; }

    // Moves an object held by some group (this one included) to the end of this group. Refuses,
    // with a warning, objects held by no group and moves of a group into itself or below itself.
    Q_INVOKABLE void moveHere(QObject *object);
    // Deletes every child.
    Q_INVOKABLE void clear();

    // The values of the parameters in this group and the groups below it that only a person
    // sets: no device reads them, no binding or timer drives them (none is a value source of
    // theirs) and no controller has a role on them. Their names and values as compact JSON, in
    // tree order. The change check counts these as edits, while it leaves out the tree's other
    // process values.
    Q_INVOKABLE QByteArray typedValues();

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;
    // fromJson read straight from checked text (the class's registered reader).
    void readJson(const JsonObjectView &data, JsonContext *context);

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void nameChanged();

private:
    ObjectListModel m_deviceTree;
    NameRegistry *const m_nameRegistry;
    ObjectFactoryRegistry *const m_factories;
};

} // namespace zel
