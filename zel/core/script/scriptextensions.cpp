#include "zel/core/script/scriptextensions.h"

#include "zel/core/script/fluidextension.h"
#include "zel/core/script/timeextension.h"
#include "zel/core/script/unitsextension.h"

#include <QDebug>

namespace zel {

namespace {

struct ExtensionTable
{
    void (*bubblepoint)() = nullptr;
    bool registered = false; // registerScriptExtensions() has run
};

// Created on first use: module statics may fill it before this file's statics exist.
ExtensionTable &extensionTable()
{
    static ExtensionTable table;
    return table;
}

} // namespace

void registerScriptExtensions()
{
    // Function-local statics: constructed once, in this order, on the first call.
    static FluidExtension fluid;
    static TimeExtension time;
    static const bool bubblepoint = [] {
        ExtensionTable &table = extensionTable();
        if (table.bubblepoint)
            table.bubblepoint();
        table.registered = true;
        return table.bubblepoint != nullptr;
    }();
    static UnitsExtension units;
    Q_UNUSED(bubblepoint);
}

bool registerBubblepointExtension(void (*makeExtension)())
{
    ExtensionTable &table = extensionTable();
    if (table.registered) {
        qWarning() << "zel::registerBubblepointExtension"
                   << "Too late: the script extensions are already installed";
        return true;
    }
    if (table.bubblepoint)
        qFatal("zel::registerBubblepointExtension: the Bubblepoint extension is already "
               "registered");
    table.bubblepoint = makeExtension;
    return true;
}

} // namespace zel
