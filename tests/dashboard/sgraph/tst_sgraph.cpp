/*
 * Checks that a script sees a dashboard graph as `$graphs.g` and that reads, writes and calls on
 * that wrapper reach the C++ object behind it. init() gives each case a new dashboard holding one
 * graph named "g"; cleanup() destroys it. The cases run script text through eval() and compare the
 * result with m_graph. Variables a case declares in one eval() call are still there in its next
 * one, which lets a case hold a wrapper after its graph or parameter is gone.
 */
#include "../graphtestsupport.h"

#include "zel/core/script/sparameter.h"

#include <QTest>

using namespace zel;

class tst_SGraph : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void propertiesInOrder();
    void readsAndWrites_data();
    void readsAndWrites();
    void nonFiniteWrites();
    void methods();
    void goneGraph();
    void genericObject();

private:
    QJSValue eval(const QString &code) { return m_rig.scripts.eval(code); }

    dashtest::GraphRig m_rig;
    std::unique_ptr<Dashboard> m_dashboard;
    // Borrowed from m_dashboard: it dangles once the dashboard is reset, so after that goneGraph()
    // works through scripts alone.
    TileGraph *m_graph = nullptr;
};

void tst_SGraph::init()
{
    m_dashboard = m_rig.dashboard();
    m_graph = dashtest::addGraph(*m_dashboard, { { "name", "g" }, { "title", "Trend" } });
}

void tst_SGraph::cleanup()
{
    m_dashboard.reset();
}

void tst_SGraph::propertiesInOrder()
{
    QStringList names;
    const QMetaObject &meta = SGraph::staticMetaObject;
    // Starts at propertyOffset() to skip what the base classes declare. The order is compared too,
    // so adding, removing or moving a property of SGraph fails here.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        QVERIFY(meta.property(i).isWritable());
        names << QString::fromLatin1(meta.property(i).name());
    }
    QCOMPARE(names, (QStringList { "axisXmin", "axisXmax", "axisYmin", "axisYmax",
                                   "axisXorigin", "axisYorigin", "axisXminPad", "axisXmaxPad",
                                   "axisYminPad", "axisYmaxPad", "timeMin", "timeMax",
                                   "timeMinPad", "timeMaxPad", "zoomFitYRangeMin",
                                   "zoomFitYRangeMax", "autoScrollPeriod", "autoScroll",
                                   "fitData", "showTitlebarSettings", "logarithmic", "width",
                                   "height", "x", "y", "title", "titlebarVisible" }));
    QCOMPARE(m_graph->scriptType(), QMetaType::fromType<SGraph>());
}

// `literal` is script source that is pasted into an assignment, so a text needs its own quotes
// ('Level'), while `value` is what both C++ and the script must read back.
void tst_SGraph::readsAndWrites_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QVariant>("value");
    const auto row = [](const char *property, const char *literal, const QVariant &value) {
        QTest::newRow(property) << QString::fromLatin1(property) << QString::fromLatin1(literal)
                                << value;
    };
    row("axisYmin", "-2.5", -2.5);
    row("axisYmax", "12", 12.0);
    row("axisXorigin", "3", 3.0);
    row("axisYorigin", "4", 4.0);
    row("axisXminPad", "0.1", 0.1);
    row("axisXmaxPad", "0.2", 0.2);
    row("axisYminPad", "0.3", 0.3);
    row("axisYmaxPad", "0.4", 0.4);
    row("timeMinPad", "0.5", 0.5);
    row("timeMaxPad", "0.6", 0.6);
    row("zoomFitYRangeMin", "-1", -1.0);
    row("zoomFitYRangeMax", "1", 1.0);
    // Whole numbers are expected as int; QVariant compares numbers across their types, so it does
    // not matter which number type the engine returns.
    row("autoScrollPeriod", "600", 600);
    row("autoScroll", "false", false);
    row("fitData", "false", false);
    row("showTitlebarSettings", "false", false);
    row("logarithmic", "true", true);
    row("width", "480", 480);
    row("height", "360", 360);
    row("x", "70", 70);
    row("y", "80", 80);
    row("title", "'Level'", "Level");
    row("titlebarVisible", "false", false);
}

void tst_SGraph::readsAndWrites()
{
    QFETCH(QString, property);
    QFETCH(QString, literal);
    QFETCH(QVariant, value);

    // For the first row this runs `$graphs.g.axisYmin = -2.5`. The value is then read once from
    // the graph and once through the wrapper, so an error in only one direction shows.
    eval(QStringLiteral("$graphs.g.%1 = %2").arg(property, literal));
    QCOMPARE(m_graph->property(property.toLatin1()), value);
    QCOMPARE(eval(QStringLiteral("$graphs.g.%1").arg(property)).toVariant(), value);
}

void tst_SGraph::nonFiniteWrites()
{
    // The window stays coupled through the wrapper too.
    eval(QStringLiteral("$graphs.g.timeMin = 40"));
    QCOMPARE(m_graph->axisXmin(), 40.0);
    eval(QStringLiteral("$graphs.g.axisXmax = 90"));
    QCOMPARE(m_graph->timeMax(), 90.0);
    for (const char *bad : { "NaN", "Infinity", "-Infinity", "'abc'" }) {
        // Each bad value goes to a coupled property and to a plain one. 'abc' becomes NaN when
        // converted to a number. The earlier 40 and the untouched padding of 0 must both survive.
        eval(QStringLiteral("$graphs.g.timeMin = %1; $graphs.g.axisYmaxPad = %1")
                     .arg(QLatin1String(bad)));
        QCOMPARE(m_graph->timeMin(), 40.0);
        QCOMPARE(m_graph->axisXmin(), 40.0);
        QCOMPARE(m_graph->axisYmaxPad(), 0.0);
    }
    // Neither the accepted nor the refused writes leave an undo step.
    QCOMPARE(m_dashboard->history()->records().size(), 0);
}

void tst_SGraph::methods()
{
    auto a = m_rig.parameter(QStringLiteral("a"));
    auto b = m_rig.parameter(QStringLiteral("b"));
    // Gives `a` some history, since the count of 0 after clearHistory() would prove nothing on an
    // empty one.
    dashtest::fill(a.get(), { 1, 2 }, { 3, 4 });
    // `a` is added twice, yet the list below holds it once, in the place of its first add.
    eval(QStringLiteral("$graphs.g.add($parameters.a); $graphs.g.add($parameters.b); "
                        "$graphs.g.add($parameters.a)"));
    QCOMPARE(m_graph->plottedParameters(), (QList<Parameter *> { a.get(), b.get() }));
    eval(QStringLiteral("$graphs.g.remove($parameters.b)"));
    QCOMPARE(m_graph->plottedParameters(), (QList<Parameter *> { a.get() }));
    eval(QStringLiteral("$graphs.g.clearHistory()"));
    QCOMPARE(dashtest::historyOf(a.get())->count(), 0);

    // The wrapper of a deleted parameter passes none.
    eval(QStringLiteral("var kept = $parameters.b"));
    b.reset();
    eval(QStringLiteral("$graphs.g.add(kept); $graphs.g.remove(kept)"));
    QCOMPARE(m_graph->plottedParameters(), (QList<Parameter *> { a.get() }));
    // The list itself is checked as well: a null entry for the deleted parameter would make its
    // size 2.
    QCOMPARE(m_graph->parameters()->size(), 1);
}

void tst_SGraph::goneGraph()
{
    auto a = m_rig.parameter(QStringLiteral("a"));
    eval(QStringLiteral("var g = $graphs.g"));
    QCOMPARE(eval(QStringLiteral("g.axisXmax")).toNumber(), 100.0);
    // From here `$graphs.g` finds nothing, but `g` still holds the wrapper. Its reads fall back to
    // 0, false and an empty text.
    m_dashboard.reset();
    QVERIFY(eval(QStringLiteral("$graphs.g")).isUndefined());
    QCOMPARE(eval(QStringLiteral("g.axisXmax")).toNumber(), 0.0);
    QCOMPARE(eval(QStringLiteral("g.autoScroll")).toBool(), false);
    QCOMPARE(eval(QStringLiteral("g.title")).toString(), QString());
    // Writes and calls on the gone graph do nothing and raise no error. The closing `g.timeMax` is
    // the value of the whole script: 0, not the 5 just assigned.
    const QJSValue result = eval(QStringLiteral(
            "g.timeMax = 5; g.title = 'x'; g.add($parameters.a); g.remove($parameters.a); "
            "g.clearHistory(); g.timeMax"));
    QVERIFY(!result.isError());
    QCOMPARE(result.toNumber(), 0.0);
    // add() must not have prepared the parameter for plotting when there was no graph to plot it.
    QVERIFY(!a->getComponent(Parameter::CID_History));
}

void tst_SGraph::genericObject()
{
    const QVariant wrapper = QVariant::fromValue(SGraph(m_graph, m_rig.scripts.engine()));
    m_graph->toScriptValue(m_rig.scripts.engine());
    QVERIFY(wrapper.canConvert<SProxy>());
    QCOMPARE(wrapper.value<SProxy>().object(), m_graph);
    // A default-constructed wrapper has no graph, and the generic proxy reports that as null.
    const QVariant gone = QVariant::fromValue(SGraph());
    QCOMPARE(gone.value<SProxy>().object(), nullptr);
}

QTEST_MAIN(tst_SGraph)
#include "tst_sgraph.moc"
