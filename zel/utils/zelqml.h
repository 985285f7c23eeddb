#pragma once

#include "zel_utils_export.h"

#include <QFont>
#include <QHash>
#include <QJsonValue>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace zel {

// What the QML language lacks: a look into any object's meta-object (properties with their
// flags, invokable methods, class chain, enums), object-tree and item-stacking helpers, components
// from text or from a module type, text/bytes/JSON conversions, logging under a category and the
// native text of key sequences. The singleton ZelQml, one per engine, owned by it; its operations
// are static for native callers, except the two that need the engine. The engine's one cache of
// compiled module types lives here (loadQml). GUI thread.
class ZEL_UTILS_EXPORT Qml : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QQmlComponent>)
    Q_MOC_INCLUDE(<QQuickItem>)
    Q_MOC_INCLUDE(<QQuickWindow>)
    QML_NAMED_ELEMENT(ZelQml)
    QML_SINGLETON

public:
    enum PropertyListFlags {
        PL_Default = 0,
        PL_NoObjectName = 1,
    };
    Q_ENUM(PropertyListFlags)

    explicit Qml(QQmlEngine *engine, QObject *parent = nullptr);
    ~Qml() override;
    static Qml *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Properties
    Q_INVOKABLE static QStringList propertyList(QObject *object);
    Q_INVOKABLE static QVariantList propertyListEx(QObject *object,
                                                   zel::Qml::PropertyListFlags flags = PL_Default);
    Q_INVOKABLE static QVariantList
    propertyListExType(const QByteArray &type, zel::Qml::PropertyListFlags flags = PL_Default);
    Q_INVOKABLE static QVariantMap propertyData(const QObject *object, const QByteArray &prop);
    Q_INVOKABLE static QString typeOfProperty(QObject *target, const QString &property);
    Q_INVOKABLE static void objectSetProperty(QObject *object, const QString &name,
                                              const QVariant &value);

    // Methods
    Q_INVOKABLE static QVariantList methodList(QObject *object);
    Q_INVOKABLE static QVariantList methodListType(const QByteArray &typeName);
    // The invokable methods by the class walk from `metaObject`, first of each name.
    static QVariantList metaObjectMethods(const QMetaObject *metaObject);

    // Classes and types
    Q_INVOKABLE static QString objectClassName(const QObject *obj);
    Q_INVOKABLE static QStringList objectClassHierarchy(QObject *o);
    Q_INVOKABLE static QStringList typeClassHierarchy(const QByteArray &typeName);
    Q_INVOKABLE static bool instanceOf(QObject *obj, const QByteArray &typeName);
    Q_INVOKABLE static bool isQObject(const QVariant &value);

    // Enumerations, by qualified name (zel::Controller::State); the type must have been
    // registered with the meta-type system.
    Q_INVOKABLE static QVariantMap enumData(const QByteArray &typeName, int curVal);
    Q_INVOKABLE static QString enumKey(const QByteArray &typeName, int curVal);

    // Object tree and items
    Q_INVOKABLE static QObjectList ancestors(QObject *obj);
    Q_INVOKABLE static QObjectList itemAncestors(QQuickItem *item);
    Q_INVOKABLE static bool isAncestorOf(QObject *ancestor, QObject *descendant);
    Q_INVOKABLE static QString objectNamePath(QObject *obj);
    Q_INVOKABLE static QQuickWindow *windowOf(QObject *obj);
    Q_INVOKABLE static void setObjectParent(QObject *object, QObject *parent);
    Q_INVOKABLE static void objectDeleteLater(QObject *obj);
    Q_INVOKABLE static void connectDestroyToDelete(QObject *parent, QObject *deleteMe);
    Q_INVOKABLE static void stackBefore(QQuickItem *itemToMove, const QQuickItem *beforeThisItem);
    Q_INVOKABLE static void stackAfter(QQuickItem *itemToMove, const QQuickItem *afterThisItem);
    Q_INVOKABLE static void moveToFront(QQuickItem *contentItem, QQuickItem *container);

    // Components, owned by the script engine; null on error.
    Q_INVOKABLE QQmlComponent *createComponent(const QByteArray &data, QObject *parent = nullptr);
    // The engine's one compilation of `type` of the module `uri` (a URI such as app.dialogs),
    // made at the first request and kept, also when it failed (status Error): nothing is
    // compiled twice while the engine lives. Null, keeping nothing, for names that are no dotted
    // URI or no upper-case type name (both become QML text). Owned by this singleton.
    Q_INVOKABLE QQmlComponent *component(const QString &uri, const QString &type);
    // A new `type` of the module `url` with `props` as initial properties, from component();
    // null, silently, when the type is in error or no instance can be made (a required property
    // missing). A `parent` becomes the new object's parent before it completes, as with
    // Component.createObject: an item's visual parent too, and a popup finds its window through
    // it.
    Q_INVOKABLE QObject *loadQml(const QString &url, const QString &type,
                                 const QVariantMap &props, QObject *parent = nullptr);
    // The singleton `type` of the module `uri`, looked up at run time: for a module that may not
    // be imported where it is needed, because it comes later in the order of modules. Null, with
    // a warning, when the module has no such singleton. Owned by the engine.
    Q_INVOKABLE QObject *singleton(const QString &uri, const QString &type);
    // The kept compilation of (uri, type), ready or in error; null before the first request.
    QQmlComponent *cachedComponent(const QString &uri, const QString &type) const;

    // Bytes, text and JSON
    Q_INVOKABLE static QByteArray stringToByteArray(const QString &string);
    Q_INVOKABLE static QString byteArrayToString(const QByteArray &array);
    Q_INVOKABLE static int byteArrayLength(const QByteArray &array);
    Q_INVOKABLE static QByteArray jsonToByteArray(const QJsonValue &json);
    Q_INVOKABLE static QJsonValue byteArrayToJson(const QByteArray &array);

    // Editors write what was typed when their field's editing finishes, so a command that
    // acts at once (a save from its shortcut) first takes the keyboard focus from the text
    // field in `obj`'s window that has it: the field commits, as it does when the user moves
    // on. Returns the field's text where its validator refuses it, or its editor (which then
    // sets the field's property `refused`): nothing is written then. Else an empty string.
    Q_INVOKABLE static QString finishActiveEdit(QObject *obj);

    // Fonts
    // The family and size of `font` (in pixels where it has them, else in points) and nothing
    // else of it, italic or not: what `Qt.font()` of those makes, without the script object
    // that each evaluation would leave for the collector.
    Q_INVOKABLE static QFont familyAndSize(const QFont &font, bool italic);

    // Other
    Q_INVOKABLE static void log(const QString &category, const QString &msg);
    // A standard-key code or a portable key-sequence text in the platform's native text.
    Q_INVOKABLE static QString keySequenceToNativeText(const QVariant &keySequence);
    // Whether a popup shown in `overlay` (a window's Overlay.overlay) holds the keys as a dialog
    // does: modal, or closed by Escape, as Qt Quick Controls judge shortcuts. Tool tips, the
    // popups in `ignored` and those declared inside them (submenus) do not count. Bind to the overlay's visibleChildren to follow it.
    Q_INVOKABLE static bool modalPopupOpen(QQuickItem *overlay, const QVariantList &ignored);

private:
    static QVariantList propertyRecords(const QMetaObject *metaObject, const QObject *object,
                                        PropertyListFlags flags);

    QPointer<QQmlEngine> m_engine;
    QHash<QPair<QString, QString>, QQmlComponent *> m_components;
    QHash<QPair<QString, QString>, QPointer<QObject>> m_singletons;
};

} // namespace zel
