#pragma once

#include "zel/serialize/objectlistmodel.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QMultiMap>
#include <QObject>
#include <QQmlPropertyMap>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The name table of one kind of object: name → objects (newest first when several share a
// name) and object → name, kept in step with renames and with the destruction of the objects.
// Offered to QML as a list model (order of registration) and as a property map built on first
// read. Does not own the objects. Objects that keep their name in objectName call trackObject();
// others call updateName() from their name setter and destructor. Subclasses (the parameter
// context) override updateName(). GUI thread only.
class DefaultNameCategory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ObjectListModel *model READ model CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *map READ map CONSTANT)

public:
    explicit DefaultNameCategory(QObject *parent = nullptr);
    ~DefaultNameCategory() override;

    // Registers (empty oldName), renames, or unregisters (empty newName) the object.
    virtual void updateName(QObject *object, const QString &oldName, const QString &newName);

    void trackObject(QObject *object);
    QObject *lookup(const QString &name) const;

    ObjectListModel *model() { return &m_model; }
    QQmlPropertyMap *map();

    const QMultiMap<QString, QObject *> &names() const { return m_names; }
    const QMap<QObject *, QString> &reverse() const { return m_reverse; }

signals:
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);

private slots:
    void objectDestroyed(QObject *object);
    void objectNameChangedHandler(const QString &objectName);

private:
    // Stores lookup(name) under name in the property map (when it exists); false when the
    // property map refuses the name.
    bool storeInMap(const QString &name);

    QMultiMap<QString, QObject *> m_names;
    QMap<QObject *, QString> m_reverse;
    ObjectListModel m_model;
    QQmlPropertyMap *m_map = nullptr;
};

// One DefaultNameCategory per class, keyed by the class's own meta-type and published in `map`
// under its registered type name ("zel::Program", "Dashboard"). Lookups by class walk up to the
// nearest base class that has a category. Categories are children of the registry and live as
// long as it does. QML singleton of zel.serialize; the engine's singleton stack owns it.
// GUI thread only.
class NameRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQmlPropertyMap *map READ map CONSTANT)

public:
    explicit NameRegistry(QObject *parent = nullptr);
    ~NameRegistry() override;

    // The category of T, created on first use.
    template<typename T> DefaultNameCategory *category()
    {
        return categoryForType(T::staticMetaObject.metaType());
    }

    // Asks the category of the nearest class (metaObject or a base) that has one.
    QObject *lookup(const QMetaObject *metaObject, const QString &name) const;

    Q_INVOKABLE zel::ObjectListModel *model(const QString &typeName) const;
    Q_INVOKABLE QObject *lookup(const QString &typeName, const QString &name) const;

    QQmlPropertyMap *map() { return &m_map; }

signals:
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);

private:
    DefaultNameCategory *categoryForType(QMetaType type);
    DefaultNameCategory *categoryForTypeName(const QString &typeName) const;

    QHash<int, DefaultNameCategory *> m_categories;
    QQmlPropertyMap m_map;
};

} // namespace zel
