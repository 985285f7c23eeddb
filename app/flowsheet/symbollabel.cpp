/*
 * Holds a label's settings and derives its anchor from the chosen side and the parent symbol's
 * size, scale and rotation. The recorded setters share one pattern: return if nothing changes,
 * pass old and new value to recordChange, store, then emit. A new side or a change in the symbol
 * runs updateLabelLocation, which emits only when the anchor moved. Loading and destruction go
 * through the same setters, so they record and notify just as an edit does.
 */
#include "app/flowsheet/symbollabel.h"

#include "app/flowsheet/componentsettings.h"
#include "app/flowsheet/symbol.h"

#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>

#include <algorithm>

namespace {

const zel::JsonTypeRegistration<SymbolLabel> s_type(QStringLiteral("SymbolLabel"));

} // namespace

SymbolLabel::SymbolLabel(QObject *parent, zel::ZelHistory *history)
    : zel::ZelObject(parent, history)
{
    connect(this, &SymbolLabel::positionChanged, this, &SymbolLabel::updateLabelLocation);
    // With any other parent these connections are not made, and updateLabelLocation returns early
    // as well. Nothing is computed here: the anchor stays (0, 0) until the slot first runs.
    if (auto *symbol = qobject_cast<Symbol *>(parent)) {
        connect(symbol, &Symbol::clearScaleChanged, this, &SymbolLabel::updateLabelLocation);
        connect(symbol, &Symbol::rotationChanged, this, &SymbolLabel::updateLabelLocation);
        connect(symbol, &Symbol::componentChanged, this, &SymbolLabel::updateLabelLocation);
    }
}

SymbolLabel::~SymbolLabel()
{
    // Recorded first, so that undoing the deletion brings the label's settings back.
    setParamVisible(true);
    // The values set here are the members' initial ones, so a setting that still has its default
    // returns early and records nothing.
    setVisible(true);
    setWidth(40);
    setLocation(QPoint(0, 0));
    // A change here still runs updateLabelLocation. If the symbol's QObject destructor is what
    // deletes this label, the parent no longer casts to Symbol and the slot returns at once.
    setPosition(Bottom);
    setShowLabels(false);
    setShowDescriptions(false);
}

void SymbolLabel::setParamVisible(bool paramVisible)
{
    if (m_paramVisible == paramVisible)
        return;
    // Recorded before the assignment, while the member still holds the old value; the other
    // recorded setters keep the same order.
    recordChange<SymbolLabel, "paramVisible">(m_paramVisible, paramVisible);
    m_paramVisible = paramVisible;
    emit paramVisibleChanged();
}

void SymbolLabel::setVisible(bool visible)
{
    if (m_visible == visible)
        return;
    recordChange<SymbolLabel, "visible">(m_visible, visible);
    m_visible = visible;
    emit visibleChanged();
}

void SymbolLabel::setPosition(Position position)
{
    if (m_position == position)
        return;
    recordChange<SymbolLabel, "position">(m_position, position);
    m_position = position;
    emit positionChanged();
}

void SymbolLabel::setLocation(QPoint location)
{
    if (m_location == location)
        return;
    recordChange<SymbolLabel, "location">(m_location, location);
    m_location = location;
    emit locationChanged();
}

void SymbolLabel::setWidth(int width)
{
    // Clamped before the comparison: setWidth(3) on a label 10 wide changes and records nothing,
    // while on one 40 wide it records 40 to 10.
    width = std::max(width, 10);
    if (m_width == width)
        return;
    recordChange<SymbolLabel, "width">(m_width, width);
    m_width = width;
    emit widthChanged();
}

void SymbolLabel::setSelected(bool selected)
{
    m_selected = selected;
    emit selectedChanged();
}

void SymbolLabel::setShowDescriptions(bool showDescriptions)
{
    if (m_showDescriptions == showDescriptions)
        return;
    recordChange<SymbolLabel, "showDescriptions">(m_showDescriptions, showDescriptions);
    m_showDescriptions = showDescriptions;
    emit showDescriptionsChanged();
}

void SymbolLabel::setShowLabels(bool showLabels)
{
    if (m_showLabels == showLabels)
        return;
    recordChange<SymbolLabel, "showLabels">(m_showLabels, showLabels);
    m_showLabels = showLabels;
    emit showLabelsChanged();
}

// Works in coordinates with the origin at the unturned symbol's top left corner, its centre being
// (hw, hh). The box is turned about that centre and the anchor set 10 units beyond the turned
// edge. For a 100 by 60 symbol at scale 1 and (c, d) = (1, 0), Bottom gives (50, 30 + 30 + 10) =
// (50, 70); with (0, 1) the turned box reaches 50 down, which gives (50, 90).
void SymbolLabel::updateLabelLocation()
{
    auto *symbol = qobject_cast<Symbol *>(parent());
    if (!symbol || !symbol->component())
        return;
    const QSize size = symbol->component()->dimensions();
    const double s = symbol->clearScale();
    // Truncated towards zero and held to int, as are all the sums below.
    const auto toInt = [](double v) {
        // Only NaN differs from itself. std::clamp would let it through, and converting it to int
        // is undefined.
        if (!(v == v))
            return 0;
        return int(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    const qint32 w = toInt(size.width() * s);
    const qint32 h = toInt(size.height() * s);
    const qint32 hw = w / 2;
    const qint32 hh = h / 2;
    const QPoint cs = Angles::normalPoint(symbol->rotation());
    const qint32 c = cs.x();
    const qint32 d = cs.y();
    // c and d act as cosine and sine. The products are formed in 64 bits and then cut to 32.
    const auto turn = [c, d](qint64 x, qint64 y) {
        return QPoint(int(qint32(x * c - y * d)), int(qint32(x * d + y * c)));
    };
    const QPoint a = turn(-hw, -hh);
    // Using w - hw instead of hw keeps the odd unit: for w = 5, hw is 2 and the box runs from -2
    // to 3.
    const QPoint b = turn(qint64(w) - hw, qint64(h) - hh);
    // Turning can swap which corner has the smaller coordinate, so the extremes are picked afresh.
    // Two opposite corners are enough as long as the turned sides stay parallel to the axes.
    const int minX = std::min(a.x(), b.x());
    const int maxX = std::max(a.x(), b.x());
    const int minY = std::min(a.y(), b.y());
    const int maxY = std::max(a.y(), b.y());
    // The sums are made in 64 bits and reduced to the low 32, so huge sizes wrap around instead of
    // overflowing a signed int.
    const auto wrap = [](qint64 v) { return int(qint32(quint32(quint64(v)))); };
    QPoint anchor;
    switch (m_position) {
    case Bottom:
        anchor = QPoint(hw, wrap(qint64(hh) + maxY + 10));
        break;
    case Right:
        anchor = QPoint(wrap(qint64(hw) + maxX + 10), hh);
        break;
    case Top:
        anchor = QPoint(hw, wrap(qint64(hh) + minY - 10));
        break;
    case Left:
        anchor = QPoint(wrap(qint64(hw) + minX - 10), hh);
        break;
    // Custom has no side to attach to and leaves the anchor at (0, 0), as does any number outside
    // the enum that fromJson casts.
    default:
        break;
    }
    if (anchor == m_anchor)
        return;
    m_anchor = anchor;
    emit anchorChanged();
}

QJsonValue SymbolLabel::toJson(zel::JsonContext *)
{
    QJsonObject json;
    json.insert(QStringLiteral("paramVisible"), m_paramVisible);
    json.insert(QStringLiteral("visible"), m_visible);
    // Stored as the enum's number, so renumbering Position would change the meaning of saved data.
    json.insert(QStringLiteral("position"), int(m_position));
    json.insert(QStringLiteral("width"), m_width);
    json.insert(QStringLiteral("x"), m_location.x());
    json.insert(QStringLiteral("y"), m_location.y());
    json.insert(QStringLiteral("showDescriptions"), m_showDescriptions);
    json.insert(QStringLiteral("showLabels"), m_showLabels);
    return json;
}

void SymbolLabel::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    // Anything but a JSON object reads as an empty one. Missing keys then take the fallbacks below
    // rather than the current values: the label and its parameters are hidden, the side is Bottom,
    // and the width is 10 because setWidth raises the 0.
    const QJsonObject object = json.toObject();
    setParamVisible(object.value(QStringLiteral("paramVisible")).toBool(false));
    setVisible(object.value(QStringLiteral("visible")).toBool(false));
    setPosition(Position(object.value(QStringLiteral("position")).toInt(0)));
    setWidth(object.value(QStringLiteral("width")).toInt(0));
    const int y = object.value(QStringLiteral("y")).toInt(0);
    const int x = object.value(QStringLiteral("x")).toInt(0);
    setLocation(QPoint(x, y));
    setShowDescriptions(object.value(QStringLiteral("showDescriptions")).toBool(m_showDescriptions));
    setShowLabels(object.value(QStringLiteral("showLabels")).toBool(m_showDescriptions));
}
