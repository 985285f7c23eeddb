// One root update of an alignment group of 1,000 labels, and one scale change carried through
// a tree of 1,000 items.

#include "FusionTweaks/hierarchyproperties.h"
#include "app/components/alignmentgroup.h"

#include <QCoreApplication>
#include <QQuickItem>

#include <benchmark/benchmark.h>

#include <memory>

// The modules' generated registrations: attached objects are found through the QML type
// registry, which a program without an engine import has to fill itself.
void qml_register_types_app_components();
void qml_register_types_FusionTweaks();

namespace {

template<typename T> T *attached(QObject *object)
{
    static const bool registered = [] {
        qml_register_types_app_components();
        qml_register_types_FusionTweaks();
        return true;
    }();
    Q_UNUSED(registered);
    return qobject_cast<T *>(qmlAttachedPropertiesObject<T>(object, true));
}

// A Grouped container with 1,000 labels of 10 … 1,009 pixels. Each iteration widens one label
// past the others and back, so every update changes the group value and reaches every label.
void BM_AlignmentRootUpdate(benchmark::State &state)
{
    QQuickItem root;
    AlignmentGroup *group = attached<AlignmentGroup>(&root);
    group->setMode(AlignmentGroup::Grouped);
    std::vector<std::unique_ptr<QQuickItem>> labels;
    AlignmentGroup *last = nullptr;
    for (int i = 0; i < 1000; ++i) {
        labels.push_back(std::make_unique<QQuickItem>(&root));
        last = attached<AlignmentGroup>(labels.back().get());
        last->setPreferredMargin(10 + i);
    }
    QCoreApplication::processEvents();
    double width = 2000;
    for (auto _ : state) {
        last->setPreferredMargin(width);
        QCoreApplication::processEvents();
        width = width == 2000 ? 2001 : 2000;
    }
    if (group->margin() < 2000)
        state.SkipWithError("the group value did not follow");
    labels.clear();
}
BENCHMARK(BM_AlignmentRootUpdate)->Unit(benchmark::kMicrosecond);

// root > 9 sections > 10 rows each > 10 labels each: 1,000 items, each with its attached
// object, as every text control below a scaled view holds one.
void BM_ScalePropagation(benchmark::State &state)
{
    QQuickItem root;
    HierarchyProperties *top = attached<HierarchyProperties>(&root);
    std::vector<std::unique_ptr<QQuickItem>> items;
    int count = 1;
    HierarchyProperties *leaf = nullptr;
    for (int s = 0; s < 9; ++s) {
        items.push_back(std::make_unique<QQuickItem>(&root));
        QQuickItem *section = items.back().get();
        attached<HierarchyProperties>(section);
        ++count;
        for (int r = 0; r < 10; ++r) {
            items.push_back(std::make_unique<QQuickItem>(section));
            QQuickItem *row = items.back().get();
            attached<HierarchyProperties>(row);
            ++count;
            for (int l = 0; l < 10; ++l) {
                items.push_back(std::make_unique<QQuickItem>(row));
                leaf = attached<HierarchyProperties>(items.back().get());
                ++count;
            }
        }
    }
    double scale = 1.125;
    for (auto _ : state) {
        top->setScale(scale);
        scale = scale == 1.125 ? 1.25 : 1.125;
    }
    if (count != 1000 || leaf->scale() == 1.0)
        state.SkipWithError("the tree is not the measured one");
    // Children first: each item owns the ones made with it as parent.
    while (!items.empty())
        items.pop_back();
}
BENCHMARK(BM_ScalePropagation)->Unit(benchmark::kMicrosecond);

} // namespace
