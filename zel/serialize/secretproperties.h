#pragma once

#include "zel_serialize_export.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>

QT_BEGIN_NAMESPACE
struct QMetaObject;
QT_END_NAMESPACE

namespace zel {

// The properties that hold stored secrets (passwords, keys, tokens), by class and property
// name. Everything that must keep a secret inside the process reads this one list: the model an
// instance serves to its clients writes these as "", script wrappers make them write-only. A
// class that adds a secret property adds its row here.
struct ZEL_SERIALIZE_EXPORT SecretProperty
{
    const char *className; // the C++ class name as moc stores it ("zel::HttpAuthentication")
    const char *property;
};

ZEL_SERIALIZE_EXPORT QList<SecretProperty> secretProperties();

// True when `property` of `metaObject`, or of one of its base classes, is listed.
ZEL_SERIALIZE_EXPORT bool isSecretProperty(const QMetaObject *metaObject, QByteArrayView property);

// The plain texts of the secrets the process has held (passwords, secret header values, the
// expression of a binding on a secret property), for log lines that may quote code or text a
// person wrote with one in it. Empty texts are not kept. Any thread.
ZEL_SERIALIZE_EXPORT void addSecretText(const QString &text);
// `text` with every secret text, as written and as a JavaScript string literal spells it,
// written as "***", the longest first.
ZEL_SERIALIZE_EXPORT QString withoutSecretTexts(QString text);

} // namespace zel
