/*
 * Reads the weight of a balance and tares it by sending short text commands through one line
 * client. A read travels from readRaw() as a message whose reply completeRead() turns into a
 * number or an error for the collector. Parameters come from a fixed table and are made the first
 * time parm() is asked to create them. Scripts get a small value that forwards to the device.
 */
#include "zel/drivers/ohaus/ohauspioneer.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/ohaus/ohauspioneertable.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJSEngine>
#include <QJsonObject>

#include <algorithm>

namespace zel {

namespace {

const JsonTypeRegistration<OhausPioneer> s_type(QStringLiteral("zel::OhausPioneer"));

// Returns a pointer into the table itself, or null for an unknown name.
const OhausPioneerTableEntry *findRow(const QString &name)
{
    const auto it = std::find_if(ohausPioneerTable.begin(), ohausPioneerTable.end(),
                                 [&name](const OhausPioneerTableEntry &row) {
                                     return name == row.name;
                                 });
    return it == ohausPioneerTable.end() ? nullptr : &*it;
}

// Ends in deliverRead() on every path, so the collector hears of a failed message too. If the
// parameter was deleted meanwhile, the reply is not parsed and the value stays empty.
void completeRead(LineMessage *message, const QPointer<Parameter> &param, IoCollector *collector)
{
    QVariant value;
    QString error = message->error;
    if (error.isEmpty() && param && param->paramId() == 0) {
        // The number is the first word: "   12.50 g" is simplified to "12.50 g" and split into
        // "12.50" and "g".
        const QList<QByteArray> parts = message->reply.simplified().split(' ');
        double number = 0;
        // Also an empty line or the balance's "ES": never a reading of 0.
        if (parseReplyNumber(parts.value(0), &number))
            value = number;
        else
            error = unreadableNumberError(message->reply);
    }
    Device::deliverRead(param.data(), collector, value, error);
}

// An index past the last word gives an empty array, so a short reply needs no length check.
QByteArray part(const QByteArray &line, qsizetype index)
{
    const QList<QByteArray> parts = line.simplified().split(' ');
    return parts.value(index);
}

} // namespace

SOhausPioneer::SOhausPioneer(OhausPioneer *device)
    : m_device(device)
{
}

void SOhausPioneer::tare()
{
    if (m_device)
        m_device->tare();
}

OhausPioneer::OhausPioneer(QObject *parent, Context *context)
    : OwnedClientDevice<SimpleDevice>(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("protocol"));
}

OhausPioneer::~OhausPioneer() = default;

void OhausPioneer::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    if (param->paramId() != 0) {
        // The collector is completed at once and nothing is sent.
        collector->complete(IoResult(QStringLiteral("Parameter is not readable")));
        return;
    }
    auto *message = new LineMessage("IP", flags);
    // The parameter may be deleted before the reply comes, hence the QPointer. The collector is
    // held by a bare pointer and must live until then.
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeRead(static_cast<LineMessage *>(m), param, collector);
    });
    m_client.send(message);
}

void OhausPioneer::writeRaw(Parameter *, const QVariant &, IoCollector *collector, Zel::IoFlags)
{
    collector->complete(IoResult(QStringLiteral("Parameter is not writable")));
}

Parameter *OhausPioneer::parm(const QString &key, bool create)
{
    // Looked up first, so a key has one Parameter however often it is asked for.
    if (Parameter *existing = m_parameters.value(key))
        return existing;
    if (!create)
        return nullptr;
    const OhausPioneerTableEntry *row = findRow(key);
    if (!row)
        return nullptr;
    auto *param = new Parameter(this, row->number, 0, QString(row->name));
    param->setWritable(false);
    param->setPolled(true);
    // Stored under the object name but looked up by key, so the two must stay equal. Inserted
    // before the signal, so that a receiver already finds it.
    m_parameters.insert(param->objectName(), param);
    emit constructedParametersChanged();
    return param;
}

// Lists the whole table, including parameters not made yet.
QStringList OhausPioneer::parmKeys() const
{
    QStringList keys;
    for (const OhausPioneerTableEntry &row : ohausPioneerTable)
        keys.append(QString(row.name));
    return keys;
}

void OhausPioneer::tare()
{
    auto *message = new LineMessage("T");
    message->setTarget(this, [](OhausPioneer *self, Message *m) {
        const auto *reply = static_cast<LineMessage *>(m);
        // "ES" arrives as an ordinary reply without a message error, so it is tested separately.
        if (reply->error.isEmpty() && reply->reply != "ES") {
            // Logs the third and fourth words: for "A B 0.50 g", these are "0.50" and "g".
            qInfo().noquote() << "[pioneer]" << self->objectName() << "Tare"
                              << QString::fromLatin1(part(reply->reply, 2))
                              << QString::fromLatin1(part(reply->reply, 3));
        } else {
            qInfo() << "[pioneer]" << self->objectName() << "Tare error:" << reply->error;
        }
    });
    m_client.send(message);
}

void OhausPioneer::connected()
{
    // The state is read from the client, and a repeat of the same state emits nothing.
    const bool now = m_client.connected();
    if (now == m_connected)
        return;
    m_connected = now;
    emit readyChanged();
}

QJSValue OhausPioneer::toScriptValue(ScriptEngine *engine)
{
    return jsEngineOf(engine)->toScriptValue(SOhausPioneer(this));
}

QMetaType OhausPioneer::scriptType() const
{
    // Must name the same type that toScriptValue() wraps.
    return QMetaType::fromType<SOhausPioneer>();
}

} // namespace zel
