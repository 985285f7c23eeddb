/*
 * Checks what a table turns into when it is reported: HTML for reading, JSON for further use, and
 * a script value wrapping both. A test builds a table through TableFixture, makes a report object
 * from it with a map of options, renders that into a ReportFragment and compares the parts. HTML
 * carries formatted cells while JSON carries the stored values, so the two are checked apart. The
 * fixture is declared before the table in each test, so the table, which works within the
 * fixture's context, is destroyed first.
 */
#include "../tablesupport.h"

#include "zel/core/tables/tablereportobject.h"
#include "zel/history/sreportobject.h"

#include <QJSEngine>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace zel;
using ztest::TableFixture;

// Tables and image references evaluate no script; any engine serves.
static QJSEngine &jsEngine()
{
    // Left to the end of the process: an engine must not outlive the application object.
    static QJSEngine *engine = new QJSEngine;
    // Created on the first call, which comes from inside a test function, when the application
    // object already exists.
    return *engine;
}

class tst_TableReport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. QTest drops the setting when a test
    // function ends, so it has to be made again here; from then on a single unexpected warning
    // fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void html_data();
    void html();
    void cellsUseDisplayTextAndEscape();
    void json_data();
    void json();
    void emptyTable();
    void snapshotAtConstruction();
    void scriptValue();
};

// Table "Results" with fields a, b and the rows (1, 2), (3, 4), cells shown without decimals.
static std::unique_ptr<BasicTable> results(TableFixture &f)
{
    auto table = f.makeTable("Results", { "a", "b" }, { { 1, 2 }, { 3, 4 } });
    // Columns start with two decimals, so without this the cell 1 would be shown as "1.00" and the
    // expected HTML would not match.
    for (TableColumn *column : table->tableColumns())
        column->setDisplayDecimals(0);
    return table;
}

void tst_TableReport::html_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QString>("html");

    QTest::newRow("defaults")
        << QVariantMap {}
        << "<h2>Results</h2><table ><thead><tr><th>a</th><th>b</th></tr></thead>"
           "<tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>";
    // The title is escaped before it goes into the heading, and the width is a percentage: 33.3
    // becomes width="33.3%".
    QTest::newRow("title-and-width")
        << QVariantMap { { "title", "Flows & <more>" }, { "width", 33.3 } }
        << "<h2>Flows &amp; &lt;more&gt;</h2><table width=\"33.3%\"><thead><tr><th>a</th>"
           "<th>b</th></tr></thead><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td>"
           "</tr></table>";
    // An empty title drops the h2 element altogether, whereas a missing one falls back to the
    // table's name. The width may also arrive as text.
    QTest::newRow("empty-title-integral-width")
        << QVariantMap { { "title", "" }, { "width", "50" } }
        << "<table width=\"50%\"><thead><tr><th>a</th><th>b</th></tr></thead>"
           "<tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>";
    // A width of -5 writes no attribute, which leaves the same "<table >" as when the option is
    // absent.
    QTest::newRow("zero-and-negative-width")
        << QVariantMap { { "title", "" }, { "width", -5 } }
        << "<table ><thead><tr><th>a</th><th>b</th></tr></thead>"
           "<tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>";
    QTest::newRow("no-header") << QVariantMap {
        { "title", "" }, { "header", false }
    } << "<table ><tr><td>1</td><td>2</td></tr><tr><td>3</td><td>4</td></tr></table>";
    // Transposing turns each field into a row led by its name. The first of these rows, a with 1
    // and 3, becomes the heading; b with 2 and 4 is the only body row.
    QTest::newRow("transposed") << QVariantMap { { "title", "" }, { "transpose", true } }
                                << "<table ><thead><tr><th>a</th><th>1</th><th>3</th></tr></thead>"
                                   "<tr><td>b</td><td>2</td><td>4</td></tr></table>";
    // The heading row is field a itself here, so switching the header off loses its values 1 and 3
    // too. The flag is given as text and still counts as true.
    QTest::newRow("transposed-no-header-drops-first-field")
        << QVariantMap { { "title", "" }, { "transpose", "true" }, { "header", false } }
        << "<table ><tr><td>b</td><td>2</td><td>4</td></tr></table>";
}

void tst_TableReport::html()
{
    QFETCH(QVariantMap, options);
    QFETCH(QString, html);
    TableFixture f;
    auto table = results(f);
    const std::shared_ptr<ReportObject> report = table->createReportObject(options, jsEngine());
    const ReportFragment fragment = report->render();
    QCOMPARE(fragment.html, html);
    QVERIFY(fragment.actions.isEmpty());
}

void tst_TableReport::cellsUseDisplayTextAndEscape()
{
    TableFixture f;
    // 1 bar is 1000 mbar, so the stored 1500 appears as 1.50 and the heading's unit changes to
    // bar. The text cell gets its quotes from the generic display format, and these are escaped as
    // well. The second row has one cell only and is filled up with an empty one.
    f.units.setDisplayUnitMap("mbar : bar");
    auto table = f.makeTable("R", { "p [mbar]", "note" }, { { 1500, "a < b & c" }, { 250 } });
    TableReportObject report(table.get(), { { "title", "" }, { "structured_section_name", "S" } });
    const ReportFragment fragment = report.render();
    QCOMPARE(fragment.html,
             QStringLiteral("<table ><thead><tr><th>p [bar]</th><th>note</th></tr></thead>"
                            "<tr><td>1.50</td><td>&quot;a &lt; b &amp; c&quot;</td></tr>"
                            "<tr><td>0.25</td><td></td></tr></table>"));
    QCOMPARE(fragment.section, QStringLiteral("S"));
    // The JSON holds the stored values, not the display texts.
    QCOMPARE(fragment.data.toObject().value("data").toArray().at(0).toArray().at(0).toInt(), 1500);
}

void tst_TableReport::json_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<QVariantList>>("rows");
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QByteArray>("json");

    // Neither transpose nor header affects the JSON. The invalid cell becomes null, and the third
    // cell, which has no field, is kept in its row.
    QTest::newRow("fields-and-data")
        << QStringList { "a", "b" } << QList<QVariantList> { { 1, "x" }, { 2.5, QVariant(), true } }
        << QVariantMap { { "transpose", true }, { "header", false } }
        << QByteArray(R"({"data":[[1,"x"],[2.5,null,true]],"fields":[{"name":"a"},{"name":"b"}]})");
    // The first cell is the key. The number of cells in the row decides the form: one further
    // value stands bare (2.5), several become an object keyed by field name. Rows without a value,
    // here "lonely" and the empty one, are left out.
    QTest::newRow("key-value") << QStringList { "key", "low", "high" }
                               << QList<QVariantList> { { "pressure", 2.5 },
                                                        { "flow", 1, 2 },
                                                        { "lonely" },
                                                        {} }
                               << QVariantMap { { "keyValue", true } }
                               << QByteArray(R"({"flow":{"high":2,"low":1},"pressure":2.5})");
    // The second row replaces the first under the same key k. Its cells at index 2 and 3 have no
    // field, so the index serves as their name: "2" holds 3 and "3" holds 4.
    QTest::newRow("key-value-later-wins-and-extra-values")
        << QStringList { "key", "v" } << QList<QVariantList> { { "k", 1 }, { "k", 2, 3, 4 } }
        << QVariantMap { { "keyValue", true } } << QByteArray(R"({"k":{"2":3,"3":4,"v":2}})");
    // A numeric key is written as text, and a list that is the sole value stays an array.
    QTest::newRow("key-value-number-key")
        << QStringList { "n", "v" }
        << QList<QVariantList> { { 1.5, QVariant(QVariantList { 1, 2 }) } }
        << QVariantMap { { "keyValue", 1 } } << QByteArray(R"({"1.5":[1,2]})");
}

void tst_TableReport::json()
{
    QFETCH(QStringList, fields);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(QVariantMap, options);
    QFETCH(QByteArray, json);
    TableFixture f;
    auto table = f.makeTable("J", fields, rows);
    const QJsonValue data = table->createReportObject(options, jsEngine())->render().data;
    // QJsonObject keeps its keys sorted, so the compact text is stable and can be compared byte by
    // byte.
    QCOMPARE(QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact), json);
}

void tst_TableReport::emptyTable()
{
    TableFixture f;
    auto table = f.makeTable("Nothing", {});
    QCOMPARE(table->createReportObject({ { "title", "" } }, jsEngine())->render().html,
             QStringLiteral("<table ><thead><tr></tr></thead></table>"));
    // Transposed, there is no first field to head the table: the heading row stays empty.
    QCOMPARE(table->createReportObject({ { "title", "" }, { "transpose", true } }, jsEngine())
                     ->render()
                     .html,
             QStringLiteral("<table ><thead><tr></tr></thead></table>"));
    QCOMPARE(table->createReportObject({}, jsEngine())->render().data,
             QJsonValue(QJsonObject { { "fields", QJsonArray() }, { "data", QJsonArray() } }));
}

void tst_TableReport::snapshotAtConstruction()
{
    TableFixture f;
    auto table = results(f);
    const std::shared_ptr<ReportObject> report = table->createReportObject({}, jsEngine());
    const QString before = report->render().html;
    table->insert(QVariantList { 5, 6 });
    table->tableColumns().at(0)->setName("changed");
    QCOMPARE(report->render().html, before);
    // From here on the report has to live on its own copy; reading the table during render would
    // touch a destroyed object.
    table.reset();
    QCOMPARE(report->render().html, before);
}

void tst_TableReport::scriptValue()
{
    TableFixture f;
    auto table = results(f);
    const SReportObject value(table->createReportObject({ { "title", "" } }, jsEngine()));
    QVERIFY(value.html().startsWith("<table >"));
    QCOMPARE(value.json().toObject().value("data").toArray().size(), 2);
    // A default-constructed value wraps no report and answers with empty results instead of
    // failing.
    QCOMPARE(SReportObject().html(), QString());
    QVERIFY(SReportObject().json().isNull());

    QJSEngine engine;
    engine.globalObject().setProperty("report", engine.toScriptValue(value));
    QCOMPARE(engine.evaluate("report.html").toString(), value.html());
    // Scripts read html and json as properties, without a call. Index [1][0] is the first cell of
    // the second row (3, 4).
    QCOMPARE(engine.evaluate("report.json.data[1][0]").toInt(), 3);
}

// An application object without a GUI is enough here. The moc include below is needed because the
// Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(tst_TableReport)
#include "tst_tablereport.moc"
