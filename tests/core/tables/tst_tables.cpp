/*
 * Pins down the behaviour of tables and their columns: row matching and editing, registration by
 * name, JSON, the script interface, and the conversion between stored values and display texts.
 * Tests build tables through TableFixture, which supplies the context, the factories, the name
 * registry and the unit settings they share. Editing goes either straight to the table or through
 * STable, the script handle, which may outlive it. Column changes take effect in two steps, a
 * signal at once and a gathered update later, so tests call ztest::settle() before they count or
 * order signals.
 */
#include "../tablesupport.h"

#include "zel/core/script/scriptengine.h"
#include "zel/core/tables/tablereportobject.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/time/timesubr.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace zel;
using ztest::TableFixture;

// Tables and image references evaluate no script; any engine serves.
static QJSEngine &jsEngine()
{
    // Left to the end of the process: an engine must not outlive the application object.
    static QJSEngine *engine = new QJSEngine;
    return *engine;
}

namespace {

// Stands for a cell that a row does not have, as column() reports it and as a map insert leaves it
// for a field without a key.
QVariant invalid()
{
    return QVariant();
}

} // namespace

class tst_Tables : public QObject
{
    Q_OBJECT

private slots:
    // An unexpected warning fails the running test; those that are expected have to be announced
    // with ignoreMessage first.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    // Row matching and the Table operations
    void select_data();
    void select();
    void updateAndRemoveTakeTheFirstMatch();
    void insertKeepsRowsAsGiven();
    void columnAndColumns();
    void duplicateColumnNamesLaterWins();

    // Name category, JSON, interfaces
    void nameCategoryFollowsTheTable();
    void jsonWritesIdNameAndModel();
    void madeThroughTheObjectFactory();
    void interfaces();

    // Script API
    void scriptInsertAndQuery();
    void scriptsFindTablesByName();
    void scriptInsertRefusesOtherValues_data();
    void scriptInsertRefusesOtherValues();
    void scriptValueOutlivesTable();

    // Columns
    void columnSettersNotifyInOrder();
    void columnChangesCoalesce();
    void displayMapChangeReachesColumns();
    void columnJsonRoundTrip();
    void headerTexts();
    void valueToDisplay_data();
    void valueToDisplay();
    void displayToValue_data();
    void displayToValue();
    void timestampColumn();
    void dataTypeInQml();
};

// The conditions run against the four rows built in select(). A match comes back as a map from
// field name to cell, no match as an empty map.
void tst_Tables::select_data()
{
    QTest::addColumn<QVariantMap>("cond");
    QTest::addColumn<QVariantMap>("result");

    const QVariantMap none;
    // An empty condition matches nothing rather than everything. A condition made up of unknown
    // keys alone counts as empty too.
    QTest::newRow("empty-condition") << QVariantMap {} << none;
    QTest::newRow("only-unknown-key") << QVariantMap { { "zz", 1 } } << none;
    // The unknown key zz drops out and a = 1 alone decides, although no row could satisfy zz = 5.
    QTest::newRow("unknown-key-ignored")
        << QVariantMap { { "a", 1 }, { "zz", 5 } } << QVariantMap { { "a", 1 }, { "b", "x" } };
    // Numbers match by value across types: int 2 finds the row stored with 2.0.
    QTest::newRow("int-matches-double")
        << QVariantMap { { "a", 2 } } << QVariantMap { { "a", 2.0 }, { "b", "y" } };
    QTest::newRow("double-matches-int")
        << QVariantMap { { "a", 1.0 } } << QVariantMap { { "a", 1 }, { "b", "x" } };
    // Both keys must hold in the same row. The row (1, "x") meets a but not b, so the search goes
    // on to (1, "z").
    QTest::newRow("two-keys") << QVariantMap { { "a", 1 }, { "b", "z" } }
                              << QVariantMap { { "a", 1 }, { "b", "z" } };
    // QVariant equality also compares a numeric text with a number by value.
    QTest::newRow("numeric-text-equals-number")
        << QVariantMap { { "a", "1" } } << QVariantMap { { "a", 1 }, { "b", "x" } };
    QTest::newRow("other-text-is-not-number") << QVariantMap { { "a", "one" } } << none;
    QTest::newRow("no-match") << QVariantMap { { "b", "nope" } } << none;
    // The short row [3] has no cell b, so it matches no condition on b, not even invalid.
    QTest::newRow("short-row-never-matches")
        << QVariantMap { { "a", 3 }, { "b", invalid() } } << none;
    // The result lists only cells the row has, so there is no entry for b, not even an invalid
    // one.
    QTest::newRow("short-row-on-its-cells")
        << QVariantMap { { "a", 3 } } << QVariantMap { { "a", 3 } };
}

void tst_Tables::select()
{
    QFETCH(QVariantMap, cond);
    QFETCH(QVariantMap, result);
    TableFixture f;
    // The value 1 occurs twice to show that the first match is taken, 2.0 is a double among ints,
    // and the last row is short by one cell.
    auto table = f.makeTable("T", { "a", "b" }, { { 1, "x" }, { 2.0, "y" }, { 1, "z" }, { 3 } });
    QCOMPARE(table->select(cond), result);
}

void tst_Tables::updateAndRemoveTakeTheFirstMatch()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a", "b" }, { { 1, "x" }, { 2, "y" }, { 1, "z" } });
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);

    // Two rows have a = 1 and only the first changes. The key without a column is skipped, and the
    // edit is announced by a single dataChanged.
    table->update({ { "a", 1 } }, { { "b", "new" }, { "nocolumn", 5 } });
    QCOMPARE(table->rows(), (QList<QVariantList> { { 1, "new" }, { 2, "y" }, { 1, "z" } }));
    QCOMPARE(changed.count(), 1);

    // An empty condition and one without a match both leave the rows alone, so the signal count
    // stays at 1.
    table->update({}, { { "b", "all" } });
    table->update({ { "a", 9 } }, { { "b", "none" } });
    QCOMPARE(changed.count(), 1);

    QVERIFY(!table->remove({}));
    QVERIFY(!table->remove({ { "zz", 1 } }));
    // Takes away (1, "new") only. The later remove with the same key then finds (1, "z"), and a
    // third one has nothing left and returns false.
    QVERIFY(table->remove({ { "a", 1.0 } }));
    QCOMPARE(table->rows(), (QList<QVariantList> { { 2, "y" }, { 1, "z" } }));
    QVERIFY(table->remove({ { "a", 1 } }));
    QCOMPARE(table->rows(), (QList<QVariantList> { { 2, "y" } }));
    QVERIFY(!table->remove({ { "a", 1 } }));
    QCOMPARE(table->count(), 1);

    // Clearing drops the rows but keeps the columns.
    table->clear();
    QCOMPARE(table->count(), 0);
    QCOMPARE(table->fields(), (QStringList { "a", "b" }));
}

void tst_Tables::insertKeepsRowsAsGiven()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a", "b" });
    // A list is stored as it is, be it longer than the fields or empty. A map is laid out over the
    // fields instead: a gets 1, b has no key and stays invalid, and z has no column and is lost.
    table->insert(QVariantList { 1, 2, 3, 4 });
    table->insert(QVariantMap { { "a", 1 }, { "z", 9 } });
    table->insert(QVariantList {});
    QCOMPARE(table->rows(), (QList<QVariantList> { { 1, 2, 3, 4 }, { 1, invalid() }, {} }));
    // Cells beyond the fields stay in the row, but select has no name for them: 3 and 4 do not
    // appear in the result.
    QCOMPARE(table->select({ { "a", 1 } }), (QVariantMap { { "a", 1 }, { "b", 2 } }));
}

void tst_Tables::columnAndColumns()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a", "b" }, { { 1, 2 }, { 3 }, {} });
    // The list is as long as the table has rows. A row too short for the column adds an invalid
    // value, so an index in the list is still the row number.
    QCOMPARE(table->column("a"), (QVariantList { 1, 3, invalid() }));
    QCOMPARE(table->column("b"), (QVariantList { 2, invalid(), invalid() }));
    // An unknown name gives the same length, three invalid values for three rows, and not an empty
    // list.
    QCOMPARE(table->column("missing"), (QVariantList { invalid(), invalid(), invalid() }));
    QCOMPARE(table->columns(),
             (QVariantMap { { "a", QVariantList { 1, 3, invalid() } },
                            { "b", QVariantList { 2, invalid(), invalid() } } }));

    auto empty = f.makeTable("E", { "a", "b" });
    // Without rows the fields are still there as keys, each with an empty list.
    QCOMPARE(empty->columns(),
             (QVariantMap { { "a", QVariantList {} }, { "b", QVariantList {} } }));
    QCOMPARE(empty->column("a"), QVariantList {});
}

void tst_Tables::duplicateColumnNamesLaterWins()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a", "b", "a" }, { { 1, 2, 3 } });
    // Looking up a name stops at the first column called a, which holds 1. Building a map writes
    // the columns in turn, so the third one overwrites the first and 3 remains.
    QCOMPARE(table->column("a"), QVariantList { 1 });
    QCOMPARE(table->columns().value("a"), QVariant(QVariantList { 3 }));
    QCOMPARE(table->select({ { "b", 2 } }), (QVariantMap { { "a", 3 }, { "b", 2 } }));
    // The condition names the first column of that name.
    QCOMPARE(table->select({ { "a", 3 } }), QVariantMap {});
}

void tst_Tables::nameCategoryFollowsTheTable()
{
    TableFixture f;
    DefaultNameCategory *category = f.names.category<Table>();
    QCOMPARE(f.names.map()->value("zel::Table").value<DefaultNameCategory *>(), category);

    // Made directly, since the registration has to be watched from a table that has no name yet.
    // Setting the name is what enters it in the category.
    auto table = std::make_unique<BasicTable>(nullptr, &f.context);
    QCOMPARE(category->model()->rowCount(), 0); // construction does not register
    QSignalSpy nameChanged(table.get(), &Table::nameChanged);

    table->setName("First");
    QCOMPARE(nameChanged.count(), 1);
    // The lookup starts from BasicTable's meta object and still ends up in the category of its
    // base, Table.
    QCOMPARE(f.names.lookup(&BasicTable::staticMetaObject, "First"), table.get());
    QCOMPARE(NamedObject::nameOf(table.get()), QStringLiteral("First"));

    // Setting the current name again is no change and emits nothing.
    table->setName("First");
    QCOMPARE(nameChanged.count(), 1);

    // Renaming moves the entry: the old name is free at once and does not linger as an alias.
    table->setName("Second");
    QCOMPARE(category->lookup("First"), nullptr);
    QCOMPARE(category->lookup("Second"), table.get());

    // Destroying the table takes its entry out, so the category never hands out a dangling
    // pointer.
    table.reset();
    QCOMPARE(category->lookup("Second"), nullptr);
    QCOMPARE(category->model()->rowCount(), 0);
}

void tst_Tables::jsonWritesIdNameAndModel()
{
    TableFixture f;
    auto table = f.makeTable("Results", { "a [mbar]" }, { { 1 } });
    JsonContext context(&f.factories);
    const QJsonObject json = context.toJson(table.get()).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::BasicTable"));
    QCOMPARE(json.value("name").toString(), QStringLiteral("Results"));
    QCOMPARE(json.value("@id").toInt(), context.objectToId(table.get()));
    // toInt() gives 0 for a missing key, so this check shows that an id was really written.
    QVERIFY(json.value("@id").toInt() != 0);
    const QJsonObject model = json.value("model").toObject();
    QCOMPARE(model.value("@type").toString(), QStringLiteral("zel::BasicTableModel"));
    QCOMPARE(model.value("data").toArray().size(), 1);

    // Read back into a new table: name first, then the model.
    auto copy = std::make_unique<BasicTable>(nullptr, &f.context);
    // Attached before reading, so that it counts what the read itself sets off: one fieldsChanged
    // for the whole model.
    QSignalSpy fields(copy.get(), &Table::fieldsChanged);
    JsonContext reader(&f.factories);
    reader.fromJson(copy.get(), QJsonObject { { "name", "Copy" }, { "model", model } });
    QCOMPARE(copy->name(), QStringLiteral("Copy"));
    // The header "a [mbar]" comes apart again on reading: the name is a and the unit goes to the
    // column.
    QCOMPARE(copy->fields(), QStringList { "a" });
    QCOMPARE(copy->tableColumns().at(0)->unit(), QStringLiteral("mbar"));
    QCOMPARE(copy->rows(), QList<QVariantList> { { 1.0 } });
    QCOMPARE(fields.count(), 1);

    // A missing name keeps the current one.
    reader.fromJson(copy.get(), QJsonObject { { "model", model } });
    QCOMPARE(copy->name(), QStringLiteral("Copy"));
}

void tst_Tables::madeThroughTheObjectFactory()
{
    TableFixture f;
    // Hands the context to tables made from JSON, which have no other way to get it. The check on
    // context() below depends on this.
    f.factories.registerDefaultFactory<Table, Context *>(&f.context);
    JsonContext context(&f.factories);
    QObject parent;
    const QJsonObject json { { "@type", "zel::BasicTable" },
                             { "name", "Made" },
                             { "model", QJsonObject { { "headers", QJsonArray { "x" } } } } };
    // The caller asks for the base type, and "@type" in the JSON picks the class that is built.
    auto *table
        = qobject_cast<BasicTable *>(context.constructFromJson("zel::Table", json, &parent));
    QVERIFY(table);
    QCOMPARE(table->parent(), &parent);
    QCOMPARE(table->context(), &f.context);
    QCOMPARE(table->name(), QStringLiteral("Made"));
    QCOMPARE(table->fields(), QStringList { "x" });
    QCOMPARE(f.names.category<Table>()->lookup("Made"), table);
    // Deleting a child takes it off its parent's list, so parent does not delete it a second time
    // at the end of the test.
    delete table;
}

void tst_Tables::interfaces()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a" });
    // Starting from a plain QObject pointer makes each qobject_cast ask the meta object at run
    // time, the way code that does not know the table class has to.
    QObject *object = table.get();
    QVERIFY(qobject_cast<NamedObject *>(object));
    QVERIFY(qobject_cast<JsonSerializable *>(object));
    QVERIFY(qobject_cast<Scriptable *>(object));
    auto *reportable = qobject_cast<Reportable *>(object);
    QVERIFY(reportable);
    const std::shared_ptr<ReportObject> report = reportable->createReportObject({}, jsEngine());
    QVERIFY(std::dynamic_pointer_cast<TableReportObject>(report));
    QCOMPARE(qobject_cast<Scriptable *>(object)->scriptType(), QMetaType::fromType<STable>());
    QCOMPARE(table->property("fields").toStringList(), QStringList { "a" });
    QCOMPARE(table->property("model").value<QAbstractTableModel *>(), table->model());
}

void tst_Tables::scriptInsertAndQuery()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a", "b" });
    ScriptEngine *engine = f.context.scriptEngine();
    QJSEngine *js = engine->jsEngine();
    // Puts the script handle into the context's own engine, as the global t.
    js->globalObject().setProperty("t", table->toScriptValue(engine));

    // Three inserts give three rows; the update fills b in the second and the remove finds no a =
    // 9. So count is 3, b of the first row is 2, and that row shows 2 keys since its cells 3 and 4
    // have no field. The value of the last expression, the array, is the result. The semicolon
    // before it matters: without it the bracket would index what remove returns.
    QJSValue result = js->evaluate(R"(
        t.insert([1, 2, 3, 4]);
        t.insert({ a: 5, z: 9 });
        t.insert([[7, 8], 6]);
        t.update({ a: 5 }, { b: "five" });
        t.remove({ a: 9 });
        [t.count(), t.toString(), t.fields().join("|"), t.select({ a: 1 }).b,
         Object.keys(t.select({ a: 1 })).length, t.column("b")[1], t.columns().a.length]
    )");
    // Checked first so that a script error is reported with its own message and not as a list that
    // fails to match.
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toVariant().toList(), (QVariantList { 3, "T", "a|b", 2, 2, "five", 3 }));
    QCOMPARE(table->rows().at(0).size(), 4);
    // A nested array is one cell holding a list.
    QCOMPARE(table->rows().at(2).at(0).toList().size(), 2);

    js->evaluate("t.clear()");
    QCOMPARE(table->count(), 0);
}

void tst_Tables::scriptsFindTablesByName()
{
    TableFixture f;
    auto table = f.makeTable("Setpoints", { "key", "value" });
    QJSEngine *js = f.context.scriptEngine()->jsEngine();

    // No global is set here: $tables is already in the context's engine and finds tables by their
    // registered name, as a property or by index. An unknown name gives undefined and does not
    // throw.
    QJSValue result = js->evaluate(R"(
        $tables.Setpoints.insert(["p", 2.5]);
        $tables["Setpoints"].insert({ key: "T", value: 80 });
        [$tables.Setpoints.count(), $tables.Setpoints.select({ key: "T" }).value,
         $tables.Missing === undefined]
    )");
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toVariant().toList(), (QVariantList { 2, 80, true }));
    QCOMPARE(table->rows().at(0), (QVariantList { "p", 2.5 }));

    // A renamed table is found under its new name only; a destroyed one no longer at all.
    table->setName("Limits");
    QVERIFY(js->evaluate("$tables.Setpoints === undefined").toBool());
    QCOMPARE(js->evaluate("$tables.Limits.count()").toInt(), 2);
    // With the table gone its name resolves to undefined, not to a handle on nothing.
    table.reset();
    QVERIFY(js->evaluate("$tables.Limits === undefined").toBool());
}

void tst_Tables::scriptInsertRefusesOtherValues_data()
{
    // The argument as written in the script, and next to it the text the warning quotes: 'row'
    // loses its quotes there.
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("shown");
    QTest::newRow("number") << "5"
                            << "5";
    QTest::newRow("text") << "'row'"
                          << "row";
    QTest::newRow("undefined") << "undefined"
                               << "undefined";
    QTest::newRow("null") << "null"
                          << "null";
}

void tst_Tables::scriptInsertRefusesOtherValues()
{
    QFETCH(QString, expression);
    QFETCH(QString, shown);
    TableFixture f;
    auto table = f.makeTable("T", { "a" });
    ScriptEngine *engine = f.context.scriptEngine();
    engine->jsEngine()->globalObject().setProperty("t", table->toScriptValue(engine));
    // Must come before the call. It lets this one warning pass the check made in init, and it
    // fails the test if the warning does not appear.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("zel::STable::insert Can only insert an array "
                                                   "or map. Got \"%1\"")
                                        .arg(shown)));
    // The refused value must not leave an empty row behind, hence the count afterwards.
    engine->jsEngine()->evaluate(QStringLiteral("t.insert(%1)").arg(expression));
    QCOMPARE(table->count(), 0);
}

void tst_Tables::scriptValueOutlivesTable()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a" }, { { 1 } });
    STable value(table.get());
    QCOMPARE(value.count(), 1);
    // The handle does not own the table. It notices the destruction, gives null for table(), and
    // from then on its queries return empty results and its edits do nothing.
    table.reset();

    QCOMPARE(value.table(), nullptr);
    QCOMPARE(value.count(), 0);
    QCOMPARE(value.toString(), QString());
    QCOMPARE(value.select({ { "a", 1 } }), QVariantMap {});
    QCOMPARE(value.fields(), QStringList {});
    QCOMPARE(value.column("a"), QVariantList {});
    QCOMPARE(value.columns(), QVariantMap {});
    value.insert(QJSValue(5)); // no warning: the table is gone
    value.update({ { "a", 1 } }, { { "a", 2 } });
    value.remove({ { "a", 1 } });
    value.clear();
    // Export and import also have to return without a warning once the table is gone, or init's
    // check would fail the test.
    value.exportCsv("/nonexistent-zel/x.csv", {});
    value.importCsv("/nonexistent-zel/x.csv", {});
    // A handle that never had a table behaves like one that lost it.
    QCOMPARE(STable().count(), 0);
}

void tst_Tables::columnSettersNotifyInOrder()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a" });
    TableColumn *column = table->tableColumns().at(0);
    // Lets updates still pending from building the table run out before the order is recorded.
    ztest::settle();

    QStringList order;
    connect(column, &TableColumn::typeChanged, this, [&] { order << "type"; });
    connect(column, &TableColumn::unitChanged, this, [&] { order << "unit"; });
    connect(column, &TableColumn::displayUnitChanged, this, [&] { order << "displayUnit"; });
    connect(column, &TableColumn::displayDecimalsChanged, this, [&] { order << "decimals"; });
    connect(column, &TableColumn::notationChanged, this, [&] { order << "notation"; });
    connect(column, &TableColumn::nameChanged, this, [&] { order << "name"; });
    connect(column, &TableColumn::syncLater, this, [&] { order << "sync"; });

    // These five calls pass the values a new column already has: generic type, no unit, two
    // decimals, fixed notation and its own name. None of them may emit.
    column->setName("a");
    column->setType(DataType::Generic);
    column->setUnit(QString());
    column->setDisplayDecimals(2);
    column->setNotation(NumberFormatter::Fixed);
    QCOMPARE(order, QStringList {});

    // A new name is announced on its own and schedules no update, unlike the other properties
    // below.
    column->setName("b");
    QCOMPARE(order, QStringList { "name" });
    order.clear();
    // The display unit follows from the unit, so it is announced second, and the request for the
    // later update comes last.
    column->setUnit("mbar");
    QCOMPARE(order, (QStringList { "unit", "displayUnit", "sync" }));
    // While an update is pending, syncLater is not emitted again. Without settling between the
    // steps, "sync" would be missing from the next list.
    ztest::settle();
    order.clear();
    column->setType(DataType::Number);
    QCOMPARE(order, (QStringList { "type", "sync" }));
    ztest::settle();
    order.clear();
    column->setDisplayDecimals(4);
    QCOMPARE(order, (QStringList { "decimals", "sync" }));
    ztest::settle();
    order.clear();
    column->setNotation(NumberFormatter::Scientific);
    QCOMPARE(order, (QStringList { "notation", "sync" }));
}

void tst_Tables::columnChangesCoalesce()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a" });
    TableColumn *column = table->tableColumns().at(0);
    ztest::settle();
    // Building the table may already have raised the counter, so the test compares with this
    // starting value and not with a fixed number.
    const int before = column->update();
    QSignalSpy sync(column, &TableColumn::syncLater);
    QSignalSpy updated(column, &TableColumn::updateChanged);

    column->setType(DataType::Number);
    column->setDisplayDecimals(5);
    column->setNotation(NumberFormatter::Adaptive);
    column->setUnit("bar");
    // Four changes share one request, and updateChanged waits until the events are processed.
    QCOMPARE(sync.count(), 1);
    QCOMPARE(updated.count(), 0);
    ztest::settle();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(column->update(), before + 1);

    column->setDisplayDecimals(1);
    // Once the update has run, the next change makes a new request: the count goes from 1 to 2 and
    // the counter to before + 2.
    QCOMPARE(sync.count(), 2);
    ztest::settle();
    QCOMPARE(column->update(), before + 2);
}

void tst_Tables::displayMapChangeReachesColumns()
{
    TableFixture f;
    auto table = f.makeTable("T", { "p [mbar]" }, { { 1500 } });
    TableColumn *column = table->tableColumns().at(0);
    ztest::settle();
    QCOMPARE(column->headerText(), QStringLiteral("p [mbar]"));
    QSignalSpy displayUnit(column, &TableColumn::displayUnitChanged);
    QSignalSpy updated(column, &TableColumn::updateChanged);
    QSignalSpy header(table->model(), &QAbstractItemModel::headerDataChanged);

    // Set after the column exists, so the change has to travel to it. Before this, without a
    // mapping, the display unit is the stored one.
    f.units.setDisplayUnitMap("mbar : bar");
    // A lower bound is enough here, because repeated announcements are gathered: the update and
    // the header change below must each come exactly once.
    QVERIFY(displayUnit.count() >= 1);
    ztest::settle();
    QCOMPARE(updated.count(), 1);
    QCOMPARE(header.count(), 1);
    QCOMPARE(column->displayUnit(), QStringLiteral("bar"));
    QCOMPARE(column->headerText(), QStringLiteral("p [bar]"));
    // The stored 1500 is untouched. The model converts it while reading, 1500 mbar to 1.50 bar.
    QCOMPARE(table->model()->data(table->model()->index(0, 0)).toString(), QStringLiteral("1.50"));
}

void tst_Tables::columnJsonRoundTrip()
{
    TableFixture f;
    auto table = f.makeTable("T", { "a" });
    TableColumn *column = table->tableColumns().at(0);
    // Each value set here differs from the default, so a property missing from the JSON cannot go
    // unnoticed.
    column->setType(DataType::Timestamp);
    column->setUnit("s");
    column->setDisplayDecimals(3);
    column->setNotation(NumberFormatter::ZeroPad);
    JsonContext context(&f.factories);
    const QJsonObject json = context.toJson(column).toObject();
    // Compares the whole object, so an extra key would fail as well; a column writes no "@id" the
    // way a table does. The type and the notation are stored as numbers, Timestamp as 1 and
    // ZeroPad as 4.
    QCOMPARE(json,
             (QJsonObject { { "@type", "zel::TableColumn" },
                            { "name", "a" },
                            { "type", 1 },
                            { "unit", "s" },
                            { "displayDecimals", 3 },
                            { "notation", 4 } }));

    auto other = f.makeTable("U", { "x" });
    TableColumn *target = other->tableColumns().at(0);
    // Gives the column a unit that the JSON below does not mention, to show that it survives the
    // read.
    target->setUnit("m");
    context.fromJson(target, QJsonObject { { "name", "renamed" }, { "displayDecimals", 0 } });
    QCOMPARE(target->name(), QStringLiteral("renamed"));
    QCOMPARE(target->unit(), QStringLiteral("m")); // absent keys keep the current value
    QCOMPARE(target->displayDecimals(), 0);
    QCOMPARE(target->type(), DataType::Generic);
}

void tst_Tables::headerTexts()
{
    TableFixture f;
    // Maps mbar only. The unit l/min has no entry and is displayed as stored.
    f.units.setDisplayUnitMap("mbar : bar");
    auto table = f.makeTable("T", { "Flow [l/min]", "p [mbar]", "n" });
    const QList<TableColumn *> columns = table->tableColumns();
    QCOMPARE(columns.at(0)->headerText(), QStringLiteral("Flow [l/min]"));
    // headerText names the unit the cells are shown in, unitHeaderText the one the values are
    // stored in. A column without a unit gets no brackets from either.
    QCOMPARE(columns.at(1)->headerText(), QStringLiteral("p [bar]"));
    QCOMPARE(columns.at(1)->unitHeaderText(), QStringLiteral("p [mbar]"));
    QCOMPARE(columns.at(2)->headerText(), QStringLiteral("n"));
    QCOMPARE(columns.at(2)->unitHeaderText(), QStringLiteral("n"));
}

void tst_Tables::valueToDisplay_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("numberFormat");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    const int number = DataType::Number;
    const int generic = DataType::Generic;
    const int string = DataType::String;
    QTest::newRow("number-in-display-unit") << number << "mbar"
                                            << "" << QVariant(1500) << "1.50";
    // The format for the display unit bar asks for one decimal and wins over the column's own two:
    // "1.5" instead of "1.50".
    QTest::newRow("unit-number-format") << number << "mbar"
                                        << "bar: 1" << QVariant(1500.0) << "1.5";
    QTest::newRow("generic-converts-too") << generic << "mbar"
                                          << "" << QVariant(250) << "0.25";
    QTest::newRow("no-unit") << number << ""
                             << "" << QVariant(1.23456) << "1.23";
    // Text that looks like a number stays text: no conversion to bar, and the generic format puts
    // it in quotes.
    QTest::newRow("numeric-text-not-converted") << number << "mbar"
                                                << "" << QVariant("1500") << "\"1500\"";
    // A bool is not taken for the number 1, so the unit leaves it alone.
    QTest::newRow("bool") << generic << "mbar"
                          << "" << QVariant(true) << "ON";
    QTest::newRow("invalid") << generic << ""
                             << "" << QVariant() << "";
    // Lists are written as compact JSON.
    QTest::newRow("list") << generic << ""
                          << "" << QVariant(QVariantList { 1, "a" }) << "[1,\"a\"]";
    // A string column neither converts nor rounds, and it adds no quotes.
    QTest::newRow("string-column") << string << "mbar"
                                   << "" << QVariant(1500) << "1500";
    QTest::newRow("string-column-text") << string << ""
                                        << "" << QVariant("a<b") << "a<b";
}

void tst_Tables::valueToDisplay()
{
    QFETCH(int, type);
    QFETCH(QString, unit);
    QFETCH(QString, numberFormat);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    TableFixture f;
    f.units.setDisplayUnitMap("mbar : bar");
    // An empty format sets nothing, so the column's decimals apply.
    f.units.setNumberFormat(numberFormat);
    auto table = f.makeTable("T", { "c" });
    TableColumn *column = table->tableColumns().at(0);
    column->setType(DataType::Type(type));
    column->setUnit(unit);
    QCOMPARE(column->valueToDisplay(value), text);
}

// The way back from valueToDisplay: the input is text typed in the display unit, the result is the
// value to store.
void tst_Tables::displayToValue_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QVariant>("value");

    const int number = DataType::Number;
    const int generic = DataType::Generic;
    const int string = DataType::String;
    QTest::newRow("number-from-display-unit") << number << "mbar"
                                              << "1.5" << QVariant(1500.0);
    // The expression is worked out first and converted afterwards: 2*0.75 = 1.5 bar, stored as
    // 1500 mbar.
    QTest::newRow("number-expression") << number << "mbar"
                                       << "2*0.75" << QVariant(1500.0);
    QTest::newRow("number-spaces") << number << "mbar"
                                   << " 1.5 " << QVariant(1500.0);
    // A number column always ends up with a finite number. What cannot be evaluated, gives a text
    // or is infinite becomes 0.0.
    QTest::newRow("number-not-evaluable") << number << "mbar"
                                          << "nonsense(" << QVariant(0.0);
    QTest::newRow("number-text-result") << number << ""
                                        << "'abc'" << QVariant(0.0);
    QTest::newRow("number-infinite") << number << "mbar"
                                     << "1/0" << QVariant(0.0);
    QTest::newRow("number-no-unit") << number << ""
                                    << "42" << QVariant(42.0);
    QTest::newRow("generic-number") << generic << "mbar"
                                    << "1.5" << QVariant(1500.0);
    QTest::newRow("generic-expression") << generic << "mbar"
                                        << "3*0.5" << QVariant(1500.0);
    // A generic column keeps whatever the expression yields. The unit applies to numbers only, so
    // this text passes unchanged.
    QTest::newRow("generic-text") << generic << "mbar"
                                  << "'abc'" << QVariant("abc");
    QTest::newRow("generic-list") << generic << ""
                                  << "[1, 2]" << QVariant(QVariantList { 1, 2 });
    // A failed expression leaves an invalid value here, where a number column gives 0.0.
    QTest::newRow("generic-error") << generic << ""
                                   << "nonsense(" << QVariant();
    // This evaluates, but not to a finite number, so it gives 0.0 and not an invalid value.
    QTest::newRow("generic-nan") << generic << ""
                                 << "nan" << QVariant(0.0);
    // A string column stores the input as typed, neither evaluated nor converted.
    QTest::newRow("string") << string << "mbar"
                            << "1.5" << QVariant("1.5");
}

void tst_Tables::displayToValue()
{
    QFETCH(int, type);
    QFETCH(QString, unit);
    QFETCH(QString, display);
    QFETCH(QVariant, value);
    TableFixture f;
    f.units.setDisplayUnitMap("mbar : bar");
    auto table = f.makeTable("T", { "c" });
    TableColumn *column = table->tableColumns().at(0);
    column->setType(DataType::Type(type));
    column->setUnit(unit);
    const QVariant result = column->displayToValue(display);
    // QVariant compares numbers by value, so an int 1500 would pass for 1500.0. The type is
    // checked on its own, and the doubles are then compared with QCOMPARE's tolerance for
    // rounding.
    if (value.typeId() == QMetaType::Double) {
        QCOMPARE(result.typeId(), QMetaType::Double);
        QCOMPARE(result.toDouble(), value.toDouble());
    } else {
        QCOMPARE(result, value);
    }
}

void tst_Tables::timestampColumn()
{
    TableFixture f;
    auto table = f.makeTable("T", { "t" });
    TableColumn *column = table->tableColumns().at(0);
    column->setType(DataType::Timestamp);
    // Timestamps are seconds since 1970 in UTC. Input that is no date is evaluated as an
    // expression, 1000+1 giving 1001, and input that fails both ways becomes 0.
    QCOMPARE(column->displayToValue("2024-05-01T13:45:30Z").toDouble(), 1714571130.0);
    QCOMPARE(column->displayToValue("1000+1").toDouble(), 1001.0);
    QCOMPARE(column->displayToValue("nonsense(").toDouble(), 0.0);
    // The text depends on the local time zone, so the expected value comes from the same formatter
    // and not from a fixed string.
    QCOMPARE(column->valueToDisplay(1714571130.0), TimeSubr::formatLocal(1714571130.0));
}

void tst_Tables::dataTypeInQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport zel.core\n"
                      "QtObject { property var values: [DataType.Generic, DataType.Timestamp, "
                      "DataType.String, DataType.Number] }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the QML does not load, for instance when the import fails;
    // errorString() then tells why.
    QVERIFY2(object, qPrintable(component.errorString()));
    // The numbers matter beyond QML: column JSON stores the type as a number, so renumbering would
    // change the meaning of saved tables.
    QCOMPARE(object->property("values").toList(), (QVariantList { 0, 1, 2, 3 }));
}

QTEST_MAIN(tst_Tables)
#include "tst_tables.moc"
