#pragma once

#include "zel_core_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class PropertyBindingList;

// Gives views the property binding list of any object that offers one. QML singleton of
// zel.core; stateless.
class ZEL_CORE_EXPORT PropertyBindingHelper : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE("zel/core/script/propertybindinglist.h")

public:
    explicit PropertyBindingHelper(QObject *parent);

    static PropertyBindingHelper *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The object's list (created on first use), or null when it offers none.
    Q_INVOKABLE zel::PropertyBindingList *list(QObject *obj) const;
};

} // namespace zel
