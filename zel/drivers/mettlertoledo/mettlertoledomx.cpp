/*
 * Drives a balance by text commands over its own client: weight reads, display text, tare,
 * adjustment, and a reset whose answer makes the device ready. Each action queues an
 * MtSicsMessage; parseBuffer() collects reply lines in it until the reply is complete, and the
 * message's target takes over from there. Parameters are made on first request from a table sorted
 * by name, whose number picks the direction: 0 is read, 1 is written. Scripts get a small wrapper
 * value that forwards its calls to the device.
 */
#include "zel/drivers/mettlertoledo/mettlertoledomx.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/drivers/mettlertoledo/mettlertoledomxtable.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJSEngine>
#include <QJsonObject>

#include <algorithm>

namespace zel {

namespace {

const JsonTypeRegistration<MettlerToledoMx> s_deviceType(QStringLiteral("zel::MettlerToledoMx"));
const JsonTypeRegistration<MtSicsClient> s_clientType(QStringLiteral("zel::MtSicsClient"));

// A binary search, so the table must stay sorted by name in QString::compare order; a row out of
// place may not be found although parmKeys() lists it. lower_bound gives the first name not below
// the key, hence the test for equality.
const MettlerToledoMxTableEntry *findRow(const QString &name)
{
    const auto it = std::lower_bound(mettlerToledoMxTable.begin(), mettlerToledoMxTable.end(), name,
                                     [](const MettlerToledoMxTableEntry &row, const QString &key) {
                                         return QString::compare(row.name, key) < 0;
                                     });
    if (it == mettlerToledoMxTable.end() || it->name != name)
        return nullptr;
    return &*it;
}

bool singleReplyOf(const Parameter *param)
{
    const MettlerToledoMxTableEntry *row = findRow(param->objectName());
    return row && row->options[0] != 0;
}

// The fields of a weight or tare line: runs of blanks separate them.
QByteArray weightField(const QByteArrayList &lines, qsizetype index)
{
    // Splitting "S S    12.34 g" leaves empty pieces between the blanks; once they are removed,
    // index 2 is "12.34" and index 3 is "g". A missing line or too few fields gives an empty
    // array.
    QByteArrayList fields = lines.value(0).split(' ');
    fields.removeAll(QByteArray());
    return fields.value(index);
}

// The fields of a status line: every single blank separates two of them.
QByteArray statusField(const QByteArray &line, qsizetype index)
{
    // Empty pieces are kept, so the exact position counts: in "C3 B" index 1 is "B", but with two
    // blanks between them it would be empty.
    return line.split(' ').value(index);
}

} // namespace

MtSicsMessage::MtSicsMessage(const QByteArray &command, bool singleReply)
    : command(command)
    , singleReply(singleReply)
{
}

MtSicsMessage::~MtSicsMessage() = default;

QString MtSicsMessage::toString() const
{
    return Message::toString() + QStringLiteral(",command=") + QString::fromUtf8(command);
}

// ---------------------------------------------------------------------------------------------
// MtSicsClient

MtSicsClient::MtSicsClient(QObject *parent, Context *context)
    : MessageClient(parent, context)
{
}

MtSicsClient::~MtSicsClient() = default;

Message *MtSicsClient::parseBuffer(QByteArray &buffer, MessageQueue &inflight)
{
    auto *message = static_cast<MtSicsMessage *>(inflight.oldest());
    if (!message) {
        buffer.clear();
        return nullptr;
    }
    for (;;) {
        const QByteArray line = takeLine(buffer);
        // No line to take yet: the lines gathered so far stay in the message, and the next call
        // goes on from there.
        if (line.isNull())
            return nullptr;
        message->replyLines.append(line);
        if (line == "ES")
            message->error = QStringLiteral("Syntax Error");
        else if (line == "ET")
            message->error = QStringLiteral("Transmission Error");
        else if (line == "EL")
            message->error = QStringLiteral("Logical Error");
        // A single-reply message ends with its first line, even one with status "B". Otherwise "C3
        // B" followed by "C3 A" makes one message with two lines: the first keeps the loop going,
        // the second returns it.
        if (!message->error.isEmpty() || message->singleReply)
            return message;
        // "B": the balance goes on with more lines for the same command.
        if (statusField(line, 1) != "B")
            return message;
    }
}

QByteArray MtSicsClient::encodeMessage(const Message *message)
{
    return static_cast<const MtSicsMessage *>(message)->command + QByteArrayLiteral("\r\n");
}

// ---------------------------------------------------------------------------------------------
// SMettlerToledoMx

SMettlerToledoMx::SMettlerToledoMx(MettlerToledoMx *device)
    : m_device(device)
{
}

void SMettlerToledoMx::tare()
{
    if (m_device)
        m_device->tare();
}

void SMettlerToledoMx::clearTare()
{
    if (m_device)
        m_device->clearTare();
}

void SMettlerToledoMx::adjustInternal()
{
    if (m_device)
        m_device->adjustInternal();
}

// ---------------------------------------------------------------------------------------------
// MettlerToledoMx

MettlerToledoMx::MettlerToledoMx(QObject *parent, Context *context)
    : OwnedClientDevice<SimpleDevice>(parent, context)
    , m_client(this, context)
{
    // Readiness is told by connected(), once the balance has answered its reset.
    attachClient(&m_client, QLatin1StringView("protocol"), OwnedClient::JsonOnly);
    connect(&m_client, &MessageClient::connectedChanged, this, &MettlerToledoMx::connected);
}

MettlerToledoMx::~MettlerToledoMx()
{
    // The client goes first and fails what it holds; its last state changes are no news.
    disconnect(&m_client, nullptr, this, nullptr);
}

void MettlerToledoMx::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags)
{
    if (param->paramId() != 0) {
        collector->complete(IoResult(QStringLiteral("Parameter is not readable")));
        return;
    }
    auto *message = new MtSicsMessage("SI", singleReplyOf(param));
    message->flags = flags;
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        const auto *reply = static_cast<MtSicsMessage *>(m);
        QVariant value;
        QString error = reply->error;
        // The parameter may be gone when the reply comes; value then stays invalid and
        // deliverRead() gets a null parameter.
        if (error.isEmpty() && param && param->paramId() == 0) {
            // A reply such as "S I" has just two fields, so field 2 is empty, no number is parsed
            // and the read ends with an error.
            double weight = 0;
            // A busy or overloaded balance sends no number: never a reading of 0.
            if (parseReplyNumber(weightField(reply->replyLines, 2), &weight))
                value = weight;
            else
                error = unreadableNumberError(reply->replyLines.value(0));
        }
        Device::deliverRead(param.data(), collector, value, error);
    });
    m_client.send(message);
}

void MettlerToledoMx::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                               Zel::IoFlags flags)
{
    if (param->paramId() != 1) {
        collector->complete(IoResult(QStringLiteral("Parameter is not writable")));
        return;
    }
    const QString text = raw.toString();
    // A line end inside the quotes would end the command and start another one.
    if (std::any_of(text.cbegin(), text.cend(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        collector->complete(
            IoResult(QStringLiteral("Parameter value contains control characters")));
        return;
    }
    // An empty text, which an invalid QVariant also gives, sends "DW" instead of a pair of empty
    // quotes. The text 5" pipe becomes D "5\" pipe", because a bare quote would end the string
    // early.
    QByteArray command = "DW";
    if (!text.isEmpty()) {
        QByteArray quoted = text.toUtf8();
        quoted.replace('"', "\\\"");
        command = "D \"" + quoted + '"';
    }
    auto *message = new MtSicsMessage(command, singleReplyOf(param));
    message->flags = flags;
    message->setTarget(collector);
    m_client.send(message);
}

Parameter *MettlerToledoMx::parm(const QString &key, bool create)
{
    // Once made, a parameter is returned again for its key, never built twice. With create false,
    // a name that is in the table but not yet made gives null, just like an unknown one.
    if (Parameter *existing = m_parameters.value(key))
        return existing;
    if (!create)
        return nullptr;
    const MettlerToledoMxTableEntry *row = findRow(key);
    if (!row)
        return nullptr;
    auto *param = new Parameter(this, row->number, 0, QString(row->name));
    param->setWritable(row->options[1] != 0);
    param->setPolled(row->options[2] != 0);
    m_parameters.insert(param->objectName(), param);
    // Emitted after the insert, so that listeners already find the new parameter.
    emit constructedParametersChanged();
    return param;
}

QStringList MettlerToledoMx::parmKeys() const
{
    QStringList keys;
    for (const MettlerToledoMxTableEntry &row : mettlerToledoMxTable)
        keys.append(QString(row.name));
    return keys;
}

void MettlerToledoMx::connected()
{
    // Runs when the link comes up and when it drops. A lost link takes readiness back at once; a
    // new one merely starts the reset, and readiness waits for the answer.
    if (!m_client.connected()) {
        if (m_initialised) {
            m_initialised = false;
            emit readyChanged();
        }
        return;
    }
    auto *message = new MtSicsMessage("@");
    message->setTarget(this, [](MettlerToledoMx *self, Message *m) {
        const auto *reply = static_cast<MtSicsMessage *>(m);
        // After a failed reset m_initialised is left as it is and nothing is sent again from here;
        // the next attempt comes with the next connect.
        if (!reply->error.isEmpty()) {
            qInfo() << "[mt]" << self->objectName() << "Initialization Error:" << reply->error;
            return;
        }
        if (!self->m_initialised) {
            self->m_initialised = true;
            emit self->readyChanged();
        }
        qInfo().noquote() << "[mt]" << self->objectName() << "Initialized"
                          << QString::fromUtf8(statusField(reply->replyLines.value(0), 2));
    });
    m_client.send(message);
}

void MettlerToledoMx::tare()
{
    // The first line ends this message, whatever its status. Fields 2 and 3, logged below, are the
    // weight and its unit, placed as in a weight reply.
    auto *message = new MtSicsMessage("T", true);
    message->setTarget(this, [](MettlerToledoMx *self, Message *m) {
        const auto *reply = static_cast<MtSicsMessage *>(m);
        if (!reply->error.isEmpty()) {
            qInfo() << "[mt]" << self->objectName() << "Tare error:" << reply->error;
            return;
        }
        qInfo().noquote() << "[mt]" << self->objectName() << "Tare"
                          << QString::fromUtf8(weightField(reply->replyLines, 2))
                          << QString::fromUtf8(weightField(reply->replyLines, 3));
    });
    m_client.send(message);
}

void MettlerToledoMx::clearTare()
{
    auto *message = new MtSicsMessage("TAC");
    message->setTarget(this, [](MettlerToledoMx *self, Message *m) {
        if (!m->error.isEmpty()) {
            qInfo() << "[mt]" << self->objectName() << "Clear tare weight value error:" << m->error;
            return;
        }
        qInfo().noquote() << "[mt]" << self->objectName() << "Tare cleared";
    });
    m_client.send(message);
}

void MettlerToledoMx::adjustInternal()
{
    // Of the commands sent here, this is the only one that sets a deadline of its own.
    auto *message = new MtSicsMessage("C3");
    // The balance reports the start at once and the end only when the adjustment is done.
    message->deadline = m_client.deadlineAfter(20.0);
    message->setTarget(this, [](MettlerToledoMx *self, Message *m) {
        if (!m->error.isEmpty()) {
            qInfo() << "[mt]" << self->objectName() << "Adjustment error:" << m->error;
            return;
        }
        qInfo().noquote() << "[mt]" << self->objectName() << "Adjustment completed";
    });
    m_client.send(message);
}

QJSValue MettlerToledoMx::toScriptValue(ScriptEngine *engine)
{
    // The script value holds a copy of the wrapper, not the device itself; the wrapper's methods
    // call on to this object.
    return jsEngineOf(engine)->toScriptValue(SMettlerToledoMx(this));
}

QMetaType MettlerToledoMx::scriptType() const
{
    // Has to name the same type that toScriptValue() wraps.
    return QMetaType::fromType<SMettlerToledoMx>();
}

} // namespace zel
