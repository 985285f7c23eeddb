#pragma once

#include "zel_serialize_export.h"

#include <QJsonValue>
#include <QObject>

namespace zel {

class JsonContext;

// The interface of every class whose objects are written to and read from JSON. An
// implementation writes its own properties (and "@id" when other objects refer to it); the
// JsonContext adds "@type". Found on a QObject through qobject_cast, so a class lists it in
// Q_INTERFACES. Not a QObject; objects are never deleted through this interface.
class ZEL_SERIALIZE_EXPORT JsonSerializable
{
public:
    virtual QJsonValue toJson(JsonContext *context) = 0;
    virtual void fromJson(const QJsonValue &json, JsonContext *context) = 0;

protected:
    ~JsonSerializable() = default;
};

} // namespace zel

#define ZelJsonSerializable_iid "zel.JsonSerializable"
Q_DECLARE_INTERFACE(zel::JsonSerializable, ZelJsonSerializable_iid)
