#pragma once

#include "zel_drivers_export.h"

#include "zel/core/devices/simpledevice.h"

#include <QMetaType>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

QT_BEGIN_NAMESPACE
class QThread;
class QTimer;
QT_END_NAMESPACE

namespace zel {

// Where the vaporizer's remote I/O box is; crosses to the worker thread by value.
struct ZEL_DRIVERS_EXPORT DensProperties
{
    Q_GADGET

public:
    QString address;
};

// One checked sample of the vaporizer's sensor; crosses to the GUI thread by value.
struct ZEL_DRIVERS_EXPORT DensData
{
    Q_GADGET

public:
    float temperature = 0;      // °C
    float relativeHumidity = 0; // %
};

// The CRC of the sensor's data pairs: CRC-8, polynomial 0x31, initial value 0xFF, MSB first,
// no reflection, no final XOR.
ZEL_DRIVERS_EXPORT uint8_t densCrc8(const uint8_t *data, int size);

// Makes every call into the vendor library, on its own thread: once a second it checks the
// box, initialises it once, reads the two-channel sample over I2C, checks it and sends the
// converted values with dataReady. Lives on the worker thread after the move; talks to the
// device only through queued signals.
class ZEL_DRIVERS_EXPORT DensWorker : public QObject
{
    Q_OBJECT

public:
    DensWorker();
    ~DensWorker() override;

signals:
    void connectedChanged(bool connected);
    void dataReady(zel::DensData data);

public slots:
    void init();
    void restart(zel::DensProperties properties);
    void term();

private slots:
    void poll();

private:
    void closeHandle();
    bool initialise();
    void setConnected(bool connected);

    DensProperties m_properties;
    void *m_handle = nullptr;
    QTimer *m_pollTimer = nullptr;
    bool m_connected = false;
    bool m_initialised = false;
};

// A Dens vaporizer whose temperature and humidity sensor sits behind a remote I/O box on the
// network, driven through the maker's library on a worker thread. Its two parameters are
// pushed once a second, never polled or written; the device is ready exactly while the box
// answers. Changing `address` (several changes in one event-loop pass count once) and every
// load reconnect the worker. With too few file descriptors free the worker's thread is not
// started: `error` says why, and the start is tried again once a second until it succeeds.
// GUI thread, apart from the worker.
class ZEL_DRIVERS_EXPORT DensVaporizer : public SimpleDevice
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_MOC_INCLUDE("zel/core/param/context.h")
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    // The box's address as shipped.
    static inline const QString DefaultAddress = QStringLiteral("192.168.1.100");

    Q_INVOKABLE DensVaporizer(QObject *parent, zel::Context *context);
    ~DensVaporizer() override;

    QString address() const { return m_properties.address; }
    void setAddress(const QString &address);

    // Why the worker does not run; empty once it has started.
    QString error() const { return m_error; }

    // The worker's thread while the device lives, null until it has started; it ends and
    // deletes itself after the device.
    QThread *workerThread() const { return m_thread; }

    bool ready() const override;
    void readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags flags) override;
    AutoPoller *autoPoller() const override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void addressChanged();
    void errorChanged();
    void propertiesChanged(zel::DensProperties properties);

private slots:
    void dataReadyHandler(zel::DensData data);
    void setConnected(bool connected);

private:
    void scheduleProperties();
    void startWorker();
    void setError(const QString &error);

    AutoPoller *m_poller = nullptr;
    DensProperties m_properties;
    QThread *m_thread = nullptr;
    QTimer *m_startTimer = nullptr;
    QString m_error;
    bool m_propertiesPending = false;
    // Properties were sent while no worker listened: the worker gets them when it starts.
    bool m_propertiesUnsent = false;
    bool m_connected = false;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::DensProperties)
Q_DECLARE_METATYPE(zel::DensData)
