#pragma once

#include "zel_core_export.h"

#include "zel/core/param/propertybindinglisttrait.h"
#include "zel/serialize/jsonserializable.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Context;
class JsonContext;
class Parameter;
class PropertyBinding;

// The per-object map from property name (or dotted property path) to what is attached to it:
// a PropertyBinding (an expression written into the property) or a property parameter
// mirroring it. An entry may hold null (a stored binding of a property the class no longer
// has, or an entry of an unknown type), which is written back as null. `updateCounter` goes up
// when bindings are created or entries removed, so that views re-read the list.
// A QObject child of its owner; bindings are children of the owner, parameters children of the
// list. GUI thread only.
class ZEL_CORE_EXPORT PropertyBindingList : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(int updateCounter READ updateCounter NOTIFY updateCounterChanged)
    Q_MOC_INCLUDE("zel/core/param/parameter.h")
    Q_MOC_INCLUDE("zel/core/script/propertybinding.h")

public:
    PropertyBindingList(QObject *owner, Context *context);
    ~PropertyBindingList() override;

    Context *context() const { return m_context; }
    QObject *owner() const { return parent(); }
    int updateCounter() const { return m_updateCounter; }
    const QMap<QString, QObject *> &entries() const { return m_entries; }

    Q_INVOKABLE zel::PropertyBinding *createBinding(const QString &property);
    Q_INVOKABLE zel::Parameter *createParameter(const QString &property);
    // The counter argument is unused: QML passes it so that its bindings re-run on changes.
    Q_INVOKABLE QObject *get(const QString &property, int updateCounter = 0) const;
    Q_INVOKABLE void remove(const QString &property);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void updateCounterChanged();

private:
    PropertyBinding *makeBinding(const QString &property);
    Parameter *makeParameter(const QString &property);
    void bump();

    Context *const m_context;
    QMap<QString, QObject *> m_entries;
    int m_updateCounter = 0;
};

} // namespace zel
