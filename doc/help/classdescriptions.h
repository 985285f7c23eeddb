#pragma once

#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The class-description catalogue ":/doc/help/ClassDescriptions.json": how the user interface
// names and presents each class and its members (labels, tool tips, which properties show, which
// classes a list may create). Read once at construction and never changed; every lookup returns
// its own copy and none of them fails. QML singleton of module doc.help, one per engine, owned
// by it. GUI thread.
class ClassDescriptions : public QObject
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

private:
    QJsonObject m_catalogue;
};
