// One layout pass over 1,000 children: FlexFlow beside Qt's Flow on the same children.

#include "app/components/flexflow.h"

#include <QQuickItem>
#include <QtQuick/private/qquickpositioners_p.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

class BenchFlexFlow : public FlexFlow
{
public:
    using FlexFlow::updatePolish;
};

class Box : public QQuickItem
{
public:
    Box(double w, double h) { setImplicitSize(w, h); }
};

// 1,000 children of 20 … 79 by 10 … 29 units, in rows of 800.
std::vector<std::unique_ptr<QQuickItem>> makeChildren(QQuickItem *parent)
{
    std::vector<std::unique_ptr<QQuickItem>> children;
    for (int i = 0; i < 1000; ++i) {
        auto child = std::make_unique<Box>(20 + i % 60, 10 + i % 20);
        child->setParentItem(parent);
        children.push_back(std::move(child));
    }
    return children;
}

// Each iteration changes the row length, which asks for a pass, and runs the pass.
void BM_FlexFlowLayout(benchmark::State &state)
{
    BenchFlexFlow flow;
    flow.setFlow(FlexFlow::LeftToRight);
    flow.setDistributeHeight(state.range(0) != 0);
    auto children = makeChildren(&flow);
    double row = 800;
    for (auto _ : state) {
        flow.setMaxRowHeight(row);
        flow.updatePolish();
        row = row == 800 ? 801 : 800;
    }
    if (flow.implicitHeight() <= 0)
        state.SkipWithError("nothing was laid out");
    children.clear();
}
BENCHMARK(BM_FlexFlowLayout)->Arg(0)->Arg(1)->ArgName("stretched")->Unit(benchmark::kMicrosecond);

// Qt's Flow lays out only when something marked it dirty: each iteration changes the spacing.
void BM_QtFlowLayout(benchmark::State &state)
{
    QQuickFlow flow;
    flow.setWidth(800);
    auto children = makeChildren(&flow);
    double spacing = 0;
    for (auto _ : state) {
        flow.setSpacing(spacing);
        flow.forceLayout();
        spacing = spacing == 0 ? 0.5 : 0;
    }
    if (flow.implicitHeight() <= 0)
        state.SkipWithError("nothing was laid out");
    children.clear();
}
BENCHMARK(BM_QtFlowLayout)->Unit(benchmark::kMicrosecond);

} // namespace
