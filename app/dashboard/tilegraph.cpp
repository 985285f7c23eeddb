/*
 * Implements a trend graph's settings, undo steps, JSON form, coupling and script access. Simple
 * settings go through recordedWrite(), which records an undo step and then stores; the six window
 * values go through windowWrite(), which only stores. In both, an equal value ends the call
 * without a signal. The setters rely on this: the X range and the time window write each other,
 * and coupled graphs copy from each other through the TileGraphSyncer of their parent, so an echo
 * of a stored value must go no further. SGraph forwards script reads and writes to the same
 * methods, and fromJson() loads through them.
 */
#include "app/dashboard/tilegraph.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/sparameter.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zellist.h"
#include "zel/utils/debuglogmodel.h"

#include <QDir>
#include <QJSEngine>
#include <QVariant>

#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Constructed during static initialisation, so the type is registered without a call from
// elsewhere.
const zel::JsonTypeRegistration<TileGraph> s_tileGraphType(QStringLiteral("TileGraph"));

// The write of a recorded property: equal values (and non-finite doubles) change nothing;
// otherwise the change is recorded, then stored. True when the caller is to notify.
template<zel::PropertyName Name, typename T>
bool recordedWrite(TileGraph *graph, T &field, const T &value)
{
    // NaN compares unequal to itself, so the equality test below cannot catch it. The branch is
    // compiled for double fields only; int, bool and string fields go straight to the comparison.
    if constexpr (std::is_same_v<T, double>) {
        if (!std::isfinite(value))
            return false;
    }
    if (field == value)
        return false;
    // Recorded before the store, because `field` still holds the old value here. After the
    // assignment both arguments would be equal and undo would have nothing to go back to.
    graph->recordChange<TileGraph, Name>(field, value);
    field = value;
    return true;
}

// The write of a window property: never recorded.
bool windowWrite(double &field, double value)
{
    // The equality half of this test also ends the mutual calls between the X range and the time
    // window setters; without it they would call each other forever.
    if (!std::isfinite(value) || field == value)
        return false;
    field = value;
    return true;
}

// Gives null for a null parameter and for one whose component under this id is missing or is no
// HistoryComponent, so callers test the result once.
zel::HistoryComponent *existingHistory(zel::Parameter *parameter)
{
    return parameter ? qobject_cast<zel::HistoryComponent *>(
                               parameter->getComponent(zel::Parameter::CID_History))
                     : nullptr;
}

} // namespace

// The history manager may be null: the base then gets a null context, and exportJson() and
// importJson() return false. The parameter list is created here, deleted in the destructor and
// never replaced in between.
TileGraph::TileGraph(QObject *parent, zel::ZelHistory *history, zel::NameRegistry *nameRegistry,
                     zel::HistoryManager *historyManager)
    : Tile(parent, history, historyManager ? historyManager->context() : nullptr)
    , m_parameters(new zel::ZelList(this, history))
    , m_nameRegistry(nameRegistry)
    , m_historyManager(historyManager)
{
    Q_ASSERT_X(parent, "TileGraph::TileGraph", "a graph needs a parent to share its syncer");
    // Where assertions are compiled out, a graph without a parent is still constructed, with a
    // null syncer; setSyncPeriod() then changes the flag but connects nothing.
    if (!parent)
        return;
    // The first graph under a parent finds no such property and creates the syncer; each later one
    // picks up the same object, which is what lets them hear each other.
    m_syncer = parent->property("syncer").value<TileGraphSyncer *>();
    if (!m_syncer) {
        // As a child of the parent, the syncer outlives the graph that happened to create it and
        // goes when the parent does.
        m_syncer = new TileGraphSyncer(parent);
        parent->setProperty("syncer", QVariant::fromValue(m_syncer.data()));
    }
}

// Turns the state into undo steps while the object is still a complete TileGraph, then deletes the
// list. The setters emit as usual here, so connected listeners see the settings fall back to their
// defaults.
TileGraph::~TileGraph()
{
    completeOnce();
    // The window writes record nothing; their values are recorded here and left as they are.
    // First, so that undo restores them after the X parameter: with it, the X range and the
    // time window are independent and each gets its own value back.
    const auto recordWindow = [this](int index, double value, double defaultValue) {
        // Only a value that differs from a new graph's needs a step: an axisXmin of 20 is recorded
        // as a change from 20 to 0, an axisXmin of 0 not at all.
        if (value != defaultValue)
            recordChange(index, value, defaultValue);
    };
    // The defaults passed here must equal the member initialisers in the class, because a
    // re-created graph starts from those. If one is changed there and not here, a value equal to
    // the old default is not recorded and undo brings back the new default instead.
    recordWindow(propertyIndex<TileGraph, "axisXmin">(), m_axisXmin, 0);
    recordWindow(propertyIndex<TileGraph, "axisXmax">(), m_axisXmax, 100);
    recordWindow(propertyIndex<TileGraph, "axisYmin">(), m_axisYmin, 0);
    recordWindow(propertyIndex<TileGraph, "axisYmax">(), m_axisYmax, 100);
    recordWindow(propertyIndex<TileGraph, "timeMin">(), m_timeMin, 0);
    recordWindow(propertyIndex<TileGraph, "timeMax">(), m_timeMax, 100);
    // Written back through the property writes, so that undo of the deletion re-creates a
    // default graph and then restores these values.
    setXAxisData(nullptr);
    // The same rule holds for these arguments: each is the member's initial value. A setting that
    // already has it records nothing, by the equality test in recordedWrite().
    setAutoScrollPeriod(DefaultAutoScrollPeriod);
    setAutoScroll(true);
    setFitData(true);
    setShowTitlebarSettings(true);
    setLogarithmic(false);
    setDrawPadding(false);
    setSyncPeriod(false);
    // Done through setName() and not by clearing the member, so that the name registry, if there
    // is one, is also told that the old name is given up.
    setName(QString());
    setAxisXorigin(0);
    setAxisYorigin(0);
    setAxisXminPad(0);
    setAxisXmaxPad(0);
    setAxisYminPad(0);
    setAxisYmaxPad(0);
    setTimeMinPad(0);
    setTimeMaxPad(0);
    setZoomFitYRangeMin(0);
    setZoomFitYRangeMax(DefaultZoomFitYRangeMax);
    setTitlebarColor(QStringLiteral("Titlebar"));
    setTitleTextColor(QStringLiteral("Titlebar Text"));
    // The member is null before the list's destructor runs, so a plottedParameters() call made
    // during that destruction gives an empty list and does not touch a half-destroyed one.
    delete std::exchange(m_parameters, nullptr);
}

// Null for a graph made without a parent, and after the syncer has been destroyed.
TileGraphSyncer *TileGraph::syncer() const
{
    return m_syncer.data();
}

void TileGraph::setAutoScroll(bool autoScroll)
{
    if (recordedWrite<"autoScroll">(this, m_autoScroll, autoScroll))
        emit autoScrollChanged();
}

void TileGraph::setAutoScrollPeriod(int seconds)
{
    if (recordedWrite<"autoScrollPeriod">(this, m_autoScrollPeriod, seconds))
        emit autoScrollPeriodChanged();
}

void TileGraph::setFitData(bool fitData)
{
    if (recordedWrite<"fitData">(this, m_fitData, fitData))
        emit fitDataChanged();
}

// Couples or uncouples this graph. Nothing is copied at the moment of switching on: the graph
// takes over another's window at the next relayed change, or passes its own on when it changes
// next.
void TileGraph::setSyncPeriod(bool syncPeriod)
{
    // Leaving on an unchanged flag also keeps the connections single; a second pass through the
    // branch below would connect each signal twice.
    if (!recordedWrite<"syncPeriod">(this, m_syncPeriod, syncPeriod))
        return;
    emit syncPeriodChanged();
    if (!m_syncer)
        return;
    if (syncPeriod) {
        // Connected in both directions: this graph's changes go to the syncer, and what the syncer
        // relays comes back to updateFromSyncer(). The relay reaches the sending graph too, which
        // finds its own values equal.
        connect(m_syncer, &TileGraphSyncer::dataChanged, this, &TileGraph::updateFromSyncer);
        connect(this, &TileGraph::timeMinChanged, m_syncer, &TileGraphSyncer::updateFromGraph);
        connect(this, &TileGraph::timeMaxChanged, m_syncer, &TileGraphSyncer::updateFromGraph);
        connect(this, &TileGraph::autoScrollPeriodChanged, m_syncer,
                &TileGraphSyncer::updateFromGraph);
        connect(this, &TileGraph::autoScrollChanged, m_syncer, &TileGraphSyncer::updateFromGraph);
    } else {
        // Cuts whatever runs between the two objects in either direction. Signals from this graph
        // to other receivers, such as the view, stay connected.
        disconnect(m_syncer, nullptr, this, nullptr);
        disconnect(this, nullptr, m_syncer, nullptr);
    }
}

void TileGraph::setLogarithmic(bool logarithmic)
{
    if (recordedWrite<"logarithmic">(this, m_logarithmic, logarithmic))
        emit logarithmicChanged();
}

void TileGraph::setShowTitlebarSettings(bool show)
{
    if (recordedWrite<"showTitlebarSettings">(this, m_showTitlebarSettings, show))
        emit showTitlebarSettingsChanged();
}

void TileGraph::setTitlebarColor(const QString &color)
{
    if (recordedWrite<"titlebarColor">(this, m_titlebarColor, color))
        emit titlebarColorChanged();
}

void TileGraph::setTitleTextColor(const QString &color)
{
    if (recordedWrite<"titleTextColor">(this, m_titleTextColor, color))
        emit titleTextColorChanged();
}

// Without an X parameter this moves the time window as well. From 0, a write of 5 stores axisXmin
// 5 and emits, setTimeMin(5) stores timeMin 5 and emits, and its call back into this method finds
// 5 already stored and stops.
void TileGraph::setAxisXmin(double value)
{
    if (!windowWrite(m_axisXmin, value))
        return;
    emit axisXminChanged();
    if (!m_xAxisData)
        setTimeMin(value);
}

void TileGraph::setAxisXmax(double value)
{
    if (!windowWrite(m_axisXmax, value))
        return;
    emit axisXmaxChanged();
    if (!m_xAxisData)
        setTimeMax(value);
}

void TileGraph::setAxisYmin(double value)
{
    if (windowWrite(m_axisYmin, value))
        emit axisYminChanged();
}

void TileGraph::setAxisYmax(double value)
{
    if (windowWrite(m_axisYmax, value))
        emit axisYmaxChanged();
}

// The parameter is not owned, and the member is a plain pointer. The connection to destroyed() is
// therefore what keeps it from dangling, and it has to move along with every change of the
// pointer.
void TileGraph::setXAxisData(zel::Parameter *parameter)
{
    if (m_xAxisData == parameter)
        return;
    // Recorded while the member still holds the old parameter, for the same reason as in
    // recordedWrite().
    recordExtRefChange(propertyIndex<TileGraph, "xAxisData">(), m_xAxisData, parameter);
    if (m_xAxisData)
        disconnect(m_xAxisData, &QObject::destroyed, this, &TileGraph::xAxisDataDestroyedHandler);
    m_xAxisData = parameter;
    if (m_xAxisData)
        connect(m_xAxisData, &QObject::destroyed, this, &TileGraph::xAxisDataDestroyedHandler);
    emit xAxisDataChanged();
}

// Only addresses are compared: when destroyed() is emitted the object is no longer a Parameter, so
// it must not be cast with qobject_cast or called as one. The reset records no undo step.
void TileGraph::xAxisDataDestroyedHandler(QObject *o)
{
    if (o != m_xAxisData)
        return;
    m_xAxisData = nullptr;
    emit xAxisDataChanged();
}

// The counterpart of setAxisXmin(). With an X parameter set, the X range spans that parameter's
// values and not time, so the two move independently.
void TileGraph::setTimeMin(double value)
{
    if (!windowWrite(m_timeMin, value))
        return;
    emit timeMinChanged();
    if (!m_xAxisData)
        setAxisXmin(value);
}

void TileGraph::setTimeMax(double value)
{
    if (!windowWrite(m_timeMax, value))
        return;
    emit timeMaxChanged();
    if (!m_xAxisData)
        setAxisXmax(value);
}

void TileGraph::setZoomFitYRangeMin(double value)
{
    if (recordedWrite<"zoomFitYRangeMin">(this, m_zoomFitYRangeMin, value))
        emit zoomFitYRangeMinChanged();
}

void TileGraph::setZoomFitYRangeMax(double value)
{
    if (recordedWrite<"zoomFitYRangeMax">(this, m_zoomFitYRangeMax, value))
        emit zoomFitYRangeMaxChanged();
}

// Recorded like any setting. The registry is told only of a real change, after nameChanged has
// been emitted.
void TileGraph::setName(const QString &name)
{
    // Copied before the write replaces it, since the registry update needs both the old and the
    // new name.
    const QString oldName = m_name;
    if (!recordedWrite<"name">(this, m_name, name))
        return;
    emit nameChanged();
    if (m_nameRegistry)
        m_nameRegistry->category<TileGraph>()->updateName(this, oldName, m_name);
}

// With "Reactor" and "Reactor 2" taken, the title " Reactor " gives "Reactor 3": the base is tried
// first, then the numbers from 2 upwards until a lookup finds nothing. Without a registry the base
// is returned as it is, with no check that it is free.
QString TileGraph::freeName(const zel::NameRegistry *registry, const QString &title)
{
    const QString trimmed = title.trimmed();
    const QString base = trimmed.isEmpty() ? QStringLiteral("Graph") : trimmed;
    if (!registry)
        return base;
    QString candidate = base;
    for (int n = 2; registry->lookup(&TileGraph::staticMetaObject, candidate); ++n)
        candidate = base + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

// An existing name is kept, even if the title has changed since. A newly given one passes through
// setName(), so it is registered and can be undone.
QString TileGraph::ensureName()
{
    if (m_name.isEmpty())
        setName(freeName(m_nameRegistry, title()));
    return m_name;
}

void TileGraph::setAxisXminPad(double value)
{
    if (recordedWrite<"axisXminPad">(this, m_axisXminPad, value))
        emit axisXminPadChanged();
}

void TileGraph::setAxisXmaxPad(double value)
{
    if (recordedWrite<"axisXmaxPad">(this, m_axisXmaxPad, value))
        emit axisXmaxPadChanged();
}

void TileGraph::setAxisYminPad(double value)
{
    if (recordedWrite<"axisYminPad">(this, m_axisYminPad, value))
        emit axisYminPadChanged();
}

void TileGraph::setAxisYmaxPad(double value)
{
    if (recordedWrite<"axisYmaxPad">(this, m_axisYmaxPad, value))
        emit axisYmaxPadChanged();
}

void TileGraph::setTimeMinPad(double value)
{
    if (recordedWrite<"timeMinPad">(this, m_timeMinPad, value))
        emit timeMinPadChanged();
}

void TileGraph::setTimeMaxPad(double value)
{
    if (recordedWrite<"timeMaxPad">(this, m_timeMaxPad, value))
        emit timeMaxPadChanged();
}

void TileGraph::setDrawPadding(bool drawPadding)
{
    if (recordedWrite<"drawPadding">(this, m_drawPadding, drawPadding))
        emit drawPaddingChanged();
}

void TileGraph::setAxisXorigin(double value)
{
    if (recordedWrite<"axisXorigin">(this, m_axisXorigin, value))
        emit axisXoriginChanged();
}

void TileGraph::setAxisYorigin(double value)
{
    if (recordedWrite<"axisYorigin">(this, m_axisYorigin, value))
        emit axisYoriginChanged();
}

QList<zel::Parameter *> TileGraph::plottedParameters() const
{
    QList<zel::Parameter *> result;
    // The list is null while the destructor deletes it.
    if (!m_parameters)
        return result;
    for (QObject *object : m_parameters->objects()) {
        if (auto *parameter = qobject_cast<zel::Parameter *>(object))
            result.append(parameter);
    }
    return result;
}

// Unlike plottedParameters(), this keeps one place per list entry: with three entries of which the
// second is no parameter, the third is still at index 2. The X parameter goes last so that it
// shifts none of them, and export and import build the list the same way. Filtering out the nulls
// would move the later entries.
QList<zel::Parameter *> TileGraph::dataFileParameters() const
{
    QList<zel::Parameter *> result;
    for (QObject *object : m_parameters->objects())
        result.append(qobject_cast<zel::Parameter *>(object));
    if (m_xAxisData)
        result.append(m_xAxisData);
    return result;
}

// A null or already listed parameter is ignored, so a parameter is plotted at most once through
// this method.
void TileGraph::add(zel::Parameter *param)
{
    if (!param || m_parameters->contains(param))
        return;
    m_parameters->append(param);
}

bool TileGraph::contains(zel::Parameter *param) const
{
    return param && m_parameters->contains(param);
}

void TileGraph::remove(zel::Parameter *param)
{
    if (param)
        m_parameters->removeOne(param);
}

void TileGraph::clearHistory()
{
    // The X parameter's samples stay: clearing them would also empty every graph that plots it.
    for (zel::Parameter *parameter : plottedParameters()) {
        // The samples belong to the parameter and not to the graph, so other graphs that plot it
        // lose them as well. Parameters without a history component are passed over.
        if (zel::HistoryComponent *history = existingHistory(parameter))
            history->clear();
    }
}

// False without a history manager as well as on a failed save; the log entry is written only after
// a successful one.
bool TileGraph::exportJson(const QString &path)
{
    if (!m_historyManager || !m_historyManager->saveSampleDataJson(path, dataFileParameters()))
        return false;
    zel::DebugLogModel::logSavedFile(QStringLiteral("[dashboard] Graph data exported to %1")
                                             .arg(QDir::toNativeSeparators(path)),
                                     path);
    return true;
}

bool TileGraph::importJson(const QString &path)
{
    return m_historyManager && m_historyManager->loadSampleDataJson(path, dataFileParameters());
}

// For a rectangle with top 2 and height 8 the Y range becomes 2 to 10. The edges are four separate
// writes, each with its own signal, so a listener can see the new left edge together with the old
// right one. Without an X parameter the time window moves too.
void TileGraph::setAxisBounds(const QRectF &bounds)
{
    setAxisXmin(bounds.left());
    setAxisXmax(bounds.right());
    setAxisYmin(bounds.top());
    setAxisYmax(bounds.bottom());
}

double TileGraph::updateDeltaTime()
{
    const double now = zel::now();
    // std::exchange stores the new time and hands back the old: with 10.0 stored and now at 10.25
    // the result is 0.25. The stored value starts at 0, so the first call returns the whole of
    // now.
    return now - std::exchange(m_lastDeltaTime, now);
}

// Copies the time window and the live settings of the graph that changed. The Y range, the fit
// setting and an X range over an X parameter are not coupled.
void TileGraph::updateFromSyncer(const TileGraph *source)
{
    if (!source)
        return;
    if (std::isfinite(source->m_timeMax) && source->m_timeMax != m_timeMax) {
        // Stored before the signal, because timeMaxChanged goes through the syncer straight back
        // into this slot, where the value has to be found equal for the round to end.
        m_timeMax = source->m_timeMax;
        emit timeMaxChanged();
        if (!m_xAxisData)
            setAxisXmax(m_timeMax);
    }
    if (std::isfinite(source->m_timeMin) && source->m_timeMin != m_timeMin) {
        m_timeMin = source->m_timeMin;
        emit timeMinChanged();
        if (!m_xAxisData)
            setAxisXmin(m_timeMin);
    }
    // These two are recorded writes, so a change of the live settings in one graph also leaves an
    // undo step in each coupled graph that differed from it.
    setAutoScroll(source->m_autoScroll);
    setAutoScrollPeriod(source->m_autoScrollPeriod);
    // Needed even when the time window already matched and the blocks above were skipped: the X
    // range may still differ, having been free while an X parameter was set. With time 0 to 100 on
    // both sides and an X range of 3 to 7 here, these writes bring it to 0 to 100.
    if (!m_xAxisData) {
        setAxisXmin(source->m_timeMin);
        setAxisXmax(source->m_timeMax);
    }
}

// The keys have to stay the same as those in fromJson(); one renamed only here would be treated
// there as missing and leave the setting unchanged.
QJsonValue TileGraph::toJson(zel::JsonContext *context)
{
    QJsonObject json = Tile::toJson(context).toObject();
    json.insert(QStringLiteral("parameters"), m_parameters->toJson(context));
    json.insert(QStringLiteral("autoScroll"), m_autoScroll);
    json.insert(QStringLiteral("autoScrollPeriod"), m_autoScrollPeriod);
    json.insert(QStringLiteral("fitData"), m_fitData);
    json.insert(QStringLiteral("showTitlebarSettings"), m_showTitlebarSettings);
    json.insert(QStringLiteral("titlebarColor"), m_titlebarColor);
    json.insert(QStringLiteral("titleTextColor"), m_titleTextColor);
    json.insert(QStringLiteral("axisXmin"), m_axisXmin);
    json.insert(QStringLiteral("axisXmax"), m_axisXmax);
    json.insert(QStringLiteral("axisYmin"), m_axisYmin);
    json.insert(QStringLiteral("axisYmax"), m_axisYmax);
    // The X parameter is saved as an id from the context, not as an object of its own, so without
    // a context only null can be written.
    json.insert(QStringLiteral("xAxisData"),
                context ? context->objectToIdValue(m_xAxisData) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("timeMin"), m_timeMin);
    json.insert(QStringLiteral("timeMax"), m_timeMax);
    json.insert(QStringLiteral("syncPeriod"), m_syncPeriod);
    json.insert(QStringLiteral("logarithmic"), m_logarithmic);
    json.insert(QStringLiteral("zoomFitYRangeMin"), m_zoomFitYRangeMin);
    json.insert(QStringLiteral("zoomFitYRangeMax"), m_zoomFitYRangeMax);
    json.insert(QStringLiteral("axisXminPad"), m_axisXminPad);
    json.insert(QStringLiteral("axisXmaxPad"), m_axisXmaxPad);
    json.insert(QStringLiteral("axisYminPad"), m_axisYminPad);
    json.insert(QStringLiteral("axisYmaxPad"), m_axisYmaxPad);
    json.insert(QStringLiteral("name"), m_name);
    json.insert(QStringLiteral("timeMinPad"), m_timeMinPad);
    json.insert(QStringLiteral("timeMaxPad"), m_timeMaxPad);
    json.insert(QStringLiteral("drawPadding"), m_drawPadding);
    json.insert(QStringLiteral("axisXorigin"), m_axisXorigin);
    json.insert(QStringLiteral("axisYorigin"), m_axisYorigin);
    return json;
}

// Loads through the setters, so changes are recorded, notified and filtered as usual. For numbers,
// flags and texts, a key that is missing or holds another JSON type falls back to the current
// value.
void TileGraph::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    Tile::fromJson(json, context);
    const QJsonObject object = json.toObject();
    const auto number = [&object](const char *key, double fallback) {
        return object.value(QLatin1String(key)).toDouble(fallback);
    };
    const auto flag = [&object](const char *key, bool fallback) {
        return object.value(QLatin1String(key)).toBool(fallback);
    };
    const auto text = [&object](const char *key, const QString &fallback) {
        return object.value(QLatin1String(key)).toString(fallback);
    };

    // The list has no such fallback: without an array, or without a context to resolve its
    // entries, it is emptied.
    const QJsonValue parameters = object.value(QLatin1String("parameters"));
    if (parameters.isArray() && context)
        m_parameters->fromJson(parameters, context);
    else
        m_parameters->clear();
    setTitleTextColor(text("titleTextColor", m_titleTextColor));
    setTitlebarColor(text("titlebarColor", m_titlebarColor));
    setShowTitlebarSettings(flag("showTitlebarSettings", m_showTitlebarSettings));
    setAutoScroll(flag("autoScroll", m_autoScroll));
    setAutoScrollPeriod(wholeNumber(object.value(QLatin1String("autoScrollPeriod")),
                                    m_autoScrollPeriod));
    setFitData(flag("fitData", m_fitData));
    setAxisXmin(number("axisXmin", m_axisXmin));
    setAxisXmax(number("axisXmax", m_axisXmax));
    setAxisYmin(number("axisYmin", m_axisYmin));
    setAxisYmax(number("axisYmax", m_axisYmax));
    const QJsonValue xAxisData = object.value(QLatin1String("xAxisData"));
    if (context && !xAxisData.isNull() && !xAxisData.isUndefined()) {
        // The callback holds a guarded pointer, so if it runs after the graph has been deleted it
        // does nothing. An id that resolves to something other than a parameter sets the X
        // parameter to null.
        const QPointer<TileGraph> self(this);
        context->objectFromDynId(xAxisData, [self](QObject *resolved) {
            if (self)
                self->setXAxisData(qobject_cast<zel::Parameter *>(resolved));
        });
    }
    // Written after the X range on purpose. With axisXmin 3 and timeMin 20 in the file,
    // setAxisXmin(3) has also put timeMin at 3; if the X parameter is set by now, this write
    // corrects timeMin to 20 and leaves axisXmin at 3. Without one, the X range follows to 20.
    setTimeMin(number("timeMin", m_timeMin));
    setTimeMax(number("timeMax", m_timeMax));
    // After the window and the live settings, since this makes the connections: a graph that was
    // not coupled before loads its own values without pushing them onto the others.
    setSyncPeriod(flag("syncPeriod", m_syncPeriod));
    setLogarithmic(flag("logarithmic", m_logarithmic));
    setZoomFitYRangeMin(number("zoomFitYRangeMin", m_zoomFitYRangeMin));
    setZoomFitYRangeMax(number("zoomFitYRangeMax", m_zoomFitYRangeMax));
    setName(text("name", m_name));
    setAxisXminPad(number("axisXminPad", m_axisXminPad));
    setAxisXmaxPad(number("axisXmaxPad", m_axisXmaxPad));
    setAxisYminPad(number("axisYminPad", m_axisYminPad));
    setAxisYmaxPad(number("axisYmaxPad", m_axisYmaxPad));
    setTimeMinPad(number("timeMinPad", m_timeMinPad));
    setTimeMaxPad(number("timeMaxPad", m_timeMaxPad));
    setDrawPadding(flag("drawPadding", m_drawPadding));
    setAxisXorigin(number("axisXorigin", m_axisXorigin));
    setAxisYorigin(number("axisYorigin", m_axisYorigin));
}

std::shared_ptr<zel::ReportObject> TileGraph::createReportObject(const QVariantMap &options,
                                                                 QJSEngine &)
{
    return std::make_shared<GraphReportObject>(this, options);
}

QJSValue TileGraph::toScriptValue(zel::ScriptEngine *engine)
{
    // Passing the wrapper where any object is expected hands over the graph. Qt drops the
    // conversion again at exit.
    static std::once_flag once;
    // Once per process, because Qt refuses a second converter for the same pair of types.
    std::call_once(once, [] {
        qRegisterMetaType<SGraph>();
        QMetaType::registerConverter<SGraph, zel::SProxy>(
                [](const SGraph &graph) { return zel::SProxy(graph.graph()); });
    });
    // The script receives a small value holding guarded pointers, so a script variable neither
    // keeps the graph alive nor dangles after its deletion.
    return zel::jsEngineOf(engine)->toScriptValue(SGraph(this, engine));
}

// Has to name the same type that toScriptValue() wraps.
QMetaType TileGraph::scriptType() const
{
    return QMetaType::fromType<SGraph>();
}

// ---------------------------------------------------------------------------------------------

TileGraphSyncer::TileGraphSyncer(QObject *parent)
    : QObject(parent)
{
}

TileGraphSyncer::~TileGraphSyncer() = default;

// Must be invoked by a signal, as sender() is null in a plain call; dataChanged would then carry
// null, which updateFromSyncer() ignores. The cast is unchecked, so only signals of a TileGraph
// may be connected here.
void TileGraphSyncer::updateFromGraph()
{
    emit dataChanged(static_cast<const TileGraph *>(sender()));
}

// ---------------------------------------------------------------------------------------------

SGraph::SGraph(TileGraph *graph, zel::ScriptEngine *engine)
    : m_graph(graph)
    , m_engine(engine)
{
}

// A read reports itself to the binding under evaluation with the notify signal of the class
// that declares the property; a gone graph reads the zero value and reports nothing.
#define SGRAPH_PROPERTY(Type, Class, name, Setter, Argument, zero)                              \
    Type SGraph::name() const                                                                 \
    {                                                                                         \
        TileGraph *graph = m_graph.data();                                                    \
        if (!graph)                                                                           \
            return zero;                                                                      \
        if (zel::ScriptEngine *engine = m_engine.data())                                      \
            engine->watchProperty(static_cast<Class *>(graph), &Class::name##Changed);        \
        return graph->name();                                                                 \
    }                                                                                         \
    void SGraph::Setter(Argument value) const                                                 \
    {                                                                                         \
        if (TileGraph *graph = m_graph.data())                                                \
            graph->Setter(value);                                                             \
    }

// Each line yields a getter and a setter. The second argument must be the class that declares the
// notify signal, hence Tile for the geometry and title lines at the end. Reading axisXmin in a
// binding, for example, watches TileGraph::axisXminChanged. Writes watch nothing and follow the
// graph's own rules, so a NaN from a script changes nothing. The setters are const because they
// alter the graph and not the wrapper.
SGRAPH_PROPERTY(double, TileGraph, axisXmin, setAxisXmin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisXmax, setAxisXmax, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisYmin, setAxisYmin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisYmax, setAxisYmax, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisXorigin, setAxisXorigin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisYorigin, setAxisYorigin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisXminPad, setAxisXminPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisXmaxPad, setAxisXmaxPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisYminPad, setAxisYminPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, axisYmaxPad, setAxisYmaxPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, timeMin, setTimeMin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, timeMax, setTimeMax, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, timeMinPad, setTimeMinPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, timeMaxPad, setTimeMaxPad, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, zoomFitYRangeMin, setZoomFitYRangeMin, double, 0.0)
SGRAPH_PROPERTY(double, TileGraph, zoomFitYRangeMax, setZoomFitYRangeMax, double, 0.0)
SGRAPH_PROPERTY(int, TileGraph, autoScrollPeriod, setAutoScrollPeriod, int, 0)
SGRAPH_PROPERTY(bool, TileGraph, autoScroll, setAutoScroll, bool, false)
SGRAPH_PROPERTY(bool, TileGraph, fitData, setFitData, bool, false)
SGRAPH_PROPERTY(bool, TileGraph, showTitlebarSettings, setShowTitlebarSettings, bool, false)
SGRAPH_PROPERTY(bool, TileGraph, logarithmic, setLogarithmic, bool, false)
SGRAPH_PROPERTY(int, Tile, width, setWidth, int, 0)
SGRAPH_PROPERTY(int, Tile, height, setHeight, int, 0)
SGRAPH_PROPERTY(int, Tile, x, setX, int, 0)
SGRAPH_PROPERTY(int, Tile, y, setY, int, 0)
SGRAPH_PROPERTY(QString, Tile, title, setTitle, const QString &, QString())
SGRAPH_PROPERTY(bool, Tile, titlebarVisible, setTitlebarVisible, bool, false)

#undef SGRAPH_PROPERTY

void SGraph::add(const zel::SParameter &param) const
{
    // If the handle yields no parameter, the null is ignored by TileGraph::add(); remove() below
    // relies on the same check in its counterpart.
    if (TileGraph *graph = m_graph.data())
        graph->add(zel::ParamHandle::parameter(param));
}

void SGraph::remove(const zel::SParameter &param) const
{
    if (TileGraph *graph = m_graph.data())
        graph->remove(zel::ParamHandle::parameter(param));
}

void SGraph::clearHistory() const
{
    if (TileGraph *graph = m_graph.data())
        graph->clearHistory();
}
