#include "zel/drivers/kernkcp.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

namespace zel {

namespace {

const JsonTypeRegistration<KernKcp> s_type(QStringLiteral("zel::KernKcp"));

void completeRead(LineMessage *message, const QPointer<Parameter> &param, IoCollector *collector)
{
    QVariant value;
    QString error = message->error;
    if (error.isEmpty()) {
        const QByteArray &line = message->reply;
        if (!line.startsWith('S')) {
            error = QStringLiteral("Could not parse response: ") + QString::fromLatin1(line);
        } else {
            const QList<QByteArray> fields = line.simplified().split(' ');
            double number = 0;
            if (fields.size() != 4)
                error = QStringLiteral("Incorrect number of fields:") + QString::fromLatin1(line);
            else if (parseReplyNumber(fields.at(2), &number))
                value = number;
            else
                error = unreadableNumberError(line);
        }
    }
    Device::deliverRead(param.data(), collector, value, error);
}

} // namespace

KernKcp::KernKcp(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_client(this, context)
    , m_measurement(new Parameter(this, 0, 0, QStringLiteral("measurement")))
{
    m_parameters.insert(m_measurement->objectName(), m_measurement);
    m_measurement->setWritable(false);
    connect(&m_client, &MessageClient::connectedChanged, this, &Device::readyChanged);
}

KernKcp::~KernKcp() = default;

bool KernKcp::ready() const
{
    return m_client.connected();
}

void KernKcp::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new LineMessage("SI");
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeRead(static_cast<LineMessage *>(m), param, collector);
    });
    m_client.send(message);
}

AutoPoller *KernKcp::autoPoller() const
{
    return m_client.autoPoller();
}

QJsonValue KernKcp::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("kcpClient"), context->toJson(&m_client));
    return json;
}

void KernKcp::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonValue client = json.toObject().value(QLatin1String("kcpClient"));
    if (client.isObject())
        context->fromJson(&m_client, client);
}

} // namespace zel
