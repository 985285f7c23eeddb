/*
 * Keeps a quantity as a raw value and as a converted value with a time stamp, and moves changes
 * between them, a device queue, a persistence store, a network mirror and JSON documents. A write
 * runs from assignValue or assignRaw through sync to syncNow; readings enter through setRawRead.
 * setValueInternal publishes the converted value, its rate-limited poll copy and the network
 * notice. On a network client assignValue sends a command instead, and state comes back through
 * applyStateMessage. Optional components are made on demand by registered factories, and at most
 * one registered value source is active at a time.
 */
#include "zel/core/param/parameter.h"

#include "zel/core/io/iocollector.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/param/valuesource.h"
#include "zel/net/net.h"
#include "zel/net/netjson.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/timebase.h"

#include <QDebug>
#include <QFutureWatcher>
#include <QJSEngine>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zel {

namespace {

const JsonTypeRegistration<Parameter> s_type(QStringLiteral("zel::Parameter"));

// The table is a function-local static, so it exists as soon as the first registration asks for
// it, even one made from a static initialiser of another translation unit. An empty slot means
// that the kind has no factory; the table does not own the factories.
std::array<Parameter::ComponentFactory *, Parameter::ComponentKinds> &componentFactories()
{
    static std::array<Parameter::ComponentFactory *, Parameter::ComponentKinds> table {};
    return table;
}

const QMetaEnum &componentIdEnum()
{
    static const QMetaEnum e = QMetaEnum::fromType<Parameter::ComponentId>();
    return e;
}

// Looks at the stored type first, so a text such as "nan" is not converted and does not count as
// NaN.
bool isNaN(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
        return std::isnan(v.toDouble());
    case QMetaType::Float:
        return std::isnan(v.toFloat());
    default:
        return false;
    }
}

// Replaces what a script identifier cannot hold: letters of any script, "$" and "_" stay,
// digits stay except in the first place.
QString sanitizedName(const QString &name, bool *changed)
{
    *changed = false;
    // The width in code units of the character at i (a surrogate pair is one), and whether
    // it stays.
    const auto character = [&name](qsizetype i, bool *keep) -> qsizetype {
        // The character is classified as a whole code point. A letter outside the basic plane is
        // therefore kept as its two code units, and a symbol there becomes one "_" rather than
        // two. A lone surrogate is no letter and is replaced as well.
        char32_t c = name.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name.at(i), name.at(i + 1));
            width = 2;
        }
        *keep = QChar::isLetter(c) || c == U'$' || c == U'_' || (i > 0 && QChar::isNumber(c));
        return width;
    };
    // Nearly every name read is a valid identifier already: it is handed back as it is, which
    // spares building a copy character by character.
    qsizetype valid = 0;
    // Stops at the first character that has to go; everything before it is copied in one piece
    // below. An empty name passes at once and stays empty.
    while (valid < name.size()) {
        bool keep = false;
        const qsizetype width = character(valid, &keep);
        if (!keep)
            break;
        valid += width;
    }
    if (valid == name.size())
        return name;

    // For "1a b" the digit is refused in the first place and the blank everywhere, which gives
    // "_a_b". The index i stays that of the original name, so the rule for the first place applies
    // to the first character alone.
    QString result;
    result.reserve(name.size());
    result.append(QStringView(name).left(valid));
    for (qsizetype i = valid; i < name.size();) {
        bool keep = false;
        const qsizetype width = character(i, &keep);
        if (keep) {
            result.append(QStringView(name).mid(i, width));
        } else {
            result.append(QLatin1Char('_'));
            *changed = true;
        }
        i += width;
    }
    return result;
}

// An object that does not implement ValueSource is skipped silently; it can still be registered
// and made the active source, but is told nothing.
void tellActivate(QObject *o)
{
    if (auto *vs = qobject_cast<ValueSource *>(o))
        vs->activate();
}

void tellDeactivate(QObject *o)
{
    if (auto *vs = qobject_cast<ValueSource *>(o))
        vs->deactivate();
}

} // namespace

namespace {

// Reads both payloads without conversion, so the caller must have made sure that both variants
// hold exactly T. NaN counts as equal to NaN; otherwise a parameter that stays NaN would report a
// change with every reading.
template<typename T>
bool sameNumber(const QVariant &a, const QVariant &b)
{
    const T x = *static_cast<const T *>(a.constData());
    const T y = *static_cast<const T *>(b.constData());
    if constexpr (std::is_floating_point_v<T>)
        return x == y || (std::isnan(x) && std::isnan(y));
    else
        return x == y;
}

} // namespace

bool sameValue(const QVariant &a, const QVariant &b)
{
    // A poll mostly brings the value a parameter had, in the type it had: such numbers are
    // compared directly, without QVariant's generic comparison through the meta-type.
    if (a.typeId() == b.typeId()) {
        switch (a.typeId()) {
        case QMetaType::Double:
            return sameNumber<double>(a, b);
        case QMetaType::Float:
            return sameNumber<float>(a, b);
        case QMetaType::Int:
            return sameNumber<int>(a, b);
        case QMetaType::UInt:
            return sameNumber<uint>(a, b);
        case QMetaType::LongLong:
            return sameNumber<qlonglong>(a, b);
        case QMetaType::ULongLong:
            return sameNumber<qulonglong>(a, b);
        case QMetaType::Bool:
            return sameNumber<bool>(a, b);
        default:
            break;
        }
    }
    // Reached for mixed types and for types without a direct comparison. QVariant compares numbers
    // across types, so the integer 3 equals the double 3.0. NaN fails that test, so the last line
    // pairs a float NaN with a double NaN.
    if (a == b)
        return true;
    return isNaN(a) && isNaN(b);
}

Parameter::ComponentFactory::~ComponentFactory() = default;

Parameter::Parameter(QObject *parent, Context *context, Device *device, int paramId, int groupId,
                     const QString &name)
    : QObject(parent)
    , m_device(device)
    , m_context(context)
    , m_paramId(paramId)
    , m_groupId(groupId)
{
    // The context is used here and again in the destructor, so it must not be null and must
    // outlive the parameter. The name given here becomes the QObject name only; m_name, under
    // which values are persisted, is set by setName.
    Q_ASSERT_X(context != nullptr, "zel/core/parameter", "context != nullptr");
    setObjectName(name);
    m_handle = m_context->registerParameter(this);
}

Parameter::Parameter(QObject *parent, Context *context)
    : Parameter(parent, context, nullptr, 0, 0, QString())
{
}

Parameter::Parameter(Context *context)
    : Parameter(nullptr, context, nullptr, 0, 0, QString())
{
}

Parameter::~Parameter()
{
    // From here on getOrCreateComponent refuses to build anything, so a component that asks for a
    // sibling while it is deleted cannot bring a new one to life.
    setBit(DestroyingBit, true);
    // Components that are value sources unregister while they are deleted; none of them is
    // told anything by a parameter that is going away.
    for (QObject *vs : std::as_const(m_valueSources))
        disconnect(vs, &QObject::destroyed, this, &Parameter::valueSourceDestroyedHandler);
    // With the list and the active source emptied, a component that calls removeValueSource from
    // its destructor finds no entry, and the call returns without a signal.
    m_valueSources.clear();
    m_valueSource = nullptr;
    for (QObject *&component : m_components) {
        QObject *c = component;
        // The slot is emptied before the delete, so code that runs during the component's
        // destruction gets null from getComponent and not a half-destroyed object.
        component = nullptr;
        delete c;
    }
    m_componentCount = 0;
    // An empty new name gives up the old one in the context before the parameter itself is
    // unregistered.
    m_context->updateName(this, m_name, QString());
    m_context->unregisterParameter(this);
}

bool Parameter::registerComponentFactory(ComponentId type, ComponentFactory *factory)
{
    // An unknown kind is ignored and a second registration replaces the first. The result is true
    // in either case, so it is no sign of success; it allows the call to initialise a static
    // variable.
    if (validType(type))
        componentFactories()[type] = factory;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Values and the read path

QJSValue Parameter::jsValue() const
{
    switch (m_value.typeId()) {
    case QMetaType::UnknownType:
        return QJSValue(QJSValue::UndefinedValue);
    case QMetaType::Nullptr:
        return QJSValue(QJSValue::NullValue);
    case QMetaType::Bool:
        return QJSValue(m_value.toBool());
    case QMetaType::QString:
        return QJSValue(m_value.toString());
    case QMetaType::Int:
        return QJSValue(m_value.toInt());
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        // Script numbers are doubles: 64-bit integers beyond 2^53 lose their last digits here,
        // while value() keeps them whole.
        return QJSValue(m_value.toDouble());
    default:
        break;
    }
    // Lists, maps and other values need an engine: the one this parameter is exposed to (QML,
    // scripts), else the context's own.
    QJSEngine *engine = qjsEngine(this);
    if (!engine)
        engine = jsEngineOf(m_context->scriptEngine());
    return engine->toScriptValue(m_value);
}

void Parameter::setJsValue(const QJSValue &value)
{
    assignValue(value.toVariant(), WfDefault, TimeBase::now());
}

void Parameter::setRawProperty(const QVariant &value)
{
    assignRaw(value, WfDefault, TimeBase::now());
}

// Tells whether the raw value changed, which the write path passes on to sync to decide between
// sending at once and holding back. The member is set before the signal, so handlers read the new
// value.
bool Parameter::setRaw(const QVariant &value)
{
    if (sameValue(value, m_raw))
        return false;
    m_raw = value;
    emit rawChanged();
    return true;
}

void Parameter::setRawRead(const QVariant &value)
{
    // While a write is queued or under way the device may still report its old value; taking it
    // would undo the new setpoint here before it has been sent.
    if ((m_flags & WriteQueuedBit) || m_writesInFlight != 0)
        return;
    if (m_flags & DebugBit)
        qDebug() << "zel::Parameter::setRawRead" << m_name << value;
    setRaw(value);
}

void Parameter::markRead()
{
    // Two clocks are kept: the wall clock gives a time to show and compare with other systems, the
    // monotonic one an age that a change of the system time does not disturb.
    m_lastReadTime = TimeBase::now();
    m_lastReadClock = TimeBase::monotonic();
}

void Parameter::setValueInternal(const QVariant &value, double currentTime)
{
    const double clock = TimeBase::monotonic();
    // A stamp older than the stored one is accepted if the monotonic clock has moved on since the
    // last call, which means that the wall clock was set back. With 100 stored, a stamp of 40 then
    // replaces it instead of leaving the time stuck until 100 is reached again. An equal stamp
    // does not count as an advance.
    const bool timeAdvanced = currentTime > m_valueUpdateTime
        || (currentTime < m_valueUpdateTime && clock > m_valueUpdateClock);
    m_valueUpdateClock = clock;
    if (timeAdvanced)
        m_valueUpdateTime = currentTime;
    if (!sameValue(value, m_value)) {
        m_value = value;
        emit valueChanged();
    } else if (!timeAdvanced) {
        // The same value at the same time is no news. The same value with a new time does go on,
        // so that observers and the network see it is still being refreshed.
        return;
    }
    emit valueUpdateTimeChanged();
    updatePollValue(currentTime);
    // Comes last, when value and time stamp are both in place, since the state sent to the network
    // is made of the two.
    if (Net *net = m_context->net())
        net->objectChanged(this);
}

void Parameter::updatePollValue(double currentTime)
{
    if (sameValue(m_poll, m_value))
        return;
    // A clock that stepped back counts as time having passed.
    const double elapsed = currentTime - m_pollTime;
    // At most one poll change per quarter of a second. With the last one at 10.00, a value
    // arriving at 10.40 is shown at once, while one arriving at 10.10 starts the timer below and
    // appears at about 10.35.
    if (elapsed >= 0.25 || elapsed < 0) {
        m_poll = m_value;
        m_pollTime = currentTime;
        emit pollChanged();
        return;
    }
    // One timer serves all changes that come while it runs. It reads m_value when it fires, so the
    // newest value is shown and those in between are skipped.
    if (m_flags & PollUpdateScheduledBit)
        return;
    m_flags |= PollUpdateScheduledBit;
    // The parameter is the context object of the timer, so the lambda does not run once the
    // parameter is destroyed. The bit is cleared first, or a return for an unchanged value would
    // block every later update.
    QTimer::singleShot(250, Qt::CoarseTimer, this, [this] {
        m_flags &= ~PollUpdateScheduledBit;
        // The rate limit has been kept by the timer itself; a coarse timer may fire a little
        // early, which must not push the update back by another period.
        if (sameValue(m_poll, m_value))
            return;
        m_poll = m_value;
        m_pollTime = TimeBase::now();
        emit pollChanged();
    });
}

// ---------------------------------------------------------------------------------------------
// Writes

bool Parameter::assignValue(const QVariant &value, WriteFlags flags, double currentTime)
{
    if (m_flags & DebugBit)
        qDebug() << "zel::Parameter::assignValue" << m_name << value;
    Net *net = m_context->net();
    if (net && net->role() == Net::Client) {
        // The test is for exactly this flag. Such a request asks for no write, so nothing goes to
        // the server, and the client's value keeps following the state messages.
        if (flags == WfUpdateValue)
            return true;
        QJsonObject payload;
        payload.insert(QStringLiteral("v"), QJsonValue::fromVariant(value));
        payload.insert(QStringLiteral("f"), int(flags));
        payload.insert(QStringLiteral("t"), currentTime);
        // The server's refusal of an earlier write stays shown until the next one is sent.
        setWriteError(QString());
        net->sendCommand(this, QStringLiteral("assignValue"), payload);
        // True means here that the command was handed to the network, not that the server took it.
        // A refusal arrives later through commandRefused and shows up as the write error.
        return true;
    }
    // Comes before any change, so a write refused here leaves the active source, the raw value and
    // the waiting stored value as they were.
    if (refuseDeviceWrite())
        return false;
    // The active source is dropped and told to deactivate first, so none is active any more when
    // the setpoint controllers are enabled.
    if (flags & WfEnableControl) {
        dropActiveSource(true);
        enableSetpointControllers();
    }
    bool refused = false;
    const bool rawChanged = setRawFromValue(value, &refused);
    // A write that is taken is newer than a stored value still to come or to be sent.
    if (!refused)
        setBit(StoredPendingBit, false);
    // Shows the written value at once, under the time of the write, without waiting for the device
    // to be read back.
    if (flags & WfUpdateValue)
        updateValueFromRaw(currentTime);
    sync(flags, rawChanged);
    return !refused;
}

void Parameter::assignValue(const QVariant &value, WriteFlags flags)
{
    assignValue(value, flags, TimeBase::now());
}

void Parameter::assignValue(const QVariant &value)
{
    assignValue(value, WfDefault, TimeBase::now());
}

void Parameter::assignRaw(const QVariant &value, WriteFlags flags, double currentTime)
{
    if (m_flags & DebugBit)
        qDebug() << "zel::Parameter::assignRaw" << m_name << value;
    if (refuseDeviceWrite())
        return;
    // Unlike assignValue this takes the value as it is, without the conversion of setRawFromValue,
    // so past the device check nothing can refuse it and a waiting stored value is always given
    // up.
    setBit(StoredPendingBit, false);
    const bool rawChanged = setRaw(value);
    if (flags & WfUpdateValue)
        updateValueFromRaw(currentTime);
    sync(flags, rawChanged);
}

void Parameter::assignRaw(const QVariant &value, WriteFlags flags)
{
    assignRaw(value, flags, TimeBase::now());
}

void Parameter::assignRaw(const QVariant &value)
{
    assignRaw(value, WfDefault, TimeBase::now());
}

void Parameter::sync(WriteFlags flags, bool rawChanged)
{
    // A changed raw value goes out immediately, and so does a write that carries the barrier or
    // unbuffered flag. What may wait is the plain repetition of a value that was sent less than a
    // second ago.
    if (!rawChanged && !(flags & (WfWriteBarrier | WfUnbuffered))) {
        // Negative only before the first sync under a test's clock: not "recent".
        const double elapsed = TimeBase::monotonic() - m_lastSyncTime;
        if (elapsed >= 0 && elapsed < 1.0) {
            if (!m_syncDelayTimer) {
                m_syncDelayTimer = new QTimer(this);
                m_syncDelayTimer->setTimerType(Qt::CoarseTimer);
                m_syncDelayTimer->setSingleShot(true);
                m_syncDelayTimer->setInterval(1000);
                // The held-back write goes out with WfAssign and not with the flags of the calls
                // it stands for.
                connect(m_syncDelayTimer, &QTimer::timeout, this, [this] { syncNow(WfAssign); });
            }
            // A running timer is not restarted, or a caller repeating the value every 0.5 s would
            // postpone the write for ever. A repetition 0.4 s after the last write is sent about
            // 1.4 s after it, together with all that follow until then.
            if (!m_syncDelayTimer->isActive())
                m_syncDelayTimer->start();
            return;
        }
    }
    syncNow(flags);
}

// Called without word on a change, it assumes one, so the write is not held back.
void Parameter::sync(WriteFlags flags)
{
    sync(flags, true);
}

void Parameter::syncNow(WriteFlags flags)
{
    // Device and store are served independently: a parameter without a device can still be
    // persisted, and one that is not writable reaches the store alone. The time of the last sync
    // moves only with a device write.
    if ((m_flags & WritableBit) && m_device) {
        m_lastSyncTime = TimeBase::monotonic();
        queueDeviceWrite(flags);
        // This write covers the one that was held back, so the timer must not send the value
        // again.
        if (m_syncDelayTimer)
            m_syncDelayTimer->stop();
    }
    if (m_flags & PersistedBit) {
        if (PersistenceManager *manager = m_context->persistenceManager())
            manager->storeParameter(m_name, m_raw);
    }
}

// ---------------------------------------------------------------------------------------------
// Components

QObject *Parameter::getOrCreateComponent(ComponentId type, bool create)
{
    if (!validType(type)) {
        qWarning() << "zel::Parameter::getOrCreateComponent" << "Unknown component kind"
                   << int(type);
        return nullptr;
    }
    if (QObject *component = m_components[type])
        return component;
    // A caller that only looks gets null for a missing kind, and so does everybody once the
    // destructor has begun.
    if (!create || (m_flags & DestroyingBit))
        return nullptr;
    ComponentFactory *factory = componentFactories()[type];
    if (!factory) {
        // Reached from QML, scripts and "components" keys of documents: refuse, don't abort.
        qWarning() << "zel::Parameter::getOrCreateComponent" << "No factory for component"
                   << componentIdEnum().valueToKey(type);
        return nullptr;
    }
    // The slot is filled after create has returned, so getComponent still gives null for this kind
    // while the factory works. A factory may return null, which leaves table and count untouched.
    QObject *component = factory->create(this, type);
    if (!component)
        return nullptr;
    m_components[type] = component;
    ++m_componentCount;
    if (type == CID_ControllerList)
        emit optionalControllerListChanged();
    // Slot and count are set before any of the signals, so a handler finds the component it is
    // told about.
    emit componentCreated(type, component);
    emit componentCountChanged();
    return component;
}

QObject *Parameter::getOrCreateComponent(ComponentId type)
{
    return getOrCreateComponent(type, true);
}

QObject *Parameter::getComponent(ComponentId type) const
{
    return validType(type) ? m_components[type] : nullptr;
}

QObject *Parameter::createComponent(ComponentId type)
{
    return getOrCreateComponent(type, true);
}

void Parameter::destroyComponent(ComponentId type)
{
    if (!validType(type) || !m_components[type])
        return;
    QObject *component = m_components[type];
    // The slot is free at once, while the object lives on until the event loop runs. The kind can
    // be created anew straight away, and a call that came from the component itself can still
    // return into it.
    m_components[type] = nullptr;
    --m_componentCount;
    component->deleteLater();
    emit componentCountChanged();
    if (type == CID_ControllerList)
        emit optionalControllerListChanged();
}

// Components that implement ParamComponent stay in their slots and return to their defaults; the
// others are taken out and deleted later. The signals wait until the loop is over, so handlers see
// the final table and get one count change, not one per component.
void Parameter::reset()
{
    bool controllerListRemoved = false;
    for (int type = 0; type < ComponentKinds; ++type) {
        QObject *component = m_components[type];
        if (!component)
            continue;
        if (auto *pc = qobject_cast<ParamComponent *>(component)) {
            pc->reset();
            continue;
        }
        m_components[type] = nullptr;
        --m_componentCount;
        component->deleteLater();
        if (type == CID_ControllerList)
            controllerListRemoved = true;
    }
    emit componentCountChanged();
    if (controllerListRemoved)
        emit optionalControllerListChanged();
    // An empty name passes the identifier check as it is, and setName passes the old one to the
    // context to be released.
    setName(QString());
}

ParamGuiData *Parameter::guiData()
{
    return qobject_cast<ParamGuiData *>(getOrCreateComponent(CID_Gui, true));
}

// ---------------------------------------------------------------------------------------------
// Names and flags

void Parameter::setName(const QString &name)
{
    if (name == m_name)
        return;
    bool changed = false;
    QString newName = sanitizedName(name, &changed);
    if (changed) {
        // The rule maps different names to one ("a'b" and "a?b" both become "a_b"); a name
        // that another parameter holds already would make the two share one persisted value.
        const Parameter *holder = m_context->lookupByName(newName);
        if (holder && holder != this) {
            const QString taken = newName;
            const auto takenByAnother = [this](const QString &candidate) {
                const QObject *other = m_context->lookup(candidate);
                return other && other != this;
            };
            // Counts up from 1 until the name is free: with "a_b" and "a_b_1" taken, the result is
            // "a_b_2". Each try starts from the sanitized name in `taken`, so suffixes do not pile
            // up. That name holds no percent sign, so the second arg() cannot hit a marker inside
            // it.
            for (int n = 1; takenByAnother(newName); ++n)
                newName = QStringLiteral("%1_%2").arg(taken).arg(n);
            qWarning().nospace() << "Name changed to a valid identifier: " << newName << " ("
                                 << name << " would have been " << taken
                                 << ", which another parameter holds)";
        } else {
            qWarning() << "Name changed to a valid identifier:" << newName;
        }
    }
    // A second test, since different input can lead to the present name: "a?b" given to a
    // parameter already called "a_b" changes nothing and must not signal.
    if (newName == m_name)
        return;
    const QString oldName = m_name;
    m_name = newName;
    emit nameChanged();
    m_context->updateName(this, oldName, newName);
}

void Parameter::setSection(const QString &section)
{
    if (section == m_section)
        return;
    m_section = section;
    emit sectionChanged();
}

// The one way for the public flags to change: setting the present state again is silent, and the
// bit is stored before the signal given by the caller is emitted.
void Parameter::changeBit(quint32 bit, bool on, void (Parameter::*changed)())
{
    if (bool(m_flags & bit) == on)
        return;
    setBit(bit, on);
    emit(this->*changed)();
}

void Parameter::setWritable(bool writable)
{
    changeBit(WritableBit, writable, &Parameter::writableChanged);
}

void Parameter::setPolled(bool polled)
{
    changeBit(PolledBit, polled, &Parameter::polledChanged);
}

void Parameter::setPolledOnce(bool polledOnce)
{
    changeBit(PolledOnceBit, polledOnce, &Parameter::polledOnceChanged);
}

void Parameter::setPersisted(bool persisted)
{
    changeBit(PersistedBit, persisted, &Parameter::persistedChanged);
}

void Parameter::setDebug(bool debug)
{
    changeBit(DebugBit, debug, &Parameter::debugChanged);
}

// ---------------------------------------------------------------------------------------------
// Value sources

void Parameter::dropActiveSource(bool tell)
{
    if (!m_valueSource)
        return;
    QObject *old = m_valueSource;
    // Cleared before the source is told, so a source that calls releaseValueSource from deactivate
    // is no longer the active one, and the call ends there instead of coming back here.
    m_valueSource = nullptr;
    if (tell)
        tellDeactivate(old);
    // `tell` is false for an object in destruction: it is then no more than a bare QObject, and
    // its deactivate is gone.
    emit valueSourceChanged();
}

void Parameter::setValueSource(QObject *vs)
{
    if (vs == m_valueSource)
        return;
    // Only registered sources may become active, because the connection made at registration is
    // what clears the pointer when the object dies. Null is allowed and leaves the parameter
    // without an active source.
    if (vs && !m_valueSources.contains(vs)) {
        qWarning() << "zel::Parameter::setValueSource" << "Value source was not registered" << vs;
        return;
    }
    QObject *previous = m_valueSource;
    // The new source is in place before the old one is deactivated, and the old one is stopped
    // before the new one starts. A release that the old source sends on deactivation therefore
    // does not hit the new one.
    m_valueSource = vs;
    if (previous)
        tellDeactivate(previous);
    if (vs)
        tellActivate(vs);
    emit valueSourceChanged();
}

void Parameter::addValueSource(QObject *vs)
{
    Q_ASSERT_X(vs, "zel/core/parameter", "vs");
    if (!vs)
        return;
    // An object may be registered several times and then has as many entries; removeValueSource
    // takes away one per call.
    m_valueSources.append(vs);
    // One connection per object: its destruction removes every entry of it.
    connect(vs, &QObject::destroyed, this, &Parameter::valueSourceDestroyedHandler,
            Qt::UniqueConnection);
    emit valueSourcesChanged();
}

void Parameter::removeValueSource(QObject *vs)
{
    Q_ASSERT_X(vs, "zel/core/parameter", "vs");
    if (!vs)
        return;
    // The active source loses its role with the first removal, even if further entries of the same
    // object remain.
    if (vs == m_valueSource)
        dropActiveSource(true);
    if (!m_valueSources.removeOne(vs))
        return;
    // The connection goes with the last entry. After two registrations and one removal it has to
    // stay, or the remaining entry would dangle once the object is destroyed.
    if (!m_valueSources.contains(vs))
        disconnect(vs, &QObject::destroyed, this, &Parameter::valueSourceDestroyedHandler);
    emit valueSourcesChanged();
}

void Parameter::switchValueSource(QObject *vs)
{
    setValueSource(vs);
    enableSetpointControllers();
}

void Parameter::releaseValueSource(QObject *vs)
{
    // A source can give up only its own role: a late call from one that has already been replaced
    // does nothing.
    if (vs && vs == m_valueSource)
        dropActiveSource(true);
}

void Parameter::vsClear()
{
    dropActiveSource(true);
}

void Parameter::valueSourceDestroyedHandler(QObject *o)
{
    // The object is being destroyed, so its address is compared and nothing is called on it. All
    // of its entries go in one step.
    if (m_valueSources.removeAll(o) > 0)
        emit valueSourcesChanged();
    if (o == m_valueSource)
        dropActiveSource(false);
}

// ---------------------------------------------------------------------------------------------
// JSON

namespace {

struct ComponentKey
{
    QString name;
    Parameter::ComponentId type;
};

// The kinds in the order of their names, which is the order of the members they are written as.
const std::vector<ComponentKey> &componentKeys()
{
    static const std::vector<ComponentKey> keys = [] {
        std::vector<ComponentKey> list;
        for (int type = 0; type < Parameter::ComponentKinds; ++type)
            list.push_back({ QString::fromLatin1(componentIdEnum().valueToKey(type)),
                             Parameter::ComponentId(type) });
        // Built and sorted once, at first use. QJsonObject orders its members by key, and the
        // streamed text has to match that, whatever the order of the enumeration.
        std::sort(list.begin(), list.end(),
                  [](const ComponentKey &a, const ComponentKey &b) { return a.name < b.name; });
        return list;
    }();
    return keys;
}

// The members of toJson in their sorted order; the id is taken first, as toJson takes it, so
// that ids come out the same.
void writeParameter(QObject *object, JsonWriter &writer, JsonContext *context)
{
    auto *parameter = static_cast<Parameter *>(object);
    // The stable subset leaves out what changes while the system runs: it holds the id, the name,
    // the section and the Gui component, but neither the raw value nor the persisted flag.
    const bool stable = context->stableSubset();
    const int id = context->objectToId(parameter);
    writer.beginObject();
    writer.key(QStringLiteral("@id"));
    writer.intValue(id);
    writer.key(QStringLiteral("components"));
    writer.beginObject();
    const JsonTypeMapper *mapper = JsonTypeMapper::instance();
    for (const ComponentKey &kind : componentKeys()) {
        QObject *component = parameter->getComponent(kind.type);
        if (!component || (stable && kind.type != Parameter::CID_Gui))
            continue;
        if (!mapper || mapper->typeName(component).isEmpty())
            continue;
        writer.key(kind.name);
        // Whether a component yields null is known only once it has been written, so the writer is
        // told beforehand to take the key back in that case. toJson gets the same result by
        // skipping null values.
        writer.dropMemberIfNull();
        writeObjectJson(writer, context, component);
    }
    writer.endObject();
    writer.key(QStringLiteral("name"));
    writer.stringValue(parameter->name());
    if (!stable) {
        writer.key(QStringLiteral("persisted"));
        writer.boolValue(parameter->persisted());
        writer.key(QStringLiteral("raw"));
        writer.value(context->serializeValue(parameter->raw()));
    }
    writer.key(QStringLiteral("section"));
    writer.stringValue(parameter->section());
    writer.endObject();
}

// The initialiser of the static registers the function when the library is loaded, before any
// parameter is written.
const bool s_writer = registerJsonStreamWriter(&Parameter::staticMetaObject, writeParameter);

void readParameter(QObject *object, const JsonObjectView &data, JsonContext *context)
{
    static_cast<Parameter *>(object)->readJson(data, context);
}

const bool s_reader = registerJsonStreamReader(&Parameter::staticMetaObject, readParameter);

} // namespace

QJsonValue Parameter::toJson(JsonContext *context)
{
    const bool stable = context->stableSubset();
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("section"), m_section);
    QJsonObject components;
    JsonTypeMapper *mapper = JsonTypeMapper::instance();
    for (int type = 0; type < ComponentKinds; ++type) {
        QObject *component = m_components[type];
        if (!component || (stable && type != CID_Gui))
            continue;
        // A component whose type has no registered name could not be recognised on reading and is
        // left out.
        if (!mapper || mapper->typeName(component).isEmpty())
            continue;
        const QJsonValue value = context->toJson(component);
        if (value.isNull() || value.isUndefined())
            continue;
        components.insert(QLatin1String(componentIdEnum().valueToKey(type)), value);
    }
    json.insert(QStringLiteral("components"), components);
    if (!stable) {
        json.insert(QStringLiteral("raw"), context->serializeValue(m_raw));
        json.insert(QStringLiteral("persisted"), persisted());
    }
    return json;
}

void Parameter::fromJson(const QJsonValue &json, JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonObject components = object.value(QStringLiteral("components")).toObject();
    // Components come before the fields, so they exist by the time readFields converts the raw
    // value. A key that gives no component is skipped and the rest of the document is still read.
    for (auto it = components.constBegin(); it != components.constEnd(); ++it) {
        if (QObject *component = componentForKey(it.key()))
            context->fromJson(component, it.value());
    }
    readFields(object.value(QLatin1StringView("section")).toString(),
               object.value(QLatin1StringView("name")).toString(),
               object.value(QLatin1StringView("persisted")).toBool(false),
               object.value(QLatin1StringView("raw")), context);
}

void Parameter::readJson(const JsonObjectView &data, JsonContext *context)
{
    const JsonValueView components = data.member(QLatin1StringView("components"));
    if (components.isObject()) {
        // In the order a QJsonObject holds them: sorted by key, the last of a repeated key.
        const JsonObjectView members(components);
        QVarLengthArray<std::pair<QString, qsizetype>, 8> order;
        for (qsizetype i = 0; i < members.size(); ++i) {
            if (members.isLastOfKey(i))
                order.append({ members.keyAt(i), i });
        }
        std::sort(order.begin(), order.end(),
                  [](const auto &a, const auto &b) { return a.first < b.first; });
        // Each entry carries its position in the document, so the values are fetched in sorted
        // order without being copied. For the keys "b", "a", "b" the entries are "a" at 1 and "b"
        // at 2.
        for (const auto &[key, index] : order) {
            if (QObject *component = componentForKey(key))
                context->fromJson(component, members.valueAt(index));
        }
    }
    // The texts and the flag straight from the view: only the process value needs Qt's form.
    readFields(data.member(QLatin1StringView("section")).toString(),
               data.member(QLatin1StringView("name")).toString(),
               data.member(QLatin1StringView("persisted")).toBool(false),
               data.value(QLatin1StringView("raw")), context);
}

QObject *Parameter::componentForKey(const QString &key)
{
    bool ok = false;
    // The key must be the exact name of an enumerator. An unknown one gives null without a
    // warning; a known one creates the component if it is missing.
    const int type = componentIdEnum().keyToValue(key.toLatin1().constData(), &ok);
    if (!ok)
        return nullptr;
    return getOrCreateComponent(ComponentId(type), true);
}

void Parameter::readFields(const QString &section, const QString &name, bool persistedValue,
                           const QJsonValue &raw, JsonContext *context)
{
    setSection(section);
    // The name must be set before loadParameter is called below, since the stored value is looked
    // up under m_name, which may differ from the document's text after setName. The persisted flag
    // then decides whether there is a lookup at all.
    setName(name);
    setPersisted(persistedValue);
    const QVariant documentRaw = context->deserializeValue(raw);

    // What an earlier load left waiting for the device is older than this one.
    delete findChild<QObject *>(StoredValueWaiter, Qt::FindDirectChildrenOnly);
    PersistenceManager *manager = m_context->persistenceManager();
    // Without a store, or for a parameter that is not persisted, the document's raw value takes
    // effect before this function returns. Otherwise it is kept back until the store has answered.
    if (!persisted() || !manager) {
        setBit(StoredPendingBit, false);
        applyLoadedRaw(documentRaw, QVariant());
        return;
    }
    // The stored value replaces the document's, but only when nothing has written the
    // parameter while the load was under way: a newer value must not be overwritten by an
    // older one. For a setpoint of a device a reading does not count: the stored value is
    // what the instrument is to get instead of what it holds.
    const QVariant rawAtRequest = m_raw;
    setBit(StoredPendingBit, true);
    auto apply = [this, documentRaw, rawAtRequest](const QVariant &loaded) {
        // assignValue and assignRaw clear this bit when a write is taken, so a cleared bit means
        // that the answer comes too late and is dropped.
        if (!(m_flags & StoredPendingBit))
            return;
        // The bit stays set on this path, as the value has still to reach the device and a newer
        // write must be able to overtake it.
        if (loaded.isValid() && sendsStoredValue()) {
            sendStoredRaw(documentRaw, rawAtRequest, loaded);
            return;
        }
        setBit(StoredPendingBit, false);
        // Catches changes that leave the bit alone, such as a reading through setRawRead. If the
        // raw value was 5 at the request and is 7 now, the 7 stays and both the stored and the
        // document's value are dropped.
        if (!sameValue(m_raw, rawAtRequest))
            return;
        applyLoadedRaw(documentRaw, loaded);
    };
    // The watcher is a child: a parameter destroyed first takes the continuation with it. It
    // reports on this thread whichever thread the provider finishes the load on.
    auto *watcher = new QFutureWatcher<QVariant>(this);
    // Connected before the future is set, so that a load which is finished already is not missed.
    // The watcher removes itself after its one report.
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, apply] {
        const QFuture<QVariant> future = watcher->future();
        watcher->deleteLater();
        // A cancelled load or one without a result gives an invalid variant, for which the
        // document's value is used.
        apply(!future.isCanceled() && future.resultCount() > 0 ? future.result() : QVariant());
    });
    watcher->setFuture(manager->loadParameter(m_name));
}

void Parameter::applyLoadedRaw(const QVariant &documentRaw, const QVariant &loaded)
{
    // Goes through setRaw and not assignRaw, so a loaded value is neither queued for the device
    // nor written back to the store.
    setRaw(loaded.isValid() ? loaded : documentRaw);
    updateValueFromRaw(TimeBase::now());
}

// ---------------------------------------------------------------------------------------------
// Network mirror

QString Parameter::receiveMessage(Net *net, NetConnection *connection, const QJsonObject &message)
{
    // An empty answer means that the command was taken or is not one handled here; a text is the
    // reason for the refusal, to be shown at the client.
    Q_UNUSED(net)
    Q_UNUSED(connection)
    if (message.value(QLatin1String("@c")).toString() != QLatin1String("assignValue"))
        return {};
    // The server's own window does not write a parameter that is not writable either.
    if (!writable())
        return QStringLiteral("not writable");
    // A client's clock is not trusted with the future (the time stamp never moves back, so one
    // far-future write would freeze the value's time), nor with flags this system does not know.
    const double currentTime = TimeBase::now();
    const QJsonValue t = message.value(QLatin1String("t"));
    double time = currentTime;
    // With the clock here at 100, a stamp of 90 is kept and one of 500 becomes 100. A missing,
    // non-numeric or infinite stamp becomes the present time.
    if (t.isDouble() && std::isfinite(t.toDouble()))
        time = std::min(t.toDouble(), currentTime);
    constexpr int DefinedFlags = WfEnableControl | WfUpdateValue | WfWriteBarrier | WfUnbuffered
            | WfRetryOnError;
    // A missing or non-integer flag value falls back to WfDefault, and unknown bits are masked out
    // before the cast.
    const int flags = message.value(QLatin1String("f")).toInt(WfDefault) & DefinedFlags;
    if (assignValue(message.value(QLatin1String("v")).toVariant(), WriteFlags(flags), time))
        return {};
    // The text left by the refused write is more precise, but a refusal need not set one; an empty
    // answer would be taken for success.
    return m_writeError.isEmpty() ? QStringLiteral("value refused") : m_writeError;
}

void Parameter::commandRefused(const QString &command, const QString &text)
{
    // The client's end of assignValue: the text stays visible until the next write is sent, which
    // clears it.
    if (command == QLatin1String("assignValue"))
        setWriteError(text);
}

QJsonObject Parameter::stateMessage()
{
    // Carries the converted value and its time, not the raw value, and is read back by
    // applyStateMessage.
    QJsonObject state;
    state.insert(QStringLiteral("t"), m_valueUpdateTime);
    state.insert(QStringLiteral("v"), QJsonValue::fromVariant(m_value));
    return state;
}

bool Parameter::appendEncodedState(int id, JsonPieces &state)
{
    // QJsonValue::fromVariant's view of the value: floats as doubles, integers whole.
    const int type = m_value.metaType().id();
    // Types that cannot be written directly are turned away before the first byte is appended, so
    // on false the buffer is unchanged. Texts, lists and unsigned integers are among them.
    switch (type) {
    case QMetaType::UnknownType:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return false;
    }
    // Keys in the order QJsonObject keeps them: "@id", "t", "v".
    state.text("{\"@id\":");
    state.integer(id);
    state.text(",\"t\":");
    state.number(m_valueUpdateTime);
    state.text(",\"v\":");
    switch (type) {
    case QMetaType::UnknownType:
        state.text("null");
        break;
    case QMetaType::Bool:
        state.text(m_value.toBool() ? QByteArrayView("true") : QByteArrayView("false"));
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
        state.integer(m_value.toLongLong());
        break;
    default:
        state.number(m_value.toDouble());
        break;
    }
    state.text("}");
    return true;
}

void Parameter::applyStateMessage(const QJsonObject &state)
{
    const QJsonValue t = state.value(QLatin1String("t"));
    const double time = t.isDouble() ? t.toDouble() : TimeBase::now();
    // Bypasses the write path: the mirrored value changes and signals as usual, but nothing is
    // queued for a device or stored, and the raw value stays as it is.
    setValueInternal(state.value(QLatin1String("v")).toVariant(), time);
}

QDebug operator<<(QDebug debug, const Parameter *parameter)
{
    // Restores the caller's spacing and quoting on return, which the next line switches off. A
    // null parameter prints as Par(null).
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "Par(" << (parameter ? parameter->name() : QStringLiteral("null"))
                              << ")";
    return debug;
}

} // namespace zel
