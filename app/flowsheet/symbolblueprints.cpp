/*
 * Builds the toolbox's template symbols once, in the constructor, and empties the list again in
 * the destructor. The order of the kinds array is the order in which the symbols are appended.
 */
#include "app/flowsheet/symbolblueprints.h"

#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/serialize/zellistmodel.h"

SymbolBlueprints::SymbolBlueprints(QObject *parent)
    : QObject(parent)
    , m_symbols(this, nullptr)
{
    // Set before the first append, so that it holds for every symbol added below.
    m_symbols.setObjectOwnership(true);
    // Mixer, CustomComponent and Sheet are not placed from the toolbox.
    static const char *const kinds[] = {
        "Barrel", "CheckValve", "Filter", "HeatExchanger", "HeatTubeExchanger",
        "Membrane", "Pump", "Sensor", "Sink", "Source",
        "TextBox", "ThreeWayValve", "Valve", "Vessel", "VesselJacketed",
    };
    for (const char *kind : kinds) {
        auto *symbol = new Symbol(nullptr, nullptr, QString::fromLatin1(kind), QPoint(0, 0),
                                  SheetSpaceElement::Center);
        symbol->label()->setVisible(false);
        m_symbols.append(symbol);
    }
}

SymbolBlueprints::~SymbolBlueprints()
{
    // Emptied while this object is still whole, ahead of the list's own destruction.
    m_symbols.clear();
}
