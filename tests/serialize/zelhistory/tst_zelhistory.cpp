/*
 * Runs an undo and redo history through small scenarios and compares its records, its position and
 * the tracked objects after each one. Setters on the test nodes record themselves in the history,
 * which groups records into clusters by time or between explicit begin and end calls; rewind and
 * forward then move the position over them. Time comes from a clock the tests set by hand, so
 * grouping does not depend on how fast they run. A warning that a test has not announced
 * beforehand fails it. The entry point has a second mode in which the program, started as its own
 * child, destroys a history before its object.
 */
#include "../zeltestobjects.h"

#include "zel/serialize/timebase.h"
#include "zel/serialize/zelrecords.h"

#include <QCoreApplication>
#include <QDir>
#include <QJSEngine>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

using namespace zel;

namespace {

// Seconds the test clock reports. It has namespace scope so that the captureless lambda in setTime
// can read it.
double g_time = 1000.0;

// Installs the clock on each call, so it also works after cleanup has reset it. The lambda reads
// g_time when it is called, so time stands still between two calls of setTime.
void setTime(double seconds)
{
    g_time = seconds;
    TimeBase::setTestClock([] { return g_time; });
}

// A tracked class that cannot be re-created: no (QObject*, ZelHistory*) constructor.
class Unconstructible : public ZelObject
{
    Q_OBJECT

public:
    Unconstructible()
        : ZelObject(nullptr, nullptr)
    {
    }
};

// Collects the debug lines written while it lives.
class MessageCapture
{
public:
    // Diverts all Qt messages of the process, of whatever type, until the destructor runs. While
    // it lives, nothing reaches the handler of the test framework.
    MessageCapture()
    {
        // The list is static and would otherwise still hold the lines of an earlier capture;
        // dumpWindow makes two.
        s_lines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &,
                                               const QString &text) { s_lines.append(text); });
    }
    // Captures must end in reverse order of their start, because each restores the handler it
    // found.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    const QStringList &lines() const { return s_lines; }

private:
    // A Qt message handler is a plain function pointer without state, so the collected lines have
    // to be static. Two captures alive at once would share them.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Replays a history read from a file the way a user can: every step forward, every step back,
// and forward again.
void replayBothWays(ZelHistory &history)
{
    // Each loop ends only because a step moves the position even when the record's action is
    // refused with a warning. A history just read from JSON stands at position 0, so the first
    // pass applies all its records.
    while (history.position() < history.records().size())
        history.forward();
    while (history.position() > 0)
        history.rewind();
    while (history.position() < history.records().size())
        history.forward();
}

// Records one non-mergeable change of `node` (the history decides its cluster).
void recordPlain(TestNode &node, int value)
{
    // The last argument switches merging off: n calls leave n records, although they concern the
    // same property of the same object at the same moment. The trim and dump tests count on that.
    node.recordChange<TestNode, "count">(value, value + 1, false);
}

} // namespace

// The class has no fields: each test builds its own history and nodes, and what passes between
// tests is limited to process-wide state such as the clock. A history is declared before the nodes
// that point to it, so that the nodes are destroyed first.
class tst_ZelHistory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The setting lasts for one test function, so it is renewed here for each test and data
        // row. Messages announced with ignoreMessage are exempt.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        setTime(1000.0);
    }
    // Undoes the setTime of init, also after a test that failed midway.
    void cleanup() { TimeBase::resetTestClock(); }

    void implicitClusters_data();
    void implicitClusters();
    void mergeSearch_data();
    void mergeSearch();
    void noMergeIntoTheRedoTail();
    void mergesWithinLongRuns();
    void stepsStopAtTheEnds();
    void changeSignal_data();
    void changeSignal();
    void explicitClusters();
    void nestedClustersFormOne();
    void unbalancedEndCluster();
    void trimDropsTheLeadingCluster();
    void trimKeepsLaterClusters();
    void trimKeepsTheOpenCluster();
    void clusterObjectLifetime();
    void clusterObjectMovesBetweenHistories();
    void clusterObjectSurvivesItsHistory();
    void clustersWhileScrollingChangeNothing();
    void jsonRoundTrip();
    void jsonBadInput_data();
    void jsonBadInput();
    void clusterNumberAtTheTopOfTheRange();
    void writtenHistoryReplaysOnAFreshDocument();
    void malformedHistories_data();
    void malformedHistories();
    void createObjectThroughFactory();
    void createObjectFallsBack();
    void createObjectFails();
    void dumpWindow();
    void nodesSorted();
    void objectOutlivingItsHistory();
};

void tst_ZelHistory::implicitClusters_data()
{
    // Seconds from the first change to the second. The rows show that the limit of 0.5 s still
    // merges and that a clock running backwards starts a new cluster instead of counting as a
    // short gap.
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<bool>("merged");
    QTest::newRow("within-0.3s") << 0.3 << true;
    QTest::newRow("exactly-0.5s") << 0.5 << true;
    QTest::newRow("0.6s-apart") << 0.6 << false;
    QTest::newRow("clock-stepped-back") << -5.0 << false;
}

// Changes one property twice, at 1000.0 and at 1000.0 + elapsed. The sum 1000.5 is exact in
// binary, so the boundary row tests the limit itself and not a rounded neighbour.
void tst_ZelHistory::implicitClusters()
{
    QFETCH(double, elapsed);
    QFETCH(bool, merged);
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(1);
    setTime(1000.0 + elapsed);
    node.setCount(2);

    const QList<ZelHistory::Record *> &records = history.records();
    if (merged) {
        QCOMPARE(records.size(), 1);
        // A merged record keeps the old value of the first change and takes the new value of the
        // second: 0 -> 1 and 1 -> 2 become 0 -> 2.
        auto *change = static_cast<ZelObjectChange<int> *>(records.at(0));
        QCOMPARE(change->oldValue, 0);
        QCOMPARE(change->newValue, 2);
    } else {
        QCOMPARE(records.size(), 2);
        // Cluster numbers grow in recording order, also when the clock went back between the two
        // changes.
        QVERIFY(records.at(1)->cluster > records.at(0)->cluster);
        // Takes back the second change alone, which leaves the count at 1.
        history.rewindCluster();
        QCOMPARE(node.count(), 1);
    }
}

void tst_ZelHistory::mergeSearch_data()
{
    // What is recorded between two changes of the same count, and how many records there are at
    // the end. A mergeable record in between is passed over by the search; one that does not merge
    // stops it.
    QTest::addColumn<QString>("between");
    QTest::addColumn<int>("records");
    QTest::newRow("nothing") << QString() << 1;
    QTest::newRow("change-of-another-object") << QStringLiteral("other") << 2;
    QTest::newRow("other-property-same-object") << QStringLiteral("label") << 2;
    QTest::newRow("unmergeable-record") << QStringLiteral("ref") << 3;
}

// The clock stands still here, so what lies between the two changes alone decides whether they
// merge.
void tst_ZelHistory::mergeSearch()
{
    QFETCH(QString, between);
    QFETCH(int, records);
    ZelHistory history;
    TestNode node(nullptr, &history);
    TestNode other(nullptr, &history);
    node.setCount(1);
    if (between == QLatin1String("other"))
        other.setCount(7);
    else if (between == QLatin1String("label"))
        node.setLabel(QStringLiteral("x"));
    else if (between == QLatin1String("ref"))
        node.setPeer(&other);
    // With "other" in between, this turns the records 0 -> 1 and 0 -> 7 into 0 -> 2 and 0 -> 7.
    // With "ref" it cannot get past the peer record and appends a third, 1 -> 2.
    node.setCount(2);
    QCOMPARE(history.records().size(), records);
    auto *first = static_cast<ZelObjectChange<int> *>(history.records().constFirst());
    // Three records mean that the second change did not reach the first one, which then still ends
    // at 1.
    QCOMPARE(first->newValue, records == 3 ? 1 : 2);
}

// The first change after an undo gets a record of its own, even though the record before the
// position is for the same property and recent enough to merge.
void tst_ZelHistory::noMergeIntoTheRedoTail()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(1);
    node.setLabel(QStringLiteral("a"));
    history.rewind(); // the label change becomes the redo tail
    // The position is 1 here. The label record behind it is dropped and 1 -> 5 takes its place, so
    // the size stays 2; merging into record 0 would have given a single record 0 -> 5.
    node.setCount(5);
    QCOMPARE(history.records().size(), 2);
    QCOMPARE(history.position(), 2);
    // This index held a label change before the undo, so the type is checked at run time: the cast
    // gives null if the old record is still there.
    auto *second = dynamic_cast<ZelObjectChange<int> *>(history.records().at(1));
    QVERIFY(second);
    QCOMPARE(second->oldValue, 1);
    QCOMPARE(second->newValue, 5);
    // The label stays empty because the record that set it was dropped and cannot be applied
    // again.
    history.forward(); // nothing left to redo
    QCOMPARE(node.label(), QString());
}

// The search for the record to merge into, over runs of many objects (a drag of many tiles)
// and across every change of the record list: a record that does not merge, undo and a new
// record over the redo tail, clear.
void tst_ZelHistory::mergesWithinLongRuns()
{
    // Declared before the nodes, so that they are destroyed first even when a failed comparison
    // returns early.
    ZelHistory history;
    std::vector<std::unique_ptr<TestNode>> nodes;
    for (int i = 0; i < 50; ++i)
        nodes.push_back(std::make_unique<TestNode>(nullptr, &history));
    history.beginCluster();
    // 5 steps over 50 nodes with 2 properties make 500 changes but 100 records. The count of node
    // i has record 2i and its label 2i + 1, so from the second step on each change has to find its
    // record 99 places before the end of the run.
    for (int step = 1; step <= 5; ++step) {
        for (auto &node : nodes) {
            node->setCount(step);
            node->setLabel(QString::number(step));
        }
    }
    // One record per node and property, each from the first old value to the last new one.
    QCOMPARE(history.records().size(), 100);
    auto *first = static_cast<ZelObjectChange<int> *>(history.records().at(0));
    QCOMPARE(first->oldValue, 0);
    QCOMPARE(first->newValue, 5);

    // A record that does not merge ends the run: later changes start new records.
    nodes.at(3)->setPeer(nodes.at(4).get());
    // The peer change is record 100. This one starts record 101 with 5 -> 6, and the next merges
    // into it as 5 -> 7, which makes 102 records.
    nodes.at(0)->setCount(6);
    nodes.at(0)->setCount(7);
    QCOMPARE(history.records().size(), 102);
    QCOMPARE(static_cast<ZelObjectChange<int> *>(history.records().at(101))->oldValue, 5);
    history.endCluster();

    // One step takes back all 102 records, including both count records of node 0: 7 -> 5 and then
    // 5 -> 0.
    history.rewindCluster();
    for (auto &node : nodes) {
        QCOMPARE(node->count(), 0);
        QCOMPARE(node->label(), QString());
    }
    history.forwardCluster();
    QCOMPARE(nodes.at(0)->count(), 7);
    QCOMPARE(nodes.at(49)->label(), QStringLiteral("5"));

    // Undo of one record, then a new change: the redo tail goes, and the change merges into
    // the record before it only.
    // (The clock stands still: everything below falls into one implicit cluster.)
    nodes.at(1)->setCount(10);
    // Record 103, after record 102 for the count of node 1. The undo below returns node 2 to 5 and
    // leaves this record as the redo tail.
    nodes.at(2)->setCount(20);
    history.rewind();
    // Replaces the dropped record 103 with 5 -> 30. Merging is possible again after that: the next
    // change passes over this record and raises record 102 from 10 to 11.
    nodes.at(2)->setCount(30);
    nodes.at(1)->setCount(11);
    QCOMPARE(history.records().size(), 104);
    QCOMPARE(static_cast<ZelObjectChange<int> *>(history.records().at(102))->newValue, 11);
    QCOMPARE(static_cast<ZelObjectChange<int> *>(history.records().at(103))->oldValue, 5);
    QCOMPARE(static_cast<ZelObjectChange<int> *>(history.records().at(103))->newValue, 30);

    // Empties the records and leaves the nodes as they are, so node 1 keeps its count of 11. The
    // undo further down returns there and not to 0.
    history.clear();
    history.beginCluster();
    // Recorded as 11 -> 12 and widened to 11 -> 13 by the next line. A search that still
    // remembered records from before the clear would go wrong here.
    nodes.at(1)->setCount(12);
    nodes.at(1)->setCount(13);
    history.endCluster();
    QCOMPARE(history.records().size(), 1);
    history.rewindCluster();
    QCOMPARE(nodes.at(1)->count(), 11);
    // Nodes go before the history they point to.
    nodes.clear();
}

// Steps beyond either end do nothing and give no warning, and the position stays between 0 and the
// number of records.
void tst_ZelHistory::stepsStopAtTheEnds()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(1);
    history.rewind();
    // The single record is already undone, so this call and the cluster step after it find
    // nothing. If they were counted, the forward below would not reach the record.
    history.rewind();
    history.rewindCluster();
    QCOMPARE(history.position(), 0);
    QCOMPARE(node.count(), 0);
    history.forward();
    history.forward();
    history.forwardCluster();
    QCOMPARE(history.position(), 1);
    QCOMPARE(node.count(), 1);
}

void tst_ZelHistory::changeSignal_data()
{
    // Steps on a history of one applied cluster of three records: r a new record, u rewind,
    // f forward, U rewindCluster, F forwardCluster, c clear, t trim, j fromJson(toJson()).
    QTest::addColumn<QString>("steps");
    // Signals expected from the steps alone; those of the set-up are not included.
    QTest::addColumn<int>("emitted");
    QTest::newRow("record") << QStringLiteral("r") << 1;
    // A change that merges adds no record, but it does change the document and is signalled.
    QTest::newRow("record-merged") << QStringLiteral("rr") << 2;
    QTest::newRow("undo-one-record") << QStringLiteral("u") << 1;
    // Three records are undone, but the user took one step and one signal is sent.
    QTest::newRow("undo-cluster-once") << QStringLiteral("U") << 1;
    QTest::newRow("undo-and-redo-cluster") << QStringLiteral("UF") << 2;
    QTest::newRow("undo-redo-single") << QStringLiteral("uf") << 2;
    QTest::newRow("redo-at-the-end") << QStringLiteral("fF") << 0;
    // The first step undoes everything and emits; the other three start at position 0 and stay
    // silent.
    QTest::newRow("undo-past-the-start") << QStringLiteral("UUuU") << 1;
    // Trimming, reading and clearing alter the records without touching a property of the node.
    QTest::newRow("clear-trim-json") << QStringLiteral("tjc") << 0;
    // With the records gone there is nothing to undo, although the node still has its values.
    QTest::newRow("undo-after-clear") << QStringLiteral("cuU") << 0;
}

// Whoever tracks a document hears of each user-level change once, and of nothing that leaves
// the document as it is.
void tst_ZelHistory::changeSignal()
{
    QFETCH(QString, steps);
    QFETCH(int, emitted);
    ZelHistory history;
    TestNode node(nullptr, &history);
    QSignalSpy changed(&history, &ZelHistory::changed);
    {
        ZelHistory::ClusterGuard guard(&history);
        node.setCount(1);
        node.setLabel(QStringLiteral("a"));
        node.setColor(QColor(Qt::red));
    }
    QCOMPARE(history.records().size(), 3);
    // Recording signals at once for each change, also inside an open cluster; closing the cluster
    // adds no signal.
    QCOMPARE(changed.count(), 3);
    // Forgets the three signals of the set-up.
    changed.clear();

    // Incremented before use, so each "r" sets a ratio that differs from the last: 11, 12 and so
    // on.
    int next = 10;
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'r': node.setRatio(++next); break;
        case 'u': history.rewind(); break;
        case 'f': history.forward(); break;
        case 'U': history.rewindCluster(); break;
        case 'F': history.forwardCluster(); break;
        case 'c': history.clear(); break;
        case 't': history.trim(); break;
        case 'j': history.fromJson(history.toJson()); break;
        }
    }
    QCOMPARE(changed.count(), emitted);
}

// The label is recorded at position 1 before the guard, count and colour inside it bring the
// position to 3. The guard closes at the end of its block, and from then on the two count as one
// step.
void tst_ZelHistory::explicitClusters()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setLabel(QStringLiteral("before"));
    {
        ZelHistory::ClusterGuard guard(&history);
        node.setCount(1);
        setTime(1003.0); // time does not cut an explicit cluster
        node.setColor(QColor(Qt::red));
        // Undo is ignored while a cluster is open, for a whole cluster as well as for a single
        // record, so the position stays at 3.
        history.rewindCluster();
        history.rewind();
        QCOMPARE(history.position(), 3);
        QCOMPARE(node.color(), QColor(Qt::red));
    }
    // Returns to 1, not to 0. The label was set at the same moment as the count, but an explicit
    // cluster does not join the implicit one before it.
    history.rewindCluster();
    QCOMPARE(history.position(), 1);
    QCOMPARE(node.count(), 0);
    QCOMPARE(node.color(), QColor(Qt::black));
    QCOMPARE(node.label(), QStringLiteral("before"));
    history.forwardCluster();
    QCOMPARE(history.position(), 3);

    // A null history makes the guard a no-op.
    ZelHistory::ClusterGuard nothing(nullptr);
}

// Only the outermost pair opens and closes the cluster; inner pairs just change the nesting depth.
void tst_ZelHistory::nestedClustersFormOne()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    history.beginCluster();
    node.setCount(1);
    history.beginCluster();
    node.setLabel(QStringLiteral("a"));
    history.endCluster();
    // The depth is back from 2 to 1, so this change still belongs to the cluster of the first two.
    node.setColor(QColor(Qt::red));
    QCOMPARE(history.clusterNesting(), 1);
    history.endCluster();
    QCOMPARE(history.clusterNesting(), 0);
    node.setRatio(0.5); // same moment, yet a new cluster

    const QList<ZelHistory::Record *> &records = history.records();
    QCOMPARE(records.size(), 4);
    QCOMPARE(records.at(1)->cluster, records.at(0)->cluster);
    QCOMPARE(records.at(2)->cluster, records.at(0)->cluster);
    QVERIFY(records.at(3)->cluster > records.at(2)->cluster);
}

// An endCluster without a begin warns and leaves the depth at 0. At -1, the next beginCluster
// would reach only 0 and open nothing.
void tst_ZelHistory::unbalancedEndCluster()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    // Has to stand before the call that warns. It also fails the test when the message does not
    // appear.
    QTest::ignoreMessage(QtWarningMsg, "zel::ZelHistory::endCluster Unbalanced endCluster");
    history.endCluster();
    QCOMPARE(history.clusterNesting(), 0);
    // Clustering still works afterwards, by time and explicitly.
    node.setCount(1);
    // One second is more than the 0.5 s limit, so the two counts form separate clusters and the
    // undo below stops at 1.
    setTime(1001.0);
    node.setCount(2);
    QCOMPARE(history.records().size(), 2);
    history.rewindCluster();
    QCOMPARE(node.count(), 1);
}

// Trimming removes whole clusters from the front, even when that leaves only the newest record.
void tst_ZelHistory::trimDropsTheLeadingCluster()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    {
        ZelHistory::ClusterGuard guard(&history);
        for (int i = 0; i < 10001; ++i)
            recordPlain(node, i);
    }
    // Closing the guard does not trim. The excess remains until the next record arrives.
    QCOMPARE(history.records().size(), 10001);
    node.setLabel(QStringLiteral("alone"));
    QCOMPARE(history.records().size(), 1);
    // The position moves down with the removed records. If it stayed at its old value, it would
    // point past the single record left.
    QCOMPARE(history.position(), 1);
    history.rewindCluster();
    QCOMPARE(node.label(), QString());
}

// Only as many leading clusters go as needed: dropping the first, with 3 records, is enough here
// and the second stays whole.
void tst_ZelHistory::trimKeepsLaterClusters()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    // 3 + 9998 = 10001 records, the same total as in the previous test but split over two
    // clusters.
    for (int c = 0; c < 2; ++c) {
        ZelHistory::ClusterGuard guard(&history);
        for (int i = 0; i < (c == 0 ? 3 : 9998); ++i)
            recordPlain(node, i);
    }
    QCOMPARE(history.records().size(), 10001);
    // Read before the next change, because trimming shifts the indexes of the records.
    const int secondCluster = history.records().last()->cluster;
    node.setLabel(QStringLiteral("next"));
    // 10001 - 3 + 1 = 9999: the first cluster is gone and the label is added.
    QCOMPARE(history.records().size(), 9999);
    QCOMPARE(history.records().constFirst()->cluster, secondCluster);
    QCOMPARE(history.position(), 9999);
}

// One undo step larger than the cap (a paste of thousands of statements) stays whole while it is
// being recorded: trimming it would leave an undo that reverts only its tail.
void tst_ZelHistory::trimKeepsTheOpenCluster()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    {
        ZelHistory::ClusterGuard guard(&history);
        for (int i = 0; i < 10050; ++i)
            recordPlain(node, i);
        // Checked inside the guard, while the cluster is still open and has passed the size at
        // which the other tests see trimming.
        QCOMPARE(history.records().size(), 10050);
    }
    // A single step has to get from 10050 to 0. The first record has the old value 0, so the count
    // ends there.
    history.rewindCluster();
    QCOMPARE(node.count(), 0);
    QCOMPARE(history.position(), 0);
}

// Covers the three ways in which a cluster object closes its cluster: deletion along with its
// parent, dispose, and its own flag.
void tst_ZelHistory::clusterObjectLifetime()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    auto *dialog = new QObject;
    ZelHistoryCluster *cluster = history.createCluster(dialog);
    QCOMPARE(cluster->parent(), dialog);
    QCOMPARE(cluster->history(), &history);
    QVERIFY(cluster->cluster());
    // The script engine may collect the object once no script refers to it and it has no parent.
    // Its destruction closes the cluster, so a forgotten object does not keep it open for good.
    QCOMPARE(QJSEngine::objectOwnership(cluster), QJSEngine::JavaScriptOwnership);
    QCOMPARE(history.clusterNesting(), 1);
    node.setCount(1);
    // Ten seconds do not split the cluster that the object holds open.
    setTime(1010.0);
    node.setLabel(QStringLiteral("a"));
    delete dialog; // takes the cluster object along
    QCOMPARE(history.clusterNesting(), 0);
    // One step undoes both the count and the label.
    history.rewindCluster();
    QCOMPARE(history.position(), 0);

    // dispose closes only once the event loop has run.
    ZelHistoryCluster *drag = history.createCluster();
    // Connected before dispose, because the pointer must not be used once the event has run;
    // afterwards only the spy is read.
    QSignalSpy destroyed(drag, &QObject::destroyed);
    drag->dispose();
    QCOMPARE(history.clusterNesting(), 1);
    // No event loop runs in this test, so the pending deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(history.clusterNesting(), 0);

    // Switching the flag opens and closes.
    ZelHistoryCluster manual;
    // The flag of a new object is off, so attaching a history opens nothing.
    manual.setHistory(&history);
    QCOMPARE(history.clusterNesting(), 0);
    QSignalSpy clusterChanged(&manual, &ZelHistoryCluster::clusterChanged);
    manual.setCluster(true);
    // A repeated true opens no second level. It sends no signal either, which leaves two in total,
    // one for opening and one for closing.
    manual.setCluster(true);
    QCOMPARE(history.clusterNesting(), 1);
    manual.setCluster(false);
    QCOMPARE(history.clusterNesting(), 0);
    QCOMPARE(clusterChanged.count(), 2);
}

// Moving an object whose flag is on closes the cluster in the old history and opens one in the
// new, so the depths stay balanced.
void tst_ZelHistory::clusterObjectMovesBetweenHistories()
{
    ZelHistory first;
    ZelHistory second;
    ZelHistoryCluster *cluster = first.createCluster();
    QSignalSpy historyChanged(cluster, &ZelHistoryCluster::historyChanged);
    cluster->setHistory(&second);
    QCOMPARE(first.clusterNesting(), 0);
    QCOMPARE(second.clusterNesting(), 1);
    QCOMPARE(historyChanged.count(), 1);
    // Setting the history it already has does nothing; the spy still counts one signal.
    cluster->setHistory(&second);
    QCOMPARE(historyChanged.count(), 1);
    delete cluster;
    QCOMPARE(second.clusterNesting(), 0);
}

// A script may hold the object longer than the document lives. The history clears the object's
// pointer when it goes, so that deleting the object later does not reach into freed memory.
void tst_ZelHistory::clusterObjectSurvivesItsHistory()
{
    auto *history = new ZelHistory;
    ZelHistoryCluster *cluster = history->createCluster();
    QSignalSpy historyChanged(cluster, &ZelHistoryCluster::historyChanged);
    delete history;
    QCOMPARE(historyChanged.count(), 1);
    QCOMPARE(cluster->history(), nullptr);
    // The flag keeps its value; only the link to the history is gone.
    QVERIFY(cluster->cluster());
    delete cluster;
}

void tst_ZelHistory::clustersWhileScrollingChangeNothing()
{
    // Opening during undo or redo has no effect, and neither has its close.
    ZelHistory history;
    TestNode node(nullptr, &history);
    node.setCount(1);
    // Connected after the first setCount, so the handler meets the undo and not the recording.
    QObject::connect(&node, &TestNode::countChanged, &history, [&history] {
        if (history.isScrolling()) {
            // Tries both ways of opening a cluster, the guard and the object, and closes both
            // before the undo continues.
            ZelHistory::ClusterGuard guard(&history);
            delete history.createCluster();
        }
    });
    history.rewind();
    QCOMPARE(history.clusterNesting(), 0);
    QCOMPARE(node.count(), 0);
}

// Produces each kind of record in the list below, writes them, reads them into a second history
// and compares the two.
void tst_ZelHistory::jsonRoundTrip()
{
    TestDocument document;
    ZelHistory &history = *document.history();
    TestNode *a = document.addNode(0);
    TestNode *b = document.addNode(1);
    a->setCount(3);
    a->setLabel(QStringLiteral("pump"));
    a->setColor(QColor(Qt::green));
    a->setRatio(0.25);
    a->setPeer(b);
    // A plain QObject without an id in the history, so the reference to it gets a different record
    // type than the one to a tracked peer.
    QObject external;
    a->setExternal(&external);
    a->settings()->setText(QStringLiteral("snap"));
    a->recordSettingsTombstone();
    document.nodes()->move(0, 2);
    document.removeNode(0);

    const QJsonObject json = history.toJson();
    const QJsonArray array = json.value(QStringLiteral("history")).toArray();
    QCOMPARE(array.size(), history.records().size());
    QStringList types;
    for (const QJsonValue &element : array)
        types.append(element.toObject().value(QStringLiteral("@type")).toString());
    for (const char *expected :
         { "zel::ZelObjectCreated", "zel::ZelListInsert", "zel::ZelObjectChange<int>",
           "zel::ZelObjectChange<QString>", "zel::ZelObjectChange<QColor>",
           "zel::ZelObjectChange<double>", "zel::ZelObjectChangeRef", "zel::ZelObjectChangeExtRef",
           "zel::ZelObjectJsonTombstone", "zel::ZelListMove", "zel::ZelListRemove",
           "zel::ZelObjectDestroyed" })
        QVERIFY2(types.contains(QLatin1String(expected)), expected);

    // A history without a document. The records are compared but not replayed, so none of their
    // ids needs an object.
    ZelHistory copy;
    copy.fromJson(json);
    // Reading applies nothing: all records lie ahead of the position, ready for forward.
    QCOMPARE(copy.position(), 0);
    QCOMPARE(copy.records().size(), history.records().size());
    // Writing what was read gives the same JSON again, so no written field is lost on the way.
    QCOMPARE(copy.toJson(), json);
    for (qsizetype i = 0; i < copy.records().size(); ++i) {
        QCOMPARE(copy.records().at(i)->metaType(), history.records().at(i)->metaType());
        // Read records do not merge, whatever they were before, so a later edit cannot alter them.
        QVERIFY(!copy.records().at(i)->mergeable);
        // Picks out the records of creation and destruction. Their class is restored from its
        // name, while the parent is not in the file and reads as 0.
        if (auto *lifetime = dynamic_cast<ZelObjectLifetime *>(copy.records().at(i))) {
            QCOMPARE(lifetime->createdAs, &TestNode::staticMetaObject);
            QCOMPARE(lifetime->parentId, 0);
        }
    }

    // Reading replaces what was there.
    copy.fromJson(QJsonObject());
    QVERIFY(copy.records().isEmpty());
}

void tst_ZelHistory::jsonBadInput_data()
{
    // Each row supplies one bad array element and the warning it has to cause. Some names are
    // plainly unknown; QString and QObject are known to Qt but are not a record and not a tracked
    // class.
    QTest::addColumn<QJsonValue>("element");
    QTest::addColumn<QString>("warning");
    QTest::newRow("unknown-type")
        << QJsonValue(QJsonObject { { "@type", "zel::NoSuchRecord" }, { "object", 1 } })
        << QStringLiteral("zel::ZelHistory::fromJson Unknown record type \"zel::NoSuchRecord\"");
    QTest::newRow("not-a-record")
        << QJsonValue(QJsonObject { { "@type", "QString" }, { "object", 1 } })
        << QStringLiteral("zel::ZelHistory::fromJson Not a record type \"QString\"");
    QTest::newRow("not-an-object")
        << QJsonValue(5) << QStringLiteral("zel::ZelHistory::fromJson Unknown record type \"\"");
    QTest::newRow("unknown-class")
        << QJsonValue(QJsonObject {
               { "@type", "zel::ZelObjectCreated" }, { "object", 1 }, { "class", "Nope" } })
        << QStringLiteral("zel::ZelHistory::fromJson Unknown class \"Nope\"");
    QTest::newRow("class-not-tracked")
        << QJsonValue(QJsonObject {
               { "@type", "zel::ZelObjectDestroyed" }, { "object", 1 }, { "class", "QObject" } })
        << QStringLiteral("zel::ZelHistory::fromJson Not a zel::ZelObject class \"QObject\"");
}

// One bad element costs only itself; reading continues with the next.
void tst_ZelHistory::jsonBadInput()
{
    QFETCH(QJsonValue, element);
    QFETCH(QString, warning);
    const QJsonObject good { { "@type", "zel::ZelObjectChange<int>" },
                             { "object", 4 },
                             { "cluster", 2 },
                             { "propIndex", 3 },
                             { "oldValue", 1 },
                             { "newValue", 2 } };
    ZelHistory history;
    QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    // Good records stand on both sides of the bad one. The second shows that reading went on, and
    // it moves up to index 1.
    history.fromJson(QJsonObject { { "history", QJsonArray { good, element, good } } });
    QCOMPARE(history.records().size(), 2);
    auto *change = dynamic_cast<ZelObjectChange<int> *>(history.records().at(1));
    QVERIFY(change);
    QCOMPARE(change->objectId, 4);
    QCOMPARE(change->cluster, 2);
    QCOMPARE(change->propIndex, 3);
    QCOMPARE(change->newValue, 2);
}

void tst_ZelHistory::clusterNumberAtTheTopOfTheRange()
{
    // A file may number its last cluster INT_MAX; the next edit must not count past it.
    ZelHistory history;
    TestNode node(nullptr, &history);
    history.fromJson(QJsonObject { { "history",
                                     QJsonArray { QJsonObject {
                                         { "@type", "zel::ZelObjectChange<int>" },
                                         { "object", 1 },
                                         { "cluster", std::numeric_limits<int>::max() },
                                         { "propIndex", 3 },
                                         { "oldValue", 0 },
                                         { "newValue", 1 } } } } });
    QCOMPARE(history.records().size(), 1);
    // The record read from the file lies ahead of position 0 and is dropped as redo tail, so one
    // record remains.
    node.setCount(5);
    QCOMPARE(history.records().size(), 1);
    // The new record shares the highest number. Adding 1 to it would overflow a signed int, which
    // is undefined behaviour.
    QCOMPARE(history.records().constFirst()->cluster, std::numeric_limits<int>::max());
    history.rewindCluster();
    QCOMPARE(node.count(), 0);
}

void tst_ZelHistory::writtenHistoryReplaysOnAFreshDocument()
{
    QJsonObject json;
    {
        TestDocument document;
        TestNode *a = document.addNode(0);
        TestNode *b = document.addNode(1);
        // The document has id 1 and its list id 2, so nodes start at 3. The lookups below and the
        // hand-written input files rely on these numbers.
        QCOMPARE(a->objectId(), 3);
        QCOMPARE(b->objectId(), 4);
        a->setCount(3);
        a->setLabel(QStringLiteral("pump"));
        b->setRatio(0.5);
        // The target index counts before the node is taken out: moving 0 to 2 turns a, b into b,
        // a. The removal that follows therefore destroys b, which has id 4.
        document.nodes()->move(0, 2);
        document.removeNode(0);
        // Taken before the block ends, because the history goes with its document.
        json = document.history()->toJson();
    }

    // Read back, the records carry neither parents nor list members: what replay re-creates
    // belongs to the history until the document closes.
    TestDocument fresh;
    ZelHistory &history = *fresh.history();
    history.fromJson(json);
    QCOMPARE(history.records().size(), json.value("history").toArray().size());
    while (history.position() > 0)
        history.rewind();
    while (history.position() < history.records().size())
        history.forward();
    // Found by id, since replay makes a new object; the node that recorded the changes no longer
    // exists.
    auto *a = qobject_cast<TestNode *>(history.lookup(3));
    QVERIFY(a);
    QCOMPARE(a->count(), 3);
    QCOMPARE(a->label(), QStringLiteral("pump"));
    QCOMPARE(history.lookup(4), nullptr);
    while (history.position() > 0)
        history.rewind();
    // Undoing back past its creation removes the node and frees its id for the next replay.
    QCOMPARE(history.lookup(3), nullptr);
    replayBothWays(history);
    QVERIFY(history.lookup(3));
    // Replay has left the document and its list alone: they held their ids before the file was
    // read, and no record creates them.
    QCOMPARE(history.lookup(1), &fresh);
    QCOMPARE(history.lookup(2), fresh.nodes());
    // Closing the document (leaving the scope) destroys every re-created object before the
    // history, without "Tracked object outlives its history".
}

// Pairs each file of the data directory with its expected outcome by file name. The rows come from
// the directory and not from the table, so a file without an entry shows up.
void tst_ZelHistory::malformedHistories_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("parseError");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("records");

    // Each input with what reading and replaying it must say, every warning once per time it
    // is given (replay runs forward, back and forward again).
    struct Expectation
    {
        // Empty means that the input parses as JSON; otherwise it is the parser's own message and
        // nothing is read into a history.
        QString parseError;
        QStringList warnings;
        // How many records survive reading, counted before replay.
        int records = 0;
    };
    const QString refusedDocument = QStringLiteral(
        "zel::ZelObjectLifetime::deleteObject Refused to delete TestDocument(1) (its creation is "
        "not recorded)");
    const QString refusedList = QStringLiteral(
        "zel::ZelObjectLifetime::deleteObject Refused to delete zel::ZelList(2) (its creation is "
        "not recorded)");
    // The record names one class and the object under that id has another, so the object is kept.
    const QString refusedWrongClass = QStringLiteral(
        "zel::ZelObjectLifetime::deleteObject Refused to delete TestNode(3) recorded as "
        "zel::ZelList");
    // The counterpart of a refused deletion. Undo wants to re-create the object, finds the id
    // still taken and refuses as well. One bad destruction thus warns three times in a replay:
    // refused to delete, refused to create, refused to delete.
    const auto idInUse = [](const char *className, const char *existing) {
        return QStringLiteral("zel::ZelHistory::createObject Refused to create %1 under an id in "
                              "use: %2")
            .arg(QLatin1String(className), QLatin1String(existing));
    };
    // The argument is the debug output of the JSON value, for example "double, -1".
    const auto invalidId = [](const char *value) {
        return QStringLiteral("zel::ZelHistory::fromJson Invalid object id QJsonValue(%1)")
            .arg(QLatin1String(value));
    };
    // Undoing a move turns it round, and the target counts before the element is taken out: 0 -> 5
    // is undone as 4 -> 0, and -1 -> -3 as -3 -> 0. For 2147483647 -> 0 the target would be one
    // above the largest int, so it stays at 2147483647.
    const QString badMove = QStringLiteral("zel::ZelList::move Invalid 'from' index: ");
    const QHash<QString, Expectation> expectations {
        { "destroyed-document.json",
          { {}, { refusedDocument, idInUse("TestDocument", "TestDocument(1)"), refusedDocument },
            1 } },
        { "destroyed-document-list.json",
          { {}, { refusedList, idInUse("zel::ZelList", "zel::ZelList(2)"), refusedList }, 1 } },
        { "destroyed-wrong-class.json",
          { {},
            { refusedWrongClass, idInUse("zel::ZelList", "TestNode(3)"), refusedWrongClass },
            2 } },
        { "created-over-document.json",
          { {},
            { idInUse("TestNode", "TestDocument(1)"), refusedDocument,
              idInUse("TestNode", "TestDocument(1)") },
            1 } },
        // Valid, but closing the document aborted: the node had no parent.
        { "created-without-parent.json", { {}, {}, 2 } },
        { "truncated.json", { QStringLiteral("unterminated string"), {}, 0 } },
        { "deep-nesting.json", { QStringLiteral("too deeply nested document"), {}, 0 } },
        { "unknown-record-type.json",
          { {},
            { QStringLiteral(
                  "zel::ZelHistory::fromJson Unknown record type \"zel::ZelObjectErased\""),
              QStringLiteral("zel::ZelHistory::fromJson Not a record type \"QObject*\"") },
            0 } },
        { "unknown-class.json",
          { {},
            { QStringLiteral("zel::ZelHistory::fromJson Unknown class \"NoSuchNode\""),
              QStringLiteral(
                  "zel::ZelHistory::fromJson Not a zel::ZelObject class \"QObject\"") },
            0 } },
        { "record-not-an-object.json",
          { {},
            { QStringLiteral("zel::ZelHistory::fromJson Unknown record type \"\""),
              badMove + "0 -> 5 Len 0", badMove + "4 -> 0 Len 0", badMove + "0 -> 5 Len 0" },
            1 } },
        { "history-not-an-array.json",
          { {},
            { QStringLiteral("zel::ZelHistory::fromJson Expected an array of records: "
                             "QJsonValue(object, QJsonObject({\"@type\":"
                             "\"zel::ZelObjectDestroyed\",\"class\":\"TestDocument\","
                             "\"object\":1}))") },
            0 } },
        { "id-of-wrong-type.json",
          { {}, { invalidId("string, \"1\""), invalidId("array, QJsonArray([2])") }, 0 } },
        { "huge-ids.json", { {}, { invalidId("double, 1e+300") }, 2 } },
        // Moves at the ends of int: refused, replayed both ways without overflowing.
        { "extreme-move-indexes.json",
          { {},
            { badMove + "2147483647 -> 0 Len 0", badMove + "-2147483648 -> 2147483647 Len 0",
              badMove + "2147483646 -> -2147483648 Len 0", badMove + "0 -> 2147483647 Len 0",
              badMove + "2147483647 -> 0 Len 0", badMove + "-2147483648 -> 2147483647 Len 0" },
            2 } },
        { "negative-ids.json",
          { {},
            { invalidId("double, -1"), invalidId("double, -1"),
              QStringLiteral("zel::ZelList::insert Invalid index -1"),
              QStringLiteral("zel::ZelList::insert Invalid index -1"),
              QStringLiteral("zel::ZelList::remove Index out of bounds -1"),
              badMove + "-1 -> -3 Len 0", badMove + "-3 -> 0 Len 0", badMove + "-1 -> -3 Len 0" },
            2 } },
    };

    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/undohistory"));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    // A wrong data path fails here instead of leaving the inputs untested.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files) {
        // A file missing from the table gets a marker as its parse error, which the test function
        // turns into a failure.
        const Expectation expected = expectations.value(file, Expectation { QStringLiteral("<unlisted>"), {}, 0 });
        QTest::newRow(qPrintable(file)) << dir.filePath(file) << expected.parseError
                                        << expected.warnings << expected.records;
    }
}

// Reads one input into a new document and replays it forward, back and forward, then checks that
// the document itself is still there.
void tst_ZelHistory::malformedHistories()
{
    QFETCH(QString, path);
    QFETCH(QString, parseError);
    QFETCH(QStringList, warnings);
    QFETCH(int, records);
    QVERIFY2(parseError != QLatin1String("<unlisted>"), "every input needs its expectation");

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &error);
    // The parser reports success with a text too, so an empty expectation is replaced by that
    // text.
    QCOMPARE(error.errorString(), parseError.isEmpty() ? QStringLiteral("no error occurred")
                                                       : parseError);

    // Provides the ids 1 and 2 that several inputs try to delete or reuse.
    TestDocument document;
    ZelHistory &history = *document.history();
    if (error.error == QJsonParseError::NoError) {
        // Announced before reading, since both reading and replaying warn. Each call covers one
        // message, so a warning that comes twice is listed twice, and one that does not come fails
        // the row.
        for (const QString &warning : std::as_const(warnings))
            QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
        history.fromJson(json.object());
        QCOMPARE(history.records().size(), records);
        replayBothWays(history);
    }
    // The document is whole and closes cleanly when it leaves the scope.
    QCOMPARE(history.lookup(1), &document);
    QCOMPARE(history.lookup(2), document.nodes());
    QCOMPARE(document.nodes()->objectId(), 2);
}

// Undoing a removal builds a new node with the old id and parent and puts it back into the list.
void tst_ZelHistory::createObjectThroughFactory()
{
    TestDocument document;
    ZelHistory &history = *document.history();
    TestNode *node = document.addNode(0);
    // Saved now, because removeNode destroys the node and leaves the pointer dangling.
    const int id = node->objectId();
    const int parentId = node->parentId();
    document.removeNode(0);
    QCOMPARE(history.lookup(id), nullptr);
    // Takes back the removal but not the addition, although both happened at the same clock time.
    history.rewindCluster();
    auto *back = qobject_cast<TestNode *>(history.lookup(id));
    QVERIFY(back);
    QCOMPARE(back->parentId(), parentId);
    QVERIFY(back->objectCreationIsRecorded());
    QCOMPARE(document.nodes()->get(0), back);
}

// When the registered factory cannot make the class, the history constructs the object itself.
void tst_ZelHistory::createObjectFallsBack()
{
    ZelHistory history;
    ObjectFactoryRegistry registry;
    // A factory whose constructor signature the class lacks makes nothing.
    registry.registerDefaultFactory<ZelObject, int>(5);
    history.setFactoryRegistry(&registry);
    // Records the destruction of an object that never existed here, so that undoing it has to
    // create one with id 4.
    history.record(new ZelObjectDestroyed(4, &TestNode::staticMetaObject, 0));
    // A debug message would not fail the test by itself; announcing it makes its appearance a
    // requirement.
    QTest::ignoreMessage(QtDebugMsg,
                         "zel::ZelHistory::createObject Factory couldn't construct TestNode");
    history.rewind();
    auto *node = qobject_cast<TestNode *>(history.lookup(4));
    QVERIFY(node);
    QVERIFY(node->objectCreationIsRecorded());
    // The node has no parent to delete it, and a tracked object must not outlive its history.
    delete node;
}

// With no factory and no usable constructor, undo warns, creates nothing and leaves the history
// usable.
void tst_ZelHistory::createObjectFails()
{
    ZelHistory history;
    ObjectFactoryRegistry registry;
    history.setFactoryRegistry(&registry);
    history.record(new ZelObjectDestroyed(4, &Unconstructible::staticMetaObject, 0));
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::ZelHistory::createObject Failed to create Unconstructible");
    // The registry is empty, so nothing follows the colon in the list of factories.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Factories:$"));
    history.rewind();
    QCOMPARE(history.lookup(4), nullptr);
    QVERIFY(history.nodes().isEmpty());
    // Later records for the id only warn.
    history.record(new ZelObjectChange<int>(4, 1, 0, 1, false));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::ZelObjectChange<int>::prop .* ObjId 4 "
                                            "Error: Unknown object or object is NULL$"));
    // The failed undo still moved the position to 0, so the new change replaced the destruction
    // record. This step undoes that change, finds no object 4 and only warns.
    history.rewind();
}

// The dump shows at most 25 records on either side of the position, with a marker line at the
// position itself.
void tst_ZelHistory::dumpWindow()
{
    ZelHistory history;
    TestNode node(nullptr, &history);
    for (int i = 0; i < 60; ++i)
        recordPlain(node, i);
    for (int i = 0; i < 30; ++i)
        history.rewind();
    {
        MessageCapture capture;
        history.dump();
        const QStringList &lines = capture.lines();
        // Position 30 of 60 shows records 5 to 54: a heading, a line for the 5 skipped records, 50
        // records and the marker. The 5 records after the window get no line.
        QCOMPARE(lines.size(), 1 + 1 + 50 + 1);
        QCOMPARE(lines.at(0), QStringLiteral("History:"));
        QCOMPARE(lines.at(1), QStringLiteral("... 5 ..."));
        QCOMPARE(lines.at(2 + 25), QStringLiteral("  <-- VIEW"));
        QCOMPARE(lines.at(2),
                 QStringLiteral(" c: 0 n: 1 zel::ZelObjectChange<int> 3 5 -> 6 merge: 0"));
    }
    while (history.position() < 60)
        history.forward();
    {
        MessageCapture capture;
        history.dump();
        const QStringList &lines = capture.lines();
        // At the end only the 25 records before the position remain, and the marker comes last.
        QCOMPARE(lines.size(), 1 + 1 + 25 + 1);
        QCOMPARE(lines.constLast(), QStringLiteral("  <-- VIEW"));
    }
}

// The list of nodes is ordered by id, whatever the order in which they entered the table.
void tst_ZelHistory::nodesSorted()
{
    ZelHistory history;
    QList<TestNode *> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.append(new TestNode(nullptr, &history));
    // With its creation recorded, the deletion below leaves a record too, and the rewind can undo
    // it.
    nodes.at(1)->recordObjectCreated();
    delete nodes.takeAt(1);
    history.rewind(); // id 2 comes back, entered last into the table
    QList<int> ids;
    for (ZelObject *object : history.nodes())
        ids.append(object->objectId());
    QCOMPARE(ids, (QList<int> { 1, 2, 3, 4, 5 }));
    // Reads the same list through the property system, by name, as scripts do.
    QCOMPARE(history.property("nodes").value<QList<ZelObject *>>().size(), 5);
    // Includes the re-created node, to which the local list has no pointer. They all have to go
    // before the history does.
    qDeleteAll(history.nodes());
}

void tst_ZelHistory::objectOutlivingItsHistory()
{
    // Run in a child process: in a debug build the history asserts.
    QProcess child;
    // Starts this same program again; main recognises the flag and runs outliveHistory instead of
    // the tests.
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--outlive-history") });
    QVERIFY(child.waitForFinished(30000));
    const QByteArray errors = child.readAllStandardError();
    // Expected in both kinds of build, because the warning is written before the assertion stops
    // the process.
    QVERIFY2(errors.contains("zel::ZelHistory::~ZelHistory Tracked object outlives its history: "
                             "TestNode(1)"),
             errors.constData());
#ifdef QT_NO_DEBUG
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
#else
    // How an aborted process is reported depends on the platform: as a crash or as a nonzero exit
    // code.
    QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
#endif
}

// With --outlive-history: a document that forgot to detach its node before its history went.
// In a release build the node is detached and keeps working without the history.
static int outliveHistory(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    auto *history = new ZelHistory;
    auto *node = new TestNode(nullptr, history);
    node->recordObjectCreated();
    delete history;
    // The setter has to notice that the history is gone; a stale pointer would be followed here.
    node->setCount(2);
    // The exit code carries the result to the parent process, 0 for a detached node that still
    // takes changes.
    const bool detached = node->objectHistory() == nullptr && node->count() == 2;
    delete node;
    return detached ? 0 : 1;
}

// Written out instead of using a QtTest macro, because the flag has to be handled before qExec
// parses the arguments.
int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--outlive-history") == 0)
        return outliveHistory(argc, argv);
    // Needed by the tests that ask for the program's path and deliver posted events.
    QCoreApplication app(argc, argv);
    tst_ZelHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zelhistory.moc"
