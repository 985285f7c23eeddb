#pragma once

#include "zel_core_export.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

namespace zel {

class Context;
class JsonContext;
class Parameter;
class PropertyBindingList;

// Offered by objects whose properties can carry bindings or property parameters (filters,
// controllers, devices, tiles): the object's list, created on the first call and owned by the
// object (interface id "zel.PropertyBindingListTrait").
class ZEL_CORE_EXPORT PropertyBindingListTrait
{
public:
    virtual PropertyBindingList *propertyBindingList() = 0;

protected:
    ~PropertyBindingListTrait() = default;
};

// Told whenever a property parameter is created for the object (interface id "zel.PPMProvider").
class ZEL_CORE_EXPORT PropertyParameterMapProvider
{
public:
    virtual void parameterCreated(const QString &property, Parameter *parameter) = 0;

protected:
    ~PropertyParameterMapProvider() = default;
};

// Owners make their list with this, on the first request, and call the other two from their own
// toJson / fromJson. Defined with the list, in the script layer.
ZEL_CORE_EXPORT PropertyBindingList *newPropertyBindingList(QObject *owner, Context *context);
ZEL_CORE_EXPORT void writePropertyBindingList(JsonContext *context, QJsonObject &json,
                                              PropertyBindingList *list);
ZEL_CORE_EXPORT void readPropertyBindingList(JsonContext *context, const QJsonValue &json,
                                             PropertyBindingListTrait *owner);
// The key "parameterMap" of older files: read when it holds more than one key.
ZEL_CORE_EXPORT void readParameterMap(JsonContext *context, const QJsonValue &json,
                                      PropertyBindingListTrait *owner);

} // namespace zel

#define ZelPropertyBindingListTrait_iid "zel.PropertyBindingListTrait"
Q_DECLARE_INTERFACE(zel::PropertyBindingListTrait, ZelPropertyBindingListTrait_iid)
#define ZelPropertyParameterMapProvider_iid "zel.PPMProvider"
Q_DECLARE_INTERFACE(zel::PropertyParameterMapProvider, ZelPropertyParameterMapProvider_iid)
