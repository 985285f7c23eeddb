#pragma once

#include "doc_help_export.h"

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace zel {
class ZelList;
}

Q_MOC_INCLUDE("zel/serialize/zellist.h")

// The class-description catalogue ":/doc/help/ClassDescriptions.json": how the user interface
// names and presents each class and its members (labels, tool tips, which properties show, which
// classes a list may create). Read once at construction and never changed; every lookup returns
// its own copy and none of them fails. QML singleton of module doc.help, one per engine, owned
// by it. GUI thread.
//
// The coupler template's address is no part of the file: it is the installation's setting,
// handed over at start-up (setCouplerHost) and put into the template whenever it is handed out.
class DOC_HELP_EXPORT ClassDescriptions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ClassDescriptions(QObject *parent = nullptr);
    // A catalogue over `catalogue` instead of the embedded file.
    explicit ClassDescriptions(const QJsonObject &catalogue, QObject *parent = nullptr);
    ~ClassDescriptions() override;

    static ClassDescriptions *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The entry stored under `typeName`, as stored; empty when there is none.
    Q_INVOKABLE QVariantMap lookupType(const QString &typeName) const;
    // The class hints of the object's class (empty for null), with `desc` and `_create` filled in.
    // A class without an entry warns, except for a part of an object whose class has one (it is
    // shown with its owner): that goes to the debug log only.
    Q_INVOKABLE QVariantMap objectHintsFor(const QObject *object) const;
    Q_INVOKABLE QVariantMap objectHintsForName(const QString &className) const;
    // The hints of one property or method, looked up in `overlayType` first, then along the
    // class hierarchy, most derived first; `desc` is always present.
    Q_INVOKABLE QVariantMap propertyHintsFor(const QObject *object, const QString &prop,
                                             const QString &overlayType) const;
    Q_INVOKABLE QVariantMap propertyHintsForType(const QString &type, const QString &prop,
                                                 const QString &overlayType) const;
    // "writeScanList" reads "Write Scan List"; runs of capitals stay together.
    Q_INVOKABLE static QString uncamelCase(const QString &camelCase);

    // A new list of one ClassInstantiatior per name, in order (repeats kept), without parent or
    // history, owned by the script engine; it owns its items. A name without an entry gives an
    // item with empty name and section.
    Q_INVOKABLE zel::ZelList *makeClassList(const QStringList &classes) const;
    // The classes grouped by the "/" paths of their `_group`: a map {name, types, children} per
    // group, `types` from description (the class name when it has none) to class name,
    // `children` with "ZEL" first and then by name. A group holding nothing but one subgroup
    // merges with it, the root too.
    Q_INVOKABLE QVariantMap makeClassTree(const QStringList &classes) const;

    // The address a new fieldbus coupler starts with, process-wide; "192.168.1.100" until the
    // installation's configuration says otherwise.
    static QString couplerHost();
    static void setCouplerHost(const QString &host);
    static const QString DefaultCouplerHost;

private:
    // The stored entry, the installation's settings put into its template.
    QJsonObject entry(const QString &name) const;

    QJsonObject m_catalogue;
};
