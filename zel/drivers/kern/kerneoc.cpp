#include "zel/drivers/kern/kerneoc.h"

#include "zel/core/param/parameter.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QPointer>

namespace zel {

namespace {

const JsonTypeRegistration<KernEoc> s_deviceType(QStringLiteral("zel::KernEoc"));
const JsonTypeRegistration<KernEocClient> s_clientType(QStringLiteral("zel::KernEocClient"));

void completeRead(KernRequest *message, const QPointer<Parameter> &param,
                  IoCollector *collector)
{
    QVariant value;
    QString error = message->error;
    if (error.isEmpty()) {
        const QByteArray &line = message->reply;
        if (line.startsWith("ST,GS") || line.startsWith("US,GS")) {
            // Between the prefix with its separator and the two closing bytes; a line of seven
            // bytes gives its last byte.
            const qsizetype length = line.size() - 8;
            const QByteArray field = line.size() <= 6 ? QByteArray()
                : length < 0                           ? line.mid(6)
                                                       : line.mid(6, length);
            double number = 0;
            if (parseReplyNumber(field, &number))
                value = number;
            else
                error = unreadableNumberError(line);
        } else {
            error = QStringLiteral("Could not parse response: ") + QString::fromLatin1(line);
        }
    }
    Device::deliverRead(param.data(), collector, value, error);
}

} // namespace

KernEocClient::KernEocClient(QObject *parent, Context *context)
    : KernClient(parent, context, FirstLine)
{
}

KernEocClient::~KernEocClient() = default;

KernEoc::KernEoc(QObject *parent, Context *context)
    : BalanceDevice(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("kernEocClient"));
}

KernEoc::~KernEoc() = default;

void KernEoc::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new KernRequest;
    message->request = "W";
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeRead(static_cast<KernRequest *>(m), param, collector);
    });
    m_client.send(message);
}

} // namespace zel
