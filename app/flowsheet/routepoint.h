#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/angles.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zelobject.h"

#include <QList>
#include <QPoint>
#include <QtQml/qqmlregistration.h>

class Line;
class SheetSpaceElement;

Q_MOC_INCLUDE("app/flowsheet/sheetspaceelement.h")

// A point that lines run through: a position on the page, an optional direction in which lines
// leave and enter it, and the lines that hold it (a junction when more than one). Lines refer to
// points without owning them; the QObject parent owns the point: the line that made it, or the
// symbol of a symbol point. Any change of position or junction state makes every connected line
// route again (once per turn of the event loop). GUI thread only.
class APP_FLOWSHEET_EXPORT RoutePoint : public zel::ZelObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)
    Q_PROPERTY(QPoint absoluteLocation READ absoluteLocation NOTIFY absoluteLocationChanged)
    Q_PROPERTY(Angles::Angle direction READ direction WRITE setDirection NOTIFY directionChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(SheetSpaceElement *sheetSpaceElement READ sheetSpaceElement CONSTANT)
    Q_PROPERTY(bool junction READ isJunction NOTIFY junctionChanged)

public:
    Q_INVOKABLE RoutePoint(QObject *parent, zel::ZelHistory *history);
    ~RoutePoint() override;

    virtual QPoint absoluteLocation() const;
    virtual bool isJunction() const;
    // Passes a flow path on from the line `from` (null: from the owner itself).
    virtual void propagateFlow(Line *from);
    // Deletes the point on the user's request and removes the lines this leaves invalid.
    Q_INVOKABLE virtual void removePoint();

    QPoint location() const { return m_location; }
    void setLocation(QPoint location);
    // Each coordinate to the nearest multiple of the page grid, halves away from zero.
    Q_INVOKABLE void setLocationSnapped(QPoint location);
    Angles::Angle direction() const { return m_direction; }
    void setDirection(Angles::Angle direction);
    bool visible() const { return m_visible; }
    void setVisible(bool visible);
    SheetSpaceElement *sheetSpaceElement() const;

    const QList<Line *> &connectedLines() const { return m_connectedLines; }
    void addConnectedLine(Line *line);
    void removeConnectedLine(Line *line);
    // The unit vector of the direction times length; (0, 0) without a direction.
    QPoint directionVector(int length) const;
    // Whether p is this point or lies on the ray leaving it in its direction.
    bool isAhead(QPoint p) const;

    // True once the destructor runs: lines then leave the point to it.
    bool isBeingDestroyed() const { return m_destroying; }

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

public slots:
    void notifyLines();

signals:
    void locationChanged();
    void absoluteLocationChanged();
    void junctionChanged();
    void directionChanged();
    void visibleChanged();
    void connectedLinesChanged();

protected:
    // Sets the fields without signals (a symbol point takes its symbol's place this way).
    void initialise(QPoint location, Angles::Angle direction);

private:
    QPoint m_location;
    bool m_visible = true;
    bool m_destroying = false;
    QList<Line *> m_connectedLines;
    Angles::Angle m_direction = Angles::Unknown;
};

// The connection point of a placed symbol: its position follows the symbol (location is the
// symbol's, offset is added), it is always a junction, the user never removes it, and it is
// never recorded: the symbol records its own changes and writes its points again on undo.
// Child of its symbol; GUI thread only.
class APP_FLOWSHEET_EXPORT SymbolPoint : public RoutePoint
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QPoint offset READ offset WRITE setOffset NOTIFY offsetChanged)
    Q_PROPERTY(QPoint baseOffset READ baseOffset CONSTANT)

public:
    SymbolPoint(QObject *parent, zel::ZelHistory *history, QPoint offset, Angles::Angle direction);
    ~SymbolPoint() override;

    QPoint absoluteLocation() const override;
    bool isJunction() const override { return true; }
    void propagateFlow(Line *from) override;
    void removePoint() override { }

    QPoint offset() const { return m_offset; }
    // No equality test: the symbol writes every point again after its own change.
    void setOffset(QPoint offset);
    QPoint baseOffset() const { return m_baseOffset; }
    // For a component whose size changes: the new unscaled place, as offset too.
    void setBaseOffset(QPoint offset);
    Angles::Angle baseDirection() const { return m_baseDirection; }

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

signals:
    void offsetChanged();

private:
    QPoint m_offset;
    QPoint m_baseOffset;
    const Angles::Angle m_baseDirection;
};

namespace flowsheet {

// c to the nearest multiple of 10, halves away from zero, computed in 64 bits and held to the
// multiples of 10 that an int can carry.
APP_FLOWSHEET_EXPORT int snapCoordinate(int c);
// a + b and a - b held to the range of int.
APP_FLOWSHEET_EXPORT int saturatedAdd(qint64 a, qint64 b);

} // namespace flowsheet
