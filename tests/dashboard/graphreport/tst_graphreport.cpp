/*
 * Checks what a graph tile contributes to a report. A GraphReportObject made from the graph and a
 * map of options renders to a fragment with HTML, one named drawing action, JSON data and a
 * section name. The helpers run that action on a text document, find the graphic it inserted and
 * paint it into an image to count the pixels. Expected numbers mostly rest on init(): the clock
 * stands at 10000, the window is 1000 to 2000, and parameter a has five samples in and around it.
 * The last case goes the whole way from a program statement to a PDF file.
 */
#include "../graphtestsupport.h"

#include "../../automation/sautomation/sautomationtestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/history/customgraphichandler.h"
#include "zel/history/report.h"

#include <QFile>
#include <QImage>
#include <QJSEngine>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace zel;

namespace {

// The size and draw callback read back from the document; a callback left unset means that no
// graphic was found.
struct Graphic
{
    double width = 0;
    double height = 0;
    CustomGraphicHandler::DrawCallback draw;
};

// Runs the fragment's one action at the end of a document of the given page width and margin,
// as the report renderer would at the placeholder, and returns the graphic it inserted.
Graphic insertInto(QTextDocument &document, const ReportFragment &fragment)
{
    Graphic graphic;
    // A fragment with no action or with several leaves the document untouched and gives an empty
    // graphic.
    if (fragment.actions.size() != 1)
        return graphic;
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    const QString name = fragment.actions.firstKey();
    // The action receives its own name and the place to insert at, here the end of the document
    // instead of a placeholder in a text.
    fragment.actions.first()(name, cursor);
    // The document keeps a custom graphic as a character whose format carries the object type and
    // properties, so every fragment of every block is searched. With several graphics the last one
    // would win.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.objectType() != CustomGraphicHandler::ObjectType)
                continue;
            graphic.width = format.doubleProperty(CustomGraphicHandler::WidthProperty);
            graphic.height = format.doubleProperty(CustomGraphicHandler::HeightProperty);
            graphic.draw = format.property(CustomGraphicHandler::DrawProperty)
                                   .value<CustomGraphicHandler::DrawCallback>();
        }
    }
    return graphic;
}

// How many pixels of a white picture the graphic painted.
int paintedPixels(const Graphic &graphic, QSize size = QSize(600, 400))
{
    // An RGB32 image reports each pixel with full alpha, as qRgb() builds it, so whole values can
    // be compared with white below.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&image);
        // The graphic is drawn into the rectangle given here, not into the size stored in the
        // document, so counts for different options refer to the same 600 by 400 area.
        graphic.draw(ReportObject::GraphicContext { &painter, QRectF(QPointF(0, 0), size) });
    }
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != qRgb(255, 255, 255);
    return painted;
}

// Turns null and NaN into -1, since NaN would not equal itself in a comparison. A real -1 looks
// the same, so the samples checked through this avoid it. An absent array gives an empty list.
QList<double> numbers(const QJsonValue &array)
{
    QList<double> result;
    for (const QJsonValue &v : array.toArray())
        result.append(v.isNull() || std::isnan(v.toDouble()) ? -1.0 : v.toDouble());
    return result;
}

} // namespace

class tst_GraphReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void options_data();
    void options();
    void liveWindow();
    void pictureSize_data();
    void pictureSize();
    void caption_data();
    void caption();
    void goneGraph();
    void removedParameter();
    void xyData();
    void programWritesPdf();

private:
    // Null if the graph makes a report object of another type. The result shares ownership, which
    // goneGraph() relies on when it lets go of its pointer.
    std::shared_ptr<GraphReportObject> reportOf(TileGraph *graph, const QVariantMap &options = {})
    {
        return std::dynamic_pointer_cast<GraphReportObject>(
                graph->createReportObject(options, m_js));
    }

    QJSEngine m_js;
    dashtest::GraphRig m_rig;
    std::unique_ptr<Dashboard> m_dashboard;
    // Belongs to m_dashboard; goneGraph() destroys it by resetting the dashboard in the middle of
    // the case.
    TileGraph *m_graph = nullptr;
    std::unique_ptr<Parameter> m_a;
};

void tst_GraphReport::init()
{
    // A fixed clock makes the end of a live window predictable: it is 10000 until a case moves the
    // time.
    dashtest::setTime(10000.0);
    m_dashboard = m_rig.dashboard();
    // autoScroll and fitData are off so that the time window and the Y range stay at the numbers
    // given here.
    m_graph = dashtest::addGraph(*m_dashboard,
                                 { { "autoScroll", false }, { "timeMin", 1000 },
                                   { "timeMax", 2000 }, { "axisYmin", -5 }, { "axisYmax", 5 },
                                   { "title", "Reactor" }, { "fitData", false } });
    m_a = m_rig.parameter(QStringLiteral("a"));
    m_graph->add(m_a.get());
    // One sample before the window, one on its start, one inside and two after it, so that cases
    // can see which neighbours are taken along.
    dashtest::fill(m_a.get(), { 900, 1000, 1500, 2500, 3000 }, { 1, 2, 3, 4, 5 });
}

void tst_GraphReport::cleanup()
{
    m_dashboard.reset();
    m_a.reset();
    // Gives the real clock back, as the test clock is shared by all users of the time base.
    TimeBase::resetTestClock();
}

// Each row lists only the fields it is about; options() leaves the others unchecked.
void tst_GraphReport::options_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QVariantMap>("expected");

    // An unknown option is ignored, and the fields come from the graph's settings or the defaults.
    // For a graph that does not scroll and has no X parameter, xmin and xmax equal the time
    // window.
    QTest::newRow("none") << QVariantMap { { "unknown", 3 } }
                          << QVariantMap { { "timeMin", 1000.0 }, { "timeMax", 2000.0 },
                                           { "xmin", 1000.0 }, { "xmax", 2000.0 },
                                           { "ymin", -5.0 }, { "ymax", 5.0 },
                                           { "width", 100.0 }, { "aspect_ratio", 200.0 / 3 },
                                           { "title", "Reactor" }, { "autoScroll", false },
                                           { "autoScrollPeriod", 60 } };
    // Options written in a program can arrive as text, so numeric text counts as a number.
    QTest::newRow("numbers as text") << QVariantMap { { "ymax", "7.5" }, { "width", "50" } }
                                     << QVariantMap { { "ymax", 7.5 }, { "width", 50.0 } };
    // Text or a list that gives no number becomes 0; it does not fall back to the graph's own
    // value, which for xmin would be 1000.
    QTest::newRow("no number") << QVariantMap { { "xmin", "abc" }, { "yorigin", QVariantList() } }
                               << QVariantMap { { "xmin", 0.0 }, { "yorigin", 0.0 } };
    // Infinity and NaN, as text or as a number, become 0 as well, so no field is left with a value
    // that is not finite.
    QTest::newRow("infinite and NaN")
            << QVariantMap { { "width", "inf" }, { "aspect_ratio", qQNaN() },
                             { "timeMax", "-inf" } }
            << QVariantMap { { "width", 0.0 }, { "aspect_ratio", 0.0 }, { "timeMax", 0.0 } };
    QTest::newRow("flags and texts")
            << QVariantMap { { "drawPadding", true }, { "overrideXAxisWithLogDomain", 1 },
                             { "title", 42 }, { "structured_section_name", "plant" } }
            << QVariantMap { { "drawPadding", true }, { "overrideXAxisWithLogDomain", true },
                             { "title", "42" }, { "structured_section_name", "plant" } };
    // A live graph with no positive period keeps its start: the window only grows.
    QTest::newRow("negative period")
            << QVariantMap { { "autoScroll", true }, { "autoScrollPeriod", -5 } }
            << QVariantMap { { "autoScrollPeriod", -5 }, { "timeMin", 1000.0 },
                             { "timeMax", 10000.0 }, { "xmin", 1000.0 }, { "xmax", 10000.0 } };
}

void tst_GraphReport::options()
{
    QFETCH(QVariantMap, options);
    QFETCH(QVariantMap, expected);

    const std::shared_ptr<GraphReportObject> report = reportOf(m_graph, options);
    QVERIFY(report);
    // The fields are gathered under their option names, so a key in a row that is missing here
    // yields an invalid variant and fails the comparison.
    const QVariantMap fields {
        { "timeMin", report->timeMin },       { "timeMax", report->timeMax },
        { "xmin", report->xmin },             { "xmax", report->xmax },
        { "ymin", report->ymin },             { "ymax", report->ymax },
        { "yorigin", report->yorigin },       { "width", report->width },
        { "aspect_ratio", report->aspect_ratio }, { "title", report->title },
        { "autoScroll", report->autoScroll }, { "autoScrollPeriod", report->autoScrollPeriod },
        { "drawPadding", report->drawPadding },
        { "overrideXAxisWithLogDomain", report->overrideXAxisWithLogDomain },
        { "structured_section_name", report->structured_section_name },
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(fields.value(it.key()) == it.value(),
                 qPrintable(it.key() + ": " + fields.value(it.key()).toString()));
    // The graph's settings are copied once.
    m_graph->setTitle(QStringLiteral("later"));
    // The graph's new title must not reach a report object that exists already.
    QVERIFY(report->title != QStringLiteral("later"));
}

void tst_GraphReport::liveWindow()
{
    m_graph->setAutoScroll(true);
    m_graph->setAutoScrollPeriod(60);
    dashtest::fill(m_a.get(), { 9000, 9800, 10500 }, { 1, 2, 3 });
    // The option's period of 300 replaces the graph's 60, and the window is counted back from the
    // clock: 10000 - 300 = 9700. The timeMin and timeMax options give way to it because the graph
    // scrolls.
    const std::shared_ptr<GraphReportObject> report
            = reportOf(m_graph, { { "autoScrollPeriod", 300 }, { "timeMin", 1 },
                                  { "timeMax", 2 } });
    QCOMPARE(report->timeMax, 10000.0);
    QCOMPARE(report->timeMin, 9700.0);
    QCOMPARE(report->xmin, 9700.0);
    QCOMPARE(report->xmax, 10000.0);
    // The moment is that of the making, not of the drawing.
    dashtest::setTime(20000.0);
    const QJsonObject data = report->render().data.toObject();
    // The window is still 9700 to 10000: 9800 lies inside, 9000 and 10500 are the nearest samples
    // on either side. A window taken at drawing time would start at 19700 and leave out 9000.
    QCOMPARE(numbers(data.value("ydata")[0]["times"]), (QList<double> { 9000, 9800, 10500 }));

    // An X-Y graph keeps its X range.
    auto x = m_rig.parameter(QStringLiteral("x"));
    m_graph->setXAxisData(x.get());
    m_graph->setAxisXmin(-1);
    m_graph->setAxisXmax(1);
    const std::shared_ptr<GraphReportObject> xy = reportOf(m_graph, { { "autoScrollPeriod", 300 } });
    // Made after the clock moved to 20000, so the time window starts at 20000 - 300, while the X
    // range is the one set on the graph.
    QCOMPARE(xy->timeMin, 19700.0);
    QCOMPARE(xy->xmin, -1.0);
    QCOMPARE(xy->xmax, 1.0);
}

void tst_GraphReport::pictureSize_data()
{
    QTest::addColumn<QVariantMap>("options");
    QTest::addColumn<QSizeF>("size");
    // A page 700 wide with margins of 50 leaves 600 for the text.
    QTest::newRow("defaults") << QVariantMap() << QSizeF(600, 400);
    // The aspect ratio is the height in percent of the picture's own width: 600 * 50 / 100 = 300
    // wide, then 300 * 66.67 / 100 = 200 high.
    QTest::newRow("half width") << QVariantMap { { "width", 50 } } << QSizeF(300, 200);
    QTest::newRow("square") << QVariantMap { { "aspect_ratio", 100 } } << QSizeF(600, 600);
}

void tst_GraphReport::pictureSize()
{
    QFETCH(QVariantMap, options);
    QFETCH(QSizeF, size);

    QTextDocument document;
    // Page size and margin are set before the action runs, since the picture's width is a share of
    // the text width found in the document.
    document.setPageSize(QSizeF(700, 1000));
    document.setDocumentMargin(50);
    const Graphic graphic = insertInto(document, reportOf(m_graph, options)->render());
    QCOMPARE(graphic.width, size.width());
    // QCOMPARE allows doubles a tiny difference, which absorbs the rounding of the 200 / 3 ratio.
    QCOMPARE(graphic.height, size.height());
    QVERIFY(graphic.draw);
    // A threshold well above zero, out of 240000 pixels, tells a drawn graph from a few stray
    // marks.
    QVERIFY(paintedPixels(graphic) > 1000);
}

// In the expected HTML %1 stands for the action's name, which caption() fills in because the name
// is known only after rendering.
void tst_GraphReport::caption_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("html");
    QTest::newRow("plain") << "Reactor" << "<center>${%1}<br><i>Reactor</i></center>";
    // The title is text, not markup: the characters with a meaning in HTML must arrive escaped.
    QTest::newRow("escaped") << "T < 5 & \"p\" > 2"
                             << "<center>${%1}<br><i>T &lt; 5 &amp; &quot;p&quot; &gt; 2</i>"
                                "</center>";
    QTest::newRow("none") << "" << "${%1}";
}

void tst_GraphReport::caption()
{
    QFETCH(QString, title);
    QFETCH(QString, html);

    const ReportFragment fragment = reportOf(m_graph, { { "title", title } })->render();
    QCOMPARE(fragment.actions.size(), 1);
    // The placeholder in the HTML and the key of the action have to be the same name, or the
    // graphic would have no place to go.
    QCOMPARE(fragment.html, html.arg(fragment.actions.firstKey()));
    QVERIFY(fragment.actions.firstKey().startsWith(QLatin1Char('_')));
}

// A report can outlive the graph it was asked to show. Both a graphic inserted before the graph
// went and a rendering afterwards must then yield nothing, without reaching for the destroyed
// tile.
void tst_GraphReport::goneGraph()
{
    std::shared_ptr<GraphReportObject> report = reportOf(m_graph, { { "structured_section_name", "s" } });
    QTextDocument document;
    document.setPageSize(QSizeF(700, 1000));
    const Graphic pending = insertInto(document, report->render());
    QVERIFY(pending.draw);
    // The action keeps the object alive after the report lets go of it.
    std::weak_ptr<GraphReportObject> weak = report;
    report.reset();
    // The fragment was a temporary and is gone by now; the callback held by the document and by
    // pending remains.
    QVERIFY(!weak.expired());

    // Destroys the graph with its dashboard; m_graph must not be used from here on.
    m_dashboard.reset();
    QCOMPARE(paintedPixels(pending), 0);
    // The pointer from lock() lasts to the end of this statement, long enough for the call. Even
    // the section name given as an option is then left out.
    const ReportFragment fragment = weak.lock()->render();
    QCOMPARE(fragment.html, QString());
    QVERIFY(fragment.actions.isEmpty());
    QVERIFY(fragment.data.isNull());
    QCOMPARE(fragment.section, QString());
}

void tst_GraphReport::removedParameter()
{
    // b joins the graph after a, so it is the second entry of ydata below.
    auto b = m_rig.parameter(QStringLiteral("b"));
    b->guiData()->setUnit(QStringLiteral("bar"));
    dashtest::fill(b.get(), { 1200 }, { 7 });
    m_graph->add(b.get());
    const std::shared_ptr<GraphReportObject> report = reportOf(m_graph, { { "structured_section_name", "plant" } });

    ReportFragment fragment = report->render();
    QCOMPARE(fragment.section, QStringLiteral("plant"));
    QJsonArray ydata = fragment.data.toObject().value("ydata").toArray();
    QCOMPARE(ydata.size(), 2);
    // The window with the nearest sample outside it on each side.
    QCOMPARE(numbers(ydata.at(0)["times"]), (QList<double> { 1000, 1500, 2500 }));
    // The sample at 900 is left out because 1000 already sits on the window's start; after the end
    // only 2500, the nearer of two, is taken.
    QCOMPARE(numbers(ydata.at(0)["values"]), (QList<double> { 2, 3, 4 }));
    QCOMPARE(ydata.at(0)["name"].toString(), QStringLiteral("a"));
    QCOMPARE(ydata.at(1)["unit"].toString(), QStringLiteral("bar"));
    QVERIFY(ydata.at(1)["displayUnitTransform"].toObject().contains("scale"));
    // The key xdata appears only for a graph with an X parameter.
    QVERIFY(!fragment.data.toObject().contains("xdata"));

    b.reset();
    // The same report object is rendered again: its settings are fixed, but the parameters are
    // looked up at each rendering, so the destroyed b has dropped out.
    fragment = report->render();
    ydata = fragment.data.toObject().value("ydata").toArray();
    QCOMPARE(ydata.size(), 1);
    QCOMPARE(ydata.at(0)["name"].toString(), QStringLiteral("a"));
    QTextDocument document;
    document.setPageSize(QSizeF(700, 1000));
    QVERIFY(paintedPixels(insertInto(document, fragment)) > 1000);
}

void tst_GraphReport::xyData()
{
    auto x = m_rig.parameter(QStringLiteral("x"));
    // X rises by 1 for every 100 seconds, with samples only far outside the window, so each X
    // value expected below must be interpolated.
    dashtest::fill(x.get(), { 0, 4000 }, { 0, 40 });
    m_graph->setXAxisData(x.get());
    const QJsonObject data = reportOf(m_graph)->render().data.toObject();
    const QJsonObject a = data.value("ydata")[0].toObject();
    // X is computed at the times of a's samples: 1000, 1500 and 2500 seconds give 10, 15 and 25.
    QCOMPARE(numbers(a["interpolated_xdata_values"]), (QList<double> { 10, 15, 25 }));
    const QJsonObject xdata = data.value("xdata").toObject();
    QCOMPARE(numbers(xdata["times"]), (QList<double> { 0, 4000 }));
    // The X parameter carries its own samples only; interpolated values belong to the plotted
    // series.
    QVERIFY(!xdata.contains("interpolated_xdata_values"));

    // Without samples of the X parameter there is nothing to interpolate.
    dashtest::historyOf(x.get())->clear();
    const QJsonObject empty = reportOf(m_graph)->render().data.toObject();
    // Each of a's three samples keeps its place, with a gap that numbers() shows as -1, so the
    // arrays stay equally long.
    QCOMPARE(numbers(empty.value("ydata")[0]["interpolated_xdata_values"]),
             (QList<double> { -1, -1, -1 }));
    // The X parameter is still listed, with no samples, as it exists and has merely lost its
    // history.
    QCOMPARE(numbers(empty.value("xdata")["times"]), QList<double>());

    // A gone X parameter leaves a time plot.
    x.reset();
    QVERIFY(!reportOf(m_graph)->render().data.toObject().contains("xdata"));
}

void tst_GraphReport::programWritesPdf()
{
    // The locals are destroyed in reverse order: the dashboard goes before the factories and the
    // rig whose objects it points to, and the folder goes last.
    QTemporaryDir dir;
    sautomationtest::Rig rig;
    ProcessManager *manager = rig.programs.manager;
    HistoryManager *history = manager->historyManager();
    history->setConfirmedFolders({ dir.path() });
    history->setLoggingPath(dir.path());
    ObjectFactoryRegistry factories;
    // Built with the program manager's name registry, so that the statement below can find the
    // graph by its name "G".
    Dashboard dashboard(nullptr, manager->nameRegistry(), &factories, manager, history);
    TileGraph *graph = dashtest::addGraph(dashboard, { { "name", "G" }, { "autoScroll", false },
                                                       { "timeMin", 1000 }, { "timeMax", 2000 } });
    Parameter *p = rig.parameter(QStringLiteral("p"));
    dashtest::fill(p, { 1000, 1500, 2000 }, { 1, 3, 2 });
    graph->add(p);

    Program *program = rig.program(QStringLiteral("P"), {});
    auto *statement = new Statement(program->sequence(), program->history());
    statement->setCommand(QStringLiteral("REPORT_GRAPH"));
    statement->setParameter(QStringLiteral("graph"), QStringLiteral("G"));
    statement->setParameter(QStringLiteral("width"), QStringLiteral("50"));
    // The angle brackets put the escaping of the caption on the way to the PDF as well.
    statement->setParameter(QStringLiteral("title"), QStringLiteral("'Run <1>'"));
    program->sequence()->append(statement);
    // Runs after the graph statement in the sequence, so the report already holds the graph when
    // it is saved. The relative name lands in the logging folder set above.
    programtest::Programs::addEval(program,
                                   QStringLiteral("return Automation.reportSave('graph.pdf')"));
    const ProgramResult result = rig.runToEnd(program);
    // Checked before the file, so that a failing program shows its own message and not just a
    // missing PDF.
    QCOMPARE(result.exception, QString());
    QCOMPARE(result.result, QVariant(QString()));
    QFile pdf(dir.filePath(QStringLiteral("graph.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // A valid header alone would also fit a nearly empty file; the size asks for some content.
    QVERIFY(bytes.size() > 2000);
}

QTEST_MAIN(tst_GraphReport)
#include "tst_graphreport.moc"
