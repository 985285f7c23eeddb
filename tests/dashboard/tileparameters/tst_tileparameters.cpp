/*
 * Checks a dashboard tile that holds a list of parameters: its defaults, membership, settings,
 * JSON form and undo. One started program and one dummy device serve the whole run, while every
 * case works on a dashboard of its own. Cases get their tile from the dashboard's factory, after
 * which the history is emptied, or by reading a JSON document through the dashboard. They then
 * judge the state of the tile, its signals and the number of records in the history.
 */
#include "../dashboardtestsupport.h"

#include "app/dashboard/tileparameters.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/dummydevice.h"

#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_TileParameters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_program.start();
        // The device is built on the context of the running program, so start() comes first. Its
        // sine, sensor and dummy1 parameters become the members in the cases below.
        m_device = std::make_unique<DummyDevice>(nullptr, m_program.s.context);
    }
    void cleanupTestCase()
    {
        // Taken down against the order of use: groups refer to the device's parameters, and the
        // device to the program's context.
        m_dashboard.reset();
        m_device.reset();
        m_program.stop();
    }
    // QtTest calls init() and cleanup() around each data row too, so no row sees tiles or records
    // left by another.
    void init() { m_dashboard = m_program.dashboard(); }
    void cleanup() { m_dashboard.reset(); }

    void defaults();
    void addContainsRemove();
    void recordedAndPlainSetters_data();
    void recordedAndPlainSetters();
    void colorLabelsByVersion_data();
    void colorLabelsByVersion();
    void roundTripWritesReferences();
    void legacySingleParameter_data();
    void legacySingleParameter();
    void destroyedParameterLeaves();
    void undoOfDeleteRestoresTheGroup();

private:
    TileParameters *addGroup(const QJsonObject &keys = {})
    {
        auto *group = qobject_cast<TileParameters *>(m_dashboard->createTile(
                dashtest::tileJson(QStringLiteral("TileParameters"), keys)));
        // Creation may leave records of its own; with the history emptied here, a case can count
        // from zero.
        m_dashboard->history()->clear();
        return group;
    }
    // Reads one tile through the dashboard, the way the dashboards document is read.
    TileParameters *readGroup(JsonContext &context, const QJsonObject &tile, int version)
    {
        // Reading replaces the tiles already there, which legacySingleParameter needs: its second
        // call has to find the new tile at index 0. A pointer from an earlier call is not used
        // after the next one.
        m_dashboard->fromJson(QJsonObject { { "version", version },
                                            { "tiles", QJsonArray { tile } } },
                              &context);
        return qobject_cast<TileParameters *>(m_dashboard->tiles()->get(0));
    }

    dashtest::Program m_program;
    std::unique_ptr<DummyDevice> m_device;
    std::unique_ptr<Dashboard> m_dashboard;
};

void tst_TileParameters::defaults()
{
    TileParameters *group = addGroup();
    QVERIFY(group);
    QCOMPARE(group->fontSize(), 14);
    QCOMPARE(group->backgroundColor(), QStringLiteral("Transparent"));
    QCOMPARE(group->textColor(), QStringLiteral("Regular Text"));
    QCOMPARE(group->titlebarColor(), QStringLiteral("Titlebar"));
    QCOMPARE(group->titleTextColor(), QStringLiteral("Titlebar Text"));
    QVERIFY(!group->showDescription());
    QVERIFY(group->showLabel());
    QVERIFY(group->colorLabels());
    QVERIFY(!group->gridAlignRows());
    QVERIFY(!group->readOnly());
    QCOMPARE(group->parameters()->size(), 0);
    // The group is the parent of its list, and the list shares the dashboard's history, through
    // which changes of membership can be undone.
    QCOMPARE(group->parameters()->parent(), group);
    QCOMPARE(group->parameters()->objectHistory(), m_dashboard->history());
    QVERIFY(group->hasTitlebar());
    QVERIFY(group->property("hasTitlebar").toBool());
}

void tst_TileParameters::addContainsRemove()
{
    TileParameters *group = addGroup();
    Parameter *sine = m_device->sine();
    Parameter *sensor = m_device->sensor();
    group->add(sine);
    group->add(sensor);
    QCOMPARE(m_dashboard->history()->records().size(), 2);
    QVERIFY(group->contains(sine));
    QVERIFY(!group->contains(m_device->actuator()));
    QVERIFY(!group->contains(nullptr));
    // Already a member, or null: nothing changes and nothing is recorded.
    group->add(sine);
    group->add(nullptr);
    QCOMPARE(group->parameters()->objects(), QList<QObject *>({ sine, sensor }));
    QCOMPARE(m_dashboard->history()->records().size(), 2);

    group->remove(m_device->actuator());
    group->remove(sine);
    QCOMPARE(group->parameters()->objects(), QList<QObject *>({ sensor }));
    // Takes back the removal of sine alone. It returns to its old place before sensor, not to the
    // end of the list.
    m_dashboard->history()->rewind();
    QCOMPARE(group->parameters()->objects(), QList<QObject *>({ sine, sensor }));
}

void tst_TileParameters::recordedAndPlainSetters_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    // The number of history records expected after the change: 1 for a setting that can be undone,
    // 0 for readOnly, which still sends its signal.
    QTest::addColumn<int>("records");

    // Each value in the table differs from the default, such as 20 against 14, because setting the
    // present value would send no signal.
    QTest::newRow("fontSize") << QByteArray("fontSize") << QVariant(20) << 1;
    QTest::newRow("titlebarColor") << QByteArray("titlebarColor") << QVariant("#123456") << 1;
    QTest::newRow("titleTextColor") << QByteArray("titleTextColor") << QVariant("Button") << 1;
    QTest::newRow("textColor") << QByteArray("textColor") << QVariant("Warning") << 1;
    QTest::newRow("backgroundColor") << QByteArray("backgroundColor") << QVariant("#00000000")
                                     << 1;
    QTest::newRow("showDescription") << QByteArray("showDescription") << QVariant(true) << 1;
    QTest::newRow("showLabel") << QByteArray("showLabel") << QVariant(false) << 1;
    QTest::newRow("colorLabels") << QByteArray("colorLabels") << QVariant(false) << 1;
    QTest::newRow("gridAlignRows") << QByteArray("gridAlignRows") << QVariant(true) << 1;
    // No clamp on the font size.
    QTest::newRow("fontSize zero") << QByteArray("fontSize") << QVariant(0) << 1;
    QTest::newRow("readOnly") << QByteArray("readOnly") << QVariant(true) << 0;
}

void tst_TileParameters::recordedAndPlainSetters()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(int, records);

    TileParameters *group = addGroup();
    const QMetaProperty meta =
            group->metaObject()->property(group->metaObject()->indexOfProperty(property));
    // The notify signal comes from the property itself, so one body serves every row. A property
    // without such a signal would leave the spy at 0 and fail the case.
    QSignalSpy spy(group, meta.notifySignal());
    QVERIFY(group->setProperty(property, value));
    // setProperty() returns true for the repeated value too; that the setter ignored it shows in
    // the counts below.
    QVERIFY(group->setProperty(property, value));
    QCOMPARE(group->property(property), value);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m_dashboard->history()->records().size(), records);
}

void tst_TileParameters::colorLabelsByVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QJsonObject>("keys");
    QTest::addColumn<bool>("colorLabels");

    // When the key is absent the document's version decides: version 7 gives false, versions 8 and
    // 11 give true. A bool that is present wins, as true does in version 7.
    QTest::newRow("7 without the key") << 7 << QJsonObject() << false;
    QTest::newRow("7 with the key") << 7 << QJsonObject { { "colorLabels", true } } << true;
    QTest::newRow("8 without the key") << 8 << QJsonObject() << true;
    QTest::newRow("11 without the key") << 11 << QJsonObject() << true;
    // The number 0 is no bool, so it counts as absent and does not become false.
    QTest::newRow("11 not a bool") << 11 << QJsonObject { { "colorLabels", 0 } } << true;
}

void tst_TileParameters::colorLabelsByVersion()
{
    QFETCH(int, version);
    QFETCH(QJsonObject, keys);
    QFETCH(bool, colorLabels);

    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    TileParameters *group =
            readGroup(context, dashtest::tileJson(QStringLiteral("TileParameters"), keys),
                      version);
    QVERIFY(group);
    QCOMPARE(group->colorLabels(), colorLabels);
}

void tst_TileParameters::roundTripWritesReferences()
{
    TileParameters *group = addGroup();
    group->add(m_device->dummy1());
    group->add(m_device->sine());
    group->setFontSize(18);
    group->setReadOnly(true);
    group->setShowDescription(true);

    JsonContext writer(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    const QJsonObject json = writer.toJson(group).toObject();
    QCOMPARE(json.value("@type"), QJsonValue("TileParameters"));
    const QJsonArray refs = json.value("parameters").toArray();
    QCOMPARE(refs.size(), 2);
    QCOMPARE(refs.at(0), writer.objectToIdValue(m_device->dummy1()));
    QCOMPARE(json.value("readOnly"), QJsonValue(true));
    QCOMPARE(json.value("fontSize"), QJsonValue(18));

    // A reader that knows the parameters under the same ids gets the same group back.
    JsonContext reader(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    // Ids belong to one context. The reader gets the writer's numbers by hand, since the document
    // holds just the group and not the parameters it refers to.
    reader.registerObjectId(m_device->dummy1(), writer.objectToId(m_device->dummy1()));
    reader.registerObjectId(m_device->sine(), writer.objectToId(m_device->sine()));
    auto dashboard = m_program.dashboard();
    dashboard->fromJson(QJsonObject { { "tiles", QJsonArray { json } } }, &reader);
    auto *copy = qobject_cast<TileParameters *>(dashboard->tiles()->get(0));
    QVERIFY(copy);
    QCOMPARE(copy->parameters()->objects(),
             QList<QObject *>({ m_device->dummy1(), m_device->sine() }));
    QVERIFY(copy->readOnly());
    QVERIFY(copy->showDescription());
    QCOMPARE(copy->fontSize(), 18);
}

void tst_TileParameters::legacySingleParameter_data()
{
    QTest::addColumn<bool>("registeredFirst");
    QTest::newRow("parameter read before") << true;
    QTest::newRow("parameter read after") << false;
}

void tst_TileParameters::legacySingleParameter()
{
    QFETCH(bool, registeredFirst);

    JsonContext context(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    Parameter *sensor = m_device->sensor();
    if (registeredFirst)
        context.registerObjectId(sensor, 41);
    // The older form, type TileParam with a single param, is read as a TileParameters whose list
    // has one member.
    TileParameters *group = readGroup(
            context, QJsonObject { { "@type", "TileParam" }, { "param", 41 } }, 11);
    QVERIFY(group);
    if (!registeredFirst) {
        // Id 41 is unknown so far, so the list is empty; registering the id fills it. The context
        // has to live until then.
        QCOMPARE(group->parameters()->size(), 0);
        context.registerObjectId(sensor, 41);
    }
    QCOMPARE(group->parameters()->objects(), QList<QObject *>({ sensor }));
    QVERIFY(!group->titlebarVisible());

    JsonContext writer(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    const QJsonObject json = writer.toJson(group).toObject();
    // Writing uses the present form alone, so the older type name and key are gone after the first
    // save.
    QCOMPARE(json.value("@type"), QJsonValue("TileParameters"));
    QVERIFY(!json.contains("param"));
    QCOMPARE(json.value("parameters").toArray().size(), 1);

    // An id that names something other than a parameter adds nothing.
    JsonContext other(m_program.s.objectFactoryRegistry, m_program.s.nameRegistry);
    // Id 42 names the device itself. It resolves, but to an object of the wrong type, so the list
    // stays empty and the title bar stays visible, whereas the group with sensor above hides it.
    other.registerObjectId(m_device.get(), 42);
    TileParameters *none = readGroup(
            other, QJsonObject { { "@type", "TileParam" }, { "param", 42 } }, 11);
    QVERIFY(none);
    QCOMPARE(none->parameters()->size(), 0);
    QVERIFY(none->titlebarVisible());
}

void tst_TileParameters::destroyedParameterLeaves()
{
    TileParameters *group = addGroup();
    // Without a parent, so the test can destroy it while it is still a member; the group must then
    // drop the pointer by itself.
    auto *parameter = new Parameter(nullptr, m_program.s.context);
    group->add(m_device->sine());
    group->add(parameter);
    delete parameter;
    QCOMPARE(group->parameters()->objects(), QList<QObject *>({ m_device->sine() }));
}

void tst_TileParameters::undoOfDeleteRestoresTheGroup()
{
    // These settings differ from the defaults, so a tile that was merely created anew would fail
    // the checks below.
    TileParameters *group = addGroup({ { "fontSize", 22 }, { "textColor", "#ff0000" },
                                       { "showLabel", false }, { "colorLabels", false },
                                       { "readOnly", true }, { "title", "Feeds" } });
    QVERIFY(group->readOnly());
    group->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    // Undoes the deletion as one step. The tile is fetched from the list again, since the old
    // pointer may no longer be valid.
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileParameters *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->fontSize(), 22);
    QCOMPARE(back->textColor(), QStringLiteral("#ff0000"));
    QVERIFY(!back->showLabel());
    QVERIFY(!back->colorLabels());
    QVERIFY(back->readOnly());
    QCOMPARE(back->title(), QStringLiteral("Feeds"));
}

QTEST_MAIN(tst_TileParameters)
#include "tst_tileparameters.moc"
