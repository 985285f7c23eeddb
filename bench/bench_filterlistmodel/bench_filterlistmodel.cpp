#include "app/core/models/filterlistmodel.h"
#include "app/core/models/namedobjectlistproxymodel.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/objectlistmodel.h"

#include <QLocale>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 10000;
constexpr int kSections = 40;

class Item : public QObject, public zel::NamedObject
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject)

public:
    Item(const QString &name, const QString &section) : m_name(name), m_section(section) {}
    QString name() const override { return m_name; }
    QString section() const override { return m_section; }
    void setName(const QString &name)
    {
        m_name = name;
        emit nameChanged();
    }

signals:
    void nameChanged();

private:
    QString m_name;
    QString m_section;
};

// 10,000 named objects in 40 sections, in an order that is neither sorted by name nor by
// section.
struct Fixture
{
    Fixture()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        objects.reserve(kObjects);
        for (int i = 0; i < kObjects; ++i) {
            const int n = (i * 7919) % kObjects;
            objects.push_back(std::make_unique<Item>(QStringLiteral("P%1").arg(n),
                                                     QStringLiteral("Section %1").arg(n % kSections)));
            list.append(objects.back().get());
        }
    }

    std::vector<std::unique_ptr<Item>> objects;
    zel::ObjectListModel list;
};

void BM_FixedStringFilter(benchmark::State &state)
{
    Fixture fixture;
    FilterListModel model;
    model.setSourceModel(&fixture.list);
    bool odd = false;
    for (auto _ : state) {
        model.setFilterFixedString(odd ? QStringLiteral("p1") : QStringLiteral("p2"));
        odd = !odd;
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_FixedStringFilter)->Unit(benchmark::kMillisecond);

void BM_SortBySectionAndName(benchmark::State &state)
{
    Fixture fixture;
    FilterListModel model;
    model.setSourceModel(&fixture.list);
    model.setSortBySection(true);
    for (auto _ : state) {
        state.PauseTiming();
        model.sort(-1);
        state.ResumeTiming();
        model.sort(0);
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SortBySectionAndName)->Unit(benchmark::kMillisecond);

void BM_ScriptFilter(benchmark::State &state)
{
    Fixture fixture;
    QQmlEngine engine;
    FilterListModel model;
    // Wrapping the model makes it the engine's to call into; it stays ours.
    QJSEngine::setObjectOwnership(&model, QJSEngine::CppOwnership);
    const QJSValue wrapper = engine.newQObject(&model);
    model.setSourceModel(&fixture.list);
    model.setFilterFunction(
        engine.evaluate(QStringLiteral("var calls = 0;"
                                       "(function (o) { ++calls; return o.objectName !== 'x' })")));
    for (auto _ : state) {
        model.invalidateFilter();
        benchmark::DoNotOptimize(model.rowCount());
    }
    // A model the engine does not know would accept every row without calling the function.
    if (engine.globalObject().property(QStringLiteral("calls")).toInt() < kObjects)
        state.SkipWithError("the filter function was not called");
}
BENCHMARK(BM_ScriptFilter)->Unit(benchmark::kMillisecond);

// One insertion in front makes the row cache stale; the rename after it rebuilds it.
// The named-object selector's chain (list, NamedObjectListProxyModel, a sorted filter model by
// section and name, hidden objects shown) over state.range(0) objects in 50 sections: one change
// of the filter text as the dialog handles it (re-filter and sort, then the exact name and the
// previous choice looked up).
void BM_SelectorFilterStep(benchmark::State &state)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const int count = int(state.range(0));
    std::vector<std::unique_ptr<Item>> objects;
    zel::ObjectListModel list;
    for (int i = 0; i < count; ++i) {
        const int n = (i * 7919) % count;
        objects.push_back(std::make_unique<Item>(QStringLiteral("P%1").arg(n),
                                                 QStringLiteral("Section %1").arg(n % 50)));
        list.append(objects.back().get());
    }
    NamedObjectListProxyModel named;
    named.setSourceModel(&list);
    FilterListModel model;
    model.setShowInvisible(true);
    model.setSortBySection(true);
    model.setSourceModel(&named);
    model.sort(0);
    QObject *previous = objects[count / 2].get();
    const QStringList texts { QStringLiteral("P1"), QStringLiteral("p2"), QStringLiteral("P12"),
                              QString() };
    int step = 0;
    for (auto _ : state) {
        const QString &text = texts[step++ % texts.size()];
        model.setFilterFixedString(text);
        benchmark::DoNotOptimize(model.indexOfName(text));
        benchmark::DoNotOptimize(model.indexOf(previous));
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_SelectorFilterStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_RenameAfterInsert(benchmark::State &state)
{
    Fixture fixture;
    NamedObjectListProxyModel proxy;
    proxy.setSourceModel(&fixture.list);
    Item extra(QStringLiteral("extra"), QString());
    Item *last = fixture.objects.back().get();
    int renames = 0;
    for (auto _ : state) {
        fixture.list.insert(0, &extra);
        last->setName(QString::number(++renames));
        fixture.list.remove(0);
    }
}
BENCHMARK(BM_RenameAfterInsert)->Unit(benchmark::kMillisecond);

} // namespace

#include "bench_filterlistmodel.moc"
