#pragma once

// What the flowsheet tests share: a placed element with connection points (the symbols of the
// flowsheet arrive later; this one has just their location and points), and a page on a real
// FlowSheet with the application's factory registry in front.

#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/line.h"
#include "app/flowsheet/routepoint.h"
#include "app/flowsheet/sheetspace.h"
#include "app/flowsheet/sheetspaceelement.h"

#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>

class PointHolder : public SheetSpaceElement
{
    Q_OBJECT
    Q_PROPERTY(QPoint location READ location WRITE setLocation NOTIFY locationChanged)

public:
    Q_INVOKABLE PointHolder(QObject *parent, zel::ZelHistory *history)
        : SheetSpaceElement(parent, history)
    {
    }

    SymbolPoint *addPoint(QPoint offset, Angles::Angle direction)
    {
        return new SymbolPoint(this, objectHistory(), offset, direction);
    }

    QPoint location() const { return m_location; }
    void setLocation(QPoint location)
    {
        if (m_location == location)
            return;
        m_location = location;
        emit locationChanged();
    }

    void resetFlow() override { ++resets; }
    void finishFlow() override { ++finishes; }

    int resets = 0;
    int finishes = 0;

signals:
    void locationChanged();

private:
    QPoint m_location;
};

// A FlowSheet with one page, both owned here.
struct FlowSheetFixture
{
    FlowSheetFixture()
        : flowSheet(std::make_unique<FlowSheet>(nullptr, &factories))
    {
        flowSheet->createNewSheet(QStringLiteral("Sheet 1"));
        page = flowSheet->activeSheetSpace();
    }

    zel::ObjectFactoryRegistry factories;
    std::unique_ptr<FlowSheet> flowSheet;
    SheetSpace *page = nullptr;
};

// Runs what the zero-delay timers posted (routes, flow passes), without waiting for anything.
inline void runPostedWork()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// A test clock the test moves by hand; restored when the guard goes.
struct ManualClock
{
    ManualClock()
    {
        zel::TimeBase::setTestClock([this] { return seconds; });
    }
    ~ManualClock() { zel::TimeBase::resetTestClock(); }
    // Moves past the history's implicit cluster span and ends the cached time of this pass.
    void advance(double by)
    {
        seconds += by;
        zel::TimeBase::setTestClock([this] { return seconds; });
    }

    double seconds = 1.7e9;
};
