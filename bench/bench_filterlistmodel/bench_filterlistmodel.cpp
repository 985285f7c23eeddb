#include "app/core/filterlistmodel.h"
#include "app/core/namedobjectlistproxymodel.h"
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
