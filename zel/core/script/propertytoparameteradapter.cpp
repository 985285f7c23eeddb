/*
 * Copies values between a QObject property and a parameter, in both directions. create() walks the
 * path, makes the Parameter and attaches an adapter to it; the adapter then listens to the
 * property's change signal on one side and to rawChanged on the other. convertToType() shapes
 * values on their way into the property and serves PropertyBinding as well.
 */
#include "zel/core/script/propertytoparameteradapter.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QMetaEnum>

namespace zel {

bool convertToType(const QMetaProperty &property, QVariant &value)
{
    if (property.isEnumType()) {
        bool ok = false;
        const int i = value.toInt(&ok);
        const QMetaEnum enumerator = property.enumerator();
        // In an enum with the values 0, 1 and 2, a 7 is refused. A value that does not convert to
        // int, such as the text of a key, is left for write() to deal with.
        if (ok && !enumerator.valueToKey(i)) {
            qWarning() << "[convertToType] Value" << i << "is not in enum" << enumerator.name();
            return false;
        }
        return true;
    }
    if (property.metaType() == QMetaType::fromType<QList<double>>()) {
        QList<double> list;
        const QVariantList items = value.toList();
        list.reserve(items.size());
        // Items that are not numbers become 0: the list "1.5", "x", 2 gives 1.5, 0, 2.
        for (const QVariant &item : items)
            list.append(item.toDouble());
        value = QVariant::fromValue(list);
        return true;
    }
    return true;
}

PropertyToParameterAdapter::PropertyToParameterAdapter(Parameter *parameter, QObject *object,
                                                       const QMetaProperty &property)
    : QObject(parameter)
    , m_parameter(parameter)
    , m_object(object)
    , m_property(property)
{
    Q_ASSERT(property.hasNotifySignal());
    // The signal is known only at run time, so both ends are connected as meta-methods. The slot
    // is found by its text, so renaming propertyChanged() means changing this string too.
    const int slot = staticMetaObject.indexOfSlot("propertyChanged()");
    connect(object, property.notifySignal(), this, staticMetaObject.method(slot));
    // The first copy is made before rawChanged is connected, so it is not written straight back
    // into the property.
    parameter->setRaw(property.read(object));
    parameter->updateValueFromRaw(now());
    connect(parameter, &Parameter::rawChanged, this, &PropertyToParameterAdapter::updateProperty);
}

PropertyToParameterAdapter::~PropertyToParameterAdapter() = default;

Parameter *PropertyToParameterAdapter::create(QObject *parameterParent, Context *context,
                                              QObject *owner, const QString &propertyPath)
{
    const QStringList parts = propertyPath.split(QLatin1Char('.'));
    QObject *obj = owner;
    for (int i = 0; i < parts.size(); ++i) {
        if (!obj) {
            qWarning() << "Object doesn't exist" << propertyPath;
            return nullptr;
        }
        const QMetaObject *meta = obj->metaObject();
        const int index = meta->indexOfProperty(parts.at(i).toLatin1().constData());
        if (index < 0)
            continue;
        const QMetaProperty property = meta->property(index);
        if (i + 1 < parts.size()) {
            if (!(property.metaType().flags() & QMetaType::PointerToQObject)) {
                qWarning() << "Property doesn't exist" << propertyPath;
                return nullptr;
            }
            // A null pointer read here is caught at the top of the next round.
            obj = property.read(obj).value<QObject *>();
            continue;
        }
        // A property without a change signal cannot be mirrored.
        if (!property.hasNotifySignal())
            return nullptr;
        auto *parameter = new Parameter(parameterParent, context, nullptr, 0, 0, propertyPath);
        new PropertyToParameterAdapter(parameter, obj, property);
        return parameter;
    }
    return nullptr;
}

void PropertyToParameterAdapter::propertyChanged()
{
    if (!m_object)
        return;
    // This can come back through updateProperty() as a write of the same value; a setter that
    // signals only real changes ends the round there.
    m_parameter->setRaw(m_property.read(m_object));
    m_parameter->updateValueFromRaw(now());
}

void PropertyToParameterAdapter::updateProperty()
{
    if (!m_object)
        return;
    // Conversion works on a copy, so the parameter keeps its raw value even when the property
    // takes another form of it or refuses it.
    QVariant v = m_parameter->raw();
    if (convertToType(m_property, v) && !m_property.write(m_object, v))
        qWarning() << "[propertyparameteradapter] Error writing:" << m_property.name();
}

} // namespace zel
