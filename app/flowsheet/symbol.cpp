/*
 * Ties a placed component to its drawing, its on/off state, its connection points and its flow
 * areas. The plain setters return on an equal value and otherwise record the change, store it and
 * then emit. connectSignals routes those signals to updateComponentState and
 * updateSymbolPointOffsets, which lead on to updateVisual. Size, variants, points and kind flags
 * are read through m_component, so a component has to be attached before code that depends on them
 * runs. A flow pass calls resetFlow, then startFlow and propagateFlow, then finishFlow. Reading
 * JSON follows the same setters and ends with both recomputations.
 */
#include "app/flowsheet/symbol.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/zelhistory.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const zel::JsonTypeRegistration<Symbol> s_type(QStringLiteral("Symbol"));

constexpr double kIntMinD = double(std::numeric_limits<int>::min());
constexpr double kIntMaxD = double(std::numeric_limits<int>::max());

// Towards zero, held to int; NaN gives 0.
int truncated(double v)
{
    if (std::isnan(v))
        return 0;
    // The clamp comes before the cast because converting a double outside int's range is undefined
    // behaviour. -2.7 gives -2, and 1e12 gives 2147483647.
    return int(std::clamp(std::trunc(v), kIntMinD, kIntMaxD));
}

// To the nearest integer, halves away from zero, held to int; NaN gives 0.
int nearest(double v)
{
    if (std::isnan(v))
        return 0;
    // The inner clamp has to precede lround, whose result is unspecified when the value does not
    // fit in long, and long is 32 bits on some platforms. 12.5 gives 13 and -12.5 gives -13.
    return int(std::clamp(double(std::lround(std::clamp(v, kIntMinD, kIntMaxD))), kIntMinD,
                          kIntMaxD));
}

// Guards the modulo-4 sum in setRotation: a value outside the four directions must not be added as
// if it were a quarter turn.
bool isDirection(Angles::Angle a)
{
    return a >= Angles::Angle_0 && a <= Angles::Angle_270;
}

// Brings sums made in qint64 back to int by saturating instead of wrapping: 2147483647 + 10 comes
// back as 2147483647.
int clampInt(qint64 v)
{
    return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(),
                                  std::numeric_limits<int>::max()));
}

} // namespace

// Leaves the symbol without a component until setComponent or fromJson supplies one, so the
// accessors have to cope with a null m_component in the meantime.
Symbol::Symbol(QObject *parent, zel::ZelHistory *history)
    : SheetSpaceElement(parent, history)
    , m_additionalParameters(parent, history)
    , m_label(new SymbolLabel(this, history))
{
    connectSignals();
}

Symbol::Symbol(QObject *parent, zel::ZelHistory *history, QString className, QPoint location,
               SheetSpaceElement::Origin locationOrigin)
    : SheetSpaceElement(parent, history)
    , m_additionalParameters(parent, history)
    , m_label(new SymbolLabel(this, history))
{
    connectSignals();
    recordObjectCreated();
    // Lives until the constructor returns, so the component, name, location and variant are all
    // recorded while the guard is held. Without a history there is nothing to guard and it stays
    // empty.
    std::optional<zel::ZelHistory::ClusterGuard> cluster;
    if (history)
        cluster.emplace(history);
    // Has to come before the location and the variant: width(), height() and variants() read the
    // component, and without one they would give 0, 0 and an empty list.
    createComponent(className);
    setComponentName(className);
    if (locationOrigin == TopLeft) {
        setLocation(location);
    } else {
        // Turns a centre into the stored top-left corner. For a 40 by 30 component at scale 1
        // centred on (100, 80), the location becomes (80, 65).
        setLocation(QPoint(clampInt(qint64(location.x()) - width() / 2),
                           clampInt(qint64(location.y()) - height() / 2)));
    }
    const QStringList names = variants();
    if (!names.isEmpty())
        setCurrentVariant(names.first());
}

// The setters get the members' initial values, so a setting still at its default returns early and
// records nothing. They run while the component is alive because setRotation, setLocation and
// setControlParameter reach into it.
Symbol::~Symbol()
{
    // Recorded first, so that undoing the deletion restores the settings.
    setClearScale(1.0);
    setInvertControl(false);
    setThreshold(0.5);
    setRotation(Angles::Angle_0);
    setCurrentVariant(QString());
    setComponentName(QString());
    setLocation(QPoint(0, 0));
    // Besides recording the loss of the binding, this disconnects the parameter's signals from the
    // symbol before its members go away.
    setControlParameter(nullptr);
    delete m_label;
    m_label = nullptr;
    // If zelObjectDestroyed fires during this delete, componentDestroyedHandler records the lost
    // reference and clears m_component itself.
    delete m_component;
    m_component = nullptr;
}

void Symbol::connectSignals()
{
    // Looked up once, during construction, so the parent chain must already lead to the flow
    // sheet. A symbol built elsewhere gets neither of these two connections, even if it is moved
    // under a sheet later.
    if (FlowSheet *flowSheet = findParentFlowSheet(this)) {
        connect(flowSheet, &FlowSheet::previewChanged, this, &Symbol::updateComponentState);
        connect(this, &Symbol::componentStateChanged, flowSheet, &FlowSheet::redrawFlow);
    }
    // Scale and rotation change where the connection points lie, while parameter, threshold,
    // inversion and preview flag change the on/off state. A setter therefore need not call either
    // recomputation itself.
    connect(this, &Symbol::clearScaleChanged, this, &Symbol::updateSymbolPointOffsets);
    connect(this, &Symbol::clearScaleChanged, m_label, &SymbolLabel::positionChanged);
    connect(this, &Symbol::componentStateChanged, this, &Symbol::updateVisual);
    connect(this, &Symbol::controlParameterChanged, this, &Symbol::updateComponentState);
    connect(this, &Symbol::invertControlChanged, this, &Symbol::updateComponentState);
    connect(this, &Symbol::rotationChanged, this, &Symbol::updateSymbolPointOffsets);
    connect(this, &Symbol::thresholdChanged, this, &Symbol::updateComponentState);
    connect(this, &Symbol::enableOnPreviewChanged, this, &Symbol::updateComponentState);
}

ComponentSettings *Symbol::createValve()
{
    auto *valve = new Valve(this, objectHistory());
    valve->recordObjectCreated();
    return valve;
}

void Symbol::createComponent(const QString &className)
{
    const QMetaObject *metaObject = zel::JsonTypeMapper::instance()->typeMetaObject(className);
    ComponentSettings *component = nullptr;
    // The class is checked before it is instantiated, so a registered type of another kind is not
    // constructed at all. newInstance returns null if no invokable constructor takes these two
    // arguments, and that case ends in the valve as well.
    if (metaObject && metaObject->inherits(&ComponentSettings::staticMetaObject)) {
        QObject *object = metaObject->newInstance(Q_ARG(QObject *, this),
                                                  Q_ARG(zel::ZelHistory *, objectHistory()));
        component = qobject_cast<ComponentSettings *>(object);
        if (!component)
            delete object;
    }
    if (component) {
        component->recordObjectCreated();
    } else {
        qWarning() << "Classname not valid, or not registered in flowsheet constructor"
                   << className;
        component = createValve();
    }
    setComponent(component);
}

// ---------------------------------------------------------------------------------------------
// Component-derived properties

QString Symbol::className() const
{
    // Names the runtime class of the component, not of the symbol. After a fallback it reports the
    // valve's class, while componentName still holds the name that was asked for.
    return m_component ? QString::fromLatin1(m_component->metaObject()->className()) : QString();
}

QStringList Symbol::variants() const
{
    return m_component ? m_component->variants() : QStringList();
}

QSize Symbol::scaledSize() const
{
    // The size here does not yet include clearScale; callers multiply it in. Negative dimensions
    // count as 0, so width() and height() start from a usable size.
    const QSize size = m_component ? m_component->dimensions() : QSize(0, 0);
    return QSize(std::max(size.width(), 0), std::max(size.height(), 0));
}

int Symbol::width() const
{
    // Truncates, whereas localCenter rounds: 25 at scale 0.5 is 12.5, which gives a width of 12
    // here but a rounded width of 13 there.
    return truncated(scaledSize().width() * m_clearScale);
}

int Symbol::height() const
{
    return truncated(scaledSize().height() * m_clearScale);
}

// This query and the boolean ones after it answer false while no component is attached, so callers
// need no null test of their own.
bool Symbol::needsControlParameter() const
{
    return m_component && m_component->needsControlParameter();
}

bool Symbol::flowSource() const
{
    return m_component && m_component->flowSource();
}

bool Symbol::enableOnPreview() const
{
    return m_component && m_component->enableOnPreview();
}

bool Symbol::includeInNestedSheet() const
{
    return m_component && m_component->includeInNestedSheet();
}

bool Symbol::multipleStates() const
{
    return m_component && m_component->multipleStates();
}

bool Symbol::textBox() const
{
    return m_component && m_component->textBox();
}

bool Symbol::sheet() const
{
    return m_component && m_component->sheet();
}

zel::ZelList *Symbol::symbolPoints()
{
    // Null without a component, so a caller has to test the result before using it.
    return m_component ? m_component->symbolPoints() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Recorded setters

void Symbol::setControlParameter(zel::Parameter *parameter)
{
    if (m_controlParameter == parameter)
        return;
    // Recorded before the assignment because the old pointer is one of the two values stored.
    if (recordingHistory())
        recordExtRefChange(propertyIndex<Symbol, "controlParameter">(), m_controlParameter,
                           parameter);
    // Without these disconnects a former parameter would go on triggering state updates, and its
    // destruction would clear the binding to the new one.
    if (m_controlParameter) {
        disconnect(m_controlParameter, &QObject::destroyed, this,
                   &Symbol::controlParameterDestroyedHandler);
        disconnect(m_controlParameter, &zel::Parameter::pollChanged, this,
                   &Symbol::updateComponentState);
    }
    m_controlParameter = parameter;
    if (parameter) {
        connect(parameter, &zel::Parameter::pollChanged, this, &Symbol::updateComponentState);
        connect(parameter, &QObject::destroyed, this, &Symbol::controlParameterDestroyedHandler);
    }
    // A bound symbol is driven from its page; only a free one is a connection of a sub-sheet.
    const bool unbound = parameter == nullptr;
    if (m_component && unbound != m_component->includeInNestedSheet()) {
        // Passing !unbound as the old value is right because the test above has established that
        // the flag differs from unbound. Binding a symbol whose flag is on records true to false.
        recordChange<Symbol, "includeInNestedSheet">(!unbound, unbound);
        m_component->setIncludeInNestedSheet(unbound);
        emit includeInNestedSheetChanged();
    }
    // Leads to updateComponentState through connectSignals, so the state follows the new parameter
    // at once instead of waiting for its next pollChanged.
    emit controlParameterChanged();
}

void Symbol::setComponent(ComponentSettings *component)
{
    // Passing the component already held skips the recording and the signal, but the connections
    // and areas below are still refreshed.
    if (m_component != component) {
        if (recordingHistory())
            recordRefChange(propertyIndex<Symbol, "component">(), m_component, component);
        if (m_component)
            disconnect(m_component, &zel::ZelObject::zelObjectDestroyed, this,
                       &Symbol::componentDestroyedHandler);
        m_component = component;
        if (component)
            connect(component, &zel::ZelObject::zelObjectDestroyed, this,
                    &Symbol::componentDestroyedHandler);
        emit componentChanged();
    }
    if (!m_component)
        return;
    // UniqueConnection matters because this part runs again for the same component; a second
    // connection would start the flow twice for one startFlowPath.
    if (FlowSheet *flowSheet = findParentFlowSheet(this); flowSheet && m_component->flowSource())
        connect(flowSheet, &FlowSheet::startFlowPath, this, &Symbol::startFlow,
                Qt::UniqueConnection);
    connect(m_component, &ComponentSettings::dimensionsChanged, this,
            &Symbol::dimensionsChangedHandler, Qt::UniqueConnection);
    resetAreas();
}

void Symbol::resetAreas()
{
    // Gives both lists the same length, which finishFlow relies on when it compares them and
    // setActiveArea when it checks an index. A negative count is taken as 0.
    const int count = m_component ? std::max(m_component->areaCount(), 0) : 0;
    m_activeArea = QList<bool>(count, false);
    m_previousActiveArea = QList<bool>(count, false);
    emit activeAreaChanged();
}

void Symbol::setClearScale(double clearScale)
{
    if (m_clearScale == clearScale)
        return;
    recordChange<Symbol, "clearScale">(m_clearScale, clearScale);
    m_clearScale = clearScale;
    // Emitted after the assignment, since the connected slot recomputes the point offsets from
    // m_clearScale.
    emit clearScaleChanged();
    emit widthChanged();
    emit heightChanged();
}

void Symbol::setLocation(QPoint location)
{
    if (m_location == location)
        return;
    recordChange<Symbol, "location">(m_location, location);
    m_location = location;
    if (m_component) {
        // The points hold their own location, so they are moved before the signals go out;
        // otherwise a listener would find the symbol in its new place and its points in the old
        // one.
        const QList<QObject *> points = m_component->symbolPoints()->objects();
        for (QObject *object : points) {
            if (auto *point = qobject_cast<SymbolPoint *>(object))
                point->setLocation(location);
        }
    }
    emit lastLocationChanged();
    emit locationChanged();
}

void Symbol::setCurrentVariant(const QString &variant)
{
    if (m_currentVariant == variant)
        return;
    recordChange<Symbol, "currentVariant">(m_currentVariant, variant);
    m_currentVariant = variant;
    emit currentVariantChanged();
    // Emitted directly because connectSignals has no route from currentVariantChanged to a
    // repaint.
    emit updateVisual();
}

void Symbol::setRotation(Angles::Angle rotation)
{
    if (m_rotation == rotation)
        return;
    recordChange<Symbol, "rotation">(m_rotation, rotation);
    m_rotation = rotation;
    if (m_component) {
        const QList<QObject *> points = m_component->symbolPoints()->objects();
        for (QObject *object : points) {
            auto *point = qobject_cast<SymbolPoint *>(object);
            if (!point)
                continue;
            // Starts from the base direction and not the current one, so successive rotations do
            // not add up. Rotation 3 with base 2 sums to 5, which wraps to 1; if either is no
            // direction, the result is Unknown.
            const Angles::Angle base = point->baseDirection();
            point->setDirection(isDirection(rotation) && isDirection(base)
                                    ? Angles::Angle((int(rotation) + int(base)) % 4)
                                    : Angles::Unknown);
        }
    }
    emit rotationChanged();
}

void Symbol::setThreshold(double threshold)
{
    // == lets a NaN count as a change every time, as it is never equal.
    if (m_threshold == threshold)
        return;
    recordChange<Symbol, "threshold">(m_threshold, threshold);
    m_threshold = threshold;
    emit thresholdChanged();
}

void Symbol::setInvertControl(bool invertControl)
{
    if (m_invertControl == invertControl)
        return;
    recordChange<Symbol, "invertControl">(m_invertControl, invertControl);
    m_invertControl = invertControl;
    emit invertControlChanged();
}

void Symbol::setComponentName(const QString &name)
{
    if (m_componentName == name)
        return;
    recordChange<Symbol, "componentName">(m_componentName, name);
    m_componentName = name;
    emit componentNameChanged();
    // Keeps the QObject name equal to the component name, so the two must be changed through this
    // setter together.
    setObjectName(name);
}

void Symbol::setEnableOnPreview(bool on)
{
    if (!m_component || m_component->enableOnPreview() == on)
        return;
    // The flag lives in the component but is recorded as a property of the symbol. The early
    // return has ruled out equality, so !on is the old value.
    recordChange<Symbol, "enableOnPreview">(!on, on);
    m_component->setEnableOnPreview(on);
    emit enableOnPreviewChanged();
}

void Symbol::setIncludeInNestedSheet(bool on)
{
    // A value set here holds until the control parameter next changes through setControlParameter,
    // which turns the flag on for an unbound symbol and off for a bound one.
    if (!m_component || m_component->includeInNestedSheet() == on)
        return;
    recordChange<Symbol, "includeInNestedSheet">(!on, on);
    m_component->setIncludeInNestedSheet(on);
    emit includeInNestedSheetChanged();
}

// ---------------------------------------------------------------------------------------------
// Handlers and state

void Symbol::componentDestroyedHandler(zel::ZelObject *o)
{
    // Ignores a component that is no longer the current one, so its end cannot clear its
    // replacement.
    if (o != m_component)
        return;
    if (recordingHistory())
        recordRefChange(propertyIndex<Symbol, "component">(), m_component, nullptr);
    m_component = nullptr;
    emit componentChanged();
}

void Symbol::controlParameterDestroyedHandler(QObject *)
{
    // Clears the pointer directly because the parameter is already being destroyed. The signal
    // then makes updateComponentState run again without a parameter.
    m_controlParameter = nullptr;
    emit controlParameterChanged();
}

void Symbol::dimensionsChangedHandler()
{
    // Offsets are brought up to date first, so code reacting to the size signals finds the points
    // already in place.
    updateSymbolPointOffsets();
    emit widthChanged();
    emit heightChanged();
}

void Symbol::updateComponentState()
{
    const QVariant v = m_controlParameter ? m_controlParameter->value() : QVariant();
    QVariant state;
    FlowSheet *flowSheet = nullptr;
    // A kind with multiple states gets the parameter's raw value. Otherwise an active preview
    // decides if the component takes part in it, and the threshold is consulted last.
    if (multipleStates()) {
        state = v;
    } else if (enableOnPreview() && (flowSheet = findParentFlowSheet(this)) != nullptr
               && flowSheet->preview()) {
        state = QVariant(!m_invertControl);
    } else {
        bool ok = false;
        double d = v.isValid() ? v.toDouble(&ok) : 0.0;
        if (!ok)
            d = 0.0;
        // A missing or non-numeric value counts as 0, so at threshold 0.5 an unbound symbol is
        // off, or on when inverted. Both comparisons include equality: a value of exactly 0.5 is
        // on either way.
        state = QVariant(m_invertControl ? d <= m_threshold : d >= m_threshold);
    }
    // Validity is compared as well, so a change between no value and some value is reported even
    // if == finds the two equal. Stopping here on an unchanged state spares a redraw for each
    // poll.
    if (state == m_componentState && state.isValid() == m_componentState.isValid())
        return;
    m_componentState = state;
    emit componentStateChanged();
}

void Symbol::setActiveArea(int index, bool active)
{
    if (index < 0 || index >= m_activeArea.size()) {
        qDebug() << "Symbol::setActiveArea: index out of range";
        return;
    }
    if (m_activeArea.at(index) == active)
        return;
    // Announces the area but asks for no repaint; finishFlow decides on that once the pass is
    // over.
    m_activeArea[index] = active;
    emit activeAreaChanged();
}

void Symbol::resetFlow()
{
    // The copy must be taken before the fill, as it is what finishFlow compares the new pass with.
    m_previousActiveArea = m_activeArea;
    std::fill(m_activeArea.begin(), m_activeArea.end(), false);
    emit activeAreaChanged();
}

void Symbol::startFlow()
{
    // A null origin marks the start of a path, in contrast to propagateFlow, which passes the
    // point through which the flow arrived.
    if (m_component)
        m_component->calculatePropagationPoints(nullptr, this);
}

void Symbol::propagateFlow(SymbolPoint *origin)
{
    if (m_component)
        m_component->calculatePropagationPoints(origin, this);
}

void Symbol::finishFlow()
{
    // Repaints on a real difference only: if [on, off] was saved and the pass lights [on, off]
    // again, the drawing is left alone.
    if (m_activeArea != m_previousActiveArea)
        emit updateVisual();
}

// ---------------------------------------------------------------------------------------------
// Geometry

QPoint Symbol::localCenter() const
{
    // Pivot for rotation, relative to the top-left corner. The size is rounded first and then its
    // half: 25 at scale 0.5 becomes 13, and 6.5 becomes 7.
    const QSize size = scaledSize();
    const int sw = nearest(size.width() * m_clearScale);
    const int sh = nearest(size.height() * m_clearScale);
    return QPoint(nearest(sw * 0.5), nearest(sh * 0.5));
}

QPoint Symbol::center() const
{
    return QPoint(clampInt(qint64(m_location.x()) + width() / 2),
                  clampInt(qint64(m_location.y()) + height() / 2));
}

void Symbol::updateSymbolPointOffsets()
{
    if (m_component) {
        const QPoint lc = localCenter();
        const QPoint cs = Angles::normalPoint(m_rotation);
        const qint64 c = cs.x();
        const qint64 s = cs.y();
        const QList<QObject *> points = m_component->symbolPoints()->objects();
        for (QObject *object : points) {
            auto *point = qobject_cast<SymbolPoint *>(object);
            if (!point)
                continue;
            // Works from the base offset, so repeated calls do not accumulate rounding. The
            // distance to the pivot is taken after scaling and rounding, in qint64 so that the
            // subtraction cannot overflow.
            const qint64 dx = qint64(nearest(point->baseOffset().x() * m_clearScale)) - lc.x();
            const qint64 dy = qint64(nearest(point->baseOffset().y() * m_clearScale)) - lc.y();
            // Rotates about the pivot with c and s as cosine and sine. In a 40 by 20 symbol the
            // pivot is (20, 10); a point at (40, 10) has dx 20 and dy 0, so c = 0 and s = 1 move
            // it to (20, 30).
            point->setOffset(QPoint(clampInt(lc.x() + dx * c - dy * s),
                                    clampInt(lc.y() + dx * s + dy * c)));
        }
    }
    emit updateVisual();
}

bool Symbol::isNear(QPoint p) const
{
    const QPoint lc = localCenter();
    const QPoint cs = Angles::normalPoint(m_rotation);
    const qint64 c = cs.x();
    const qint64 s = cs.y();
    const qint64 qx = qint64(p.x()) - m_location.x() - lc.x();
    const qint64 qy = qint64(p.y()) - m_location.y() - lc.y();
    // Applies the inverse rotation to the tested point, so the box can stay unrotated. With
    // location (100, 100), size 40 by 20, c = 0 and s = 1, the point (120, 130) maps to (40, 10),
    // which the right margin of 10 still admits.
    const qint64 x = qx * c + qy * s + lc.x();
    const qint64 y = -qx * s + qy * c + lc.y();
    return x >= -qint64(m_hitMargins.left()) && x <= qint64(width()) - 1 + m_hitMargins.right()
        && y >= -qint64(m_hitMargins.top()) && y <= qint64(height()) - 1 + m_hitMargins.bottom();
}

void Symbol::setLocationSnapped(QPoint location)
{
    setLocation(QPoint(flowsheet::snapCoordinate(location.x()),
                       flowsheet::snapCoordinate(location.y())));
}

void Symbol::recordLocation(LocationRecord &record)
{
    record.record(this, m_location);
}

// ---------------------------------------------------------------------------------------------
// JSON

QJsonValue Symbol::toJson(zel::JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("componentName"), m_componentName);
    if (m_component) {
        // Runs before both the point list and the component are written, so the two entries
        // describe the same prepared points.
        m_component->prepareSymbolPointsForWrite();
        json.insert(QStringLiteral("symbolPoints"), m_component->symbolPoints()->toJson(context));
        json.insert(QStringLiteral("component"), context->toJson(m_component));
    } else {
        json.insert(QStringLiteral("symbolPoints"), QJsonArray());
    }
    // The parameter is written as a reference, not as content, because the symbol does not own it.
    // An unbound symbol writes an explicit null, which fromJson treats like a missing entry.
    json.insert(QStringLiteral("controlParameter"),
                m_controlParameter ? context->objectToIdValue(m_controlParameter)
                                   : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("additionalParameters"), m_additionalParameters.toJson(context));
    json.insert(QStringLiteral("clearScale"), m_clearScale);
    json.insert(QStringLiteral("x"), m_location.x());
    json.insert(QStringLiteral("y"), m_location.y());
    json.insert(QStringLiteral("currentVariant"), m_currentVariant);
    json.insert(QStringLiteral("rotation"), int(m_rotation));
    json.insert(QStringLiteral("threshold"), m_threshold);
    json.insert(QStringLiteral("invertControl"), m_invertControl);
    json.insert(QStringLiteral("label"), context->toJson(m_label));
    return json;
}

namespace {

// The name a reference gives: "name@Type" names by name, anything else by its id.
QString referenceName(const QJsonValue &reference)
{
    // "flow1@Real" gives "flow1", and a string without "@" is returned whole. A value that is
    // neither string nor number gives an empty name, which dropUnresolvedParameters filters out.
    if (reference.isString())
        return reference.toString().section(QLatin1Char('@'), 0, 0);
    if (reference.isDouble())
        return QString::number(reference.toInt(0));
    return {};
}

} // namespace

QStringList Symbol::dropUnresolvedParameters(const QJsonObject &json)
{
    QStringList missing;
    const QJsonValue control = json.value(QStringLiteral("controlParameter"));
    if (!control.isNull() && !control.isUndefined() && !m_controlParameter)
        missing.append(referenceName(control));
    const QJsonArray rows = json.value(QStringLiteral("additionalParameters")).toArray();
    QStringList missingRows;
    // Going backwards keeps the index in step with the JSON rows while rows are removed, and
    // prepending restores their order: if rows 0 and 2 of three are unresolved, 2 is added first
    // and 0 is put before it.
    for (int i = m_additionalParameters.size() - 1; i >= 0; --i) {
        if (m_additionalParameters.get(i))
            continue;
        missingRows.prepend(i < rows.size() ? referenceName(rows.at(i)) : QString());
        m_additionalParameters.remove(i);
    }
    missing.append(missingRows);
    missing.removeAll(QString());
    return missing;
}

void Symbol::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonObject object = json.toObject();
    const QJsonValue componentJson = object.value(QStringLiteral("component"));
    ComponentSettings *component = nullptr;
    if (componentJson.isObject()) {
        // A class that is no component kind is refused before anything is constructed.
        QObject *constructed = context->constructFromJson(QString(), componentJson, this,
                                                          &ComponentSettings::staticMetaObject);
        component = qobject_cast<ComponentSettings *>(constructed);
        if (!component)
            delete constructed;
    }
    // Called even with null, so that a component from before the reading is detached. The valve
    // that then replaces null guarantees the non-null m_component used further down.
    setComponent(component);
    if (!m_component) {
        qWarning() << "[flowsheet] Unknown symbol type:"
                   << componentJson.toObject().value(QStringLiteral("@type")).toString();
        setComponent(createValve());
    }

    const QJsonValue parameterRef = object.value(QStringLiteral("controlParameter"));
    if (!parameterRef.isUndefined() && !parameterRef.isNull()) {
        // The callback may run after this function has returned, when the symbol may be gone; the
        // QPointer turns that case into a no-op. A referenced object that is no parameter is cast
        // to null and leaves the symbol unbound.
        const QPointer<Symbol> self(this);
        context->objectFromDynId(parameterRef, [self](QObject *referenced) {
            if (self)
                self->setControlParameter(qobject_cast<zel::Parameter *>(referenced));
        });
    }
    m_additionalParameters.fromJson(object.value(QStringLiteral("additionalParameters")), context);

    const QJsonArray pointIds = object.value(QStringLiteral("symbolPoints")).toArray();
    QList<int> ids;
    ids.reserve(pointIds.size());
    // An entry without a usable id adds 0 instead of being skipped, so the positions in ids still
    // match those in the array.
    for (const QJsonValue &pointId : pointIds)
        ids.append(pointId.toObject().value(QStringLiteral("@id")).toInt(0));
    m_component->registerPointIds(ids, context);

    setComponentName(object.value(QStringLiteral("componentName")).toString());
    setClearScale(object.value(QStringLiteral("clearScale")).toDouble(0));
    setLocation(QPoint(object.value(QStringLiteral("x")).toInt(0),
                       object.value(QStringLiteral("y")).toInt(0)));
    setCurrentVariant(object.value(QStringLiteral("currentVariant")).toString());
    const int rotation = object.value(QStringLiteral("rotation")).toInt(0);
    // Only a quarter turn or none: anything else reads as no direction.
    setRotation(rotation >= -1 && rotation <= 3 ? Angles::Angle(rotation) : Angles::Unknown);
    setThreshold(object.value(QStringLiteral("threshold")).toDouble(0));
    setInvertControl(object.value(QStringLiteral("invertControl")).toBool(false));
    context->fromJson(m_label, object.value(QStringLiteral("label")));
    // Both calls are needed despite the connections: a setter given the value already held emits
    // nothing, for example a threshold of 0.5 read into a new symbol, and the freshly attached
    // component still needs its offsets.
    updateComponentState();
    updateSymbolPointOffsets();
}
