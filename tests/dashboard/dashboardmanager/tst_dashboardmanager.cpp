/*
 * Checks how a DashboardManager is filled from JSON, searched, cleared, written back and reached
 * from scripts and QML. The program's singletons are started once for the whole run, and most
 * tests then build a manager with makeManager(), fill it through read() and compare names, tile
 * positions and defaults. The JSON context is shared between the tests, so read() puts its version
 * back after use. The data-driven tests take their rows from the slot of the same name ending in
 * _data. The last test works on the QML singleton instead of a manager of its own.
 */
#include "../dashboardtestsupport.h"

#include "app/core/project/projectmanager.h"
#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/dashboardview.h"
#include "app/dashboard/tilebar.h"
#include "zel/core/script/scriptengine.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using dashtest::positions;

namespace {

// Gives null when the object at that index is not a Dashboard, which is why documents() verifies
// each entry before it reads the tiles.
Dashboard *dashboardAt(DashboardManager &manager, int index)
{
    return qobject_cast<Dashboard *>(manager.dashboards()->get(index));
}

// Keeps list order and duplicates, so two new dashboards give the same name twice.
QStringList names(DashboardManager &manager)
{
    QStringList list;
    for (QObject *object : manager.dashboards()->objects())
        list.append(object->objectName());
    return list;
}

// A top-level array has to stay an array, because one row of documents_data() is about just that.
// Everything else becomes an object, and text that does not parse becomes an empty one.
QJsonValue documentAt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue();
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

} // namespace

class tst_DashboardManager : public QObject
{
    Q_OBJECT

private slots:
    // makeManager() and read() use the pointers in m_program.s, which start() fills, so it has to
    // run before the first test.
    void initTestCase() { m_program.start(); }
    void cleanupTestCase() { m_program.stop(); }

    void fresh();
    void documents_data();
    void documents();
    void legacyDocumentIsLaidOutAgain();
    void derivedDefaults_data();
    void derivedDefaults();
    void findByName();
    void viewByHandle();
    void clearKeepsTheSwitches();
    void newDashboardsAreDescendants();
    void writtenDocumentReadsBack();
    void scriptGlobalEndsWithTheManager();
    void trackedTileEditMarksTheProject();
    void singleton();

private:
    // The unique_ptr is the owner, so a manager ends with its test, or earlier through reset() as
    // in scriptGlobalEndsWithTheManager().
    std::unique_ptr<DashboardManager> makeManager() const
    {
        return std::make_unique<DashboardManager>(nullptr, m_program.s.processManager,
                                                  m_program.s.objectFactoryRegistry,
                                                  m_program.s.historyManager);
    }
    // Reads the document as the program does: through its JSON context, version 11 first.
    void read(DashboardManager &manager, const QJsonValue &json, int *versionAfter = nullptr)
    {
        JsonContext *context = m_program.s.jsonContext;
        // A document without a version is read as whatever the context holds at this point. That
        // is why the row "version absent" ends at 11.
        context->setJsonVersion(JsonContext::CurrentJsonVersion);
        context->fromJson(&manager, json);
        // Has to be taken before the reset below, which would hide the version the document left
        // behind, such as 4 for v4-relayout.json.
        if (versionAfter)
            *versionAfter = context->jsonVersion();
        // The context outlives this call. Without the reset a 4, -1 or 99 from one document would
        // still be set for the next user of the context.
        context->setJsonVersion(JsonContext::CurrentJsonVersion);
    }

    dashtest::Program m_program;
};

// The state before any document is read. The same width, height and border style come back after
// clear().
void tst_DashboardManager::fresh()
{
    auto manager = makeManager();
    QCOMPARE(manager->objectName(), QStringLiteral("Dashboards"));
    QCOMPARE(manager->dashboards()->length(), 0);
    QVERIFY(manager->dashboards()->objectOwnership());
    QCOMPARE(manager->defaultWidth(), 1920);
    QCOMPARE(manager->defaultHeight(), 1080);
    QCOMPARE(manager->defaultBorderStyle(), DashboardManager::Hidden);
    QVERIFY(!manager->fullscreen());
    QVERIFY(!manager->showHiddenDashboards());
    QVERIFY(!manager->editMode());
}

void tst_DashboardManager::documents_data()
{
    // names and tileCounts have one entry per dashboard, in list order, while firstTiles holds the
    // tile positions of the dashboard at index 0 only. versionAfter is the version the read leaves
    // in the JSON context.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("tileCounts");
    QTest::addColumn<QList<QPoint>>("firstTiles");
    QTest::addColumn<QSize>("defaults");
    QTest::addColumn<int>("borderStyle");
    QTest::addColumn<bool>("fullscreen");
    QTest::addColumn<int>("versionAfter");

    const QString good = QStringLiteral("dashboard/");
    const QString bad = QStringLiteral("malformed/dashboard/");
    // The upgrade of this old form also moves the context on to 11; legacyDocumentIsLaidOutAgain()
    // looks at the tiles themselves.
    QTest::newRow("v3 TileModel")
            << good + "v3-tilemodel.json" << QStringList({ "Dashboard" }) << QList<int>({ 3 })
            << QList<QPoint>({ { 10, 10 }, { 10, 120 }, { 920, 120 } }) << QSize(1920, 1080) << 1
            << false << 11;
    // Ends with the same three positions as the row above, but here the context is left at 4.
    QTest::newRow("v4 relayout") << good + "v4-relayout.json" << QStringList({ "Rows" })
                                 << QList<int>({ 3 })
                                 << QList<QPoint>({ { 10, 10 }, { 10, 120 }, { 920, 120 } })
                                 << QSize(1920, 1080) << 1 << false << 4;
    // Only the tiles of "Shifted" are compared by position; those of "Inside" are checked by their
    // count of 2.
    QTest::newRow("v7 shift") << good + "v7-shift.json" << QStringList({ "Shifted", "Inside" })
                              << QList<int>({ 2, 2 }) << QList<QPoint>({ { 0, 40 }, { 60, 0 } })
                              << QSize(1600, 900) << 2 << false << 7;
    // Positions left of the origin are valid in version 11, so the first tile is expected at x
    // -40. A dashboard with no tiles still counts as one, with a 0.
    QTest::newRow("v11") << good + "v11.json" << QStringList({ "Overview", "Hidden page" })
                         << QList<int>({ 2, 0 }) << QList<QPoint>({ { -40, 0 }, { 2400, 100 } })
                         << QSize(1920, 1080) << 2 << true << 11;
    // With no stored width the defaults grow to take in the tiles, here to 2500 by 1200 for a tile
    // that starts at (2400, 1000). derivedDefaults() follows the same rule with tile sizes that
    // can be seen.
    QTest::newRow("no defaultWidth")
            << good + "no-defaultwidth.json" << QStringList({ "Wide" }) << QList<int>({ 1 })
            << QList<QPoint>({ { 2400, 1000 } }) << QSize(2500, 1200) << 1 << false << 11;

    // One empty dashboard takes the place of the unusable value, yet the other keys are still
    // read: 1000 by 700 and style 2 are not what a new manager starts with.
    QTest::newRow("dashboards not an array")
            << bad + "dashboards-not-an-array.json" << QStringList({ "New Dashboard" })
            << QList<int>({ 0 }) << QList<QPoint>() << QSize(1000, 700) << 2 << false << 11;
    // The one usable entry survives; the others leave no placeholder in the list.
    QTest::newRow("dashboards of other types")
            << bad + "dashboards-of-other-types.json" << QStringList({ "Good" })
            << QList<int>({ 1 }) << QList<QPoint>({ { 0, 0 } }) << QSize(1920, 1080) << 1
            << false << 11;
    // Bad tiles do not cost the dashboard itself: "Mixed" keeps its one usable tile and "Tiles an
    // object" stays with none.
    QTest::newRow("tiles of other types")
            << bad + "tiles-of-other-types.json" << QStringList({ "Mixed", "Tiles an object" })
            << QList<int>({ 1, 0 }) << QList<QPoint>({ { 20, 0 } }) << QSize(1920, 1080) << 1
            << false << 11;
    QTest::newRow("TileModel without tiles")
            << bad + "tilemodel-without-tiles.json" << QStringList({ "Dashboard" })
            << QList<int>({ 0 }) << QList<QPoint>() << QSize(1920, 1080) << 1 << false << 11;
    // Mistyped values fall back; the border style is stored as it stands, the height too.
    QTest::newRow("wrong value types")
            << bad + "wrong-value-types.json" << QStringList({ "Only" }) << QList<int>({ 1 })
            << QList<QPoint>({ { 0, 0 } }) << QSize(1920, -5) << 7 << false << 11;
    // An odd version is neither rejected nor corrected: the context holds -1 after this read, and
    // 99 after the next.
    QTest::newRow("version negative")
            << bad + "version-negative.json" << QStringList({ "Negative" }) << QList<int>({ 1 })
            << QList<QPoint>({ { 10, 10 } }) << QSize(1920, 1080) << 1 << false << -1;
    // A version above the current one gets no new layout, so the tile stays at (-500, -500).
    QTest::newRow("version 99") << bad + "version-99.json" << QStringList({ "Future" })
                                << QList<int>({ 1 }) << QList<QPoint>({ { -500, -500 } })
                                << QSize(1920, 1080) << 1 << false << 99;
    // Read as version 11, the value read() sets beforehand, so the tile keeps its negative x.
    QTest::newRow("version absent")
            << bad + "version-absent.json" << QStringList({ "Unversioned" }) << QList<int>({ 1 })
            << QList<QPoint>({ { -500, 20 } }) << QSize(1920, 1080) << 1 << false << 11;
    // documentAt() hands the array on as it is. The manager then holds one new dashboard and the
    // defaults it started with.
    QTest::newRow("top-level array")
            << bad + "top-level-array.json" << QStringList({ "New Dashboard" })
            << QList<int>({ 0 }) << QList<QPoint>() << QSize(1920, 1080) << 1 << false << 11;
}

void tst_DashboardManager::documents()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, tileCounts);
    QFETCH(QList<QPoint>, firstTiles);
    QFETCH(QSize, defaults);
    QFETCH(int, borderStyle);
    QFETCH(bool, fullscreen);
    QFETCH(int, versionAfter);

    const QJsonValue json = documentAt(dashtest::dataPath(file));
    QVERIFY2(!json.isUndefined(), qPrintable(file));
    auto manager = makeManager();
    int version = 0;
    read(*manager, json, &version);
    // The fetched column is also called names and hides the helper, so the helper needs the
    // leading colons.
    QCOMPARE(::names(*manager), names);
    QList<int> counts;
    for (int i = 0; i < manager->dashboards()->length(); ++i) {
        Dashboard *dashboard = dashboardAt(*manager, i);
        QVERIFY(dashboard);
        counts.append(dashboard->tiles()->size());
        // Every dashboard read offers no undo step.
        QVERIFY(dashboard->history()->records().isEmpty());
    }
    QCOMPARE(counts, tileCounts);
    // Each row expects at least one dashboard and the names already matched, so index 0 exists
    // here.
    QCOMPARE(positions(*dashboardAt(*manager, 0)), firstTiles);
    QCOMPARE(QSize(manager->defaultWidth(), manager->defaultHeight()), defaults);
    QCOMPARE(int(manager->defaultBorderStyle()), borderStyle);
    QCOMPARE(manager->fullscreen(), fullscreen);
    QCOMPARE(version, versionAfter);
}

void tst_DashboardManager::legacyDocumentIsLaidOutAgain()
{
    auto manager = makeManager();
    // Has to come before the read that logs the message. It is also a check, since QTest fails a
    // test whose expected message never arrives.
    QTest::ignoreMessage(QtInfoMsg, "[dashboard] Upgrading dashboard version to 11");
    read(*manager, documentAt(dashtest::dataPath("dashboard/v3-tilemodel.json")));
    Dashboard *dashboard = dashboardAt(*manager, 0);
    QVERIFY(dashboard);
    const QList<Tile *> tiles = dashboard->tileList();
    QCOMPARE(tiles.size(), 3);
    QVERIFY(qobject_cast<TileBar *>(tiles.at(0)));
    QCOMPARE(tiles.at(0)->title(), QStringLiteral("Feed"));
    // The old single-parameter tile became a parameter group.
    QCOMPARE(QByteArray(tiles.at(1)->metaObject()->className()), QByteArray("TileParameters"));
    // The rebuilt dashboard is a QObject child of the list, so it is deleted along with it.
    QCOMPARE(dashboard->parent(), manager->dashboards());
}

// The rule behind these rows: when defaultWidth is missing, width and height become the far edges
// of the tiles, but at least 1920 by 1080, and the border style becomes 1. A stored defaultWidth
// switches all of this off.
void tst_DashboardManager::derivedDefaults_data()
{
    QTest::addColumn<QJsonObject>("document");
    QTest::addColumn<QSize>("defaults");
    QTest::addColumn<int>("borderStyle");

    const QJsonArray wide { QJsonObject {
            { "@type", "Dashboard" },
            { "tiles", QJsonArray { dashtest::bar(2400, 10, 100, 100) } } } };
    // The tile reaches to 2500, but the stored 1920 stands. The document has no border style, so
    // the 2 is the one derivedDefaults() set before the read.
    QTest::newRow("stored width kept")
            << QJsonObject { { "dashboards", wide }, { "defaultWidth", 1920 } } << QSize(1920, 1080)
            << 2;
    // The right edge is 2400 + 100 = 2500, which is above 1920 and wins. The lower edge is 10 +
    // 100 = 110, so the height stays at 1080.
    QTest::newRow("derived from the tiles")
            << QJsonObject { { "dashboards", wide } } << QSize(2500, 1080) << 1;
    // The missing width alone decides: the stored height of 500 and style 2 are replaced by 1080
    // and 1.
    QTest::newRow("height and style overwritten")
            << QJsonObject { { "dashboards", wide }, { "defaultHeight", 500 },
                             { "defaultBorderStyle", 2 } }
            << QSize(2500, 1080) << 1;
    // Tiles left of and above the origin do not shrink the defaults.
    const QJsonArray negative { QJsonObject {
            { "@type", "Dashboard" },
            { "version", 11 },
            { "tiles", QJsonArray { dashtest::bar(-500, -300, 100, 100) } } } };
    // The far edges are -500 + 100 = -400 and -300 + 100 = -200, so both minimums apply.
    QTest::newRow("negative tiles") << QJsonObject { { "dashboards", negative } }
                                    << QSize(1920, 1080) << 1;
    // The far edge of a tile at the end of int.
    const QJsonArray far { QJsonObject {
            { "@type", "Dashboard" },
            { "tiles", QJsonArray { dashtest::bar(2147483600, 2147483600, 140, 100) } } } };
    // 2147483600 + 140 is 93 more than an int can hold, and 2147483600 + 100 is 53 more. Both
    // edges must stop at 2147483647; a sum that wrapped round would be negative and give the
    // minimum instead.
    QTest::newRow("far tile") << QJsonObject { { "dashboards", far } }
                              << QSize(2147483647, 2147483647) << 1;
}

void tst_DashboardManager::derivedDefaults()
{
    QFETCH(QJsonObject, document);
    QFETCH(QSize, defaults);
    QFETCH(int, borderStyle);

    auto manager = makeManager();
    // Differs from the Hidden of a new manager, so each row shows whether the read replaced the
    // style or left it alone.
    manager->setDefaultBorderStyle(DashboardManager::Visible);
    read(*manager, document);
    QCOMPARE(QSize(manager->defaultWidth(), manager->defaultHeight()), defaults);
    QCOMPARE(int(manager->defaultBorderStyle()), borderStyle);
    QVERIFY(manager->defaultWidth() >= 1920);
}

// The first match in list order wins, the comparison respects case, and an empty name is looked up
// like any other.
void tst_DashboardManager::findByName()
{
    auto manager = makeManager();
    for (const char *name : { "A", "B", "A", "", "" }) {
        manager->newDashboard();
        // newDashboard() appends, so the dashboard just made is at the last index.
        dashboardAt(*manager, manager->dashboards()->length() - 1)->setObjectName(name);
    }
    QCOMPARE(manager->find("A"), dashboardAt(*manager, 0));
    QCOMPARE(manager->find("B"), dashboardAt(*manager, 1));
    // The list is A, B, A and two empty names, so the first empty one is at index 3.
    QCOMPARE(manager->find(""), dashboardAt(*manager, 3));
    QCOMPARE(manager->find("a"), nullptr);
    QCOMPARE(manager->find("C"), nullptr);
}

// view() takes a double because scripts pass their numbers that way, so it must accept only whole
// numbers that are the handle of a live view.
void tst_DashboardManager::viewByHandle()
{
    auto manager = makeManager();
    auto view = std::make_unique<DashboardView>();
    const double handle = view->handle();
    QVERIFY(handle >= 1);
    QCOMPARE(manager->view(handle), view.get());
    // Several of these would hit a handle if simply converted: handle + 0.5 truncates to the live
    // one, and 4294967296 is 2^32, which wraps to 0 in 32 bits. NaN and infinity have no integer
    // value at all.
    for (const double wrong : { 0.0, 4294967296.0, -1.0, 1.5, handle + 0.5, -handle,
                                std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::infinity() })
        QVERIFY2(!manager->view(wrong), qPrintable(QString::number(wrong)));
    QVERIFY(!manager->view(handle + 1));
    // The handle stops working as soon as its view is destroyed, though the number itself was
    // valid before.
    view.reset();
    QVERIFY(!manager->view(handle));

    // The same from a script, where numbers arrive as JavaScript numbers.
    auto again = std::make_unique<DashboardView>();
    QJSEngine js;
    QJSValue wrapped = js.newQObject(manager.get());
    // newQObject() lets the script engine own an object without a parent. The unique_ptr owns this
    // one already, so without this line it could be deleted twice.
    QJSEngine::setObjectOwnership(manager.get(), QJSEngine::CppOwnership);
    js.globalObject().setProperty("m", wrapped);
    const QString live = QString::number(again->handle());
    QCOMPARE(js.evaluate("m.view(" + live + ") !== null").toBool(), true);
    // The string 'x' becomes NaN on its way to the double parameter, so it ends in the same null
    // as the numbers.
    for (const char *wrong : { "0", "4294967296", "-1", "1.5", "'x'" })
        QVERIFY2(js.evaluate(QStringLiteral("m.view(%1) === null").arg(wrong)).toBool(), wrong);
}

// clear() removes the dashboards and restores the defaults, but leaves fullscreen,
// showHiddenDashboards and editMode as the user set them.
void tst_DashboardManager::clearKeepsTheSwitches()
{
    auto manager = makeManager();
    manager->newDashboard();
    manager->newDashboard();
    manager->setFullscreen(true);
    manager->setShowHiddenDashboards(true);
    manager->setEditMode(true);
    manager->setDefaultWidth(3000);
    manager->setDefaultBorderStyle(DashboardManager::Visible);
    // A QPointer turns null when its object is deleted, which shows below that clear() deletes the
    // dashboards before it returns and does not just drop them from the list.
    const QPointer<Dashboard> first = dashboardAt(*manager, 0);
    // The spies start after the setters above, so they count only what clear() emits.
    QSignalSpy widthSpy(manager.get(), &DashboardManager::defaultWidthChanged);
    QSignalSpy heightSpy(manager.get(), &DashboardManager::defaultHeightChanged);
    QSignalSpy fullscreenSpy(manager.get(), &DashboardManager::fullscreenChanged);
    manager->clear();
    QCOMPARE(manager->dashboards()->length(), 0);
    QVERIFY(!first);
    QCOMPARE(manager->defaultWidth(), 1920);
    QCOMPARE(manager->defaultHeight(), 1080);
    QCOMPARE(manager->defaultBorderStyle(), DashboardManager::Hidden);
    QCOMPARE(widthSpy.count(), 1);
    // The height was 1080 all along, and a value that does not change sends no signal.
    QCOMPARE(heightSpy.count(), 0);
    QVERIFY(manager->fullscreen());
    QVERIFY(manager->showHiddenDashboards());
    QVERIFY(manager->editMode());
    QCOMPARE(fullscreenSpy.count(), 0);
}

void tst_DashboardManager::newDashboardsAreDescendants()
{
    auto manager = makeManager();
    manager->newDashboard();
    manager->newDashboard();
    // newDashboard() does not make names unique, so code that looks up by name gets the first of
    // them.
    QCOMPARE(names(*manager), QStringList({ "New Dashboard", "New Dashboard" }));
    Dashboard *dashboard = dashboardAt(*manager, 1);
    QCOMPARE(dashboard->processManager(), m_program.s.processManager);
    QCOMPARE(dashboard->historyManager(), m_program.s.historyManager);
    QCOMPARE(dashboard->nameRegistry(), m_program.s.processManager->nameRegistry());
    // The dashboard has a factory registry of its own, with the program's one as the parent.
    QCOMPARE(dashboard->factoryRegistry()->parentRegistry(), m_program.s.objectFactoryRegistry);
    // The search of the main window walks the QObject children of the manager.
    QCOMPARE(manager->findChildren<Dashboard *>().size(), 2);
}

void tst_DashboardManager::writtenDocumentReadsBack()
{
    auto manager = makeManager();
    read(*manager, documentAt(dashtest::dataPath("dashboard/v11.json")));
    // Switched on so that the missing key below shows that editMode is not written, whatever its
    // value.
    manager->setEditMode(true);
    JsonContext *context = m_program.s.jsonContext;
    const QJsonObject json = context->toJson(manager.get()).toObject();
    QCOMPARE(json.value("@type"), QJsonValue("DashboardManager"));
    QCOMPARE(json.value("version"), QJsonValue(11));
    QCOMPARE(json.value("fullscreen"), QJsonValue(true));
    QCOMPARE(json.value("showHiddenDashboards"), QJsonValue(true));
    QCOMPARE(json.value("defaultBorderStyle"), QJsonValue(2));
    QVERIFY(!json.contains("editMode"));
    const QJsonArray dashboards = json.value("dashboards").toArray();
    QCOMPARE(dashboards.size(), 2);
    QCOMPARE(dashboards.at(0)["@type"], QJsonValue("Dashboard"));

    auto copy = makeManager();
    read(*copy, json);
    QCOMPARE(names(*copy), names(*manager));
    // Comparing the second output with the first as a whole also covers keys that have no check of
    // their own above.
    QCOMPARE(context->toJson(copy.get()).toObject(), json);
}

// An engine gets $dashboardManager when it is made while a manager exists. The three engines here
// cover a live manager, one that goes away later, and none at all.
void tst_DashboardManager::scriptGlobalEndsWithTheManager()
{
    auto manager = makeManager();
    {
        ScriptEngine engine(m_program.s.context, m_program.s.nameRegistry, nullptr);
        QCOMPARE(engine.evalValue("typeof $dashboardManager").toString(), QStringLiteral("object"));
        QCOMPARE(engine.evalValue("$dashboardManager.kiosk").toBool(), false);
        QSignalSpy spy(manager.get(), &DashboardManager::fullscreenChanged);
        engine.evalValue("$dashboardManager.kiosk = true");
        QVERIFY(manager->fullscreen());
        QCOMPARE(spy.count(), 1);
        engine.evalValue("$dashboardManager.kiosk = true");
        // Writing the value it already has sends no second signal.
        QCOMPARE(spy.count(), 1);
        QCOMPARE(engine.evalValue("$dashboardManager.kiosk").toBool(), true);
    }
    // Made before the reset on purpose, so that it still holds the global when the manager is
    // gone.
    auto earlier = std::make_unique<ScriptEngine>(m_program.s.context, m_program.s.nameRegistry,
                                                  nullptr);
    manager.reset();
    // An engine made earlier keeps the value, which now reads false and ignores writes.
    QCOMPARE(earlier->evalValue("$dashboardManager.kiosk").toBool(), false);
    earlier->evalValue("$dashboardManager.kiosk = true");
    QCOMPARE(earlier->evalValue("$dashboardManager.kiosk").toBool(), false);
    // A new engine gets no global at all.
    ScriptEngine later(m_program.s.context, m_program.s.nameRegistry, nullptr);
    QCOMPARE(later.evalValue("typeof $dashboardManager").toString(), QStringLiteral("undefined"));
}

void tst_DashboardManager::trackedTileEditMarksTheProject()
{
    auto manager = makeManager();
    read(*manager, documentAt(dashtest::dataPath("dashboard/v11.json")));
    Dashboard *dashboard = dashboardAt(*manager, 0);
    ProjectManager *projects = m_program.s.projectManager;
    projects->trackHistory(dashboard->history());
    // Clears the mark after the read and the tracking, so only the move below can set it.
    projects->setShouldSave(false);
    Tile *tile = dashboard->tileList().first();
    tile->setX(tile->x() + 10);
    QVERIFY(projects->shouldSave());
    projects->setShouldSave(false);
    // Selection is editor state: it marks nothing.
    tile->setSelected(true);
    QVERIFY(!projects->shouldSave());
}

// Reaches the manager as QML code does, through the module import, and expects the singleton stack
// to hand out the same instance.
void tst_DashboardManager::singleton()
{
    QQmlComponent component(m_program.engine.get());
    component.setData("import QtQml\nimport app.dashboard\n"
                      "QtObject { property QtObject manager: DashboardManager }",
                      QUrl());
    std::unique_ptr<QObject> holder(component.create());
    QVERIFY2(holder, qPrintable(component.errorString()));
    auto *manager = qobject_cast<DashboardManager *>(holder->property("manager").value<QObject *>());
    QVERIFY(manager);
    QCOMPARE(manager->objectName(), QStringLiteral("Dashboards"));
    QVERIFY(!manager->parent());
    auto *stack = QmlSingletonStack::get(m_program.engine.get());
    QCOMPARE(stack->instance<DashboardManager>("app.dashboard", "DashboardManager"), manager);
    manager->newDashboard();
    Dashboard *dashboard = dashboardAt(*manager, 0);
    // Nothing was passed in by this test, so the singleton must have been given the program's own
    // managers and registry.
    QCOMPARE(dashboard->processManager(), m_program.s.processManager);
    QCOMPARE(dashboard->historyManager(), m_program.s.historyManager);
    QCOMPARE(dashboard->factoryRegistry()->parentRegistry(), m_program.s.objectFactoryRegistry);
    // The singleton outlives this test, so the dashboard made here is removed while the managers
    // it points to still exist.
    manager->clear();
}

QTEST_MAIN(tst_DashboardManager)
#include "tst_dashboardmanager.moc"
