/*
 * Feeds two device parameters from a network I/O box through a worker object on its own thread. A
 * changed address or a load goes through scheduleProperties() and the propertiesChanged signal to
 * the worker's restart(), which opens the box and starts the poll timer; before that the worker
 * polls nothing. poll() sends link changes and converted samples back as signals, and the device
 * sets its ready state and parameters from them. Only the worker uses the box handle. On
 * destruction the device just asks the thread to quit; the thread's finished signal then runs
 * term(), which closes the box.
 */
#include "zel/drivers/dens/densvaporizer.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/io/iocollector.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/drivers/dens/libschremote.h"
#include "zel/net/plantaccess.h"
#include "zel/platform/descriptors.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/system.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <array>

namespace zel {

namespace {

const JsonTypeRegistration<DensVaporizer> s_type(QStringLiteral("zel::DensVaporizer"));

constexpr int BoxPort = 3101;
constexpr int PollInterval = 1000;
constexpr int StartRetryDelay = 1000;
// The thread's wake-up descriptor and the link to the box.
constexpr int WorkerDescriptors = 2;
constexpr int I2cBus = 0;
constexpr int I2cBitRate = 100000;
constexpr uint8_t SensorAddress1 = 0x88;
constexpr uint8_t SensorAddress2 = 0x8A;
constexpr uint8_t StartCode[2] = { 0x27, 0x2A };

// Worker threads still ending when the application goes are waited for then, so none runs on
// into the process's own teardown; the devices themselves never wait.
QMutex s_threadsMutex;
QList<QPointer<QThread>> s_threads;

// Runs as a post routine when the application object is destroyed. It asks no thread to quit,
// since that is done by the device's destructor; it only gives each one up to five seconds to end.
void waitForWorkers()
{
    QList<QPointer<QThread>> threads;
    {
        // The list is taken out under the lock and waited on without it, so a slow thread does not
        // block trackWorkerThread().
        const QMutexLocker locker(&s_threadsMutex);
        threads.swap(s_threads);
    }
    for (const QPointer<QThread> &thread : std::as_const(threads)) {
        if (thread)
            thread->wait(5000);
    }
}

void trackWorkerThread(QThread *thread)
{
    const QMutexLocker locker(&s_threadsMutex);
    // Tested before the entries of deleted threads are purged: a list that holds only such entries
    // has already registered the routine and must not register it again.
    if (s_threads.isEmpty())
        qAddPostRoutine(waitForWorkers);
    s_threads.removeAll(nullptr);
    s_threads.append(thread);
}

QString hexBytes(const uint8_t *data, int size)
{
    return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char *>(data), size).toHex());
}

} // namespace

// Each byte is XORed into the register and shifted out over eight steps, with 0x31 XORed in
// whenever a 1 leaves at the top. Example: 0xBE 0xEF takes the register from 0xFF to 0x0C after
// the first byte and to 0x92 after the second. With size 0 the result is the start value 0xFF.
uint8_t densCrc8(const uint8_t *data, int size)
{
    uint8_t crc = 0xFF;
    for (int i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x31) : uint8_t(crc << 1);
    }
    return crc;
}

DensWorker::DensWorker()
    : m_pollTimer(new QTimer(this))
{
    m_properties.address = DensVaporizer::DefaultAddress;
    m_pollTimer->setTimerType(Qt::CoarseTimer);
    m_pollTimer->setInterval(PollInterval);
    connect(m_pollTimer, &QTimer::timeout, this, &DensWorker::poll);
}

DensWorker::~DensWorker()
{
    closeHandle();
}

void DensWorker::init()
{
    qInfo() << "[vaporizer] worker init";
    System::setThreadName(QStringLiteral("DensVaporizerWorker"));
}

// Must run on the worker's thread, because it stops a timer that lives there. A handle exists only
// after restart() found the library loaded, so the close entry point is valid here. Clearing
// m_initialised makes the next box opened go through initialise() again. The connected state is
// left alone; the next poll or a failed open settles it.
void DensWorker::closeHandle()
{
    if (!m_handle)
        return;
    m_pollTimer->stop();
    LibSchremote::instance().close(m_handle);
    m_handle = nullptr;
    m_initialised = false;
}

void DensWorker::restart(DensProperties properties)
{
    // Nor is the vendor library loaded: it would talk to the instrument the server drives.
    if (!PlantAccess::allowed())
        return;
    const LibSchremote &lib = LibSchremote::instance();
    if (!lib.loaded)
        return;
    // The old box is closed before the new one is opened, even for an unchanged address, so there
    // is at most one handle at a time.
    closeHandle();
    m_properties = properties;
    qInfo().noquote() << "[vaporizer] Connecting to" << m_properties.address;
    m_handle = lib.openEth(m_properties.address.toUtf8().constData(), BoxPort);
    if (m_handle) {
        // The first poll comes one interval later; connectedChanged(true) is sent from there, not
        // from here, because an open handle alone does not count as connected.
        m_pollTimer->start();
        return;
    }
    qWarning() << "[vaporizer]" << "Connect failed";
    // Nothing polls a box that was never opened: values frozen at the last address must not
    // pass for live ones.
    setConnected(false);
}

// Runs on the worker's thread when that thread finishes, so the timer and the box are shut down
// where they were used. The disconnect() drops all receivers of this object's signals before it
// goes.
void DensWorker::term()
{
    qInfo() << "[vaporizer] worker terminate";
    closeHandle();
    disconnect();
    // The thread object is deleted only when it is a separate one; a worker that was never moved
    // would otherwise delete the application's main thread object.
    if (QThread *thread = this->thread(); thread && thread != QCoreApplication::instance()->thread())
        thread->deleteLater();
    deleteLater();
}

void DensWorker::setConnected(bool connected)
{
    // Only changes cross to the device, not one signal per poll.
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectedChanged(connected);
}

// Runs the five set-up calls in order and stops at the first that returns 0, which is this
// library's failure result. Since poll() then leaves m_initialised false, the next poll repeats
// the whole sequence from the first call.
bool DensWorker::initialise()
{
    const LibSchremote &lib = LibSchremote::instance();
    qInfo() << "[vaporizer] Initializing";
    const auto check = [&](int result, const char *call) {
        if (result == 0)
            qWarning().noquote() << "[vaporizer]" << call << "Error:" << lib.lastError(m_handle);
        return result != 0;
    };
    return check(lib.pinSetup(m_handle, 0, LibSchremote::PinTypeDigitalInPullUp),
                 "g_libschremote->pin_setup(m_dev, 0, sr_pt_din_pullup)")
            && check(lib.pinSetup(m_handle, 1, LibSchremote::PinTypeDigitalInPullUp),
                     "g_libschremote->pin_setup(m_dev, 1, sr_pt_din_pullup)")
            && check(lib.i2cEnable(m_handle, I2cBus, I2cBitRate),
                     "g_libschremote->i2c_enable(m_dev, 0, 100000)")
            && check(lib.i2cWriteArr(m_handle, I2cBus, SensorAddress1, StartCode, 2),
                     "g_libschremote->i2c_write_arr(m_dev, 0, address1, startCode, 2)")
            && check(lib.i2cWriteArr(m_handle, I2cBus, SensorAddress2, StartCode, 2),
                     "g_libschremote->i2c_write_arr(m_dev, 0, address2, startCode, 2)");
}

void DensWorker::poll()
{
    if (!m_handle) {
        setConnected(false);
        return;
    }
    const LibSchremote &lib = LibSchremote::instance();
    const bool alive = lib.nop(m_handle) != 0;
    // Reported before the set-up and the read, so the device can be ready while no sample has
    // arrived yet or while reads from the sensor fail.
    setConnected(alive);
    // The handle stays open: a box that answers again reads on without a new initialisation.
    if (!alive)
        return;
    if (!m_initialised) {
        if (!initialise())
            return;
        m_initialised = true;
    }

    std::array<uint8_t, 8> buffer {};
    if (lib.i2cReadArr(m_handle, I2cBus, SensorAddress1, buffer.data(), uint16_t(buffer.size()))
        == 0) {
        // m_initialised stays true after a failed read, so the next poll simply reads again
        // without repeating the set-up.
        qDebug().noquote() << "[vaporizer] i2c_read_arr: Error:" << lib.lastError(m_handle);
        return;
    }
    // A first byte of 0xFF is taken as a failed read, before any checksum is looked at. As it is
    // the high byte of the temperature, values of about 129.3 °C and above are never passed on.
    if (buffer[0] == 0xFF) {
        qWarning() << "[vaporizer]" << "Failed to read data from sensor";
        return;
    }
    // Both pairs or nothing: half a sample would mix two moments.
    const struct { int offset; const char *text; } pairs[] = {
        { 0, "[vaporizer] data1 CRC mismatch" }, { 3, "[vaporizer] data2 CRC mismatch" }
    };
    // Each pair is two data bytes followed by their checksum: bytes 0 and 1 with byte 2, bytes 3
    // and 4 with byte 5.
    for (const auto &pair : pairs) {
        const uint8_t crc = densCrc8(buffer.data() + pair.offset, 2);
        const uint8_t received = buffer[size_t(pair.offset + 2)];
        if (crc != received) {
            qWarning().noquote() << pair.text << crc << "recv" << received << "data"
                                 << hexBytes(buffer.data(), int(buffer.size()));
            return;
        }
    }
    DensData data;
    // Each pair is a big-endian 16-bit number, scaled over the full range 0 to 65535. Example:
    // 0x66 0x66 is 26214, or 0.4 of the range, which gives 0.4 * 175 - 45 = 25 °C as a temperature
    // and 40 % as a humidity.
    data.temperature = float((buffer[0] * 256 + buffer[1]) * 175.0 / 65535.0 - 45.0);
    data.relativeHumidity = float((buffer[3] * 256 + buffer[4]) * 100.0 / 65535.0);
    emit dataReady(data);
}

DensVaporizer::DensVaporizer(QObject *parent, Context *context)
    : SimpleDevice(parent, context)
    , m_poller(new AutoPoller(this, context))
    , m_startTimer(new QTimer(this))
{
    qRegisterMetaType<DensProperties>();
    qRegisterMetaType<DensData>();
    m_properties.address = DefaultAddress;

    const auto add = [this](int paramId, const QString &name, const QString &unit) {
        auto *p = new Parameter(this, paramId, 0, name);
        p->setWritable(false);
        p->setPolled(false);
        p->guiData()->setUnit(unit);
        // dataReadyHandler() finds the parameters again by name in this map; if a name here and
        // there differ, that value is silently no longer updated.
        m_parameters.insert(p->objectName(), p);
    };
    add(0, QStringLiteral("temperature"), QStringLiteral("°C"));
    add(1, QStringLiteral("relativeHumidity"), QStringLiteral("%"));

    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(StartRetryDelay);
    connect(m_startTimer, &QTimer::timeout, this, &DensVaporizer::startWorker);
    startWorker();
}

// The thread is null here if it was never started. Signals the worker has already queued for this
// device are dropped by Qt once the receiver is destroyed.
DensVaporizer::~DensVaporizer()
{
    // Not waited for: the worker closes the box and deletes itself and its thread on its way out.
    if (m_thread)
        m_thread->quit();
    m_thread = nullptr;
    delete m_poller;
    m_poller = nullptr;
}

void DensVaporizer::startWorker()
{
    // GLib aborts the process when a new thread finds no descriptor for its wake-up, so the
    // thread is started only with enough of them free.
    QString why;
    if (!Descriptors::available(WorkerDescriptors, &why)) {
        const QString error = QStringLiteral("Not started: ") + why;
        // The error is still empty only on the first failed attempt, so the retries every second
        // do not fill the log.
        if (m_error.isEmpty())
            qWarning().noquote() << "[vaporizer]" << error;
        setError(error);
        m_startTimer->start();
        return;
    }
    m_thread = new QThread;
    auto *worker = new DensWorker;
    worker->moveToThread(m_thread);
    // The connections are made before the thread starts, so that its started signal is not missed.
    // As worker and device live on different threads, the signals between them are queued and
    // their arguments copied.
    connect(m_thread, &QThread::started, worker, &DensWorker::init);
    connect(m_thread, &QThread::finished, worker, &DensWorker::term);
    connect(this, &DensVaporizer::propertiesChanged, worker, &DensWorker::restart);
    connect(worker, &DensWorker::connectedChanged, this, &DensVaporizer::setConnected);
    connect(worker, &DensWorker::dataReady, this, &DensVaporizer::dataReadyHandler);
    m_thread->start(QThread::InheritPriority);
    trackWorkerThread(m_thread);
    setError(QString());
    // Properties announced while there was no worker reached nobody, so they are sent again now;
    // the event waits until the worker's event loop runs.
    if (m_propertiesUnsent) {
        m_propertiesUnsent = false;
        emit propertiesChanged(m_properties);
    }
}

void DensVaporizer::setError(const QString &error)
{
    if (m_error == error)
        return;
    m_error = error;
    emit errorChanged();
}

void DensVaporizer::setAddress(const QString &address)
{
    if (m_properties.address == address)
        return;
    m_properties.address = address;
    emit addressChanged();
    scheduleProperties();
}

void DensVaporizer::scheduleProperties()
{
    if (m_propertiesPending)
        return;
    m_propertiesPending = true;
    // The timer is bound to this object, so nothing fires after its destruction. The properties
    // are read when it fires, so the last address set is the one sent.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so that a change made by one of its receivers schedules
        // another pass.
        m_propertiesPending = false;
        if (!m_thread)
            m_propertiesUnsent = true;
        emit propertiesChanged(m_properties);
    });
}

void DensVaporizer::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit readyChanged();
}

bool DensVaporizer::ready() const
{
    return m_connected;
}

void DensVaporizer::readRaw(Parameter *, IoCollector *collector, Zel::IoFlags)
{
    // The values come from the worker alone; a read asks nothing of the box.
    collector->complete(IoResult());
}

AutoPoller *DensVaporizer::autoPoller() const
{
    return m_poller;
}

void DensVaporizer::dataReadyHandler(DensData data)
{
    // Both values get the same time stamp, because they come from one sample.
    const double time = TimeBase::now();
    if (Parameter *humidity = m_parameters.value(QStringLiteral("relativeHumidity"))) {
        humidity->setRaw(QVariant::fromValue(data.relativeHumidity));
        humidity->updateValueFromRaw(time);
        humidity->markRead();
    }
    if (Parameter *temperature = m_parameters.value(QStringLiteral("temperature"))) {
        temperature->setRaw(QVariant::fromValue(data.temperature));
        temperature->updateValueFromRaw(time);
        temperature->markRead();
    }
}

QJsonValue DensVaporizer::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("address"), m_properties.address);
    return json;
}

void DensVaporizer::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    // A missing or non-string address keeps the current one. If the address does change,
    // setAddress() has already scheduled the send and the call below adds no second one.
    setAddress(json.toObject().value(QLatin1String("address")).toString(m_properties.address));
    // Every load reconnects, also to the same address.
    scheduleProperties();
}

} // namespace zel
