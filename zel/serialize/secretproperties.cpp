#include "zel/serialize/secretproperties.h"

#include <QMetaObject>
#include <cstring>

namespace zel {

QList<SecretProperty> secretProperties()
{
    return {
        {"zel::HttpAuthentication", "password"},
        {"zel::DbConnection", "password"},
    };
}

bool isSecretProperty(const QMetaObject *metaObject, QByteArrayView property)
{
    static const QList<SecretProperty> list = secretProperties();
    for (const QMetaObject *mo = metaObject; mo; mo = mo->superClass()) {
        for (const SecretProperty &secret : list) {
            if (std::strcmp(mo->className(), secret.className) == 0
                && property == QByteArrayView(secret.property))
                return true;
        }
    }
    return false;
}

} // namespace zel
