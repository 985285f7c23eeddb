/*
 * Builds, resizes, stores and restores a symbol whose connection points follow its rectangle. The
 * parts are linked by the point index: the constructor fixes each point's direction by index, and
 * updatePointLocations gives the same index its place. A new size is stored quietly, the points
 * are moved, and only then are the change signals emitted. The picture is held as a bare pointer,
 * which stays valid because the component listens for its destruction.
 */
#include "app/flowsheet/customcomponent.h"

#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/symbol.h"

#include "zel/history/imagereference.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

namespace {

const zel::JsonTypeRegistration<CustomComponent> s_type(QStringLiteral("CustomComponent"));

} // namespace

CustomComponent::CustomComponent(QObject *parent, zel::ZelHistory *history)
    : ComponentSettings(parent, history)
{
    setComponentName(QStringLiteral("Custom"));
    setDimensions(QSize(40, 40));
    setAreaCount(1);
    QList<PointSpec> points;
    // The order of directions must match the offsets table in updatePointLocations: points 0 to 2
    // face left, 3 to 5 up, 6 to 8 right and 9 to 11 down.
    for (Angles::Angle direction : { Angles::Left, Angles::Up, Angles::Right, Angles::Down }) {
        for (int i = 0; i < 3; ++i)
            points.append({ QPoint(0, 0), direction });
    }
    createPoints(points);
    updatePointLocations();
}

CustomComponent::~CustomComponent() = default;

void CustomComponent::setSource(zel::ImageReference *source)
{
    if (m_source == source)
        return;
    // Without this, the old picture's destruction would reach the handler and clear the source
    // that replaced it.
    if (m_source)
        disconnect(m_source, &QObject::destroyed, this, &CustomComponent::sourceDestroyedHandler);
    m_source = source;
    if (source)
        connect(source, &QObject::destroyed, this, &CustomComponent::sourceDestroyedHandler);
    emit sourceChanged();
}

void CustomComponent::sourceDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_source == o, "CustomComponent", "m_source == o");
    m_source = nullptr;
    emit sourceChanged();
}

void CustomComponent::setWidth(int width)
{
    if (dimensions().width() == width)
        return;
    // The points move first, so that the symbol turns the new places when the size is told.
    QSize size = dimensions();
    size.setWidth(width);
    setDimensionsQuietly(size);
    updatePointLocations();
    emit dimensionsChanged();
    emit widthChanged();
}

void CustomComponent::setHeight(int height)
{
    if (dimensions().height() == height)
        return;
    QSize size = dimensions();
    size.setHeight(height);
    setDimensionsQuietly(size);
    updatePointLocations();
    emit dimensionsChanged();
    emit heightChanged();
}

void CustomComponent::updatePointLocations()
{
    const int w = dimensions().width();
    const int h = dimensions().height();
    // Integer division drops the remainder: a width of 42 gives q = 10 and places at 10, 20 and
    // 30, leaving 12 to the right edge. Below 4 the three places fall together at 0.
    const int q = w / 4;
    const int r = h / 4;
    const QPoint offsets[12] = {
        { 0, r },     { 0, 2 * r },     { 0, 3 * r },     { q, 0 },     { 2 * q, 0 },     { 3 * q, 0 },
        { w, r },     { w, 2 * r },     { w, 3 * r },     { q, h },     { 2 * q, h },     { 3 * q, h },
    };
    for (int i = 0; i < 12; ++i) {
        if (SymbolPoint *p = point(i))
            p->setBaseOffset(offsets[i]);
    }
}

void CustomComponent::calculatePropagationPoints(QObject *origin, Symbol *symbol)
{
    symbol->setActiveArea(0, true);
    passToAllExcept(origin);
}

QJsonValue CustomComponent::toJson(zel::JsonContext *context)
{
    QJsonObject json = ComponentSettings::toJson(context).toObject();
    if (m_source)
        json.insert(QStringLiteral("source"), context->objectToIdValue(m_source));
    return json;
}

void CustomComponent::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    ComponentSettings::fromJson(json, context);
    updatePointLocations();
    // The picture's string id ("name@ProjectImage"); a numeric id from a context without
    // string ids is taken too. Anything else leaves the source unset.
    const QJsonValue id = json.toObject().value(QStringLiteral("source"));
    if (!(id.isString() && !id.toString().isEmpty()) && !id.isDouble())
        return;
    // The lookup may answer later, when this component is gone, so the callback checks a guarded
    // pointer. An object of another type is cast to null and clears the source.
    const QPointer<CustomComponent> self(this);
    context->objectFromDynId(
        id,
        [self](QObject *object) {
            if (self)
                self->setSource(qobject_cast<zel::ImageReference *>(object));
        },
        false);
}
