#include "zel/core/param/enumcomponent.h"

#include "zel/core/param/parameter.h"
#include "zel/core/tables/table.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QAbstractItemModel>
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
        for (qsizetype k = 0; k < positions.size(); ++k)
            text.insert(positions.at(k) + k, QLatin1Char(' '));
        entries.texts.append(text);
    }
    return entries;
}

} // namespace

const EnumComponent::Entries &EnumComponent::enumKeyValueEntries(const QMetaEnum &metaEnum)
{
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
    if (m_parameter)
        connect(m_parameter, &Parameter::valueChanged, this, &EnumComponent::keyChangedHandler);
    connect(this, &EnumComponent::tableChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::keyFieldChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::valueFieldChanged, this, &EnumComponent::scheduleUpdate);
    connect(this, &EnumComponent::metaEnumChanged, this, &EnumComponent::scheduleUpdate);
}

EnumComponent::~EnumComponent() = default;

void EnumComponent::setTable(Table *table)
{
    if (m_table == table)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_tableConnections))
        disconnect(c);
    m_tableConnections.clear();
    m_table = table;
    if (m_table) {
        m_tableConnections.append(connect(m_table, &QObject::destroyed, this,
                                          &EnumComponent::tableDestroyedHandler));
        if (QAbstractItemModel *model = m_table->model()) {
            m_tableConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsInserted, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsMoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::rowsRemoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::headerDataChanged, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsInserted, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsMoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::columnsRemoved, this,
                                          &EnumComponent::scheduleUpdate)
                               << connect(model, &QAbstractItemModel::modelReset, this,
                                          &EnumComponent::scheduleUpdate);
        }
    }
    emit tableChanged();
}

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
    m_updatePending = false;
    if (m_table) {
        const int rows = m_table->count();
        QVariantList keys = m_table->column(m_keyField);
        QVariantList values = m_table->column(m_valueField);
        keys.resize(rows);
        values.resize(rows);
        m_model.setEntries(std::move(keys), std::move(values));
    } else if (m_metaEnum.isValid()) {
        const Entries &entries = enumKeyValueEntries(m_metaEnum);
        m_model.setEntries(entries.keys, entries.texts);
    } else {
        m_model.clear();
    }
    keyChangedHandler();
    const bool valid = m_table || m_metaEnum.isValid();
    if (valid != m_valid) {
        m_valid = valid;
        emit validChanged();
    }
}

void EnumComponent::keyChangedHandler()
{
    const QVariant value = m_parameter ? m_parameter->value() : QVariant();
    const int index = indexOfKey(value);
    if (index != m_currentModelIndex) {
        m_currentModelIndex = index;
        emit currentModelIndexChanged();
    }
    const QString text = index >= 0 ? m_model.values().value(index).toString() : value.toString();
    if (text != m_currentValue) {
        m_currentValue = text;
        emit currentValueChanged();
    }
}

int EnumComponent::indexOfKey(const QVariant &key) const
{
    return int(m_model.keys().indexOf(key));
}

QString EnumComponent::keyToValue(const QVariant &key) const
{
    const int index = indexOfKey(key);
    return index >= 0 ? m_model.values().value(index).toString() : key.toString();
}

QVariant EnumComponent::keyFromValue(const QString &value) const
{
    const qsizetype index = m_model.values().indexOf(QVariant(value));
    return index >= 0 ? m_model.keys().at(index) : QVariant();
}

QJsonValue EnumComponent::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("table"), context->objectToIdValue(m_table));
    json.insert(QStringLiteral("keyField"), m_keyField);
    json.insert(QStringLiteral("valueField"), m_valueField);
    return json;
}

void EnumComponent::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    QPointer<EnumComponent> self(this);
    context->objectFromDynId(object.value(QStringLiteral("table")), [self](QObject *o) {
        if (self)
            self->setTable(qobject_cast<Table *>(o));
    });
    setKeyField(object.value(QStringLiteral("keyField")).toString(m_keyField));
    setValueField(object.value(QStringLiteral("valueField")).toString(m_valueField));
}

} // namespace zel
