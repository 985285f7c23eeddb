#pragma once

// Shared by the WAGO fieldbus tests: a coupler whose own TCP client reaches the WAGO coupler
// model on the libmodbus peer, clamps added to its list, and a capture of the log lines.

#include "instrumenttestsupport.h"
#include "modbuspeer/wagocouplermodel.h"
#include "zel/core/param/contextfactory.h"
#include "zel/drivers/wago/wagofieldbus.h"
#include "zel/drivers/wago/wagofieldbus_modules.h"

#include <QSignalSpy>

namespace wtest {

using itest::ModbusPeer;
using ztest::WagoCouplerModel;

// Collects every log line while it lives (and still prints nothing of its own).
class LogCapture
{
public:
    LogCapture()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }

    QStringList lines;
    // The lines that start with `prefix`.
    QStringList starting(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                found.append(line);
        }
        return found;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->lines.append(message);
    }

    QtMessageHandler m_previous = nullptr;
    static inline LogCapture *s_current = nullptr;
};

// A context whose JSON readers construct devices (clamps) with it.
struct Fixture : ttest::Fixture
{
    Fixture() { zel::registerContextFactory(&context, &zel::Device::staticMetaObject); }
};

// A coupler named "fieldbus1" with its client on a TCP connection to the peer.
struct Node
{
    explicit Node(ModbusPeer &peer)
        : peer(peer)
    {
        coupler.setObjectName(QStringLiteral("fieldbus1"));
        connection.setHost(QStringLiteral("127.0.0.1"));
        coupler.modbusTcpClient()->setConnection(&connection);
    }

    // Connects and waits until the coupler is ready and the reads its readiness queued are done;
    // then clears the peer's log.
    bool connect()
    {
        connection.setPort(peer.port());
        if (!QTest::qWaitFor([this] { return coupler.ready(); }, 10000))
            return false;
        return settle();
    }

    bool settle()
    {
        const auto idle = [this] {
            if (coupler.callsInFlight() != 0)
                return false;
            for (QObject *o : coupler.clamps()->objects()) {
                if (static_cast<zel::Device *>(o)->callsInFlight() != 0)
                    return false;
            }
            return true;
        };
        const bool done = QTest::qWaitFor(idle, 10000);
        QCoreApplication::processEvents();
        peer.clearRequests();
        return done;
    }

    template<typename Clamp> Clamp *add(const char *name, int channels = -1)
    {
        auto *clamp = new Clamp(&coupler, &fixture.context);
        clamp->setObjectName(QString::fromLatin1(name));
        if constexpr (std::is_base_of_v<zel::WagoFieldbusIOModule, Clamp>) {
            if (channels >= 0)
                clamp->setChannels(channels);
        }
        coupler.clamps()->append(clamp);
        return clamp;
    }

    // The peer's requests since the last clear, without the watchdog triggers.
    QStringList log() const
    {
        QStringList entries = itest::requestLog(peer);
        entries.removeIf([](const QString &e) { return e.startsWith(QLatin1String("16@4099=")); });
        return entries;
    }

    ModbusPeer &peer;
    Fixture fixture;
    zel::TcpConnection connection;
    zel::WagoFieldbus coupler { nullptr, &fixture.context };
};

} // namespace wtest
