#pragma once

#include "app_flowsheet_export.h"

#include "zel/serialize/zelobject.h"

#include <QHash>
#include <QMetaType>
#include <QPoint>
#include <QtQml/qqmlregistration.h>

class SheetSpace;

Q_MOC_INCLUDE("app/flowsheet/sheetspace.h")

// The locations of the objects a drag moves, taken when the drag starts; recording an object
// again replaces its entry. A value type: QML receives it and hands it back unchanged.
class APP_FLOWSHEET_EXPORT LocationRecord
{
    Q_GADGET

public:
    void record(QObject *object, QPoint location) { m_locations.insert(object, location); }
    bool contains(QObject *object) const { return m_locations.contains(object); }
    // The recorded location, (0, 0) when the object has none.
    QPoint location(QObject *object) const { return m_locations.value(object); }
    qsizetype size() const { return m_locations.size(); }

private:
    QHash<QObject *, QPoint> m_locations;
};
Q_DECLARE_METATYPE(LocationRecord)

// Base of what is placed on a flowsheet page (lines, symbols): the selection flag, the page it
// lies on, and the hooks of the flow-path pass. An element made with a page of a FlowSheet as
// parent takes part in that FlowSheet's passes; any other element takes part in none. Owned by
// its page; GUI thread only.
class APP_FLOWSHEET_EXPORT SheetSpaceElement : public zel::ZelObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(SheetSpace *sheetSpace READ sheetSpace CONSTANT)

public:
    // Which point of an element a location given at creation means.
    enum Origin { Center = 0, TopLeft = 1 };
    Q_ENUM(Origin)

    SheetSpaceElement(QObject *parent, zel::ZelHistory *history);
    ~SheetSpaceElement() override;

    bool selected() const { return m_selected; }
    void setSelected(bool selected);

    SheetSpace *sheetSpace() const;

    // Stores the element's location(s) before a drag.
    virtual void recordLocation(LocationRecord &record);

public slots:
    // The three phases of a flow-path pass, virtual, so that a connection reaches the
    // subclass: start a path here (nothing by default), clear the flow state, end the pass.
    virtual void startFlow();
    virtual void resetFlow() = 0;
    virtual void finishFlow() = 0;

signals:
    void selectedChanged();

private:
    bool m_selected = false;
};
