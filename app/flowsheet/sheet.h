#pragma once

#include "app_flowsheet_export.h"

#include "app/flowsheet/componentsettings.h"

#include "zel/serialize/objectlistmodel.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <map>

class SheetSpace;

namespace zel {
class JsonObjectRegistry;
}

Q_MOC_INCLUDE("app/flowsheet/sheetspace.h")

// What the sub-sheet symbol shows next to one of its connection points: where the point sits
// on the sheet's outline (unscaled, from the top-left corner), the name of the source or sink
// it stands for, the point's direction and whether flow enters the linked page there.
class APP_FLOWSHEET_EXPORT SheetLabel
{
    Q_GADGET
    QML_VALUE_TYPE(sheetLabel)
    Q_PROPERTY(QPoint labelLocation READ labelLocation CONSTANT)
    Q_PROPERTY(QString labelName READ labelName CONSTANT)
    Q_PROPERTY(int direction READ direction CONSTANT)
    Q_PROPERTY(bool input READ input CONSTANT)

public:
    QPoint labelLocation() const { return m_labelLocation; }
    QString labelName() const { return m_labelName; }
    int direction() const { return m_direction; }
    bool input() const { return m_input; }

    QPoint m_labelLocation;
    QString m_labelName;
    int m_direction = 0;
    bool m_input = true;
};

// The component of a symbol that stands for another page: every free Source and Sink of the
// linked page gets a connection point on the sheet's outline and a label, and flow crosses
// between the pages through them. Points, labels and listed symbols follow the linked page and
// are never stored: the link is. Child of its symbol; GUI thread only.
class APP_FLOWSHEET_EXPORT Sheet : public ComponentSettings
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(SheetSpace *sheetSpace READ sheetSpace WRITE setSheetSpace NOTIFY sheetSpaceChanged)
    Q_PROPERTY(QVariantList labels READ labels CONSTANT)

public:
    Q_INVOKABLE Sheet(QObject *parent, zel::ZelHistory *history);
    ~Sheet() override;

    SheetSpace *sheetSpace() const { return m_sheetSpace; }
    // Never recorded: the link is set from the property panel together with the name.
    void setSheetSpace(SheetSpace *page);
    QVariantList labels() const { return m_labels; }
    SheetLabel label(int index) const { return m_labels.value(index).value<SheetLabel>(); }
    const zel::ObjectListModel &components() const { return m_components; }
    bool updatePending() const { return m_updatePending; }

    void calculatePropagationPoints(QObject *origin, Symbol *symbol) override;
    void prepareSymbolPointsForWrite() override;
    void registerPointIds(const QList<int> &ids, zel::JsonContext *context) override;

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

public slots:
    void sinkPropagation(Symbol *sink);
    void sheetSpaceDestroyedHandler(QObject *o);
    void componentAddedHandler(QObject *o);
    void componentRemovedHandler(QObject *o);
    void updateSymbolPoints();
    void delayedUpdate();
    void symbolNameChangedHandler();
    void includeInNestedSheetChangedHandler();

signals:
    void sheetSpaceChanged();
    void sourcePropagation(Symbol *source);
    void componentsChanged();

private:
    void addComponent(Symbol *symbol);
    void disconnectComponent(Symbol *symbol);
    void clearComponents();
    void refillAreas();
    void insertByDirection(int key, Symbol *symbol);
    bool isListedInMap(const QObject *o) const;
    // Gives the point at `index` the id it was stored with, when a read left one waiting.
    void registerPendingId(int index);
    void dropPendingIds();

    SheetSpace *m_sheetSpace = nullptr;
    zel::ObjectListModel m_components;
    QVariantList m_labels;
    std::map<int, QList<Symbol *>> m_componentsByDirection;
    bool m_updatePending = false;

    // Stored ids of points that do not exist yet: a linked page later in the document makes
    // them only once it is read. Index i is point i; 0 is taken.
    QList<int> m_pendingIds;
    QPointer<zel::JsonObjectRegistry> m_pendingRegistry;
};
