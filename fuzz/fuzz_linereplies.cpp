// Feeds instrument replies to the text and frame protocols of the Huber baths, the Pfeiffer pump,
// the Meinsberg sensors and the MT-SICS balances, through the drivers' own read and write paths
// over a link in memory. The input is a program: its first byte picks the driver, then each step
// reads or writes one of the driver's parameters, delivers a run of reply bytes, lets a tick of
// the time-out clock pass or drops and restores the link. Besides the sanitizers' findings, a
// broken promise aborts the run:
// - every read and write completes exactly once, at the latest when the link goes down;
// - nothing is left queued once the link is down.

#include "corefixture.h"
#include "fuzzsupport.h"
#include "memoryconnection.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/huber/huberbath.h"
#include "zel/drivers/meinsberg/meinsbergsensor.h"
#include "zel/drivers/net/messageclient.h"
#include "zel/drivers/mettlertoledo/mettlertoledomx.h"
#include "zel/drivers/pfeiffer/pfeiffer.h"

#include <QTimer>

#include <deque>
#include <memory>

namespace {

constexpr const char *Program = "fuzz_linereplies";

fuzz::CoreFixture *s_fixture = nullptr;

// One driver under test: the device, the client its requests go through and its parameters.
struct Driver
{
    std::unique_ptr<zel::MeinsbergProtocol> bus;
    std::unique_ptr<zel::Device> device;
    zel::MessageClient *client = nullptr;
    QList<zel::Parameter *> parameters;
};

Driver make(int which)
{
    Driver driver;
    zel::Context *context = &s_fixture->context;
    switch (which % 5) {
    case 0:
        driver.device = std::make_unique<zel::HuberBath>(nullptr, context);
        break;
    case 1:
        driver.device = std::make_unique<zel::HuberBath2>(nullptr, context);
        break;
    case 2:
        driver.device = std::make_unique<zel::PfeifferPump>(nullptr, context);
        break;
    case 3: {
        driver.bus = std::make_unique<zel::MeinsbergProtocol>(nullptr, context);
        auto sensor = std::make_unique<zel::MeinsbergSensor>(nullptr, context);
        sensor->connection()->setBus(driver.bus.get());
        driver.parameters = { sensor->measurement(), sensor->temperature(), sensor->deviceType() };
        driver.client = driver.bus.get();
        driver.device = std::move(sensor);
        break;
    }
    default:
        driver.device = std::make_unique<zel::MettlerToledoMx>(nullptr, context);
        break;
    }
    if (!driver.client)
        driver.client = driver.device->property("protocol").value<zel::MessageClient *>();
    if (driver.parameters.isEmpty()) {
        const QStringList keys = driver.device->parmKeys();
        for (const QString &key : keys) {
            if (zel::Parameter *parameter = driver.device->parm(key, false))
                driver.parameters.append(parameter);
        }
    }
    return driver;
}

// The client's own tick timer is stopped: the program lets the ticks pass.
void stopTicks(zel::MessageClient *client)
{
    const QList<QTimer *> timers = client->findChildren<QTimer *>(Qt::FindDirectChildrenOnly);
    for (QTimer *timer : timers)
        timer->stop();
}

void tick(zel::MessageClient *client)
{
    QMetaObject::invokeMethod(client, "timeoutHandler", Qt::DirectConnection);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    s_fixture = new fuzz::CoreFixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Steps steps(data, size);
    // Collectors outlive the driver: a completion may come from its destructor.
    std::deque<fuzz::Collector> collectors;
    {
        fuzz::MemoryConnection link;
        Driver driver = make(steps.byte());
        fuzz::check(driver.client != nullptr, Program, "every driver has a client");
        driver.client->setMaxInflight(1 + steps.byte() % 4);
        driver.client->setConnection(&link);
        stopTicks(driver.client);
        link.open();
        stopTicks(driver.client);

        while (!steps.atEnd()) {
            const uint8_t step = steps.byte();
            switch (step % 6) {
            case 0:
            case 1: {
                if (driver.parameters.isEmpty())
                    break;
                zel::Parameter *parameter
                    = driver.parameters.at(steps.byte() % driver.parameters.size());
                collectors.emplace_back();
                if (step % 6 == 0)
                    driver.device->readRaw(parameter, &collectors.back(), {});
                else
                    driver.device->writeRaw(parameter, QVariant(double(int16_t(steps.word())) / 8),
                                            &collectors.back(), {});
                break;
            }
            case 2:
            case 3:
                link.deliver(steps.bytes(1 + steps.byte() % 64));
                break;
            case 4:
                for (int i = steps.byte() % 16; i >= 0; --i)
                    tick(driver.client);
                break;
            default:
                link.drop();
                link.open();
                stopTicks(driver.client);
                break;
            }
            link.written.clear();
        }

        link.drop();
        QCoreApplication::processEvents();
        fuzz::check(driver.client->inflightQueue().count() == 0
                        && driver.client->waitQueue().count() == 0
                        && driver.client->idleQueue().count() == 0,
                    Program, "nothing stays queued once the link is down");
        for (const fuzz::Collector &collector : collectors)
            fuzz::check(collector.count == 1, Program,
                        "every request completes once, at the latest when the link goes down");
        driver.client->setConnection(nullptr);
    }
    for (const fuzz::Collector &collector : collectors)
        fuzz::check(collector.count == 1, Program, "no request completes twice");
    return 0;
}
