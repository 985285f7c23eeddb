#include "zel/drivers/kern/kernprecisionbalance.h"

#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/net/lineclient.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>

namespace zel {

namespace {

Q_LOGGING_CATEGORY(lcKernPrecision, "zel.drivers.KernPrecisionBalance")
Q_LOGGING_CATEGORY(lcKernPrecisionPcb, "zel.drivers.KernPrecisionBalancePcb")

const JsonTypeRegistration<KernPrecisionBalance>
    s_balanceType(QStringLiteral("zel::KernPrecisionBalance"));
const JsonTypeRegistration<KernProtocol> s_protocolType(QStringLiteral("zel::KernProtocol"));
const JsonTypeRegistration<KernPrecisionBalancePcb>
    s_balancePcbType(QStringLiteral("zel::KernPrecisionBalancePcb"));
const JsonTypeRegistration<KernProtocolPcb>
    s_protocolPcbType(QStringLiteral("zel::KernProtocolPcb"));

// The data line of an "O8" read: "<sign><6 digits>  <unit 2><?><status>".
void completeRead(KernRequest *message, const QPointer<Parameter> &param, IoCollector *collector)
{
    QVariant value;
    QString error = message->error;
    const QByteArray &line = message->reply;
    if (line.size() == 13) {
        double number = 0;
        if (!parseReplyNumber(line.mid(1, 6), &number)) {
            error = unreadableNumberError(line);
        } else {
            value = number;
            if (line.at(12) == 'E') {
                error = QStringLiteral("[KernPrecisionBalance] data error");
                qCWarning(lcKernPrecision) << "data error";
            } else if (line.mid(9, 2) != " G") {
                error = QStringLiteral("[KernPrecisionBalance] scale unit incorrect");
                qCWarning(lcKernPrecision) << "scale unit incorrect";
            }
        }
    } else if (error.isEmpty()) {
        // The balance answered, but not with a data line: never a good reading.
        error = QStringLiteral("[KernPrecisionBalance] packet error");
        qCWarning(lcKernPrecision) << "packet error";
    }
    Device::deliverRead(param.data(), collector, value, error);
}

void completeReadPcb(KernRequest *message, const QPointer<Parameter> &param,
                     IoCollector *collector)
{
    QVariant value;
    QString error = message->error;
    const QByteArray &line = message->reply;
    if (!error.isEmpty()) {
        // Time-out, lost link, not connected: that text says more than "packet error".
    } else if (line.size() == 16) {
        double number = 0;
        if (!parseReplyNumber(line.mid(2, 11), &number)) {
            error = unreadableNumberError(line);
        } else {
            value = number;
            if (line.at(11) == 'E') {
                error = QStringLiteral("[KernPrecisionBalancePcb] data error");
                qCWarning(lcKernPrecisionPcb) << "data error";
            }
        }
    } else {
        error = QStringLiteral("[KernPrecisionBalancePcb] packet error");
        qCWarning(lcKernPrecisionPcb) << "packet error";
    }
    Device::deliverRead(param.data(), collector, value, error);
}

} // namespace

// ---------------------------------------------------------------------------------------------

KernProtocol::KernProtocol(QObject *parent, Context *context)
    : KernClient(parent, context, AcknowledgedLine)
{
}

KernProtocol::~KernProtocol() = default;

KernProtocolPcb::KernProtocolPcb(QObject *parent, Context *context)
    : KernClient(parent, context, DataLine)
{
}

KernProtocolPcb::~KernProtocolPcb() = default;

// ---------------------------------------------------------------------------------------------

KernPrecisionBalance::KernPrecisionBalance(QObject *parent, Context *context)
    : BalanceDevice(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("protocol"));
    measurement()->guiData()->setUnit(QStringLiteral("g"));
}

KernPrecisionBalance::~KernPrecisionBalance() = default;

void KernPrecisionBalance::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new KernRequest;
    message->request = "O8";
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeRead(static_cast<KernRequest *>(m), param, collector);
    });
    m_client.send(message);
}

KernPrecisionBalancePcb::KernPrecisionBalancePcb(QObject *parent, Context *context)
    : BalanceDevice(parent, context)
    , m_client(this, context)
{
    attachClient(&m_client, QLatin1StringView("protocol"));
    measurement()->guiData()->setUnit(QStringLiteral("g"));
}

KernPrecisionBalancePcb::~KernPrecisionBalancePcb() = default;

void KernPrecisionBalancePcb::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    auto *message = new KernRequest;
    message->request = "w";
    message->setTarget([collector, param = QPointer<Parameter>(param)](Message *m) {
        completeReadPcb(static_cast<KernRequest *>(m), param, collector);
    });
    m_client.send(message);
}

} // namespace zel
