#pragma once

#include "app_flowsheet_export.h"

#include "zel/serialize/zellist.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zel {
class ZelListModel;
}

Q_MOC_INCLUDE("zel/serialize/zellistmodel.h")

// The toolbox's templates: one Symbol per kind the user may place, in a fixed order, with the
// kind's defaults and the label hidden. They belong to no page and have no history, so nothing
// about them is ever recorded. One per QML engine; GUI thread only.
class APP_FLOWSHEET_EXPORT SymbolBlueprints : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zel::ZelListModel *model READ model CONSTANT)

public:
    explicit SymbolBlueprints(QObject *parent = nullptr);
    ~SymbolBlueprints() override;

    zel::ZelListModel *model() { return m_symbols.model(); }
    zel::ZelList *symbols() { return &m_symbols; }

private:
    zel::ZelList m_symbols;
};
