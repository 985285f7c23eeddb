#include "zel/drivers/kern/kernkcp.h"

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
    : BalanceDevice(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("kcpClient"));
}

KernKcp::~KernKcp() = default;

void KernKcp::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new LineMessage("SI");
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeRead(static_cast<LineMessage *>(m), param, collector);
    });
    m_client.send(message);
}

} // namespace zel
