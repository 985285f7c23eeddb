/*
 * Checks how a graph tile writes its parameters' histories to a JSON file and reads them back. The
 * file is one object keyed by parameter name, each entry holding parallel arrays of times and
 * values. Before each case a new dashboard gets a graph that plots a and b; x exists but is
 * plotted or made the X parameter only by the cases that need it. Cases fill histories, export or
 * import through the graph, then compare the file or the histories, including what must survive an
 * import that is refused.
 */
#include "../graphtestsupport.h"
#include "../../support/savedfilemessage.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace zel;

namespace {

// A file that cannot be opened and one that holds no JSON object both give an empty object, so a
// caller that expects an empty result cannot tell them apart.
QJsonObject readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// QVERIFY returns from this helper only: on failure the case is marked failed but its remaining
// lines still run.
void writeFile(const QString &path, const QJsonObject &json)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(json).toJson());
}

// The arrays are taken as they are, so a case can pass unequal lengths or values that are no
// numbers.
QJsonObject entry(const QJsonArray &times, const QJsonArray &values)
{
    return QJsonObject { { "times", times }, { "values", values } };
}

} // namespace

class tst_GraphData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void exportWithoutHistories();
    void exportXyGraph();
    void roundTripIsExact();
    void importEntries();
    void brokenFile_data();
    void brokenFile();
    void unwritablePath();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    dashtest::GraphRig m_rig;
    std::unique_ptr<Dashboard> m_dashboard;
    // Belongs to m_dashboard and dangles once that is reset; init() sets it anew for the next
    // case.
    TileGraph *m_graph = nullptr;
    std::unique_ptr<Parameter> m_a;
    std::unique_ptr<Parameter> m_b;
    std::unique_ptr<Parameter> m_x;
    // Lives as long as the test object, not one case, so files stay behind and each case uses file
    // names of its own.
    QTemporaryDir m_dir;
};

void tst_GraphData::init()
{
    m_dashboard = m_rig.dashboard();
    m_graph = dashtest::addGraph(*m_dashboard);
    m_a = m_rig.parameter(QStringLiteral("a"));
    m_b = m_rig.parameter(QStringLiteral("b"));
    m_x = m_rig.parameter(QStringLiteral("x"));
    m_graph->add(m_a.get());
    m_graph->add(m_b.get());
}

void tst_GraphData::cleanup()
{
    m_dashboard.reset();
    m_a.reset();
    m_b.reset();
    m_x.reset();
}

// A graph whose parameters have no history still exports successfully, as an empty object.
void tst_GraphData::exportWithoutHistories()
{
    QVERIFY(m_graph->exportJson(path("empty.json")));
    // Opened here and not through readFile(), whose empty object for a missing file would let this
    // comparison pass without any export.
    QFile file(path("empty.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(file.readAll()).object(), QJsonObject());
    // Exporting starts no history.
    QVERIFY(!m_a->getComponent(Parameter::CID_History));
    QVERIFY(!m_b->getComponent(Parameter::CID_History));
}

void tst_GraphData::exportXyGraph()
{
    dashtest::fill(m_a.get(), { 1, 2, 3 }, { 10, 20, 30 });
    dashtest::fill(m_x.get(), { 1, 2.5 }, { -1, 1 });
    // x is plotted and is the X parameter as well, two reasons to be exported under one key.
    m_graph->add(m_x.get());
    m_graph->setXAxisData(m_x.get());
    ztest::SavedFileMessages messages;
    // Also a check: Qt Test fails the case if the announced message never comes.
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable("[dashboard] Graph data exported to " + path("xy.json")));
    QVERIFY(m_graph->exportJson(path("xy.json")));
    // The export is named with the way to its folder.
    const zel::DebugLogRow *row = nullptr;
    // The row may turn up after the export has returned, hence the polling; newest() can be null
    // until then.
    QTRY_VERIFY((row = ztest::SavedFileMessages::newest()) && row->path == path("xy.json"));
    ztest::SavedFileMessages::openFolderOf(*row);
    // What gets opened is the folder around the file, not the file itself.
    QTRY_COMPARE(messages.opened, QList<QUrl>({ QUrl::fromLocalFile(m_dir.path()) }));
    const QJsonObject json = readFile(path("xy.json"));
    // b has no history; x, plotted and the X parameter, is there once.
    QCOMPARE(json.keys(), (QStringList { "a", "x" }));
    QCOMPARE(json.value("a").toObject(), entry({ 1, 2, 3 }, { 10, 20, 30 }));
    QCOMPARE(json.value("x").toObject(), entry({ 1, 2.5 }, { -1, 1 }));
}

void tst_GraphData::roundTripIsExact()
{
    // Near 1.7e9 neighbouring doubles lie about 2.4e-7 apart, so these fractions survive only if
    // the text carries all significant digits.
    const std::vector<double> times { 1.7e9 + 0.001, 1.7e9 + 0.1234567891, 1.7e9 + 3 };
    const std::vector<double> values { 0.1, -3.0e-300, 12345.678901234567 };
    dashtest::fill(m_a.get(), times, values);
    // JSON has no number for NaN, so this sample tests that a gap keeps its place in the file.
    dashtest::fill(m_b.get(), { 5 }, { qQNaN() });
    QVERIFY(m_graph->exportJson(path("run.json")));
    // Emptied first, so that the samples found below can only come from the file.
    m_graph->clearHistory();
    QCOMPARE(dashtest::historyOf(m_a.get())->count(), 0);

    QVERIFY(m_graph->importJson(path("run.json")));
    // Vectors of doubles compare with ==, without the tolerance QCOMPARE grants single doubles.
    QCOMPARE(dashtest::historyOf(m_a.get())->times(), times);
    QCOMPARE(dashtest::historyOf(m_a.get())->values(), values);
    QCOMPARE(dashtest::historyOf(m_b.get())->count(), 1);
    // NaN is unequal to itself, so it needs isnan() instead of a comparison.
    QVERIFY(std::isnan(dashtest::historyOf(m_b.get())->values().front()));
}

void tst_GraphData::importEntries()
{
    auto other = m_rig.parameter(QStringLiteral("other"));
    dashtest::fill(m_a.get(), { 1 }, { 1 });
    dashtest::fill(m_b.get(), { 2 }, { 2 });
    dashtest::fill(other.get(), { 3 }, { 3 });
    // x is not added to the graph here, so it can be reached only as the X parameter.
    m_graph->setXAxisData(m_x.get());
    dashtest::fill(m_x.get(), { 4 }, { 4 });
    writeFile(path("in.json"),
              QJsonObject { { "a", QJsonObject() },
                            { "b", entry({}, {}) },
                            { "other", entry({ 9 }, { 9 }) },
                            { "x", entry({ 7, 8 }, { "seven", 8 }) } });
    // True although the entry for a holds nothing and the one for other is passed over: neither
    // makes the import fail.
    QVERIFY(m_graph->importJson(path("in.json")));
    // An empty entry leaves the history, empty arrays empty it.
    QCOMPARE(dashtest::historyOf(m_a.get())->values(), (std::vector<double> { 1 }));
    QCOMPARE(dashtest::historyOf(m_b.get())->count(), 0);
    // A parameter the graph does not plot is left alone.
    QCOMPARE(dashtest::historyOf(other.get())->values(), (std::vector<double> { 3 }));
    // The X parameter is read too; a value that is no number becomes a gap.
    QCOMPARE(dashtest::historyOf(m_x.get())->times(), (std::vector<double> { 7, 8 }));
    // Only the value is lost: "seven" at time 7 turns into NaN, while the time 7 and the sample at
    // 8 stay.
    QVERIFY(std::isnan(dashtest::historyOf(m_x.get())->values().front()));
}

// The column "read" is the expected return of importJson(), and "warning" is a regular expression,
// so its "$" ties the text to the end of the message.
void tst_GraphData::brokenFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("warning");
    // The reader's own test covers every file of the folder; through the graph one of each
    // kind: a file that is no object, and an entry refused before anything is cleared.
    QTest::newRow("truncated") << "truncated.json" << false
                               << "holds no JSON object; nothing loaded$";
    // The file as a whole is read, hence true, though its entry is refused and the history left as
    // it was.
    QTest::newRow("unequal arrays") << "unequal-arrays.json" << true
                                    << "has a different number of times and values; left";
    QTest::newRow("missing file") << "no-such-file.json" << false << "";
}

void tst_GraphData::brokenFile()
{
    QFETCH(QString, file);
    QFETCH(bool, read);
    QFETCH(QString, warning);
    dashtest::fill(m_a.get(), { 5 }, { 99 });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    QCOMPARE(m_graph->importJson(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historyjson/")
                                 + file),
             read);
    // The sample from before the import has to survive in every row, whether the file or just an
    // entry was refused.
    QCOMPARE(dashtest::historyOf(m_a.get())->values(), (std::vector<double> { 99 }));
}

// A folder in the file's place stops the write even for root, whom missing permissions would not
// stop.
void tst_GraphData::unwritablePath()
{
    dashtest::fill(m_a.get(), { 5 }, { 99 });
    // A folder stands where the file would go.
    QVERIFY(QDir(m_dir.path()).mkdir("taken.json"));
    ztest::SavedFileMessages messages;
    QVERIFY(!m_graph->exportJson(path("taken.json")));
    // No message tells of a file that is not there.
    const zel::DebugLogRow *row = ztest::SavedFileMessages::newest();
    // The newest row may be absent or stem from an earlier export, so only its path is checked,
    // not that there is none.
    QVERIFY(!row || row->path != path("taken.json"));
}

QTEST_MAIN(tst_GraphData)
#include "tst_graphdata.moc"
