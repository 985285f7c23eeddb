/*
 * Saves reports into a temporary folder and reads the files back, the PDFs through poppler's
 * command line tools and the data files byte by byte. Each test gets a new folder, report and
 * script engine from init(), fills the report's contents and saves. The helper save() first
 * announces the log messages of a successful save and then returns the report's error text, which
 * is empty on success. Tests of failing saves call the report directly, since those messages would
 * not come. The clock is set once for the whole run, so the time in the default header can be
 * compared exactly.
 */
#include "../../core/scripttestsupport.h"
#include "../../support/savedfilemessage.h"

#include "zel/core/script/scriptextensions.h"
#include "zel/history/customgraphichandler.h"
#include "zel/history/imagereference.h"
#include "zel/history/report.h"
#include "zel/history/reportdocument.h"
#include "zel/history/reportobjects.h"
#include "zel/history/reporttemplate.h"
#include "zel/history/sreportobject.h"
#include "zel/serialize/nameregistry.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

#include <cmath>

using namespace zel;

namespace {

// Output of a poppler tool run on a file; empty when the tool failed.
QString poppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // waitForFinished() returns false when the tool could not start as well as after 60 seconds. A
    // tool that ran but printed nothing also gives an empty result, so the warning is what tells
    // the two apart.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning() << tool << arguments << process.readAllStandardError();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString infoField(const QString &pdf, const QString &field)
{
    // With the multiline option "^" and "$" match at every line, so "Pages:   3" gives "3". The
    // blanks are matched as "[ \t]" because "\s" would also take the line break, and an empty
    // field would then return the next line. A missing field gives an empty string.
    const QRegularExpression line(QStringLiteral("^%1:[ \\t]*(.*)$").arg(field),
                                  QRegularExpression::MultilineOption);
    return line.match(poppler(QStringLiteral("pdfinfo"), { pdf })).captured(1).trimmed();
}

int pageCountOf(const QString &pdf)
{
    // A failed tool or a missing field gives 0, which no saved report is expected to have.
    return infoField(pdf, QStringLiteral("Pages")).toInt();
}

// The text of one page, or of the whole document when `page` is 0, words joined by single
// blanks.
QString textOf(const QString &pdf, int page = 0)
{
    QStringList arguments;
    if (page > 0)
        arguments << "-f" << QString::number(page) << "-l" << QString::number(page);
    // The final "-" sends the text to standard output. simplified() turns line breaks into blanks,
    // so expected texts do not depend on where a line wraps.
    arguments << pdf << "-";
    return poppler(QStringLiteral("pdftotext"), arguments).simplified();
}

// The top of the first word `word` on page 1, in points from the top, or -1.
double topOf(const QString &pdf, const QString &word)
{
    // With -bbox each word is an element of its own carrying its box, so `word` must not contain
    // blanks. An element with yMin="50.4" gives 50.4.
    const QString boxes = poppler(QStringLiteral("pdftotext"),
                                  { "-bbox", "-f", "1", "-l", "1", pdf, "-" });
    const QRegularExpression box(
            QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"([0-9.]+)\"[^>]*>%1</word>")
                    .arg(QRegularExpression::escape(word)));
    const QRegularExpressionMatch match = box.match(boxes);
    // -1 lies outside the bands the callers test for, so a word that was not found fails there.
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

std::shared_ptr<ReportObject> htmlObject(const QString &html, const QJsonValue &data = {},
                                         const QString &section = {})
{
    // Makes a part without actions. Its `data` reaches the data file when `section` is given; with
    // the default empty section the part appears in the PDF alone.
    auto object = std::make_shared<SimpleReportObject>();
    object->fragment.html = html;
    object->fragment.data = data;
    object->fragment.section = section;
    return object;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A missing file reads like an empty one. The expected contents in these tests are not empty,
    // so a missing file still fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The project's picture store as a report sees it: one image under one name.
class OneImage : public ImageRefProvider
{
public:
    QImage image;
    QImage requestImage(const QUrl &url, QSize *naturalSize, const QSize &) override
    {
        const QImage found = url.path() == QLatin1String("/Logo") ? image : QImage();
        if (naturalSize)
            *naturalSize = found.size();
        return found;
    }
};

QImage pattern(Qt::GlobalColor color)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The images embedded in a PDF, as poppler lists them (after its two heading lines).
int embeddedImages(const QString &pdf)
{
    const QStringList lines = poppler(QStringLiteral("pdfimages"), { "-list", pdf })
                                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // When the tool fails there are no lines at all and the result is -2, so a failure cannot pass
    // for a PDF with 0 images.
    return int(lines.size()) - 2;
}

} // namespace

// Saving a report: the PDF pages with header and footer as poppler reads them back, page
// breaks, the data file, the output switches and failures.
class tst_ReportRender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyReportHasDefaultHeaderAndFooter();
    void contentInOrderAndEscaped();
    void explicitPageBreaks();
    void longReportNumbersEveryPage();
    void graphicsAreDrawnIntoThePage();
    void ownHeaderAndFooter();
    void switches_data();
    void switches();
    void clearOnSave();
    void unopenablePathFails();
    void savedReportNamedWithItsFolder_data();
    void savedReportNamedWithItsFolder();
    void missingFolderIsNamed();
    void layoutSettersAndDocumentSetup();
    void clearKeepsPathAndSwitches();
    void templateImagesOnlyFromTheProject_data();
    void templateImagesOnlyFromTheProject();

private:
    QString base(const QString &name) const { return m_dir->filePath(name); }
    QString save();
    void expectSaved(const QString &path);

    stest::BareScripts m_scripts;
    // This and the next two members are made anew by init() and released by cleanup(), while
    // m_scripts lasts for the whole run.
    std::unique_ptr<Report> m_report;
    std::unique_ptr<ScriptEngine> m_engine;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ReportRender::initTestCase()
{
    // Skipping in initTestCase() skips all tests of the class. pdfinfo stands for the other
    // poppler tools used here, which come in the same package.
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("poppler-utils is not installed");
    registerScriptExtensions();
    // 2026-03-04 05:06:07 UTC
    stest::setTime(1772600767.0);
}

void tst_ReportRender::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_report = std::make_unique<Report>();
    m_engine = m_scripts.newEngine();
    QJSEngine *js = m_engine->jsEngine();
    js->evaluate(QStringLiteral("var configReads = 0;"));
    // The installation's configuration as scripts see it: two texts, reads counted.
    const QJSValue config = js->evaluate(QStringLiteral(
            "({ get systemId() { ++configReads; return 'RIG-7'; },"
            "   get user() { ++configReads; return 'ada & bob'; } })"));
    // The outer parentheses in the script make the braces an object literal; without them they
    // would be read as a block. Because the getters count, a test can tell whether, and how often,
    // the default header was evaluated.
    js->globalObject().setProperty(QStringLiteral("$config"), config);
    // The name has no extension. Saving appends ".pdf" and ".json", so both files share this base.
    m_report->setFileName(base(QStringLiteral("report")));
}

void tst_ReportRender::cleanup()
{
    // QtTest calls cleanup() after a failed test too, so nothing carries over to the next one.
    // Releasing the folder deletes the files saved in it.
    m_engine.reset();
    m_report.reset();
    m_dir.reset();
}

void tst_ReportRender::expectSaved(const QString &path)
{
    // An announced message that does not arrive fails the test, so this checks the message as well
    // as keeping it out of the output.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("[report] Saved: \"%1\"").arg(path)));
}

QString tst_ReportRender::save()
{
    // Follows the switches as they stand at the call, so a test has to set them before saving.
    if (m_report->formatPdf)
        expectSaved(m_report->fileName() + ".pdf");
    if (m_report->formatJson)
        expectSaved(m_report->fileName() + ".json");
    return m_report->save(m_engine->jsEngine());
}

void tst_ReportRender::emptyReportHasDefaultHeaderAndFooter()
{
    m_report->formatJson = true;
    // Nothing was added to the report, yet it must save without an error: one PDF page and an
    // empty JSON object.
    QCOMPARE(save(), QString());
    const QString pdf = base("report.pdf");
    QCOMPARE(pageCountOf(pdf), 1);
    QVERIFY(infoField(pdf, "Page size").contains(QStringLiteral("(A4)")));
    // The product title of the window's title bar.
    QCOMPARE(infoField(pdf, "Creator"), QStringLiteral("Orvane Tessel ZEL"));
    QCOMPARE(reportProductTitle(), QStringLiteral("Orvane Tessel ZEL"));
    QCOMPARE(infoField(pdf, "Title"), QString());

    const QString text = textOf(pdf);
    QVERIFY2(text.contains(QStringLiteral("Orvane Tessel")), qPrintable(text));
    // The clock stands at 05:06:07 UTC. The header shows local time with its offset, here one hour
    // ahead. The plain "&" also shows that the user name went through HTML escaping and came back
    // whole.
    QVERIFY2(text.contains(QStringLiteral("RIG-7 / ada & bob / 2026-03-04T06:06:07+01:00")),
             qPrintable(text));
    QVERIFY(text.contains(reportProductName()));
    QVERIFY(text.contains(QStringLiteral("Page 1/1")));
    // The header sits in the top band of the page, the footer in the bottom one.
    const double header = topOf(pdf, QStringLiteral("Orvane"));
    const double footer = topOf(pdf, QStringLiteral("Page"));
    // The bands are 36 pt high and start at the 36 pt page margin. An A4 page is 842 pt high, so
    // the footer's band runs from 842 - 72 = 770 to 842 - 36 = 806.
    QVERIFY2(header > 36 && header < 72, qPrintable(QString::number(header)));
    QVERIFY2(footer > 770 && footer < 806, qPrintable(QString::number(footer)));

    QCOMPARE(readAll(base("report.json")), QByteArray("{\n}\n"));
    // Saved contents are gone; the switches stay.
    QVERIFY(!m_report->hasContents());
    QVERIFY(m_report->formatJson);
}

void tst_ReportRender::contentInOrderAndEscaped()
{
    m_report->formatJson = true;
    ReportContents &contents = m_report->content();
    contents.title = QStringLiteral("Run <1> & co");
    // Parts in the order they came, a table where its first row came and its later rows in it.
    contents.addData({ "Zeta row", "1", "last table", "Zulu", "" });
    contents.addObject(htmlObject("<p>opening object</p>", 1, "runs"));
    contents.addData({ "Pressure", "2.5", "<inlet>", "Alpha", "mbar" });
    // Data without a section name is left out of the JSON file, where "ignored" does not appear.
    contents.addObject(htmlObject("<p>unnamed</p>", "ignored"));
    contents.addData({ "Flow", "7", "second row", "Alpha", "l/min" });
    contents.addData({ "Omega row", "3", "late row", "Zulu", "" });
    // A second value under "runs" makes that entry an array in order of arrival, while "single"
    // stays a bare value.
    contents.addObject(htmlObject("<p>second object</p>", QJsonObject { { "n", 2 } }, "runs"));
    // JSON has no NaN, so the value is written as null.
    contents.addObject(htmlObject("<p>single</p>", std::nan(""), "single"));
    QCOMPARE(save(), QString());

    const QString text = textOf(base("report.pdf"));
    const QStringList order { "Run <1> & co", "Zulu", "Name Value Description",
                              "Zeta row 1 last table", "Omega row 3 late row", "opening object",
                              "Alpha", "Name Value Description", "Pressure 2.5 mbar <inlet>",
                              "Flow 7 l/min second row", "unnamed", "second object", "single" };
    // Each search starts behind the previous match. That checks the order, and it lets "Name Value
    // Description" stand for the heading of the first table and then of the second.
    qsizetype at = 0;
    for (const QString &piece : order) {
        const qsizetype found = text.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(piece + " in " + text));
        at = found + piece.size();
    }
    QCOMPARE(readAll(base("report.json")),
             QByteArray("{\n"
                        "    \"runs\": [\n"
                        "        1,\n"
                        "        {\n"
                        "            \"n\": 2\n"
                        "        }\n"
                        "    ],\n"
                        "    \"single\": null\n"
                        "}\n"));
}

void tst_ReportRender::explicitPageBreaks()
{
    const QString breakBefore = QStringLiteral("<p style='page-break-before: always'>%1</p>");
    // A break on the very first paragraph makes no empty first page.
    m_report->content().addObject(htmlObject(breakBefore.arg("one") + "<p>one more</p>"
                                             + breakBefore.arg("two") + breakBefore.arg("three")));
    QCOMPARE(save(), QString());
    const QString pdf = base("report.pdf");
    // Three paragraphs ask for a break, but the first already stands at the top of a page, so
    // there are three pages and not four.
    QCOMPARE(pageCountOf(pdf), 3);
    const QStringList words { "one", "two", "three" };
    for (int page = 1; page <= 3; ++page) {
        const QString text = textOf(pdf, page);
        QVERIFY2(text.contains(words.at(page - 1)), qPrintable(text));
        // The first page already shows the total, so the page count has to be known before the
        // first footer is painted.
        QVERIFY2(text.contains(QStringLiteral("Page %1/3").arg(page)), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("RIG-7")));
    }
    // A paragraph without a break stays on the page of the one before it.
    QVERIFY(textOf(pdf, 1).contains("one more"));
}

void tst_ReportRender::longReportNumbersEveryPage()
{
    QString html;
    for (int i = 0; i < 4000; ++i)
        html += QStringLiteral("<p>line %1</p>").arg(i);
    m_report->content().addObject(htmlObject(html));
    QCOMPARE(save(), QString());
    const QString pdf = base("report.pdf");
    const int pages = pageCountOf(pdf);
    // Guards the checks below: the report must be long enough for page numbers of three digits.
    QVERIFY2(pages >= 100, qPrintable(QString::number(pages)));
    // The page count the painter puts in every footer is the document's, and no line is lost
    // or drawn twice at the page edges.
    for (int page : { 1, 2, pages / 2, pages }) {
        const QString text = textOf(pdf, page);
        QVERIFY2(text.contains(QStringLiteral("Page %1/%2").arg(page).arg(pages)),
                 qPrintable(text));
    }
    // A lost line would make the count fall short of 4000, and a line drawn on both sides of a
    // page edge would make it too high.
    const QString all = textOf(pdf);
    QCOMPARE(all.count(QRegularExpression(QStringLiteral("\\bline \\d+\\b"))), 4000);
    QVERIFY(all.contains(QStringLiteral("line 3999")));
}

void tst_ReportRender::graphicsAreDrawnIntoThePage()
{
    auto object = std::make_shared<SimpleReportObject>();
    object->fragment.html = QStringLiteral("<p>before ${_graph} after</p>");
    int draws = 0;
    // The key is the placeholder's name without "${" and "}". The action inserts an object of 300
    // by 120 at the cursor and hands over a drawing function, which runs later, when the page is
    // painted. Capturing `draws` by reference works because the save finishes inside this test.
    object->fragment.actions.insert(
            QStringLiteral("_graph"), [&draws](const QString &, QTextCursor &cursor) {
                insertGraphicObject(cursor, 300, 120,
                                    [&draws](const ReportObject::GraphicContext &context) {
                                        ++draws;
                                        context.painter->drawText(context.rect, Qt::AlignCenter,
                                                                  QStringLiteral("DRAWNGRAPH"));
                                    });
            });
    m_report->content().addObject(object);
    QCOMPARE(save(), QString());
    // One save paints the graphic once; laying out the document must not call the drawing
    // function.
    QCOMPARE(draws, 1);
    const QString text = textOf(base("report.pdf"));
    // Text drawn with the painter stays text in the PDF, so poppler can find it.
    QVERIFY2(text.contains("DRAWNGRAPH"), qPrintable(text));
    QVERIFY(!text.contains("${"));
}

void tst_ReportRender::ownHeaderAndFooter()
{
    ReportContents &contents = m_report->content();
    // The page variables are filled in for a plain HTML object too, not just for a template.
    contents.setHeader(htmlObject("<p>HEAD ${PAGE_NUMBER} of ${PAGE_COUNT}</p>"));
    // WHO comes from the map given to the template, so this footer needs nothing from the script
    // configuration.
    contents.setFooter(std::make_shared<TemplateObject>(QStringLiteral("<p>FOOT ${WHO}</p>"),
                                                        QVariantMap { { "WHO", "me" } },
                                                        *m_engine->jsEngine()));
    contents.addObject(htmlObject("<p>body</p>"));
    QCOMPARE(save(), QString());
    const QString text = textOf(base("report.pdf"));
    QVERIFY2(text.contains("HEAD 1 of 1"), qPrintable(text));
    QVERIFY(text.contains("FOOT me"));
    QVERIFY(!text.contains("Orvane"));
    // With its own header and footer the report must not evaluate the default ones, so the
    // configuration is not read at all.
    QCOMPARE(m_engine->jsEngine()->evaluate("configReads").toInt(), 0);
}

void tst_ReportRender::switches_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("json");
    QTest::newRow("pdf only") << true << false;
    QTest::newRow("json only") << false << true;
    // Saving with both switches off is not an error; it writes nothing.
    QTest::newRow("neither") << false << false;
}

void tst_ReportRender::switches()
{
    QFETCH(bool, pdf);
    QFETCH(bool, json);
    m_report->formatPdf = pdf;
    m_report->formatJson = json;
    m_report->content().addObject(htmlObject("<p>x</p>", 1, "x"));
    QCOMPARE(save(), QString());
    QCOMPARE(QFile::exists(base("report.pdf")), pdf);
    QCOMPARE(QFile::exists(base("report.json")), json);
    // The header's expressions run only for the PDF.
    QCOMPARE(m_engine->jsEngine()->evaluate("configReads").toInt(), pdf ? 2 : 0);
    // Counting the files in the folder also shows that saving leaves no temporary file behind.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), int(pdf) + int(json));
    QCOMPARE(m_report->formatPdf, pdf);
    QCOMPARE(m_report->formatJson, json);
}

void tst_ReportRender::clearOnSave()
{
    m_report->formatPdf = false;
    m_report->formatJson = true;
    // The contents now outlive a save, so the second save writes both values and replaces the file
    // instead of adding to it.
    m_report->clearOnSave = false;
    m_report->content().addObject(htmlObject("", 1, "n"));
    QCOMPARE(save(), QString());
    m_report->content().addObject(htmlObject("", 2, "n"));
    QCOMPARE(save(), QString());
    QCOMPARE(readAll(base("report.json")),
             QByteArray("{\n    \"n\": [\n        1,\n        2\n    ]\n}\n"));

    // The third save still writes what had gathered and clears it afterwards. The fourth then
    // starts from nothing and holds a single value, written as 4 and not as an array.
    m_report->clearOnSave = true;
    m_report->content().addObject(htmlObject("", 3, "n"));
    QCOMPARE(save(), QString());
    QVERIFY(!m_report->hasContents());
    m_report->content().addObject(htmlObject("", 4, "n"));
    QCOMPARE(save(), QString());
    QCOMPARE(readAll(base("report.json")), QByteArray("{\n    \"n\": 4\n}\n"));
}

void tst_ReportRender::unopenablePathFails()
{
    // A regular file cannot hold files, whoever runs the test.
    QFile blocker(base("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_report->setFileName(base("file/report"));
    m_report->formatJson = true;
    m_report->content().addObject(htmlObject("<p>kept</p>", 1, "k"));

    const QString pdf = base("file/report.pdf");
    // The path is escaped because characters such as the dot have a meaning in a pattern. The
    // reason is matched loosely, as its wording comes from the system.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[report\\] \"%1\" Error: \".+\"$")
                                                    .arg(QRegularExpression::escape(pdf))));
    // Called on the report directly: the helper would announce "Saved" messages that a failing
    // save does not send.
    const QString error = m_report->save(m_engine->jsEngine());
    QVERIFY2(error.startsWith(pdf + QStringLiteral(": ")), qPrintable(error));
    // The 2 stands for the colon and the blank, so some reason has to follow the path.
    QVERIFY(error.size() > pdf.size() + 2);
    QVERIFY(!QFile::exists(base("file/report.json")));
    // What could not be written is still there for another try.
    QVERIFY(m_report->hasContents());
    // Contents are cleared after a successful save, so the failed one must leave the object in
    // place.
    QCOMPARE(m_report->content().objects().size(), 1);

    // A JSON file that cannot be written is reported the same way.
    m_report->formatPdf = false;
    const QString json = base("file/report.json");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^\\[report\\] \"%1\" Error: ")
                                                    .arg(QRegularExpression::escape(json))));
    QVERIFY(m_report->save(m_engine->jsEngine()).startsWith(json + QStringLiteral(": ")));
}

void tst_ReportRender::savedReportNamedWithItsFolder_data()
{
    // `named` is the file the message must mention. When both files are written, that is the PDF.
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("json");
    QTest::addColumn<QString>("named");
    QTest::newRow("PDF") << true << false << "report.pdf";
    QTest::newRow("PDF and JSON: the PDF") << true << true << "report.pdf";
    QTest::newRow("JSON alone") << false << true << "report.json";
}

// One message per save names the file, and its link opens the folder.
void tst_ReportRender::savedReportNamedWithItsFolder()
{
    QFETCH(bool, pdf);
    QFETCH(bool, json);
    QFETCH(QString, named);
    ztest::SavedFileMessages messages;
    m_report->formatPdf = pdf;
    m_report->formatJson = json;
    const QString file = base(named);
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[report] Report saved to " + file));
    QCOMPARE(save(), QString());
    const DebugLogRow *row = nullptr;
    // The row may arrive in the log later, so the condition is tried again while events are
    // processed. `row` is set inside it and therefore points to the matching row once the check
    // passes. It is null while the log has none.
    QTRY_VERIFY((row = ztest::SavedFileMessages::newest()) && row->path == file);
    QCOMPARE(row->text, "[report] Report saved to " + file);
    QCOMPARE(row->type, int(QtInfoMsg));
    ztest::SavedFileMessages::openFolderOf(*row);
    QTRY_COMPARE(messages.opened, QList<QUrl>({ QUrl::fromLocalFile(m_dir->path()) }));
}

// The report folder cannot be made (a file stands in its place): the save fails and says
// which folder is missing; no message tells of a saved report.
void tst_ReportRender::missingFolderIsNamed()
{
    ztest::SavedFileMessages messages;
    // The log can still hold rows from earlier tests, so "no new message" is judged by comparing
    // with the newest text from before the save.
    const QString before = ztest::SavedFileMessages::newest()
            ? ztest::SavedFileMessages::newest()->text : QString();
    QFile blocker(base("reports"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    m_report->setFileName(base("reports/shift/report"));
    m_report->content().addObject(htmlObject("<p>kept</p>"));
    // "reports" is a regular file, so the folder "reports/shift" cannot be created below it.
    const QString folder = base("reports/shift");
    const QString pdf = folder + "/report.pdf";
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[report] \"%1\" Error: \"The folder %2 does "
                                                   "not exist\"")
                                            .arg(pdf, folder)));
    QCOMPARE(m_report->save(m_engine->jsEngine()),
             QStringLiteral("%1: The folder %2 does not exist").arg(pdf, folder));
    QVERIFY(m_report->hasContents());
    // Delivers messages that are still queued. Without this a wrongly sent one could arrive after
    // the check and go unnoticed.
    QCoreApplication::processEvents();
    const DebugLogRow *row = ztest::SavedFileMessages::newest();
    QCOMPARE(row ? row->text : QString(), before);
    QVERIFY(messages.opened.isEmpty());
}

void tst_ReportRender::layoutSettersAndDocumentSetup()
{
    ReportLayout *layout = m_report->layout();
    QSignalSpy margin(layout, &ReportLayout::pageMarginChanged);
    QSignalSpy style(layout, &ReportLayout::styleSheetChanged);
    // 36 pt is the initial margin, so setting it again announces nothing.
    layout->setPageMargin(36.0);
    QCOMPARE(margin.size(), 0);
    // NaN is not equal to itself, so a plain comparison sees a change each time and both calls are
    // announced.
    layout->setPageMargin(qQNaN());
    layout->setPageMargin(qQNaN());
    QCOMPARE(margin.size(), 2);
    // Puts the margin back, because the page sizes checked below are worked out from it.
    layout->setPageMargin(36.0);
    layout->setStyleSheet(QStringLiteral("p { color: red }"));
    layout->setStyleSheet(QStringLiteral("p { color: red }"));
    QCOMPARE(style.size(), 1);

    const QPageLayout page = layout->pageLayout();
    QCOMPARE(page.pageSize().id(), QPageSize::A4);
    QCOMPARE(page.orientation(), QPageLayout::Portrait);
    QCOMPARE(page.margins(QPageLayout::Point), QMarginsF(36, 36, 36, 36));
    // The minimum margins are zero, so no printer limit can enlarge the margins that were set.
    QCOMPARE(page.minimumMargins(), QMarginsF());

    QTextDocument document;
    // An A4 page has 595 by 842 pt. Less 72 pt for both margins that leaves 523 by 770, and times
    // 100/72 it makes 726.4 by 1069.4, kept as 726 by 1069.
    layout->setupDocument(&document);
    // With layout off, filling the document does not lay it out again after every insertion. With
    // undo off, no history of the insertions is kept.
    QVERIFY(!document.isLayoutEnabled());
    QVERIFY(!document.isUndoRedoEnabled());
    QVERIFY(document.useDesignMetrics());
    // A4 less 36 pt a side, at 100 dpi, in whole pixels; the body margin 36 pt is 50 px.
    QCOMPARE(document.pageSize(), QSizeF(726, 1069));
    QCOMPARE(document.documentMargin(), 50.0);
    // Qt applies the default style sheet to HTML inserted after it was set, so it has to be in
    // place before the contents go in.
    QCOMPARE(document.defaultStyleSheet(), QStringLiteral("p { color: red }"));
    // Object handlers belong to the document's layout object, so the custom graphics depend on
    // this layout staying in place. The cast is needed to compare pointers to the same interface.
    QCOMPARE(document.documentLayout()->handlerForObject(CustomGraphicHandler::ObjectType),
             static_cast<QTextObjectInterface *>(CustomGraphicHandler::instance()));
}

void tst_ReportRender::clearKeepsPathAndSwitches()
{
    QVERIFY(!m_report->hasContents());
    m_report->formatJson = true;
    // This switch and formatJson are moved away from their initial values, so a clear() that reset
    // them would show.
    m_report->clearOnSave = false;
    m_report->content().title = QStringLiteral("t");
    m_report->content().addData({ "a", "1", "", "T", "" });
    m_report->clear();
    QVERIFY(!m_report->hasContents());
    QCOMPARE(m_report->content().title, QString());
    QVERIFY(m_report->content().sections().isEmpty());
    QCOMPARE(m_report->fileName(), base("report"));
    QVERIFY(m_report->formatPdf && m_report->formatJson && !m_report->clearOnSave);
}

// An image in a template comes from the project's pictures or from a data: URL; a picture a
// template names by a path of the machine (absolute, file:, climbing out of the working folder)
// or as a background stays out of the PDF, with a warning naming the template and a
// placeholder in the text.
void tst_ReportRender::templateImagesOnlyFromTheProject_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("images");
    QTest::addColumn<QString>("refused");

    // A real picture of this machine, outside every folder of the report.
    static QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString foreign = outside.filePath(QStringLiteral("private.png"));
    {
        // The block closes the file, which writes out its data before any row refers to it.
        QFile file(foreign);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pngOf(pattern(Qt::red)));
    }
    // Up from the working folder past the root (which stays the root), then down to it.
    const QString climbing = QStringLiteral("../").repeated(
                                     QDir::currentPath().count(QLatin1Char('/')) + 3)
            + foreign.mid(1);
    const QString dataUrl = QStringLiteral("data:image/png;base64,")
            + QString::fromLatin1(pngOf(pattern(Qt::green)).toBase64());
    const QString img
            = QStringLiteral("<p>before <img src=\"%1\" width=\"48\" height=\"32\"> after</p>");

    // The last column holds the name just as the template writes it, because the warning quotes it
    // in that form.
    QTest::newRow("absolute path") << img.arg(foreign) << 0 << foreign;
    QTest::newRow("file url") << img.arg(QUrl::fromLocalFile(foreign).toString()) << 0
                              << QUrl::fromLocalFile(foreign).toString();
    // With a working folder of /home/u/build, three slashes plus three give six "../", followed by
    // the picture's path without its leading slash. The surplus steps stay at the root, so the
    // path leads to the real picture.
    QTest::newRow("climbing path") << img.arg(climbing) << 0 << climbing;
    QTest::newRow("background")
            << QStringLiteral("<table background=\"%1\"><tr><td>cell</td></tr></table>")
                       .arg(foreign)
            << 0 << foreign;
    QTest::newRow("project image") << img.arg(QStringLiteral("image://images/Logo")) << 1
                                   << QString();
    QTest::newRow("data url") << img.arg(dataUrl) << 1 << QString();
    // A refused picture must not take the accepted one with it: one image is embedded and one
    // warning is given.
    QTest::newRow("project image beside a foreign one")
            << img.arg(QStringLiteral("image://images/Logo")) + img.arg(foreign) << 1 << foreign;
}

void tst_ReportRender::templateImagesOnlyFromTheProject()
{
    QFETCH(QString, html);
    QFETCH(int, images);
    QFETCH(QString, refused);

    // Declared first so that it outlives the reference and the template, which are both registered
    // in it.
    NameRegistry names;
    OneImage store;
    store.image = pattern(Qt::blue);
    ImageReference logo(nullptr, &names, &store);
    logo.setObjectName(QStringLiteral("Logo"));
    // This URL has a query and the template's does not. OneImage compares the path alone, so both
    // lead to the same picture.
    logo.setImageUrl(QUrl(QStringLiteral("image://images/Logo?1")));

    ReportTemplate foreignTemplate(nullptr, &names);
    foreignTemplate.setObjectName(QStringLiteral("From a colleague"));
    foreignTemplate.setTemplateExpr(html);
    m_report->content().addObject(
            foreignTemplate.createReportObject({}, *m_engine->jsEngine()));

    // Must be announced before the save that sends it. Rows with an empty name expect no such
    // warning.
    if (!refused.isEmpty())
        QTest::ignoreMessage(
                QtWarningMsg,
                qPrintable(QStringLiteral("[report] Template \"From a colleague\" names the "
                                          "image \"%1\" that is neither a project image nor a "
                                          "data: URL; it is not shown")
                                   .arg(refused)));
    QCOMPARE(save(), QString());
    const QString pdf = base("report.pdf");
    // Counts what is really in the PDF, so a refused picture is checked by its absence from the
    // file and not just by the warning.
    QCOMPARE(embeddedImages(pdf), images);
    const QString text = textOf(pdf);
    // The background row has no image element in its text, so no placeholder is expected there.
    if (!refused.isEmpty() && !html.contains(QLatin1String("background")))
        QVERIFY2(text.contains(ReportDocument::placeholderText()), qPrintable(text));
    // Refusing a picture must not drop the text around it: "cell" belongs to the table row,
    // "after" to the others.
    QVERIFY(text.contains(QLatin1String("cell")) || text.contains(QLatin1String("after")));
}

QTEST_MAIN(tst_ReportRender)
#include "tst_report_render.moc"
