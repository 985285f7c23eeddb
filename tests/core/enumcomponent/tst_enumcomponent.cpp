/*
 * Exercises the component that gives a parameter's value a readable text, taking its list of keys
 * and texts from a table or from a Qt enumeration. A fixture supplies a parameter, its component
 * and a two-row table. Changes to the table, the field names or the enumeration only schedule a
 * rebuild, so the tests call settle() before they read the model, while a new parameter value is
 * looked up at once. Further tests cover the texts made from enumerator names, the model's roles,
 * the loss of the table, and JSON, where the table is stored as an object id that may resolve
 * later.
 */
#include "../tablesupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/keyvaluemodel.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"

#include <QAbstractItemModelTester>
#include <QJsonObject>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using ztest::settle;
using ztest::TableFixture;

// Enumerations whose key names exercise the word making.
class Codes : public QObject
{
    Q_OBJECT

public:
    // Enumerators without a number count on from 7: Flow_RateHigh is 8, Mode2Auto 9 and VSX_Odd
    // 10. The gaps make keys differ from row numbers (key 5 is in row 1), so mixing up the two
    // would show.
    enum ValveState { VS_Closed = 0, VS_HalfOpen = 5, UpToLimit = 7, Flow_RateHigh, Mode2Auto, VSX_Odd };
    Q_ENUM(ValveState)
    enum Other { OtherA, OtherB };
    // The keys are 0 and 1, the same as in the fixture's table, so only the text tells which
    // source a row came from.
    Q_ENUM(Other)
};

namespace {

// Gives an invalid variant when the row has no key, which fieldsNamingNoColumn() relies on.
QVariant keyAt(const KeyValueModel *model, int row)
{
    return model->data(model->index(row), KeyValueModel::KeyRole);
}

QVariant textAt(const KeyValueModel *model, int row)
{
    return model->data(model->index(row), KeyValueModel::ValueRole);
}

// A parameter with an enum component and a table of (0, Closed), (1, Open).
struct EnumFixture : TableFixture
{
    // The column names equal the component's default field names, so a test that only calls
    // setTable() already gets usable rows.
    EnumFixture()
    {
        table = makeTable("Valves", {"Value", "Description"}, {{0, "Closed"}, {1, "Open"}});
        // The cast yields null if the component has another type. defaults() checks for that; the
        // other tests use the pointer straight away.
        component = qobject_cast<EnumComponent *>(
                param.getOrCreateComponent(Parameter::CID_Enum, true));
    }
    // Destroys the table while the parameter and its component still exist. The member order would
    // give the same sequence, but the explicit reset keeps it if the members are ever rearranged.
    ~EnumFixture() { table.reset(); }

    // Changes the parameter and not the component, which has to notice the new value by itself.
    void setValue(const QVariant &value) { param.setValueInternal(value, 1000); }

    zel::Parameter param {&context};
    std::unique_ptr<BasicTable> table;
    // Not owned here: the component is a child of param and goes with it.
    EnumComponent *component = nullptr;
};

} // namespace

class tst_EnumComponent : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, because failOnWarning() holds only for the
    // test that is running. From then on an unexpected warning fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void defaults();
    void tableSource();
    void currentFollowsValue_data();
    void currentFollowsValue();
    void lookups();
    void rebuildIsCoalesced();
    void tableContentChanges();
    void tableWinsOverMetaEnum();
    void tableDestroyed();
    void fieldsNamingNoColumn();
    void setMetaEnumIdentity();
    void enumTexts_data();
    void enumTexts();
    void controllerStates();
    void modelRoles();
    void jsonRoundTrip();
    void jsonTableResolvedLater();
    void jsonTableOfWrongType();
};

void tst_EnumComponent::defaults()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    QVERIFY(c);
    QCOMPARE(c->parent(), &f.param);
    QCOMPARE(c->parameter(), &f.param);
    QVERIFY(!c->valid());
    QCOMPARE(c->table(), nullptr);
    QCOMPARE(c->keyField(), QString("Value"));
    QCOMPARE(c->valueField(), QString("Description"));
    QCOMPARE(c->currentValue(), QString());
    // The index starts at 0 even though there are no rows. After a rebuild that finds no match it
    // is -1, as tableDestroyed() shows.
    QCOMPARE(c->currentModelIndex(), 0);
    QCOMPARE(c->keyValueModel()->rowCount(), 0);
    settle(); // nothing scheduled: stays as it is
    QCOMPARE(c->keyValueModel()->rowCount(), 0);
    QCOMPARE(c->currentModelIndex(), 0);
}

void tst_EnumComponent::tableSource()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    // The value is set before there is a table, so the rebuild itself has to find the matching row
    // and move the index from 0 to 1.
    f.setValue(1);
    QSignalSpy validChanged(c, &EnumComponent::validChanged);
    QSignalSpy tableChanged(c, &EnumComponent::tableChanged);
    c->setTable(f.table.get());
    // Setting the same table again must not emit a second tableChanged.
    c->setTable(f.table.get());
    QCOMPARE(tableChanged.count(), 1);
    QCOMPARE(c->keyValueModel()->rowCount(), 0); // deferred to the next pass
    settle();
    KeyValueModel *model = c->keyValueModel();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(keyAt(model, 1), QVariant(1));
    QCOMPARE(textAt(model, 1), QVariant("Open"));
    // The combined role joins key and text with " - ".
    QCOMPARE(model->data(model->index(1), KeyValueModel::KeyValueRole), QVariant("1 - Open"));
    QVERIFY(c->valid());
    QCOMPARE(validChanged.count(), 1);
    QCOMPARE(c->currentModelIndex(), 1);
    QCOMPARE(c->currentValue(), QString("Open"));
    QCOMPARE(c->keyFromValue("Open"), QVariant(1));
}

void tst_EnumComponent::currentFollowsValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("int") << QVariant(0) << 0 << "Closed";
    QTest::newRow("double equal to an int key") << QVariant(1.0) << 1 << "Open";
    // No key equals 2.5, so the index is -1 and the text falls back to the value written as a
    // string.
    QTest::newRow("not in the list") << QVariant(2.5) << -1 << "2.5";
    QTest::newRow("invalid") << QVariant() << -1 << "";
}

void tst_EnumComponent::currentFollowsValue()
{
    QFETCH(QVariant, value);
    QFETCH(int, index);
    QFETCH(QString, text);
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    // Starts from a value that no row has. Index -1 and text "-7" are the baseline for the signal
    // counts below.
    f.setValue(-7);
    settle();
    QCOMPARE(c->currentModelIndex(), -1);
    QCOMPARE(c->currentValue(), QString("-7"));

    QSignalSpy indexChanged(c, &EnumComponent::currentModelIndexChanged);
    QSignalSpy textChanged(c, &EnumComponent::currentValueChanged);
    f.setValue(value); // follows at once, no rebuild needed
    QCOMPARE(c->currentModelIndex(), index);
    QCOMPARE(c->currentValue(), text);
    // The index is already -1, so a value that misses as well changes nothing, while a hit moves
    // it once. The text changes in every data row, since none of them expects "-7".
    QCOMPARE(indexChanged.count(), index == -1 ? 0 : 1);
    QCOMPARE(textChanged.count(), 1);
}

void tst_EnumComponent::lookups()
{
    EnumFixture f;
    f.table->insert(QVariantList {1, "Also open"}); // a second row with key 1
    f.table->insert(QVariantList {2, "Open"});      // a second row with text Open
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    settle();
    // The keys are now 0, 1, 1, 2 and the texts Closed, Open, Also open, Open. Key 1 is found in
    // row 1, not in row 2.
    QCOMPARE(c->indexOfKey(1), 1);
    // Keys are compared by value and not by type: the double 1.0 finds the int 1.
    QCOMPARE(c->indexOfKey(1.0), 1);
    QCOMPARE(c->indexOfKey(9), -1);
    QCOMPARE(c->keyToValue(1), QString("Open")); // first match wins
    QCOMPARE(c->keyToValue(9), QString("9"));
    // "Open" stands in rows 1 and 3. The first one decides, so the key is 1 and not 2.
    QCOMPARE(c->keyFromValue("Open"), QVariant(1));
    QCOMPARE(c->keyFromValue("Also open"), QVariant(1));
    // An unknown text gives an invalid variant, unlike keyToValue(), which falls back to the key
    // as text.
    QVERIFY(!c->keyFromValue("Shut").isValid());
}

void tst_EnumComponent::rebuildIsCoalesced()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    QSignalSpy reset(c->keyValueModel(), &QAbstractItemModel::modelReset);
    // Five changes follow without a return to the event loop: two fields, the table, the
    // enumeration and a new table row. Together they may reset the model only once.
    c->setKeyField("Description");
    c->setValueField("Value");
    c->setTable(f.table.get());
    c->setMetaEnum(QMetaEnum::fromType<Codes::Other>());
    f.table->insert(QVariantList {2, "Blocked"});
    settle();
    QCOMPARE(reset.count(), 1);
    // Three rows prove two things: the row inserted last is included, and the table is the source,
    // since the enumeration has only two entries.
    QCOMPARE(c->keyValueModel()->rowCount(), 3);
    QCOMPARE(c->keyToValue("Open"), QString("1")); // the fields were swapped
}

void tst_EnumComponent::tableContentChanges()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    f.setValue(2);
    settle();
    // The table has only the keys 0 and 1 so far, so value 2 finds nothing until its row is
    // inserted below.
    QCOMPARE(c->currentModelIndex(), -1);

    f.table->insert(QVariantList {2, "Blocked"});
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 3);
    QCOMPARE(c->currentModelIndex(), 2);
    QCOMPARE(c->currentValue(), QString("Blocked"));

    // The first argument selects the rows and the second holds the new contents. The parameter's
    // value stays 2, so the new text can only come from the changed table.
    f.table->update({{"Value", 2}}, {{"Description", "Stuck"}});
    settle();
    QCOMPARE(c->currentValue(), QString("Stuck"));

    // Removing the first row moves the row with key 2 from index 2 to index 1. The index has to
    // follow although the value did not change.
    f.table->remove({{"Value", 0}});
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 2);
    QCOMPARE(c->currentModelIndex(), 1);
}

void tst_EnumComponent::tableWinsOverMetaEnum()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    // The enumeration is set first and stays stored while the table is in use, so clearing the
    // table below brings its six entries back without another setMetaEnum().
    c->setMetaEnum(QMetaEnum::fromType<Codes::ValveState>());
    c->setTable(f.table.get());
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 2);
    QCOMPARE(c->keyToValue(1), QString("Open"));

    c->setTable(nullptr);
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 6);
    QCOMPARE(c->keyToValue(5), QString("Half Open"));
    QVERIFY(c->valid());
}

void tst_EnumComponent::tableDestroyed()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    f.setValue(1);
    settle();
    QVERIFY(c->valid());

    QSignalSpy tableChanged(c, &EnumComponent::tableChanged);
    QSignalSpy validChanged(c, &EnumComponent::validChanged);
    f.table->insert(QVariantList {3, "Gone"}); // a rebuild is pending when the table goes
    f.table.reset();
    // The pointer is cleared at once, before the event loop runs. The rebuild that is still
    // pending must therefore find no table instead of reaching into the destroyed one.
    QCOMPARE(c->table(), nullptr);
    QCOMPARE(tableChanged.count(), 1);
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 0);
    QVERIFY(!c->valid());
    QCOMPARE(validChanged.count(), 1);
    // With no rows left the index is -1 and the text falls back to the value itself, "1".
    QCOMPARE(c->currentModelIndex(), -1);
    QCOMPARE(c->currentValue(), QString("1"));

    // With an enumeration it falls back to that.
    auto table = f.makeTable("Other", {"Value", "Description"}, {{0, "Zero"}});
    // Key 0 is "Zero" in the table and "Other A" in the enumeration, so the text shows which
    // source is in use. This time the table is destroyed with an enumeration to fall back on.
    c->setMetaEnum(QMetaEnum::fromType<Codes::Other>());
    c->setTable(table.get());
    settle();
    QCOMPARE(c->keyToValue(0), QString("Zero"));
    table.reset();
    settle();
    QCOMPARE(c->keyToValue(0), QString("Other A"));
}

void tst_EnumComponent::fieldsNamingNoColumn()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setKeyField("Code");
    c->setTable(f.table.get());
    settle();
    // Fetched once and used across the next rebuild too: the component refills the same model
    // object.
    KeyValueModel *model = c->keyValueModel();
    QCOMPARE(model->rowCount(), 2); // the rows stay
    QVERIFY(!keyAt(model, 0).isValid());
    QCOMPARE(textAt(model, 1), QVariant("Open"));
    // Rows without usable keys still count as valid.
    QVERIFY(c->valid());

    c->setKeyField("Value");
    c->setValueField("Text");
    settle();
    QCOMPARE(keyAt(model, 1), QVariant(1));
    QVERIFY(!textAt(model, 1).isValid());
    // A missing text leaves its half of the combined role empty, but the separator stays.
    QCOMPARE(model->data(model->index(1), KeyValueModel::KeyValueRole), QVariant("1 - "));
}

void tst_EnumComponent::setMetaEnumIdentity()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    QSignalSpy changed(c, &EnumComponent::metaEnumChanged);
    c->setMetaEnum(QMetaEnum::fromType<Codes::ValveState>());
    // Repeating the same enumeration emits nothing, so the count stays 1.
    c->setMetaEnum(QMetaEnum::fromType<Codes::ValveState>());
    QCOMPARE(changed.count(), 1);
    c->setMetaEnum(QMetaEnum::fromType<Codes::Other>());
    QCOMPARE(changed.count(), 2);
    // Same enum name in another class is another enumeration.
    c->setMetaEnum(QMetaEnum::fromType<Controller::State>());
    QCOMPARE(changed.count(), 3);
    c->setMetaEnum(QMetaEnum());
    QCOMPARE(changed.count(), 4);
    // Two empty QMetaEnum objects count as equal, so clearing twice emits once.
    c->setMetaEnum(QMetaEnum());
    QCOMPARE(changed.count(), 4);
    settle();
    QVERIFY(!c->valid());
    QCOMPARE(c->keyValueModel()->rowCount(), 0);
}

void tst_EnumComponent::enumTexts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    // "VS" are the capitals of ValveState, and that prefix is dropped. VSX_Odd starts with the
    // same letters but has another prefix, so it stays as a word of its own.
    QTest::newRow("prefix removed") << int(Codes::VS_Closed) << "Closed";
    QTest::newRow("prefix and words") << int(Codes::VS_HalfOpen) << "Half Open";
    QTest::newRow("no prefix") << int(Codes::UpToLimit) << "Up To Limit";
    QTest::newRow("underscore") << int(Codes::Flow_RateHigh) << "Flow Rate High";
    // A space goes in where a capital follows a lower-case letter, as in "Half Open". In Mode2Auto
    // the A follows a digit, so the name stays whole.
    QTest::newRow("digit is no lower-case letter") << int(Codes::Mode2Auto) << "Mode2Auto";
    QTest::newRow("other prefix kept") << int(Codes::VSX_Odd) << "VSX Odd";
}

void tst_EnumComponent::enumTexts()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setMetaEnum(QMetaEnum::fromType<Codes::ValveState>());
    settle();
    QCOMPARE(c->keyToValue(key), text);
    // The way back from text to key must work for each name too, which needs the texts to be
    // distinct.
    QCOMPARE(c->keyFromValue(text), QVariant(key));

    const EnumComponent::Entries &entries =
            EnumComponent::enumKeyValueEntries(QMetaEnum::fromType<Codes::ValveState>());
    QCOMPARE(entries.keys.size(), 6);
    // Compares addresses, not contents: a second call has to hand out the very same object.
    QCOMPARE(&EnumComponent::enumKeyValueEntries(QMetaEnum::fromType<Codes::ValveState>()),
             &entries); // cached
}

void tst_EnumComponent::controllerStates()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setMetaEnum(QMetaEnum::fromType<Controller::State>());
    f.setValue(2);
    settle();
    KeyValueModel *model = c->keyValueModel();
    // Keys and texts stand in the order of declaration, so here the row number equals the key, and
    // value 2 is at index 2.
    QCOMPARE(model->keys(), (QVariantList {0, 1, 2}));
    QCOMPARE(model->values(), (QVariantList {"Idle", "Setpoint", "Safe"}));
    QCOMPARE(c->currentValue(), QString("Safe"));
    QCOMPARE(c->currentModelIndex(), 2);
}

void tst_EnumComponent::modelRoles()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    KeyValueModel *model = c->keyValueModel();
    // Attached before the table is set, so it watches both the filling and the emptying of the
    // model, and reports a broken model contract as a test failure.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    c->setTable(f.table.get());
    settle();
    const QHash<int, QByteArray> roles = model->roleNames();
    QCOMPARE(roles.size(), 3);
    // Plain numbers pin the role values, which count up from Qt::UserRole + 1 (256 + 1). Inserting
    // a role in front would break this.
    QCOMPARE(roles.value(257), QByteArray("key"));
    QCOMPARE(roles.value(258), QByteArray("value"));
    QCOMPARE(roles.value(259), QByteArray("keyValue"));
    QVERIFY(!model->data(model->index(0), Qt::DisplayRole).isValid());
    // Row 5 is past the two rows, so the index is invalid and data() has to cope with it.
    QVERIFY(!model->data(model->index(5), KeyValueModel::KeyRole).isValid());
    QCOMPARE(model->data(model->index(0), 259), QVariant("0 - Closed"));

    c->setTable(nullptr);
    settle();
    QCOMPARE(model->rowCount(), 0);
}

void tst_EnumComponent::jsonRoundTrip()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    c->setKeyField("Code");
    c->setValueField("Text");
    JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(c).toObject();
    // The table is written as a number, not as its contents. The writer hands out that number, so
    // the expected JSON is built from it.
    const int tableId = writer.objectToId(f.table.get());
    QVERIFY(tableId != 0);
    QCOMPARE(json, (QJsonObject {{"table", tableId},
                                 {"keyField", "Code"},
                                 {"valueField", "Text"},
                                 {"@type", "zel::EnumComponent"}}));

    Parameter q(&f.context);
    auto *d = qobject_cast<EnumComponent *>(q.getOrCreateComponent(Parameter::CID_Enum, true));
    QSignalSpy keyFieldChanged(d, &EnumComponent::keyFieldChanged);
    QSignalSpy valueFieldChanged(d, &EnumComponent::valueFieldChanged);
    JsonContext reader(&f.factories);
    // Registering the table under its id before reading lets the reference resolve during
    // fromJson().
    reader.registerObjectId(f.table.get(), tableId);
    reader.fromJson(d, json);
    QCOMPARE(d->table(), f.table.get());
    QCOMPARE(d->keyField(), QString("Code"));
    QCOMPARE(d->valueField(), QString("Text"));
    QCOMPARE(keyFieldChanged.count(), 1);
    QCOMPARE(valueFieldChanged.count(), 1);

    // Missing keys keep the current texts and emit nothing.
    reader.fromJson(d, QJsonObject {});
    QCOMPARE(d->keyField(), QString("Code"));
    QCOMPARE(keyFieldChanged.count(), 1);
    // A missing "table" key also keeps the current table; it does not clear it.
    QCOMPARE(d->table(), f.table.get());

    // Without a table the reference is null.
    d->setTable(nullptr);
    QCOMPARE(writer.toJson(d)["table"], QJsonValue(QJsonValue::Null));
}

void tst_EnumComponent::jsonTableResolvedLater()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    JsonContext reader(&f.factories);
    reader.fromJson(c, QJsonObject {{"table", 12}});
    QCOMPARE(c->table(), nullptr);
    // The spy is made after fromJson(), so its count of 1 belongs to the late resolution alone.
    QSignalSpy tableChanged(c, &EnumComponent::tableChanged);
    reader.registerObjectId(f.table.get(), 12); // the table is read after the parameter
    QCOMPARE(c->table(), f.table.get());
    QCOMPARE(tableChanged.count(), 1);
    settle();
    QCOMPARE(c->keyValueModel()->rowCount(), 2);
}

void tst_EnumComponent::jsonTableOfWrongType()
{
    EnumFixture f;
    EnumComponent *c = f.component;
    c->setTable(f.table.get());
    // Declared before the reader, so it outlives the context it is registered with.
    QObject notATable;
    JsonContext reader(&f.factories);
    reader.registerObjectId(&notATable, 3);
    // Id 3 resolves, but to an object that is no table. The table set before is dropped, whereas
    // the unknown id 99 below leaves it in place.
    reader.fromJson(c, QJsonObject {{"table", 3}});
    QCOMPARE(c->table(), nullptr);

    // A reference that never resolves changes nothing.
    c->setTable(f.table.get());
    reader.fromJson(c, QJsonObject {{"table", 99}});
    QCOMPARE(c->table(), f.table.get());
}

// Supplies a main() with a QCoreApplication only, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_EnumComponent)
#include "tst_enumcomponent.moc"
