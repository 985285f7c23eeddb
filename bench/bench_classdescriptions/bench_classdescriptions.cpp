#include "../benchfixture.h"
#include "doc/help/classdescriptions.h"

#include <QStringList>
#include <QVariantList>

#include <benchmark/benchmark.h>

void qml_register_types_zel_core();
void qml_register_types_zel_drivers();

namespace {

// The catalogue's lookups as the property editor makes them: once per property and method of
// the edited object, and the add menu's tree once per menu.
struct Catalogue
{
    Catalogue()
    {
        qml_register_types_zel_core();
        qml_register_types_zel_drivers();
        const QVariantList offered = descriptions.lookupType(QStringLiteral("zel::DeviceTree"))
                                             .value(QStringLiteral("deviceTree")).toMap()
                                             .value(QStringLiteral("subclasses")).toList();
        for (const QVariant &name : offered)
            deviceTree.append(name.toString());
        if (deviceTree.size() != 48)
            qFatal("the device tree offers %d classes", int(deviceTree.size()));
    }

    ClassDescriptions descriptions;
    QStringList deviceTree;
};

Catalogue &catalogue()
{
    static Catalogue &c = zel::bench::fixture<Catalogue>();
    return c;
}

// Found in the class itself, in a base two levels up, through an overlay, and nowhere (the
// whole hierarchy walked, the readable name made).
void BM_PropertyHintsForType(benchmark::State &state)
{
    const ClassDescriptions &d = catalogue().descriptions;
    static const QString cases[][3] = {
        { "zel::SoftPIDController", "setpoint", "" },
        { "zel::ModbusTcpClient", "latency", "" },
        { "zel::Controller", "input", "zel::Controller@SoftPIDController" },
        { "zel::SoftPIDController", "notDescribedAnywhere", "" },
    };
    const auto &c = cases[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(d.propertyHintsForType(c[0], c[1], c[2]));
}
BENCHMARK(BM_PropertyHintsForType)->DenseRange(0, 3)->ArgName("case");

void BM_ObjectHintsForName(benchmark::State &state)
{
    const ClassDescriptions &d = catalogue().descriptions;
    const QString name = QStringLiteral("zel::WagoFieldbus");
    for (auto _ : state)
        benchmark::DoNotOptimize(d.objectHintsForName(name));
}
BENCHMARK(BM_ObjectHintsForName);

void BM_MakeClassTreeOfTheDeviceTree(benchmark::State &state)
{
    const Catalogue &c = catalogue();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.descriptions.makeClassTree(c.deviceTree));
}
BENCHMARK(BM_MakeClassTreeOfTheDeviceTree);

// Reading and parsing the embedded file, as the first use in an engine does.
void BM_Load(benchmark::State &state)
{
    for (auto _ : state) {
        ClassDescriptions loaded;
        benchmark::DoNotOptimize(&loaded);
    }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

} // namespace
