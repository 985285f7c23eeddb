/*
 * Controls an instrument over HTTP without blocking. A timer fetches the instrument's list of
 * active states, and that reply sets READY and RUNNING and decides whether the device counts as
 * ready. Only the valve position is read and written on request, with the outcome going to a
 * collector; run and abort report to the log alone. Each request is built by send, gets a size
 * limit, and ends in a handler tied to the device's lifetime. Scripts work with a small wrapper
 * object.
 */
#include "zel/drivers/inficon/inficonmicrogc.h"

#include "zel/core/devices/autopoller.h"
#include "zel/core/io/iocollector.h"
#include "zel/drivers/net/boundedreply.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace zel {

namespace {

const JsonTypeRegistration<InficonMicroGC> s_type(QStringLiteral("zel::InficonMicroGC"));

const QString ProbePath = QStringLiteral("/v1/scm/sessions/system-manager/publicConfiguration");
const QString RunPath = QStringLiteral("/v1/scm/sessions/system-manager!cmd.run");
const QString AbortPath = QStringLiteral("/v1/scm/sessions/system-manager!cmd.abort");
const QString ValvePath = QStringLiteral("/valcoSelector/position");

// The probe interval is longer than the request timeout, so an instrument that stays silent fails
// one probe before the next is sent.
constexpr int ProbeInterval = 2000;
constexpr int RequestTimeout = 1000;
constexpr int ValveWriteTimeout = 5000;

// The error of a finished reply, or empty; a reply cut off for its size reports that.
QString replyError(QNetworkReply *reply, bool tooLarge)
{
    if (tooLarge)
        return QStringLiteral("reply larger than %1 bytes").arg(InficonMicroGC::MaxReplySize);
    return reply->error() == QNetworkReply::NoError ? QString() : reply->errorString();
}

} // namespace

SInficonMicroGC::SInficonMicroGC(InficonMicroGC *device)
    : m_device(device)
{
}

// Without a device the call does nothing and reports no error to the script.
void SInficonMicroGC::run()
{
    if (m_device)
        m_device->run();
}

void SInficonMicroGC::abort()
{
    if (m_device)
        m_device->abort();
}

InficonMicroGC::InficonMicroGC(QObject *parent, Context *context)
    : Device(parent, context)
    , m_ready(this, 0, 0, QStringLiteral("READY"))
    , m_running(this, 2, 0, QStringLiteral("RUNNING"))
    , m_valvePosition(this, 1, 0, QStringLiteral("VALVE_POSITION"))
{
    // The probe fills these two, so the poller must leave them alone; readRaw and writeRaw refuse
    // them.
    for (Parameter *p : { &m_ready, &m_running }) {
        p->setPolled(false);
        p->setWritable(false);
    }
    m_valvePosition.setPolledOnce(false);

    m_probeTimer.setInterval(ProbeInterval);
    m_probeTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_probeTimer, &QTimer::timeout, this, &InficonMicroGC::probeHandler);
    // The first probe goes out one full interval after construction, not at once.
    m_probeTimer.start();

    m_poller = new AutoPoller(this, context);
    m_poller->setInterval(ProbeInterval);
}

InficonMicroGC::~InficonMicroGC()
{
    // The poller goes first, while the parameters and the network manager still exist. Clearing
    // the pointer makes autoPoller() return null for the rest of the destruction.
    delete m_poller;
    m_poller = nullptr;
    // Replies still in flight finish into nothing: their handlers are the device's.
    const QList<QNetworkReply *> replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
}

// Sends nothing itself. send reads m_host for each request, so the next probe is the first to
// reach the new host, and the ready state stays as it was until that probe ends.
void InficonMicroGC::setHost(const QString &host)
{
    if (m_host == host)
        return;
    m_host = host;
    emit hostChanged();
}

// Returns a reply that belongs to m_network until the caller's finished handler calls deleteLater,
// so each caller must connect one. `body` is not used for GET.
QNetworkReply *InficonMicroGC::send(const QByteArray &verb, const QString &path, int timeout,
                                    const QByteArray &body)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The host may carry a port; an empty or malformed one leaves the URL invalid, and the
    // request then fails like an unreachable instrument.
    url.setAuthority(m_host, QUrl::StrictMode);
    url.setPath(path);
    QNetworkRequest request(url);
    // Bypasses the cache, since an old state list or valve position would pass for a current one.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // A timeout ends the reply with an error and still emits finished, so the handlers run for a
    // silent instrument too.
    request.setTransferTimeout(timeout);
    if (verb == "GET")
        return m_network.get(request);
    return m_network.sendCustomRequest(request, verb, body);
}

void InficonMicroGC::probeHandler()
{
    QNetworkReply *reply = send("GET", ProbePath, RequestTimeout);
    // The flag may be set while data arrives, long after this function has returned. Sharing it
    // keeps it alive, and the handler reads its value only when the reply has finished.
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, MaxReplySize);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, tooLarge] { probeFinished(reply, *tooLarge); });
}

void InficonMicroGC::probeFinished(QNetworkReply *reply, bool tooLarge)
{
    // This runs from the reply's own signal, so the reply must not be deleted directly.
    reply->deleteLater();
    if (!replyError(reply, tooLarge).isEmpty()) {
        // READY, RUNNING and the states keep what the instrument last said.
        setReady(false);
        return;
    }
    // A body that is not a JSON array yields an empty list, which sets READY and RUNNING to false.
    const QJsonArray array = QJsonDocument::fromJson(reply->readAll()).array();
    QStringList states;
    states.reserve(array.size());
    for (const QJsonValue &value : array)
        states.append(value.toString());

    // One time stamp for both parameters marks them as coming from the same reply.
    const double time = TimeBase::now();
    // A reply of ["public:ready"] sets READY to true and RUNNING to false.
    m_ready.setRaw(states.contains(QLatin1String("public:ready")));
    m_ready.updateValueFromRaw(time);
    m_running.setRaw(states.contains(QLatin1String("public:method-running")));
    m_running.updateValueFromRaw(time);
    // The comparison includes the order, so the same states in another order count as a change.
    if (m_activeStates != states) {
        m_activeStates = states;
        emit activeStatesChanged();
    }
    // Comes last, so that whoever reacts to readyChanged already finds the new states and values.
    setReady(true);
}

// Each probe ends here, so the test keeps readyChanged to real changes instead of one signal every
// two seconds.
void InficonMicroGC::setReady(bool ready)
{
    if (m_isReady == ready)
        return;
    m_isReady = ready;
    emit readyChanged();
}

// Returns as soon as the request is on its way. A caller learns about success from the RUNNING
// parameter of a later probe, not from this method.
void InficonMicroGC::run()
{
    QNetworkReply *reply = send("POST", RunPath, RequestTimeout, QByteArray());
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, MaxReplySize);
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge] {
        reply->deleteLater();
        const QString error = replyError(reply, *tooLarge);
        if (error.isEmpty()) {
            qInfo() << "[microgc] run";
            return;
        }
        // A failed request may still carry a JSON object with a "message", which is preferred to
        // the general network error. A reply that was cut off is not parsed.
        const QString message = *tooLarge
                ? QString()
                : QJsonDocument::fromJson(reply->readAll())
                          .object()
                          .value(QLatin1String("message"))
                          .toString();
        qWarning().noquote() << "[microgc] error:" << (message.isEmpty() ? error : message);
    });
}

void InficonMicroGC::abort()
{
    QNetworkReply *reply = send("POST", AbortPath, RequestTimeout, QByteArray());
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, MaxReplySize);
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge] {
        reply->deleteLater();
        const QString error = replyError(reply, *tooLarge);
        if (error.isEmpty()) {
            qInfo() << "[microgc] abort";
            return;
        }
        // Unlike run, this logs the network error together with the raw body, which is left empty
        // when the reply was cut off.
        const QByteArray body = *tooLarge ? QByteArray() : reply->readAll();
        qInfo().noquote() << "[microgc] error:" << error << "data:" << body;
    });
}

// Tells the result of the last finished probe, so a lost instrument is noticed only when a later
// probe fails.
bool InficonMicroGC::ready() const
{
    return m_isReady;
}

void InficonMicroGC::readRaw(Parameter *param, IoCollector *collector, Zel::IoFlags)
{
    // Compares addresses: the valve position is the one parameter the instrument is asked for
    // here. The collector is completed at once for the others.
    if (param != &m_valvePosition) {
        collector->complete(IoResult(QStringLiteral("Can't read %1").arg(param->objectName())));
        return;
    }
    QNetworkReply *reply = send("GET", ValvePath, RequestTimeout);
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, MaxReplySize);
    // The reply may outlive the parameter; deliverRead then receives a null pointer for it.
    const QPointer<Parameter> guard(param);
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, guard, collector] {
        reply->deleteLater();
        QString error = replyError(reply, *tooLarge);
        QVariant raw;
        if (error.isEmpty()) {
            const QByteArray body = reply->readAll();
            bool ok = false;
            // Surrounding white space is allowed, so "3" followed by a line break reads as 3,
            // while an empty body or "A" becomes an error. The error text quotes at most 40 bytes
            // of the body.
            const int position = body.trimmed().toInt(&ok, 10);
            // A position of 0 made up from an unreadable reply would pass for a reading.
            if (ok)
                raw = position;
            else
                error = QStringLiteral("Can't read %1: not a position: %2")
                                .arg(QStringLiteral("VALVE_POSITION"),
                                     QString::fromUtf8(body.left(40)));
        } else if (*tooLarge) {
            // Only the size error gets the parameter's name added; a network error is passed on in
            // its own words.
            error = QStringLiteral("Can't read %1: %2")
                            .arg(QStringLiteral("VALVE_POSITION"), error);
        }
        Device::deliverRead(guard.data(), collector, raw, error);
    });
}

void InficonMicroGC::writeRaw(Parameter *param, const QVariant &raw, IoCollector *collector,
                              Zel::IoFlags)
{
    if (param != &m_valvePosition) {
        collector->complete(IoResult(QStringLiteral("Can't write %1").arg(param->objectName())));
        return;
    }
    // The body is the bare decimal number, the same form that readRaw parses.
    QNetworkReply *reply = send("PUT", ValvePath, ValveWriteTimeout,
                                QByteArray::number(raw.toInt()));
    const std::shared_ptr<const bool> tooLarge = limitReplySize(reply, MaxReplySize);
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, collector] {
        reply->deleteLater();
        // An empty error text means success. The reply's body is not looked at.
        collector->complete(IoResult(replyError(reply, *tooLarge)));
    });
}

AutoPoller *InficonMicroGC::autoPoller() const
{
    return m_poller;
}

// The three parameters are members, so the create flag has no meaning here and an unknown key
// gives null.
Parameter *InficonMicroGC::parm(const QString &key, bool)
{
    if (key == QLatin1String("READY"))
        return &m_ready;
    if (key == QLatin1String("VALVE_POSITION"))
        return &m_valvePosition;
    if (key == QLatin1String("RUNNING"))
        return &m_running;
    return nullptr;
}

QStringList InficonMicroGC::parmKeys() const
{
    // These names must match the ones in parm and in the constructor.
    return { QStringLiteral("READY"), QStringLiteral("RUNNING"), QStringLiteral("VALVE_POSITION") };
}

QJsonValue InficonMicroGC::toJson(JsonContext *context)
{
    QJsonObject json = Device::toJson(context).toObject();
    json.insert(QStringLiteral("host"), m_host);
    json.insert(QStringLiteral("autoPoller"), context->toJson(m_poller));
    return json;
}

void InficonMicroGC::fromJson(const QJsonValue &json, JsonContext *context)
{
    Device::fromJson(json, context);
    const QJsonObject object = json.toObject();
    // A missing host, or one that is not a string, keeps the current one.
    setHost(object.value(QLatin1String("host")).toString(m_host));
    const QJsonValue poller = object.value(QLatin1String("autoPoller"));
    if (poller.isObject())
        context->fromJson(m_poller, poller);
}

QJSValue InficonMicroGC::toScriptValue(ScriptEngine *engine)
{
    // The script receives the wrapper and not the device, so it can use only what SInficonMicroGC
    // offers.
    return jsEngineOf(engine)->toScriptValue(SInficonMicroGC(this));
}

QMetaType InficonMicroGC::scriptType() const
{
    // Must name the same type that toScriptValue wraps the device in.
    return QMetaType::fromType<SInficonMicroGC>();
}

} // namespace zel
