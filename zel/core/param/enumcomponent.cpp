/*
 * Turns a parameter's coded value into readable text by keeping a list of key and text pairs and
 * the row that fits the current value. A change of the table, the field names or the enumeration
 * only schedules a rebuild; updateNow() then refills the model from the table if there is one,
 * else from the enumeration, and selects the row again. A change of the parameter's value skips
 * the rebuild and goes straight to the selection. Texts made from an enumeration are cached for
 * the whole process.
 */
#include "zel/core/param/enumcomponent.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

namespace zel {

namespace {

const JsonTypeRegistration<EnumComponent> s_type(QStringLiteral("zel::EnumComponent"));

struct EnumComponentFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId type) override
    {
        Q_UNUSED(type)
        return new EnumComponent(parameter);
    }
};

// Static storage keeps the registered pointer good for the life of the program. It is defined
// before the flag below because objects of one source file are initialised in the order of their
// definitions.
EnumComponentFactory s_enumComponentFactory;
const bool s_enumComponentRegistered =
        Parameter::registerComponentFactory(Parameter::CID_Enum, &s_enumComponentFactory);

// Qt 6.4 gives an enumeration no meta type of its own; its class and name identify it.
using EnumIdentity = std::pair<const QMetaObject *, QByteArray>;

EnumIdentity identityOf(const QMetaEnum &e)
{
    return {e.enclosingMetaObject(), QByteArray(e.name())};
}

EnumComponent::Entries computeEntries(const QMetaEnum &e)
{
    static const QRegularExpression lowerRun(QStringLiteral("[a-z]+"));
    static const QRegularExpression lowerUpper(QStringLiteral("([a-z])([A-Z])"));
    // Without its lower-case runs "ValveState" leaves "VS", so the prefix looked for is "VS_".
    QString prefix = QString::fromLatin1(e.enumName());
    prefix.remove(lowerRun);
    prefix.append(QLatin1Char('_'));

    EnumComponent::Entries entries;
    for (int i = 0; i < e.keyCount(); ++i) {
        entries.keys.append(QVariant(e.value(i)));
        QString text = QString::fromLatin1(e.key(i));
        if (text.startsWith(prefix))
            text.remove(0, prefix.size());
        text.replace(QLatin1Char('_'), QLatin1Char(' '));
        // Each insertion shifts the later match positions by one.
        QList<qsizetype> positions;
        auto it = lowerUpper.globalMatch(text);
        while (it.hasNext())
            positions.append(it.next().capturedEnd() - 1);
        // "HalfOpenNow" matches "fO" and "nN", giving positions 4 and 8; the spaces go in at 4 and
        // 9, which yields "Half Open Now". "PIDMode" has no lower-to-upper step and stays whole.
        for (qsizetype k = 0; k < positions.size(); ++k)
            text.insert(positions.at(k) + k, QLatin1Char(' '));
        entries.texts.append(text);
    }
    return entries;
}

} // namespace

const EnumComponent::Entries &EnumComponent::enumKeyValueEntries(const QMetaEnum &metaEnum)
{
    // The returned reference points into this hash, and a later insertion may move its contents:
    // copy what has to outlive the next call.
    static QHash<EnumIdentity, Entries> cache;
    const EnumIdentity id = identityOf(metaEnum);
    auto it = cache.constFind(id);
    if (it == cache.constEnd())
        it = cache.insert(id, computeEntries(metaEnum));
    return *it;
}

EnumComponent::EnumComponent(QObject *parent)
    : QObject(parent)
    , m_parameter(qobject_cast<Parameter *>(parent))
{
    // With a parent that is no Parameter the list still works, but the current value stays
    // invalid.
    if (m_parameter)
        connect(m_parameter, &Parameter::valueChanged, this, &EnumComponent::keyChangedHandler);
    connect(this, &EnumComponent::tableChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::keyFieldChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::valueFieldChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::metaEnumChanged, this, &EnumComponent::scheduleUpdate);
}

EnumComponent::~EnumComponent() = default;

void EnumComponent::tableDestroyedHandler(QObject *o)
{
    // Only the current table's destroyed signal reaches this slot; the table is half gone, so
    // nothing of it is touched.
    Q_UNUSED(o)
    m_tableConnections.clear();
    m_table = nullptr;
    emit tableChanged();
}

void EnumComponent::setKeyField(const QString &keyField)
{
    if (m_keyField == keyField)
        return;
    m_keyField = keyField;
    emit keyFieldChanged();
}

void EnumComponent::setValueField(const QString &valueField)
{
    if (m_valueField == valueField)
        return;
    m_valueField = valueField;
    emit valueFieldChanged();
}

void EnumComponent::setMetaEnum(const QMetaEnum &metaEnum)
{
    if (identityOf(metaEnum) == identityOf(m_metaEnum))
        return;
    m_metaEnum = metaEnum;
    emit metaEnumChanged();
}

void EnumComponent::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, &EnumComponent::updateNow);
}

void EnumComponent::updateNow()
{
    // Reset before the rebuild, so that a source changed by a listener during it schedules another
    // pass.
    m_updatePending = false;
    if (m_table) {
        loadTableEntries();
    } else if (m_metaEnum.isValid()) {
        const Entries &entries = enumKeyValueEntries(m_metaEnum);
        m_model->setEntries(entries.keys, entries.texts);
    } else {
        m_model->clear();
    }
    // The same value may now have another row or text, so the selection is refreshed before
    // validity is announced.
    keyChangedHandler();
    const bool valid = m_table || m_metaEnum.isValid();
    if (valid != m_valid) {
        m_valid = valid;
        emit validChanged();
    }
}

// Index and text are compared separately because a rebuild can change the text of an unchanged
// row. The index signal comes first: a listener to it still reads the previous currentValue.
void EnumComponent::keyChangedHandler()
{
    const QVariant value = m_parameter ? m_parameter->value() : QVariant();
    const int index = indexOfKey(value);
    if (index != m_currentModelIndex) {
        m_currentModelIndex = index;
        emit currentModelIndexChanged();
    }
    const QString text = index >= 0 ? m_model->values().value(index).toString() : value.toString();
    if (text != m_currentValue) {
        m_currentValue = text;
        emit currentValueChanged();
    }
}

int EnumComponent::indexOfKey(const QVariant &key) const
{
    // Qt 6 compares numeric variants by value, so a key of int 2 matches 2.0, but not the text
    // "2".
    return int(m_model->keys().indexOf(key));
}

QString EnumComponent::keyToValue(const QVariant &key) const
{
    const int index = indexOfKey(key);
    return index >= 0 ? m_model->values().value(index).toString() : key.toString();
}

QVariant EnumComponent::keyFromValue(const QString &value) const
{
    const qsizetype index = m_model->values().indexOf(QVariant(value));
    return index >= 0 ? m_model->keys().at(index) : QVariant();
}

} // namespace zel
