#include "zel/utils/zelqml.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QKeySequence>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQmlInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>

#include <memory>

namespace zel {

namespace {

    // The class walk: the most derived class first, each class with its own members only, up to
    // (not including) QQuickItem or QQuickPopup. Found by name: neither needs to be linked.
    template<typename Visit>
    void walkClasses(const QMetaObject *metaObject, Visit visit)
    {
        for (; metaObject; metaObject = metaObject->superClass()) {
            if (qstrcmp(metaObject->className(), "QQuickItem") == 0
                || qstrcmp(metaObject->className(), "QQuickPopup") == 0) {
                return;
            }
            visit(metaObject);
        }
    }

    const QMetaObject *metaObjectOfType(const QByteArray &typeName)
    {
        return QMetaType::fromName(typeName).metaObject();
    }

    QByteArray pointerTypeName(const QByteArray &typeName)
    {
        return typeName.endsWith('*') ? typeName : typeName + '*';
    }

    QVariantList byteArrays(const QList<QByteArray> &list)
    {
        QVariantList result;
        result.reserve(list.size());
        for (const QByteArray &bytes : list)
            result.append(bytes);
        return result;
    }

    QVariantMap methodRecord(const QMetaMethod &method)
    {
        return {
            { QStringLiteral("name"), QString::fromLatin1(method.name()) },
            { QStringLiteral("returnType"), QString::fromLatin1(method.typeName()) },
            { QStringLiteral("signature"), method.methodSignature() },
            { QStringLiteral("parameterNames"), byteArrays(method.parameterNames()) },
            { QStringLiteral("parameterTypes"), byteArrays(method.parameterTypes()) },
        };
    }

    // An enumeration or flag value as its integer.
    int enumValue(const QVariant &value)
    {
        bool ok = false;
        const int result = value.toInt(&ok);
        return ok ? result : -1;
    }

    // The enumeration named by `typeName` and the meta-object that declares it, after the checks
    // (and warnings) that enumData and enumKey share; false when the name does not name one.
    bool findEnum(const char *operation, const QByteArray &typeName, QMetaEnum *metaEnum)
    {
        const QMetaType metaType = QMetaType::fromName(typeName);
        if (!metaType.isValid()) {
            qWarning() << operation << "Unknown type:" << typeName;
            return false;
        }
        const QMetaObject *declaring = metaType.metaObject();
        // Without its declaring class the enumeration cannot be read.
        if (!metaType.flags().testFlag(QMetaType::IsEnumeration) || !declaring) {
            qWarning() << operation << "Type is not a Q_ENUM:" << typeName;
            return false;
        }
        QByteArray name = typeName;
        const QByteArray scope = QByteArray(declaring->className()) + "::";
        if (name.startsWith(scope))
            name = name.mid(scope.size());
        *metaEnum = declaring->enumerator(declaring->indexOfEnumerator(name.constData()));
        return true;
    }

    void fillEnumData(QVariantMap &map, const QMetaEnum &metaEnum, int curVal)
    {
        map.insert(QStringLiteral("enumName"), QString::fromLatin1(metaEnum.name()));
        if (!metaEnum.isValid())
            qWarning() << "zel::Qml::fillEnumData" << "MetaEnum is invalid";
        QStringList keys;
        QVariantList values;
        int currentIndex = -1;
        for (int i = 0; i < metaEnum.keyCount(); ++i) {
            keys.append(QString::fromLatin1(metaEnum.key(i)));
            values.append(metaEnum.value(i));
            if (currentIndex < 0 && metaEnum.value(i) == curVal)
                currentIndex = i;
        }
        map.insert(QStringLiteral("enumKeys"), keys);
        map.insert(QStringLiteral("enumValues"), values);
        if (currentIndex >= 0)
            map.insert(QStringLiteral("enumCurrentIndex"), currentIndex);
    }

    QVariantMap propertyRecord(const QMetaProperty &property, const QObject *object)
    {
        QVariantMap record {
            { QStringLiteral("name"), QString::fromLatin1(property.name()) },
            { QStringLiteral("type"), QString::fromLatin1(property.typeName()) },
            { QStringLiteral("writable"), property.isWritable() },
            { QStringLiteral("readable"), property.isReadable() },
            { QStringLiteral("constant"), property.isConstant() },
            { QStringLiteral("enumType"), property.isEnumType() },
            { QStringLiteral("stored"), property.isStored() },
            { QStringLiteral("resettable"), property.isResettable() },
            { QStringLiteral("designable"), property.isDesignable() },
        };
        if (property.isEnumType()) {
            const int current = object ? enumValue(property.read(object)) : -1;
            fillEnumData(record, property.enumerator(), current);
        }
        return record;
    }

    QStringList classChain(const QMetaObject *metaObject)
    {
        QStringList names;
        for (; metaObject; metaObject = metaObject->superClass())
            names.append(QString::fromLatin1(metaObject->className()));
        return names;
    }

} // namespace

Qml::Qml(QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , m_engine(engine)
{
}

Qml::~Qml() = default;

Qml *Qml::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(jsEngine)
    return new Qml(qmlEngine);
}

QVariantList Qml::propertyRecords(const QMetaObject *metaObject, const QObject *object,
                                  PropertyListFlags flags)
{
    QVariantList records;
    if (!metaObject) {
        qDebug() << "zel::Qml::propertyListEx" << "Null meta object" << object;
        return records;
    }
    QSet<QByteArray> taken;
    walkClasses(metaObject, [&](const QMetaObject *cls) {
        for (int i = cls->propertyOffset(); i < cls->propertyCount(); ++i) {
            const QMetaProperty property = cls->property(i);
            const QByteArray name = property.name();
            if ((flags & PL_NoObjectName) && name == "objectName")
                continue;
            if (taken.contains(name))
                continue;
            taken.insert(name);
            records.append(propertyRecord(property, object));
        }
    });
    return records;
}

QStringList Qml::propertyList(QObject *object)
{
    QStringList names;
    if (!object)
        return names;
    walkClasses(object->metaObject(), [&](const QMetaObject *cls) {
        for (int i = cls->propertyOffset(); i < cls->propertyCount(); ++i)
            names.append(QString::fromLatin1(cls->property(i).name()));
    });
    return names;
}

QVariantList Qml::propertyListEx(QObject *object, PropertyListFlags flags)
{
    if (!object)
        return QVariantList();
    return propertyRecords(object->metaObject(), object, flags);
}

QVariantList Qml::propertyListExType(const QByteArray &type, PropertyListFlags flags)
{
    return propertyRecords(metaObjectOfType(pointerTypeName(type)), nullptr, flags);
}

QVariantMap Qml::propertyData(const QObject *object, const QByteArray &prop)
{
    if (!object)
        return QVariantMap();
    const QMetaObject *metaObject = object->metaObject();
    const int index = metaObject->indexOfProperty(prop.constData());
    if (index < 0) {
        qWarning() << "zel::Qml::propertyData" << "Property not found on object:" << object
                   << "name:" << prop;
        return QVariantMap();
    }
    return propertyRecord(metaObject->property(index), object);
}

QString Qml::typeOfProperty(QObject *target, const QString &property)
{
    if (!target)
        return QString();
    const QMetaObject *metaObject = target->metaObject();
    const int index = metaObject->indexOfProperty(property.toUtf8().constData());
    return index < 0 ? QString() : QString::fromLatin1(metaObject->property(index).typeName());
}

void Qml::objectSetProperty(QObject *object, const QString &name, const QVariant &value)
{
    if (!object)
        return;
    // A name the class does not declare becomes a dynamic property, which Qt reports as false.
    if (!object->setProperty(name.toUtf8().constData(), value)) {
        qWarning() << "zel::Qml::objectSetProperty" << "Property" << name << "on" << object
                   << "did not exist.";
    }
}

QVariantList Qml::metaObjectMethods(const QMetaObject *metaObject)
{
    QVariantList records;
    QSet<QByteArray> taken;
    walkClasses(metaObject, [&](const QMetaObject *cls) {
        for (int i = cls->methodOffset(); i < cls->methodCount(); ++i) {
            const QMetaMethod method = cls->method(i);
            if (method.methodType() != QMetaMethod::Method)
                continue;
            const QByteArray name = method.name();
            if (taken.contains(name))
                continue;
            taken.insert(name);
            records.append(methodRecord(method));
        }
    });
    return records;
}

QVariantList Qml::methodList(QObject *object)
{
    return object ? metaObjectMethods(object->metaObject()) : QVariantList();
}

QVariantList Qml::methodListType(const QByteArray &typeName)
{
    const QMetaType metaType = QMetaType::fromName(typeName);
    const QMetaObject *metaObject = metaType.metaObject();
    qDebug() << "zel::Qml::methodListType" << typeName << metaType.isValid() << metaType.id()
             << static_cast<const void *>(metaObject)
             << metaType.flags().testFlag(QMetaType::PointerToQObject)
             << metaType.flags().testFlag(QMetaType::IsGadget);
    return metaObject ? metaObjectMethods(metaObject) : QVariantList();
}

QString Qml::objectClassName(const QObject *obj)
{
    return obj ? QString::fromLatin1(obj->metaObject()->className()) : QString();
}

QStringList Qml::objectClassHierarchy(QObject *o)
{
    return o ? classChain(o->metaObject()) : QStringList();
}

QStringList Qml::typeClassHierarchy(const QByteArray &typeName)
{
    if (typeName.isEmpty())
        return QStringList();
    const QMetaObject *metaObject = metaObjectOfType(pointerTypeName(typeName));
    if (!metaObject) {
        qDebug() << "zel::Qml::typeClassHierarchy" << "Type not registered:" << typeName
                 << ". Missing ZEL_JSON_SERIALIZABLE/qRegisterMetaType macro?";
        return QStringList();
    }
    return classChain(metaObject);
}

bool Qml::instanceOf(QObject *obj, const QByteArray &typeName)
{
    if (!obj || typeName.isEmpty())
        return false;
    const QMetaObject *metaObject = metaObjectOfType(pointerTypeName(typeName));
    return metaObject && obj->metaObject()->inherits(metaObject);
}

bool Qml::isQObject(const QVariant &value)
{
    return value.metaType().flags().testFlag(QMetaType::PointerToQObject);
}

QVariantMap Qml::enumData(const QByteArray &typeName, int curVal)
{
    QMetaEnum metaEnum;
    if (!findEnum("zel::Qml::enumData", typeName, &metaEnum))
        return QVariantMap();
    QVariantMap record;
    fillEnumData(record, metaEnum, curVal);
    return record;
}

QString Qml::enumKey(const QByteArray &typeName, int curVal)
{
    QMetaEnum metaEnum;
    if (!findEnum("zel::Qml::enumKey", typeName, &metaEnum))
        return QString();
    return QString::fromLatin1(metaEnum.valueToKey(curVal));
}

QObjectList Qml::ancestors(QObject *obj)
{
    QObjectList list;
    for (QObject *o = obj ? obj->parent() : nullptr; o; o = o->parent())
        list.append(o);
    return list;
}

QObjectList Qml::itemAncestors(QQuickItem *item)
{
    QObjectList list;
    for (QQuickItem *i = item ? item->parentItem() : nullptr; i; i = i->parentItem())
        list.append(i);
    return list;
}

bool Qml::isAncestorOf(QObject *ancestor, QObject *descendant)
{
    if (!ancestor)
        return false;
    for (QObject *o = descendant; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

QString Qml::objectNamePath(QObject *obj)
{
    QStringList names;
    for (QObject *o = obj; o; o = o->parent()) {
        if (!o->objectName().isEmpty())
            names.prepend(o->objectName());
    }
    return names.join(QLatin1Char('/'));
}

namespace {

// A parentless object returned to script becomes the script's, unless its ownership was set:
// the collector would delete a window that C++ made (a QQuickView, the test windows). A window
// that script made keeps its script ownership.
QQuickWindow *keptByOwner(QQuickWindow *window)
{
    if (window && QQmlEngine::objectOwnership(window) == QQmlEngine::CppOwnership)
        QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

} // namespace

QQuickWindow *Qml::windowOf(QObject *obj)
{
    QObject *current = obj;
    while (current) {
        if (auto *item = qobject_cast<QQuickItem *>(current)) {
            if (item->window())
                return keptByOwner(item->window());
            // An item outside any window and scene ends the walk.
            current = item->parentItem();
            continue;
        }
        if (auto *window = qobject_cast<QQuickWindow *>(current))
            return keptByOwner(window);
        current = current->parent();
    }
    return nullptr;
}

QString Qml::finishActiveEdit(QObject *obj)
{
    QQuickWindow *window = windowOf(obj);
    QQuickItem *field = window ? window->activeFocusItem() : nullptr;
    if (!field || field->metaObject()->indexOfSignal("editingFinished()") < 0)
        return {};
    const QString typed = field->property("text").toString();
    const QVariant acceptable = field->property("acceptableInput");
    const bool valid = !acceptable.isValid() || acceptable.toBool();
    field->setFocus(false);
    // A field that is its own focus scope's root keeps the active focus: the window takes it.
    if (field->hasActiveFocus())
        window->contentItem()->forceActiveFocus();
    // An editor that checks the text itself sets `refused` on its field when it turns it down.
    return valid && !field->property("refused").toBool() ? QString() : typed;
}

void Qml::setObjectParent(QObject *object, QObject *parent)
{
    if (object)
        object->setParent(parent);
}

void Qml::objectDeleteLater(QObject *obj)
{
    if (obj)
        obj->deleteLater();
}

void Qml::connectDestroyToDelete(QObject *parent, QObject *deleteMe)
{
    if (!parent || !deleteMe)
        return;
    connect(parent, &QObject::destroyed, deleteMe, &QObject::deleteLater);
}

void Qml::stackBefore(QQuickItem *itemToMove, const QQuickItem *beforeThisItem)
{
    if (itemToMove && beforeThisItem && itemToMove != beforeThisItem)
        itemToMove->stackBefore(beforeThisItem);
}

void Qml::stackAfter(QQuickItem *itemToMove, const QQuickItem *afterThisItem)
{
    if (itemToMove && afterThisItem && itemToMove != afterThisItem)
        itemToMove->stackAfter(afterThisItem);
}

void Qml::moveToFront(QQuickItem *contentItem, QQuickItem *container)
{
    if (!contentItem || !container)
        return;
    QQuickItem *child = contentItem;
    while (child && child->parentItem() != container)
        child = child->parentItem();
    if (!child)
        return;
    const QList<QQuickItem *> siblings = container->childItems();
    if (!siblings.isEmpty() && siblings.last() != child)
        child->stackAfter(siblings.last());
}

QQmlComponent *Qml::createComponent(const QByteArray &data, QObject *parent)
{
    if (!m_engine)
        return nullptr;
    auto *component = new QQmlComponent(m_engine, parent);
    QQmlEngine::setObjectOwnership(component, QQmlEngine::JavaScriptOwnership);
    component->setData(data, QUrl());
    if (component->isError()) {
        qmlWarning(this) << component->errorString();
        delete component;
        return nullptr;
    }
    return component;
}

namespace {

// Module and type names become QML text: only a dotted URI and a type name can pass.
bool isModuleName(const QString &uri)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QStringLiteral("[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*")));
    return pattern.match(uri).hasMatch();
}

bool isTypeName(const QString &type)
{
    static const QRegularExpression pattern(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Z][A-Za-z0-9_]*")));
    return pattern.match(type).hasMatch();
}

} // namespace

QQmlComponent *Qml::component(const QString &uri, const QString &type)
{
    if (!m_engine)
        return nullptr;
    if (!isModuleName(uri) || !isTypeName(type))
        return nullptr;

    const QPair<QString, QString> key(uri, type);
    QQmlComponent *component = m_components.value(key);
    if (!component) {
        component = new QQmlComponent(m_engine, this);
        // Kept in error as well: a missing type is not looked for again on every request.
        component->setData(QStringLiteral("import %1\n%2{}").arg(uri, type).toUtf8(), QUrl());
        QQmlEngine::setObjectOwnership(component, QQmlEngine::CppOwnership);
        m_components.insert(key, component);
    }
    return component;
}

namespace {

// Hands the new object its parent before its bindings run and it completes, then its initial
// properties; a required property left unset fails the incubation, and no object comes back.
class ParentingIncubator : public QQmlIncubator
{
public:
    ParentingIncubator(QObject *parent, const QVariantMap &props)
        : QQmlIncubator(QQmlIncubator::Synchronous)
        , m_parent(parent)
    {
        setInitialProperties(props);
    }

protected:
    void setInitialState(QObject *object) override
    {
        if (m_parent) {
            object->setParent(m_parent);
            if (auto *item = qobject_cast<QQuickItem *>(object)) {
                auto *parentItem = qobject_cast<QQuickItem *>(m_parent.data());
                if (auto *window = qobject_cast<QQuickWindow *>(m_parent.data()))
                    parentItem = window->contentItem();
                item->setParentItem(parentItem);
            }
        }
        QQmlIncubator::setInitialState(object);
    }

private:
    QPointer<QObject> m_parent;
};

} // namespace

QObject *Qml::loadQml(const QString &url, const QString &type, const QVariantMap &props,
                      QObject *parent)
{
    QQmlComponent *compiled = component(url, type);
    if (!compiled || !compiled->isReady())
        return nullptr;
    ParentingIncubator incubator(parent, props);
    compiled->create(incubator, m_engine->rootContext());
    if (!incubator.isReady()) {
        incubator.clear();
        return nullptr;
    }
    QObject *object = incubator.object();
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
}

QObject *Qml::singleton(const QString &uri, const QString &type)
{
    if (!m_engine || !isModuleName(uri) || !isTypeName(type))
        return nullptr;
    const QPair<QString, QString> key(uri, type);
    if (QObject *known = m_singletons.value(key))
        return known;
    // Importing the module registers its types; a singleton written in QML is known only to the
    // import, so the lookup reads it through one. `typeof` keeps a missing name from throwing.
    QQmlComponent importer(m_engine);
    importer.setData(QStringLiteral("import QtQml\nimport %1 as Module\nQtObject {\n"
                                    "    readonly property QtObject value: typeof Module.%2 "
                                    "=== \"object\" ? Module.%2 : null\n}")
                             .arg(uri, type)
                             .toUtf8(),
                     QUrl());
    std::unique_ptr<QObject> probe(importer.isReady() ? importer.create() : nullptr);
    QObject *found = probe ? probe->property("value").value<QObject *>() : nullptr;
    if (!found) {
        qmlWarning(this) << "no singleton " << type << " in " << uri
                         << (importer.isError() ? QLatin1String(": ") + importer.errorString()
                                                : QString());
        return nullptr;
    }
    m_singletons.insert(key, found);
    return found;
}

QQmlComponent *Qml::cachedComponent(const QString &uri, const QString &type) const
{
    return m_components.value(QPair<QString, QString>(uri, type));
}

QByteArray Qml::stringToByteArray(const QString &string)
{
    return string.toUtf8();
}

QString Qml::byteArrayToString(const QByteArray &array)
{
    return QString::fromUtf8(array);
}

int Qml::byteArrayLength(const QByteArray &array)
{
    return int(array.size());
}

QByteArray Qml::jsonToByteArray(const QJsonValue &json)
{
    if (json.isObject())
        return QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    if (json.isArray())
        return QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    qWarning() << "zel::Qml::jsonToByteArray" << "JSON is not an array or object:" << json;
    return QByteArray();
}

QJsonValue Qml::byteArrayToJson(const QByteArray &array)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(array, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "zel::Qml::byteArrayToJson" << "JSON decoding error:"
                   << error.errorString();
        return QJsonValue::Null;
    }
    if (document.isArray())
        return document.array();
    if (document.isObject())
        return document.object();
    return QJsonValue::Null;
}

void Qml::log(const QString &category, const QString &msg)
{
    // The logger keeps only a pointer to the name; the message is handled before it goes.
    const QByteArray name = category.toUtf8();
    QMessageLogger(nullptr, 0, nullptr, name.constData()).info().noquote() << msg;
}

QFont Qml::familyAndSize(const QFont &font, bool italic)
{
    QFont result;
    result.setFamily(font.family());
    if (font.pixelSize() > 0)
        result.setPixelSize(font.pixelSize());
    else
        result.setPointSizeF(font.pointSizeF());
    result.setItalic(italic);
    return result;
}

QString Qml::keySequenceToNativeText(const QVariant &keySequence)
{
    if (!keySequence.isValid())
        return QString();
    switch (keySequence.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        bool ok = false;
        const int code = keySequence.toInt(&ok);
        const QList<QKeySequence> bindings =
                ok ? QKeySequence::keyBindings(QKeySequence::StandardKey(code))
                   : QList<QKeySequence>();
        return bindings.isEmpty() ? QString() : bindings.first().toString(QKeySequence::NativeText);
    }
    case QMetaType::QString:
        return QKeySequence(keySequence.toString(), QKeySequence::PortableText)
                .toString(QKeySequence::NativeText);
    default:
        break;
    }
    qWarning() << "zel::Qml::keySequenceToNativeText" << "Unknown key sequence type" << keySequence;
    return QString();
}

bool Qml::modalPopupOpen(QQuickItem *overlay, const QVariantList &ignored)
{
    if (!overlay)
        return false;
    QSet<const QObject *> skipped;
    for (const QVariant &value : ignored)
        skipped.insert(value.value<QObject *>());
    // The popups declared inside an ignored one (a menu's submenus) are ignored with it.
    const auto isSkipped = [&skipped](const QObject *popup) {
        for (const QObject *o = popup; o; o = o->parent()) {
            if (skipped.contains(o))
                return true;
        }
        return false;
    };
    // An open popup puts its item into the overlay; the item belongs to the popup.
    const QList<QQuickItem *> children = overlay->childItems();
    for (const QQuickItem *child : children) {
        const QObject *popup = child->parent();
        if (!child->isVisible() || !popup || !popup->inherits("QQuickPopup")
            || popup->inherits("QQuickToolTip") || isSkipped(popup))
            continue;
        // Popup.CloseOnEscape
        constexpr int closeOnEscape = 0x10;
        if (popup->property("modal").toBool()
            || (popup->property("closePolicy").toInt() & closeOnEscape))
            return true;
    }
    return false;
}

} // namespace zel
