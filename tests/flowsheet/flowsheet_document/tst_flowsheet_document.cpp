// The flowsheet as the project keeps it: the FlowSheet's switches and mode, its pages with
// their names, editor state and histories, the flow-path pass, the document "flowsheetV2.json"
// written and read back (also broken ones, tests/data/malformed/flowsheet), and the project's
// change check following the pages' histories through the real ProjectManager.

#include "../flowsheettestsupport.h"

#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelrecords.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Names in page order, with duplicates and empty names kept, so one comparison checks count, order
// and names together.
QStringList pageNames(const FlowSheet &flowSheet)
{
    QStringList names;
    for (SheetSpace *page : flowSheet.sheetSpaces())
        names.append(page->name());
    return names;
}

// Messages of the given kind logged while it lives.
class MessageLog
{
public:
    // The pointer is set before the handler is installed, so the first message already finds its
    // log. While the log lives, messages are collected here and not passed on to the previous
    // handler. One log at a time: the static pointer holds a single instance.
    MessageLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog()
    {
        // The old handler comes back first, so no message reaches handle() for a log that is going
        // away.
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList messages(QtMsgType type) const { return m_messages.value(type); }

private:
    // Qt takes a plain function pointer as handler, which can carry no object. That is why the
    // function is static and finds its log through s_current.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        if (s_current)
            s_current->m_messages[type].append(message);
    }

    static inline MessageLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QHash<QtMsgType, QStringList> m_messages;
};

// Two lines of a page that end on each other's points, so that both are valid.
void addLinePair(SheetSpace *page)
{
    zel::ZelHistory *history = page->history();
    auto *x = new Line(page, history);
    auto *y = new Line(page, history);
    page->allLines()->append(x);
    page->allLines()->append(y);
    // Makes a point owned by the given line. It is not yet part of a route; the loops below put it
    // into both.
    const auto own = [history](Line *line, QPoint at) {
        auto *point = new RoutePoint(line, history);
        point->setLocation(at);
        return point;
    };
    // Each line owns two points: y has (0, 0) and (200, 100), x has (0, 100) and (200, 0).
    RoutePoint *ya = own(y, { 0, 0 });
    RoutePoint *yb = own(y, { 200, 100 });
    RoutePoint *xc = own(x, { 0, 100 });
    RoutePoint *xd = own(x, { 200, 0 });
    // The route of x starts and ends on points of y and passes its own two in between; the route
    // of y does the reverse. So the first and last point of each line belong to the other one.
    for (RoutePoint *p : { ya, xc, xd, yb })
        x->routePoints()->append(p);
    for (RoutePoint *p : { xc, ya, yb, xd })
        y->routePoints()->append(p);
}

} // namespace

// Each test builds its own FlowSheet, directly or through FlowSheetFixture, so no flowsheet state
// passes from one test to the next.
class tst_FlowsheetDocument : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void previewFollowsModeAndSwitch_data();
    void previewFollowsModeAndSwitch();
    void equalWritesEmitNothing();
    void redrawFlowOncePerTurn();
    void pagesAndTheActivePage();
    void removeSheetOutOfRange();
    void pageNamesInTheCategory();
    void pageEditorState();
    void pageLocationEmitsAlways();
    void roundTrip();
    void readingReplacesPagesAndKeepsActiveOnZero();
    void versions_data();
    void versions();
    void referencesAcrossPagesWaitForTheWholeDocument();
    void pageReadAloneCleansUp();
    void malformedDocuments_data();
    void malformedDocuments();
    void recordedEditsMarkTheProject();
    void bothEntriesSurviveASave();
};

void tst_FlowsheetDocument::defaults()
{
    // The registry is declared before the FlowSheet that keeps its address, so it is destroyed
    // after it. The other tests that build a FlowSheet by hand keep the same order.
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    QCOMPARE(flowSheet.factoryRegistry(), &factories);
    QVERIFY(flowSheet.directControl());
    QCOMPARE(flowSheet.activeSheetSpace(), nullptr);
    QCOMPARE(flowSheet.currentMode(), FlowSheet::Normal);
    QVERIFY(!flowSheet.previewMode());
    QVERIFY(!flowSheet.preview());
    QVERIFY(!flowSheet.lockPanZoom());
    QCOMPARE(flowSheet.blue(), QColor::fromRgbF(0.0f, 0.749f, 1.0f, 1.0f));
    QCOMPARE(flowSheet.width(), 4000);
    QCOMPARE(flowSheet.height(), 4000);
    QCOMPARE(flowSheet.allSheetSpaces()->length(), 0);
    QVERIFY(flowSheet.allSheetSpaces()->objectOwnership());

    // Creating a page also makes it the active one, which is how the tests get hold of it.
    flowSheet.createNewSheet(QStringLiteral("Sheet 1"));
    SheetSpace *page = flowSheet.activeSheetSpace();
    QVERIFY(page);
    QCOMPARE(page->parent(), &flowSheet);
    QCOMPARE(page->flowSheet(), &flowSheet);
    // The page has a registry of its own, chained to that of the flowsheet. Its history uses the
    // page's registry, so objects the history creates again can come from the page's factories.
    QCOMPARE(page->factoryRegistry()->parentRegistry(), &factories);
    QCOMPARE(page->history()->factoryRegistry(), page->factoryRegistry());
    QCOMPARE(page->objectHistory(), page->history());
    QCOMPARE(page->history()->lookup(page->objectId()), page);
    QCOMPARE(page->location(), QPoint(-1000, -2000));
    QCOMPARE(page->scale(), 1.0);
    QCOMPARE(page->dimensions(), QSize(4000, 4000));
    QCOMPARE(page->hoverMargin(), 50);
    QCOMPARE(page->gridSize(), 10);
    QCOMPARE(page->allSymbols()->typeHint(), QStringLiteral("Symbol"));
    QCOMPARE(page->allLines()->typeHint(), QStringLiteral("Line"));
    QVERIFY(page->allLines()->objectOwnership());
    QCOMPARE(page->allLines()->objectParent(), page);
    // Lines come from the page's own factory, with the page's history.
    zel::ObjectFactory *factory = page->factoryRegistry()->findFactory(&Line::staticMetaObject);
    QVERIFY(factory);
    QObject *line = factory->create(&Line::staticMetaObject, page);
    QVERIFY(qobject_cast<Line *>(line));
    QCOMPARE(qobject_cast<Line *>(line)->objectHistory(), page->history());
    // The line was created through the factory and never put into the page's list, so the test
    // removes it itself.
    delete line;
    QCOMPARE(findParentFlowSheet(page), &flowSheet);
    QCOMPARE(findParentSheetSpace(page), page);
    // The search goes up from the object given. The registry has no FlowSheet above it, so the
    // answer is null.
    QCOMPARE(findParentFlowSheet(&factories), nullptr);
}

// The preview is on exactly when the mode is Edit and the switch is on. The first two columns are
// the state before the write, the third names the write, and the last two give the signals in
// order and the resulting preview.
void tst_FlowsheetDocument::previewFollowsModeAndSwitch_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("previewMode");
    QTest::addColumn<QString>("write");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<bool>("preview");
    QTest::newRow("switch on, then Edit") << int(FlowSheet::Normal) << true << "Edit"
                                          << QStringList { "currentMode", "preview" } << true;
    QTest::newRow("Edit, then switch on") << int(FlowSheet::Edit) << false << "switch"
                                          << QStringList { "previewMode", "preview" } << true;
    // The switch itself changes, but outside Edit the preview stays off, so previewChanged must
    // not come.
    QTest::newRow("switch in Control")
        << int(FlowSheet::Control) << false << "switch" << QStringList { "previewMode" } << false;
    // Leaving Edit turns the preview off although the switch stays on, so the mode change brings a
    // second signal.
    QTest::newRow("Edit to Control with switch")
        << int(FlowSheet::Edit) << true << "Control" << QStringList { "currentMode", "preview" }
        << false;
    QTest::newRow("Normal to Control with switch")
        << int(FlowSheet::Normal) << true << "Control" << QStringList { "currentMode" } << false;
}

void tst_FlowsheetDocument::previewFollowsModeAndSwitch()
{
    QFETCH(int, mode);
    QFETCH(bool, previewMode);
    QFETCH(QString, write);
    QFETCH(QStringList, emitted);
    QFETCH(bool, preview);
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    // The starting state is set before the signals are connected, so its own signals do not get
    // into the list.
    flowSheet.setCurrentMode(FlowSheet::FlowSheetMode(mode));
    flowSheet.setPreviewMode(previewMode);

    QStringList seen;
    connect(&flowSheet, &FlowSheet::currentModeChanged, this, [&] { seen << "currentMode"; });
    connect(&flowSheet, &FlowSheet::previewModeChanged, this, [&] { seen << "previewMode"; });
    connect(&flowSheet, &FlowSheet::previewChanged, this, [&] { seen << "preview"; });
    // The value "switch" falls through to the last branch, which turns the preview switch to the
    // opposite of its starting value.
    if (write == "Edit")
        flowSheet.setCurrentMode(FlowSheet::Edit);
    else if (write == "Control")
        flowSheet.setCurrentMode(FlowSheet::Control);
    else
        flowSheet.setPreviewMode(!previewMode);
    QCOMPARE(seen, emitted);
    QCOMPARE(flowSheet.preview(), preview);
}

void tst_FlowsheetDocument::equalWritesEmitNothing()
{
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    QSignalSpy direct(&flowSheet, &FlowSheet::directControlChanged);
    QSignalSpy lock(&flowSheet, &FlowSheet::lockPanZoomChanged);
    QSignalSpy mode(&flowSheet, &FlowSheet::currentModeChanged);
    QSignalSpy active(&flowSheet, &FlowSheet::activeSheetSpaceChanged);
    flowSheet.setDirectControl(true);
    flowSheet.setLockPanZoom(false);
    flowSheet.setCurrentMode(FlowSheet::Normal);
    flowSheet.setActiveSheetSpace(nullptr);
    // All four writes repeat the initial values, so one sum of zero covers the four signals.
    QCOMPARE(direct.count() + lock.count() + mode.count() + active.count(), 0);
    flowSheet.setDirectControl(false);
    flowSheet.setLockPanZoom(true);
    QCOMPARE(direct.count(), 1);
    QCOMPARE(lock.count(), 1);
    // QML writes the mode by name.
    QVERIFY(flowSheet.setProperty("currentMode", int(FlowSheet::Control)));
    QCOMPARE(flowSheet.currentMode(), FlowSheet::Control);
}

void tst_FlowsheetDocument::redrawFlowOncePerTurn()
{
    FlowSheetFixture f;
    // Building the fixture may already have asked for a pass. It is run off here, so the lists and
    // counters below start from nothing.
    runPostedWork();
    QStringList phases;
    connect(f.flowSheet.get(), &FlowSheet::resetFlowPath, this, [&] { phases << "reset"; });
    connect(f.flowSheet.get(), &FlowSheet::startFlowPath, this, [&] { phases << "start"; });
    connect(f.flowSheet.get(), &FlowSheet::flowPathFinished, this, [&] { phases << "finished"; });
    auto *element = new PointHolder(f.page, f.page->history());
    // This holder belongs to no page, so the pass must not touch it, while the one on the page is
    // reset and finished once.
    auto *outside = new PointHolder(nullptr, nullptr);

    // Two requests in one turn are merged, and nothing runs inside the call itself: the phases
    // appear only when the posted work is done.
    f.flowSheet->redrawFlow();
    f.flowSheet->redrawFlow();
    QVERIFY(phases.isEmpty());
    runPostedWork();
    QCOMPARE(phases, QStringList({ "reset", "start", "finished" }));
    QCOMPARE(element->resets, 1);
    QCOMPARE(element->finishes, 1);
    QCOMPARE(outside->resets, 0);

    // A request made during a pass gives exactly one more pass, on a later turn.
    int requests = 0;
    // Asks for more during the first pass only; without the counter each pass would ask for the
    // next and the work would not end.
    connect(f.flowSheet.get(), &FlowSheet::startFlowPath, this, [&] {
        if (requests++ == 0) {
            f.flowSheet->redrawFlow();
            f.flowSheet->redrawFlow();
        }
    });
    phases.clear();
    f.flowSheet->redrawFlow();
    // One round of events runs one pass, its three phases, and leaves the request made meanwhile
    // pending. Draining the posted work then brings the total to six, not nine, because the two
    // nested requests count as one.
    QCoreApplication::processEvents();
    QCOMPARE(phases.size(), 3);
    QVERIFY(f.flowSheet->redrawPending());
    runPostedWork();
    QCOMPARE(phases.size(), 6);
    QVERIFY(!f.flowSheet->redrawPending());
    delete outside;
}

void tst_FlowsheetDocument::pagesAndTheActivePage()
{
    FlowSheetFixture f;
    QSignalSpy active(f.flowSheet.get(), &FlowSheet::activeSheetSpaceChanged);
    f.flowSheet->createNewSheet(QStringLiteral("Sheet 2"));
    f.flowSheet->createNewSheet(QStringLiteral("Sheet 3"));
    QCOMPARE(pageNames(*f.flowSheet), QStringList({ "Sheet 1", "Sheet 2", "Sheet 3" }));
    QCOMPARE(f.flowSheet->activeSheetSpace()->name(), QStringLiteral("Sheet 3"));
    // Each createNewSheet() moved the active page once, hence two signals for the two new pages.
    QCOMPARE(active.count(), 2);

    // Removing another page leaves the active one; removing the active one leaves none.
    const QPointer<SheetSpace> first(f.page);
    f.flowSheet->removeSheet(0);
    QVERIFY(!first);
    QCOMPARE(active.count(), 2);
    // After the first removal the list is Sheet 2, Sheet 3, so index 1 is now the active page.
    f.flowSheet->removeSheet(1);
    QCOMPARE(f.flowSheet->activeSheetSpace(), nullptr);
    QCOMPARE(active.count(), 3);
    QCOMPARE(pageNames(*f.flowSheet), QStringList({ "Sheet 2" }));

    // A page is made active again, as otherwise the null check after clearing would hold without
    // any work done.
    f.flowSheet->setActiveSheetSpace(f.flowSheet->sheetSpaces().first());
    f.flowSheet->clearAllSheets();
    QCOMPARE(f.flowSheet->allSheetSpaces()->length(), 0);
    QCOMPARE(f.flowSheet->activeSheetSpace(), nullptr);
}

void tst_FlowsheetDocument::removeSheetOutOfRange()
{
    FlowSheetFixture f;
    // With one page, 1 is the first index past the end and -1 lies before the start. Each call
    // must log its own warning, and the page and the active pointer must stay as they were.
    for (int index : { 1, -1 }) {
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression("zel::ObjectListModel::removeImpl.*Index out of bounds"));
        f.flowSheet->removeSheet(index);
    }
    QCOMPARE(pageNames(*f.flowSheet), QStringList({ "Sheet 1" }));
    QCOMPARE(f.flowSheet->activeSheetSpace(), f.page);
}

void tst_FlowsheetDocument::pageNamesInTheCategory()
{
    FlowSheetFixture f;
    QCOMPARE(f.flowSheet->lookup(QStringLiteral("Sheet 1")), f.page);
    // A page without a name is not entered in the category at all. It gets an entry once it is
    // named.
    f.flowSheet->createNewSheet(QString());
    SheetSpace *unnamed = f.flowSheet->activeSheetSpace();
    QCOMPARE(f.flowSheet->reverse().contains(unnamed), false);

    QSignalSpy renamed(unnamed, &SheetSpace::nameChanged);
    // The second write repeats the name and must not emit, so the count stays at one.
    unnamed->setName(QStringLiteral("A"));
    unnamed->setName(QStringLiteral("A"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(f.flowSheet->lookup(QStringLiteral("A")), unnamed);
    // Renaming is not undoable.
    QVERIFY(unnamed->history()->records().isEmpty());
    // A rename replaces the entry: the old name finds nothing any more, the new one finds the
    // page.
    unnamed->setName(QStringLiteral("B"));
    QCOMPARE(f.flowSheet->lookup(QStringLiteral("A")), nullptr);
    QCOMPARE(f.flowSheet->lookup(QStringLiteral("B")), unnamed);
    // Index 1 is the page now called B. Its entry must go with it, or lookup() would return a page
    // that no longer exists.
    f.flowSheet->removeSheet(1);
    QCOMPARE(f.flowSheet->lookup(QStringLiteral("B")), nullptr);

    // Names are not made unique.
    f.flowSheet->createNewSheet(QStringLiteral("Sheet 1"));
    // Two pages share the name, and the category holds an entry for both.
    QCOMPARE(f.flowSheet->names().count(QStringLiteral("Sheet 1")), 2);
}

void tst_FlowsheetDocument::pageEditorState()
{
    FlowSheetFixture f;
    zel::ZelHistory *history = f.page->history();
    auto *holder = new PointHolder(f.page, history);
    f.page->allSymbols()->append(holder);
    // The target has a place and a direction unlike those of the line's start, so the values
    // copied to the free end can be told apart.
    SymbolPoint *target = holder->addPoint({ 300, 200 }, Angles::Down);

    // The focus follows the destruction of its element.
    QSignalSpy focus(f.page, &SheetSpace::focusItemChanged);
    // The second call repeats the same element, and the count of one shows that it emits nothing.
    f.page->setFocusItem(holder);
    f.page->setFocusItem(holder);
    QCOMPARE(focus.count(), 1);

    // Drawing a line: recorded; hovering a point takes the free end onto it.
    auto *line = new Line(f.page, history, holder->addPoint({ 0, 0 }, Angles::Right));
    line->recordObjectCreated();
    f.page->allLines()->append(line);
    // Creating the line and adding it were recorded too. Clearing the history leaves the one
    // record that setDrawLine() makes.
    history->clear();
    f.page->setDrawLine(line);
    QCOMPARE(history->records().size(), 1);
    QCOMPARE(QByteArray(history->records().first()->metaType().name()),
             QByteArray("zel::ZelObjectChangeRef"));
    f.page->setHoveredRoutePoint(target);
    // The line was given only its start point. Index 1 is its free end, which takes both location
    // and direction from the hovered point.
    auto *end = qobject_cast<RoutePoint *>(line->routePoints()->get(1));
    QCOMPARE(end->location(), QPoint(300, 200));
    QCOMPARE(end->direction(), Angles::Down);

    // Setting the same line again still clears the hovered point, and only that.
    QSignalSpy hovered(f.page, &SheetSpace::hoveredRoutePointChanged);
    QSignalSpy drawn(f.page, &SheetSpace::drawLineChanged);
    f.page->setDrawLine(line);
    QCOMPARE(f.page->hoveredRoutePoint(), nullptr);
    QCOMPARE(hovered.count(), 1);
    QCOMPARE(drawn.count(), 0);

    f.page->setHoveredRoutePoint(target);
    // The list owns its lines, so the page must drop its pointer to the drawn line when that line
    // is removed, and tell it once.
    f.page->allLines()->removeOne(line);
    QCOMPARE(f.page->drawLine(), nullptr);
    QCOMPARE(drawn.count(), 1);
    // The holder is the focus item and also carries the target point, so its removal must leave
    // both pointers of the page null.
    f.page->allSymbols()->removeOne(holder);
    QCOMPARE(f.page->focusItem(), nullptr);
    QCOMPARE(focus.count(), 2);
    QCOMPARE(f.page->hoveredRoutePoint(), nullptr);

    // Undo brings the line back and makes it the drawn line again.
    history->rewindCluster();
    // The check asks only for some drawn line and does not compare it with the pointer from before
    // the removal.
    history->rewindCluster();
    QVERIFY(f.page->drawLine());
}

void tst_FlowsheetDocument::pageLocationEmitsAlways()
{
    FlowSheetFixture f;
    QSignalSpy location(f.page, &SheetSpace::locationChanged);
    QSignalSpy scale(f.page, &SheetSpace::scaleChanged);
    QSignalSpy dimensions(f.page, &SheetSpace::dimensionsChanged);
    // Each setter gets the value it already has, and still emits. This differs from the
    // flowsheet's own switches, which stay silent on an equal write. None of the three goes into
    // the history, as they are view state.
    f.page->setLocation(f.page->location());
    f.page->setScale(f.page->scale());
    f.page->setDimensions(f.page->dimensions());
    QCOMPARE(location.count(), 1);
    QCOMPARE(scale.count(), 1);
    QCOMPARE(dimensions.count(), 1);
    QVERIFY(f.page->history()->records().isEmpty());
}

void tst_FlowsheetDocument::roundTrip()
{
    FlowSheetFixture f;
    // Location and scale differ from the defaults of a new page, so a value that was not read back
    // cannot pass unnoticed.
    f.page->setLocation({ 12, -34 });
    f.page->setScale(1.5);
    addLinePair(f.page);
    f.flowSheet->createNewSheet(QStringLiteral("Sheet 2"));
    addLinePair(f.flowSheet->activeSheetSpace());
    addLinePair(f.flowSheet->activeSheetSpace());
    f.flowSheet->createNewSheet(QStringLiteral("Sheet 3"));
    // The middle page is made active, not the last one created, so the reader has to follow the
    // stored reference to get it right.
    f.flowSheet->setActiveSheetSpace(f.flowSheet->sheetSpaces().at(1));
    f.flowSheet->setLockPanZoom(true);
    // Mode and direct control are moved off their defaults, so their absence from the JSON shows
    // that they are not stored, rather than left out for being default.
    f.flowSheet->setCurrentMode(FlowSheet::Edit);
    f.flowSheet->setDirectControl(false);

    zel::JsonContext writer(&f.factories);
    const QByteArray text = writer.toIndentedJson(f.flowSheet.get());
    const QJsonObject json = QJsonDocument::fromJson(text).object();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("FlowSheet"));
    QCOMPARE(json.value("version").toInt(), 11);
    QCOMPARE(json.value("sheets").toArray().size(), 3);
    const QJsonObject second = json.value("sheets").toArray().at(1).toObject();
    // The active page is stored as the "@id" of its entry in "sheets", not as an index or a name.
    QCOMPARE(json.value("activeSheet").toInt(), second.value("@id").toInt());
    QVERIFY(json.value("lockPanZoom").toBool());
    QVERIFY(!json.contains("currentMode"));
    QVERIFY(!json.contains("directControl"));
    const QJsonObject first = json.value("sheets").toArray().at(0).toObject();
    QCOMPARE(first.value("locationX").toInt(), 12);
    QCOMPARE(first.value("locationY").toInt(), -34);
    QCOMPARE(first.value("scale").toDouble(), 1.5);
    QCOMPARE(first.value("lines").toArray().size(), 2);

    // The copy gets a registry and a context of its own, so nothing but the JSON can carry state
    // over.
    zel::ObjectFactoryRegistry factories;
    FlowSheet copy(nullptr, &factories);
    zel::JsonContext reader(&factories);
    reader.fromJson(&copy, json);
    QCOMPARE(pageNames(copy), QStringList({ "Sheet 1", "Sheet 2", "Sheet 3" }));
    QCOMPARE(copy.activeSheetSpace(), copy.sheetSpaces().at(1));
    QVERIFY(copy.lockPanZoom());
    SheetSpace *page = copy.sheetSpaces().first();
    QCOMPARE(page->location(), QPoint(12, -34));
    QCOMPARE(page->scale(), 1.5);
    QCOMPARE(page->allLines()->size(), 2);
    // Two pairs were added to the second page, which makes four lines. All of them pass the
    // cleanup after reading, since each ends on points of its partner.
    QCOMPARE(copy.sheetSpaces().at(1)->allLines()->size(), 4);
    // Filling the page from JSON leaves no records, so a freshly read document offers nothing to
    // undo.
    QVERIFY(page->history()->records().isEmpty());
    QCOMPARE(copy.lookup(QStringLiteral("Sheet 2")), copy.sheetSpaces().at(1));

    // Written again, the document is the same text.
    zel::JsonContext again(&factories);
    // The text includes the ids, so the comparison also requires the new context to number the
    // objects in the same order as the first.
    QCOMPARE(again.toIndentedJson(&copy), text);

    // No active page: 0.
    copy.setActiveSheetSpace(nullptr);
    zel::JsonContext none(&factories);
    // The fallback of -1 tells a stored 0 from a missing key, which toInt() would otherwise also
    // report as 0.
    QCOMPARE(none.toJson(&copy).toObject().value("activeSheet").toInt(-1), 0);
}

void tst_FlowsheetDocument::readingReplacesPagesAndKeepsActiveOnZero()
{
    FlowSheetFixture f;
    const QPointer<SheetSpace> before(f.page);
    zel::JsonContext reader(&f.factories);
    reader.fromJson(f.flowSheet.get(),
                    QJsonDocument::fromJson(R"({"sheets": [{"@type": "SheetSpace", "name": "New"}],
                                                "activeSheet": 0})")
                        .object());
    QVERIFY(!before);
    QCOMPARE(pageNames(*f.flowSheet), QStringList({ "New" }));
    // 0 leaves the active page as it was: gone with the old pages.
    QCOMPARE(f.flowSheet->activeSheetSpace(), nullptr);

    // The new page is made active, then a document without "sheets" is read. The missing list
    // counts as an empty one, so the page goes away.
    f.flowSheet->setActiveSheetSpace(f.flowSheet->sheetSpaces().first());
    zel::JsonContext second(&f.factories);
    second.fromJson(f.flowSheet.get(), QJsonObject { { "activeSheet", 0 } });
    QCOMPARE(f.flowSheet->allSheetSpaces()->length(), 0);
}

// The current version is 11. Lower numbers are announced as an upgrade; the same or a higher
// number is read without a message.
void tst_FlowsheetDocument::versions_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("upgrade");
    QTest::newRow("9") << 9 << true;
    QTest::newRow("10") << 10 << true;
    QTest::newRow("11") << 11 << false;
    QTest::newRow("12") << 12 << false;
}

void tst_FlowsheetDocument::versions()
{
    QFETCH(int, version);
    QFETCH(bool, upgrade);
    FlowSheetFixture f;
    zel::JsonContext writer(&f.factories);
    // A document of the current form is written and only its number exchanged, so the rows differ
    // in nothing else.
    QJsonObject json = writer.toJson(f.flowSheet.get()).toObject();
    json.insert("version", version);

    std::unique_ptr<MessageLog> log = std::make_unique<MessageLog>();
    zel::JsonContext reader(&f.factories);
    reader.fromJson(f.flowSheet.get(), json);
    const QStringList infos = log->messages(QtInfoMsg);
    // The log ends before the comparisons, so that the messages of a failing check go through the
    // usual handler again.
    log.reset();
    QCOMPARE(reader.jsonVersion(), version);
    QCOMPARE(pageNames(*f.flowSheet), QStringList({ "Sheet 1" }));
    if (upgrade) {
        // Exactly one message is expected: for version 9 it says "from version 9 to 11".
        QCOMPARE(
            infos,
            QStringList({ QStringLiteral("[flowsheet] Upgrading flowsheet from version %1 to 11")
                              .arg(version) }));
    } else {
        QVERIFY2(infos.isEmpty(), qPrintable(infos.join('\n')));
    }
}

// A line of one page may end on points of a page written later: it survives the read, because
// the pages clean up only once the whole document is in.
void tst_FlowsheetDocument::referencesAcrossPagesWaitForTheWholeDocument()
{
    const QByteArray text = R"({"@type": "FlowSheet", "sheets": [
      {"@type": "SheetSpace", "@id": 1, "name": "A", "lines": [
        {"@type": "Line", "refRoutePoints": [10, 11]}]},
      {"@type": "SheetSpace", "@id": 2, "name": "B", "lines": [
        {"@type": "Line", "@id": 3, "refRoutePoints": [10, 12, 13, 11],
         "routePoints": [{"@type": "RoutePoint", "@id": 12}, {"@type": "RoutePoint", "@id": 13}]},
        {"@type": "Line", "@id": 4, "refRoutePoints": [12, 10, 11, 13],
         "routePoints": [{"@type": "RoutePoint", "@id": 10}, {"@type": "RoutePoint", "@id": 11, "xLocation": 50}]}]}]})";
    FlowSheetFixture f;
    zel::JsonContext reader(&f.factories);
    reader.fromJson(f.flowSheet.get(), QJsonDocument::fromJson(text).object());
    // All three lines survive. Had page A cleaned up right after its own entry, its line would
    // have been removed with both ends unresolved.
    const QList<SheetSpace *> pages = f.flowSheet->sheetSpaces();
    QCOMPARE(pages.size(), 2);
    QCOMPARE(pages.at(0)->allLines()->size(), 1);
    QCOMPARE(pages.at(1)->allLines()->size(), 2);
    for (SheetSpace *page : pages)
        QVERIFY(page->history()->records().isEmpty());

    // The same page read alone cleans up at once: its references do not resolve.
    auto *alone = new SheetSpace(f.flowSheet.get(), QStringLiteral("Alone"));
    zel::JsonContext single(&f.factories);
    // The expected message must be announced before the read that logs it.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Line has NULL route points$"));
    single.fromJson(alone, QJsonDocument::fromJson(text).object().value("sheets").toArray().at(0));
    QCOMPARE(alone->allLines()->size(), 0);
    QVERIFY(alone->history()->records().isEmpty());
    // This page was created directly and not through createNewSheet(), so the test deletes it
    // itself.
    delete alone;
}

void tst_FlowsheetDocument::pageReadAloneCleansUp()
{
    FlowSheetFixture f;
    // The page starts with two valid lines, so an empty list afterwards can only come from the
    // read.
    addLinePair(f.page);
    f.page->setLocation({ 5, 6 });
    zel::JsonContext reader(f.page->factoryRegistry());
    // Only "name" is given. Location and scale keep their present values, while the missing
    // "lines" empties the list.
    reader.fromJson(f.page, QJsonObject { { "name", "Only a name" } });
    QCOMPARE(f.page->name(), QStringLiteral("Only a name"));
    QCOMPARE(f.page->location(), QPoint(5, 6));
    QCOMPARE(f.page->scale(), 1.0);
    QCOMPARE(f.page->allLines()->size(), 0);
    QVERIFY(f.page->history()->records().isEmpty());
}

void tst_FlowsheetDocument::malformedDocuments_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("pages");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("active");
    QTest::addColumn<bool>("lockPanZoom");
    QTest::addColumn<QString>("warning");

    // The macro is a string literal from the build, joined with the rest of the path at compile
    // time.
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/flowsheet"));
    const QString refused = QStringLiteral("Refused type");
    struct Row
    {
        const char *file;
        QStringList pages;
        int lines;
        const char *active;
        bool lock;
        QString warning;
    };
    // An empty page list means that the read left no page, and an empty active name that no page
    // is active. An empty warning means that the row asks for none in particular.
    const QList<Row> rows = {
        { "missing-keys.json", {}, 0, "", false, {} },
        { "wrong-types.json", {}, 0, "", false, {} },
        { "sheet-entries-not-objects.json",
          { "Kept" },
          0,
          "Kept",
          false,
          "Unable to find type information" },
        { "foreign-type-in-sheets.json", { "Kept" }, 0, "Kept", false, refused },
        { "unknown-type-in-sheets.json", {}, 0, "", false, "Missing type" },
        { "foreign-types-in-page-lists.json", { "Kept" }, 0, "", false, refused },
        { "foreign-types-in-route-points.json", { "Kept" }, 0, "", false, refused },
        { "unresolved-references.json", { "Kept" }, 0, "", false, {} },
        { "active-sheet-not-a-page.json", { "Kept" }, 2, "", false, {} },
        { "active-sheet-never-resolves.json", { "Kept" }, 0, "", false, {} },
        { "coordinates-near-int-limits.json", { "Kept" }, 2, "Kept", false, {} },
        { "version-from-the-future.json", { "Kept" }, 0, "Kept", true, {} },
        { "truncated.json", { "Before" }, 0, "Before", false, {} },
    };
    // Ties the table to the directory: a file added without a row, or a row left without its file,
    // makes the counts differ and the test fail.
    QCOMPARE(dir.entryList(QDir::Files).size(), rows.size());
    for (const Row &row : rows) {
        QTest::newRow(row.file) << dir.filePath(QString::fromLatin1(row.file)) << row.pages
                                << row.lines << QString::fromLatin1(row.active) << row.lock
                                << row.warning;
    }
}

// Broken documents read as far as they make sense: defaults for missing keys and wrong types,
// foreign classes refused before construction, lines whose references never resolve removed,
// and nothing read at all from a text that is no JSON (what was there stays).
void tst_FlowsheetDocument::malformedDocuments()
{
    QFETCH(QString, file);
    QFETCH(QStringList, pages);
    QFETCH(int, lines);
    QFETCH(QString, active);
    QFETCH(bool, lockPanZoom);
    QFETCH(QString, warning);

    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    // This page shows whether anything was read: a document that parses replaces it, a text that
    // does not parse leaves it as the only page.
    flowSheet.createNewSheet(QStringLiteral("Before"));

    QFile input(file);
    QVERIFY(input.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input.readAll(), &error);
    auto log = std::make_unique<MessageLog>();
    // A text that fails to parse does not reach the reader, which is the case of truncated.json
    // with "Before" still active.
    if (error.error == QJsonParseError::NoError) {
        zel::JsonContext reader(&factories);
        reader.fromJson(&flowSheet, document.object());
    }
    // Work put off to a later turn is done before the log is taken, so its messages and its
    // effects on the pages are covered by the checks too.
    runPostedWork();
    const QStringList warnings = log->messages(QtWarningMsg);
    const QStringList infos = log->messages(QtInfoMsg);
    log.reset();

    QCOMPARE(pageNames(flowSheet), pages);
    // The lines are summed over all pages. Those left must be valid, and the cleanup that removed
    // the others must not have left records in a history.
    int lineCount = 0;
    for (SheetSpace *page : flowSheet.sheetSpaces()) {
        lineCount += page->allLines()->size();
        QCOMPARE(page->allSymbols()->size(), 0);
        QVERIFY(page->history()->records().isEmpty());
        for (QObject *object : page->allLines()->objects())
            QVERIFY(!qobject_cast<Line *>(object)->isInvalid());
    }
    QCOMPARE(lineCount, lines);
    QCOMPARE(flowSheet.activeSheetSpace() ? flowSheet.activeSheetSpace()->name() : QString(),
             active);
    QCOMPARE(flowSheet.lockPanZoom(), lockPanZoom);
    // No info message may come, so none of these documents is taken for one that needs an upgrade,
    // also not the one with a higher version.
    QVERIFY2(infos.isEmpty(), qPrintable(infos.join('\n')));
    if (!warning.isEmpty()) {
        // The expected text is looked for as a part of any logged warning; the full list is
        // printed if it is not found.
        QVERIFY2(!warnings.filter(warning).isEmpty(), qPrintable(warnings.join('\n')));
    }
}

void tst_FlowsheetDocument::recordedEditsMarkTheProject()
{
    // Declared before the flowsheet, since the tracker below holds a reference to it for as long
    // as the flowsheet lives.
    ProjectManager projects;
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    // The tracker is set before the first page is created, because each page's history is handed
    // over when the page comes into being.
    flowSheet.setHistoryTracker(
        [&projects](zel::ZelHistory *history) { projects.trackHistory(history); });
    flowSheet.createNewSheet(QStringLiteral("Sheet 1"));
    SheetSpace *page = flowSheet.activeSheetSpace();
    QVERIFY(projects.isTracked(page->history()));
    QVERIFY(!projects.shouldSave());

    // View state is no edit.
    page->setLocation({ 1, 2 });
    page->setName(QStringLiteral("Renamed"));
    QVERIFY(!projects.shouldSave());

    // Reading a document is no edit either, also where the read removes broken lines.
    addLinePair(page);
    zel::JsonContext writer(&factories);
    QJsonObject json = writer.toJson(&flowSheet).toObject();
    QJsonArray sheets = json.value("sheets").toArray();
    QJsonObject broken = sheets.at(0).toObject();
    QJsonArray brokenLines = broken.value("lines").toArray();
    // Nothing in the document has the ids 999 and 998, so this line cannot be completed and the
    // cleanup has to remove it during the read.
    brokenLines.append(
        QJsonObject { { "@type", "Line" }, { "refRoutePoints", QJsonArray { 999, 998 } } });
    broken.insert("lines", brokenLines);
    sheets.replace(0, broken);
    json.insert("sheets", sheets);
    // Adding the two lines was a recorded edit and marked the project. The mark is taken back, so
    // that a new one could come only from the read.
    projects.setShouldSave(false);
    zel::JsonContext reader(&factories);
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Line has NULL route points$"));
    reader.fromJson(&flowSheet, json);
    runPostedWork();
    QVERIFY(!projects.shouldSave());

    // A recorded edit of a page that was read marks the project.
    SheetSpace *read = flowSheet.sheetSpaces().first();
    QVERIFY(projects.isTracked(read->history()));
    // Three lines were in the document, and the two valid ones are left.
    QCOMPARE(read->allLines()->size(), 2);
    qobject_cast<Line *>(read->allLines()->get(0))->setLineWidth(9);
    QVERIFY(projects.shouldSave());
}

// No handler writes the flowsheet entries yet: a save keeps both exactly as they were loaded.
void tst_FlowsheetDocument::bothEntriesSurviveASave()
{
    const QByteArray current = R"({"@type": "FlowSheet", "sheets": [{"name": "Sheet 1"}]})";
    // The tab and the uneven spaces are deliberate content: an entry that was parsed and written
    // again would hardly keep them, so comparing the bytes shows that it was passed through.
    const QByteArray legacy = "{\"items\": [], \"odd\":\t1 }";
    ProjectManager projects;
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet(nullptr, &factories);
    flowSheet.setHistoryTracker(
        [&projects](zel::ZelHistory *history) { projects.trackHistory(history); });

    MemoryStorage received;
    received.write(QStringLiteral("flowsheetV2.json"), current);
    received.write(QStringLiteral("flowsheet.json"), legacy);
    // Both entries must be named as unread, which is the condition for keeping them as raw bytes.
    QTest::ignoreMessage(QtDebugMsg,
                         "[project] kept unread entries: flowsheet.json, flowsheetV2.json");
    projects.loadFromStorage(&received);
    // The flowsheet now differs from the loaded entry, yet the save must still give back the
    // loaded bytes and not this page.
    flowSheet.createNewSheet(QStringLiteral("Edited"));
    MemoryStorage sent;
    projects.saveToStorage(&sent);
    QCOMPARE(sent.read(QStringLiteral("flowsheetV2.json")), current);
    QCOMPARE(sent.read(QStringLiteral("flowsheet.json")), legacy);
}

// The main function sets up a QCoreApplication and no GUI, which is enough for the event
// processing that the redraw tests rely on.
QTEST_GUILESS_MAIN(tst_FlowsheetDocument)
#include "tst_flowsheet_document.moc"
