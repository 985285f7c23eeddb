// The oldest flowsheet documents read into a real FlowSheet: whole pages summed up for the two
// hand-written documents (tests/data/flowsheet/legacy) and the broken ones
// (tests/data/malformed/legacyflowsheet), the class names taken from the old view files, and
// where the Source and Sink symbols land in their new frames.

#include "../flowsheettestsupport.h"

#include "app/flowsheet/legacyflowsheetimporter.h"
#include "app/flowsheet/symbol.h"
#include "app/flowsheet/symbollabel.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/zelhistory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QRegularExpression>
#include <QTest>

namespace {

// Writes no blank after the comma, as in "(-10,-70)". The expected texts are compared letter for
// letter and depend on it.
QString pointText(QPoint p)
{
    return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y());
}

// How a line's route point reads: a symbol's point by its symbol's component name and index,
// an own point by its place (and the page of the line it belongs to when that is another).
QString routePointText(QObject *object, const Line *line)
{
    // An empty slot is shown and not skipped, so a line that was kept with a missing end fails its
    // comparison.
    if (!object)
        return QStringLiteral("null");
    if (auto *symbol = qobject_cast<Symbol *>(object->parent())) {
        // The index counts from 0, so "V1.1" is the second point of V1. No page is added here: a
        // line on Reactor that starts at the symbol N2 on Feed reads "N2.0".
        const int index = symbol->symbolPoints()->indexOf(object);
        return QStringLiteral("%1.%2").arg(symbol->componentName()).arg(index);
    }
    auto *point = qobject_cast<RoutePoint *>(object);
    if (!point)
        return QStringLiteral("?");
    QString out = pointText(point->location());
    // A point shared with another line reads "(155,105) of Feed", which tells it from a copy of
    // the point at the same place.
    if (point->parent() != line) {
        const SheetSpace *page = findParentSheetSpace(point);
        out += QStringLiteral(" of ") + (page ? page->name() : QStringLiteral("?"));
    }
    return out;
}

// Puts the object name in the text, so a parameter reference that stayed unresolved shows up as
// "none" where "flow" or "valve" is expected.
QString parameterText(QObject *parameter)
{
    return parameter ? parameter->objectName() : QStringLiteral("none");
}

// One page as lines of text: the page, each symbol with its settings and label, each line with
// its style and route.
QStringList summary(SheetSpace *page)
{
    QStringList out;
    out << QStringLiteral("page '%1' at %2").arg(page->name(), pointText(page->location()));
    // Gives the key of a position, such as "Bottom". A value outside the enum has no key and would
    // leave a gap in the text.
    const QMetaEnum positions = QMetaEnum::fromType<SymbolLabel::Position>();
    for (QObject *object : page->allSymbols()->objects()) {
        auto *symbol = qobject_cast<Symbol *>(object);
        QStringList extra;
        for (QObject *parameter : symbol->additionalParameters()->objects())
            extra << parameterText(parameter);
        // An arg() call fills the lowest-numbered markers still left, so the calls have to follow
        // the order of the markers. The two flags bring their own leading blank: with both off the
        // text runs "threshold 0.5 param none", with both on "threshold 0.25 inverted preview
        // param flow".
        out << QStringLiteral("%1 '%2' at %3 rot %4 scale %5 variant '%6' threshold %7%8%9 "
                              "param %10 extra [%11]")
                   .arg(symbol->className(), symbol->componentName(), pointText(symbol->location()))
                   .arg(int(symbol->rotation()))
                   .arg(symbol->clearScale())
                   .arg(symbol->currentVariant())
                   .arg(symbol->threshold())
                   .arg(symbol->invertControl() ? QStringLiteral(" inverted") : QString(),
                        symbol->enableOnPreview() ? QStringLiteral(" preview") : QString(),
                        parameterText(symbol->controlParameter()), extra.join(QLatin1Char(',')));
        const SymbolLabel *label = symbol->label();
        // "hidden" and "noparam" mark what is off, "descriptions" what is on, so a visible label
        // with its parameter shown and no descriptions has no marks, as in "label w50 Bottom at
        // (0,0)".
        out << QStringLiteral("  label w%1%2%3%4 %5 at %6")
                   .arg(label->width())
                   .arg(label->visible() ? QString() : QStringLiteral(" hidden"),
                        label->paramVisible() ? QString() : QStringLiteral(" noparam"),
                        label->showDescriptions() ? QStringLiteral(" descriptions") : QString(),
                        QString::fromLatin1(positions.valueToKey(label->position())),
                        pointText(label->location()));
    }
    for (QObject *object : page->allLines()->objects()) {
        auto *line = qobject_cast<Line *>(object);
        QStringList route;
        for (QObject *point : line->routePoints()->objects())
            route << routePointText(point, line);
        // QColor::name() leaves out the alpha value, and a pattern other than DashLine counts as
        // solid, so the text does not show such differences.
        const QColor colour = line->activeColor();
        out << QStringLiteral("line w%1 %2 %3: %4")
                   .arg(line->lineWidth())
                   .arg(colour.isValid() ? colour.name() : QStringLiteral("invalid"),
                        line->strokeStylePattern() == Qt::DashLine ? QStringLiteral("dash")
                                                                   : QStringLiteral("solid"),
                        route.join(QStringLiteral(" -> ")));
    }
    return out;
}

// Joins the pages in the order of the flowsheet, so the expected lists also fix the page order. A
// flowsheet without pages gives an empty list.
QStringList summary(const FlowSheet &flowSheet)
{
    QStringList out;
    for (SheetSpace *page : flowSheet.sheetSpaces())
        out << summary(page);
    return out;
}

QJsonValue readDocument(const QString &path)
{
    QFile file(path);
    // qFatal() ends the whole test program. Otherwise a missing file would be imported as an empty
    // document, which is valid input and makes a page.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("%s is no JSON: %s", qPrintable(path), qPrintable(error.errorString()));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// An empty flowsheet, an importer and a context with two parameters: "flow" under the id 501
// before the import, "valve" under 502 once it is done. The undo that import() tries between
// the two shows that the import left nothing to undo.
struct ImportFixture
{
    ImportFixture()
        : parameters(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        , flow(nullptr, &parameters)
        , valve(nullptr, &parameters)
        , context(&factories)
    {
        // parameterText() prints these names, so they are the words to look for after "param" and
        // inside "extra [...]".
        flow.setObjectName(QStringLiteral("flow"));
        valve.setObjectName(QStringLiteral("valve"));
        context.registerObjectId(&flow, 501);
    }

    // Imports the document, tries to undo on every page, and registers "valve".
    void import(const QJsonValue &document)
    {
        importer.importDocument(&flowSheet, document, &context);
        // Had the import recorded its changes, they would be taken back here and the summary would
        // no longer match.
        for (SheetSpace *page : flowSheet.sheetSpaces())
            page->history()->rewind();
        // From here on 502 can be resolved. "param valve" in an expected text therefore shows that
        // the reference waited for an id unknown during the import.
        context.registerObjectId(&valve, 502);
        // The summary has to be taken after the posted work has run, so that it shows the settled
        // pages.
        runPostedWork();
    }

    // The order of these members matters. They are built from top to bottom and destroyed in
    // reverse, so the parameters and the factories exist before the flowsheet and the JSON context
    // that are handed pointers, and go after them.
    zel::Context parameters;
    zel::Parameter flow;
    zel::Parameter valve;
    zel::ObjectFactoryRegistry factories;
    FlowSheet flowSheet { nullptr, &factories };
    zel::JsonContext context;
    LegacyFlowsheetImporter importer;
};

// The row appends the place. For a Sink or Source that was moved, this is the place before the
// move: Vent stands at (90,290), its label at (100,300).
const QString kDefaultLabel = QStringLiteral("  label w50 Bottom at ");

} // namespace

// Two of the tests import whole documents through ImportFixture and compare the text that
// summary() makes of the flowsheet. The other two call className() and relocated() directly, so a
// wrong name or shift can be told from trouble elsewhere in the import. The slots ending in _data
// fill the rows, and a row that expects warnings has to list them, because init() turns the rest
// into failures.
class tst_FlowsheetLegacy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void documents_data();
    void documents();
    void brokenDocuments_data();
    void brokenDocuments();
    void classNames_data();
    void classNames();
    void relocation_data();
    void relocation();
};

// Qt Test runs init() before a test function and again before its further data rows. The pattern
// "." matches a message with at least one character; messages announced through ignoreMessage()
// are let through.
void tst_FlowsheetLegacy::init()
{
    // Every warning an import gives is declared by its row.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
}

void tst_FlowsheetLegacy::documents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");

    // The minimum is taken for x and y separately: 10 comes from P1 and 70 from V1, and the page
    // lies at both negated. V1 finds its parameter during the import, P1 gets "valve" afterwards.
    QTest::newRow("one page of the pre-historic shape")
        << QStringLiteral("prehistoric.json")
        << QStringList {
               // The view starts at the smallest x and y of the symbols.
               QStringLiteral("page 'Sheet 1' at (-10,-70)"),
               QStringLiteral("Valve 'V1' at (40,70) rot 1 scale 1 variant 'Needle Valve' "
                              "threshold 0.25 inverted preview param flow extra []"),
               // The label keys of the symbol itself: its place is the symbol's.
               QStringLiteral("  label w80 hidden noparam Right at (40,70)"),
               QStringLiteral("Pump 'P1' at (10,200) rot 2 scale 1.5 variant '' "
                              "threshold 0.5 param valve extra []"),
               // An empty "labelProperties" reads the symbol's keys; 5 is raised to 10.
               QStringLiteral("  label w10 Bottom at (10,200)"),
               // Moved from the old frame to the new one.
               QStringLiteral("Sink 'Drain' at (110,95) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               QStringLiteral("  label w60 descriptions Top at (5,-3)"),
               QStringLiteral("TextBox 'Note' at (300,80) rot 0 scale 0 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(300,80)"),
               // Own points and references; the second and third form of symbol points.
               QStringLiteral("line w3 #ff0000 dash: V1.1 -> (60,150) -> P1.0"),
               QStringLiteral("line w2 #308cc6 solid: P1.1 -> (15,25) -> Drain.0"),
               // The end that never registers and the one on a symbol without points
               // leave empty slots: both lines are gone.
           };

    // Here the place of a page does not follow from its symbols: Feed lies at (-120,40) although
    // its smallest x is 90. Lines on Reactor reach back to a symbol and to a point on Feed. In
    // "extra [flow,valve]" the order holds although the id of "valve" is registered later.
    QTest::newRow("pages with numbered lines")
        << QStringLiteral("pages.json")
        << QStringList {
               QStringLiteral("page 'Feed' at (-120,40)"),
               QStringLiteral("Source 'N2' at (103,93) rot 1 scale 1 variant '' "
                              "threshold 0.5 param flow extra []"),
               QStringLiteral("  label w50 Left at (12,34)"),
               QStringLiteral("ThreeWayValve 'TV1' at (200,100) rot 3 scale 1 variant '' "
                              "threshold 0.5 param none extra [flow,valve]"),
               kDefaultLabel + QStringLiteral("(200,100)"),
               QStringLiteral("Sink 'Vent' at (90,290) rot 2 scale 2 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(100,300)"),
               QStringLiteral("line w4 #008000 solid: N2.0 -> (155,105) -> TV1.0"),
               QStringLiteral("line w2 #308cc6 solid: TV1.1 -> Vent.0"),
               // Line 9 had no points: removed.
               QStringLiteral("page 'Reactor' at (0,0)"),
               QStringLiteral("Sink 'Out' at (103,103) rot 1 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(100,100)"),
               QStringLiteral("Vessel 'R1' at (400,50) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(400,50)"),
               // Numbers are shared by the pages of a document.
               QStringLiteral("line w2 #308cc6 solid: N2.0 -> (45,65) -> Out.0"),
               QStringLiteral("line w2 #308cc6 solid: (155,105) of Feed -> R1.0"),
           };
}

void tst_FlowsheetLegacy::documents()
{
    QFETCH(QString, file);
    QFETCH(QStringList, expected);

    // A new fixture for the row, because ids, pages and the importer would otherwise carry over
    // from the row before.
    ImportFixture f;
    f.import(readDocument(QStringLiteral(ZEL_TEST_DATA_DIR "/flowsheet/legacy/") + file));
    QCOMPARE(summary(f.flowSheet), expected);
    // The page read last becomes the active one. constLast() needs a page to exist, which holds
    // for both documents.
    QCOMPARE(f.flowSheet.activeSheetSpace(), f.flowSheet.sheetSpaces().constLast());

    // The line numbers end with their document: a later one using the same numbers finds no
    // points for them.
    const QJsonObject later {
        { QStringLiteral("allSheets"),
          QJsonArray { QJsonObject {
              { QStringLiteral("name"), QStringLiteral("Later") },
              { QStringLiteral("allLines"),
                QJsonArray { QJsonObject {
                    { QStringLiteral("lineNumberId"), 1 },
                    { QStringLiteral("routePoints"), QJsonArray { QJsonObject(), QJsonObject() } },
                } } },
          } } }
    };
    // The same importer and context are used again: a new importer would start without any numbers
    // and prove nothing. The import adds its page behind the earlier ones, so it is the last.
    f.importer.importDocument(&f.flowSheet, later, &f.context);
    // No posted work is run this time, so the line without points has to be gone by the time
    // importDocument() returns.
    QCOMPARE(summary(f.flowSheet.sheetSpaces().constLast()),
             QStringList { QStringLiteral("page 'Later' at (0,0)") });
}

// The rows carry the document itself and not a file name, since some are built in place. The files
// are read while the table is filled, so one that cannot be read stops the program before the
// first row runs.
void tst_FlowsheetLegacy::brokenDocuments_data()
{
    QTest::addColumn<QJsonValue>("document");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QStringList>("expected");

    const auto file = [](const char *name) {
        return readDocument(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/legacyflowsheet/")
                            + QLatin1String(name));
    };
    // The scale falls to 0, while the threshold has a default of its own, 0.5.
    const QString valveDefaults
        = QStringLiteral("Valve '' at (0,0) rot 0 scale 0 variant '' threshold 0.5 "
                         "param none extra []");
    // Anchored at the start and open at the end, so whatever follows these words in the message is
    // accepted.
    const QString idZero = QStringLiteral("^zel::JsonObjectRegistry::registerObjectId Registering "
                                          "Id 0 is disallowed");
    const QString unknownClass
        = QStringLiteral("^Classname not valid, or not registered in flowsheet constructor");

    // Unusable values do not stop the import: both pages and two valves are there at the end, and
    // the class names are all it warns about.
    QTest::newRow("wrong types read as the defaults")
        << file("wrong-types.json") << QStringList { unknownClass, unknownClass }
        << QStringList {
               QStringLiteral("page '' at (0,0)"),
               QStringLiteral("page '' at (0,0)"),
               valveDefaults,
               kDefaultLabel + QStringLiteral("(0,0)"),
               valveDefaults,
               QStringLiteral("  label w50 hidden Bottom at (0,0)"),
           };

    // An entry covers a single message, hence five of them. A sixth warning would fail through
    // init(), and an announced one that does not come fails as well. The place of the page again
    // joins two symbols, x 30 from V and y 20 from P.
    QTest::newRow("ids 0 or missing")
        << file("ids-zero-or-missing.json")
        << QStringList { idZero, idZero, idZero, idZero, idZero }
        << QStringList {
               QStringLiteral("page 'Sheet 1' at (-30,-20)"),
               QStringLiteral("Valve 'V' at (30,40) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(30,40)"),
               QStringLiteral("Pump 'P' at (50,20) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(50,20)"),
           };

    // The list of warnings is empty: lines that cannot be completed go silently. The one that
    // stays joins V on page A to P on page B.
    QTest::newRow("line numbers without points")
        << file("line-numbers-without-points.json") << QStringList {}
        << QStringList {
               QStringLiteral("page 'A' at (0,0)"),
               QStringLiteral("Valve 'V' at (0,0) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(0,0)"),
               // Line 9 had no points and line 1 one only (a loop); line 4 began on the
               // point of line 9, gone with it.
               QStringLiteral("page 'B' at (0,0)"),
               QStringLiteral("Pump 'P' at (100,0) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               kDefaultLabel + QStringLiteral("(100,0)"),
               QStringLiteral("line w2 #308cc6 solid: V.1 -> P.1"),
           };

    // With no symbols to take a minimum from, the page lands at a fixed (-1000,-2000) and not at
    // (0,0).
    QTest::newRow("pre-historic page without symbols")
        << file("prehistoric-without-symbols.json") << QStringList {}
        << QStringList { QStringLiteral("page 'Sheet 1' at (-1000,-2000)") };

    QStringList rotations { QStringLiteral("page 'Sheet 1' at (0,0)") };
    // Degrees in the document, then the quarter turns expected: 450 / 90 = 5, less a full turn of
    // 4 is 1; -450 / 90 = -5, plus two full turns is 3. 45 is less than a quarter and gives 0.
    const QList<std::pair<int, int>> turns { { 45, 0 },  { 360, 0 }, { -90, 3 },
                                             { 450, 1 }, { 270, 3 }, { -450, 3 } };
    // Adds the symbol and label lines for a pair. The place comes from the index, 50 apart, so R45
    // stands at (0,0) and R-450 at (250,0). The pairs therefore have to stay in the order of the
    // symbols in rotations.json.
    for (qsizetype i = 0; i < turns.size(); ++i) {
        const QPoint at(int(i) * 50, 0);
        rotations << QStringLiteral("Valve 'R%1' at %2 rot %3 scale 1 variant '' "
                                    "threshold 0.5 param none extra []")
                         .arg(turns.at(i).first)
                         .arg(pointText(at))
                         .arg(turns.at(i).second)
                  << kDefaultLabel + pointText(at);
    }
    // A full turn and a quarter moves a Source as a quarter does.
    rotations << QStringLiteral("Source 'S450' at (103,93) rot 1 scale 1 variant '' "
                                "threshold 0.5 param none extra []")
              << kDefaultLabel + QStringLiteral("(100,100)");
    QTest::newRow("rotations") << file("rotations.json") << QStringList {} << rotations;

    // The label of b has a place of its own, (7,8), while those of a and c lie at their symbols.
    // The colour that cannot be read does not cost the line its place in the page.
    QTest::newRow("label keys")
        << file("label-keys.json") << QStringList {}
        << QStringList {
               QStringLiteral("page 'Sheet 1' at (0,0)"),
               QStringLiteral("Valve 'a' at (0,0) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               // Not the exact name of a position.
               QStringLiteral("  label w10 Custom at (0,0)"),
               QStringLiteral("Valve 'b' at (100,0) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               // "labelVisible" wins over "labelVisibility".
               QStringLiteral("  label w10 hidden Left at (7,8)"),
               QStringLiteral("Valve 'c' at (200,0) rot 0 scale 1 variant '' "
                              "threshold 0.5 param none extra []"),
               QStringLiteral("  label w50 hidden Bottom at (200,0)"),
               // A colour name that names none is set as it reads.
               QStringLiteral("line w1 invalid solid: a.1 -> b.0"),
           };

    // The same page as for the pre-historic document without symbols: without the key "allSheets"
    // a document is read in that shape.
    const QStringList onePage { QStringLiteral("page 'Sheet 1' at (-1000,-2000)") };
    QTest::newRow("empty document") << QJsonValue(QJsonObject()) << QStringList {} << onePage;
    // An array has no keys, so it gives the same page as the empty object, and no warning.
    QTest::newRow("document that is no object")
        << QJsonValue(QJsonArray { 1, 2 }) << QStringList {} << onePage;
    // Once "allSheets" is there, an empty list means no pages, and the single default page is not
    // made.
    QTest::newRow("no pages") << QJsonValue(
        QJsonObject { { QStringLiteral("allSheets"), QJsonArray() } })
                              << QStringList {} << QStringList {};
    // The wrong type under the key gives no pages either. It does not lead back to the
    // pre-historic shape, so the presence of the key decides and not its type.
    QTest::newRow("pages that are no array")
        << QJsonValue(QJsonObject { { QStringLiteral("allSheets"), QJsonObject() } })
        << QStringList {} << QStringList {};
}

void tst_FlowsheetLegacy::brokenDocuments()
{
    QFETCH(QJsonValue, document);
    QFETCH(QStringList, warnings);
    QFETCH(QStringList, expected);

    ImportFixture f;
    // This has to come before the import, since a message must be announced before it is given. A
    // call covers one message, so repeated warnings are listed as often as they are due.
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    f.import(document);
    // The active page is left out here, unlike in documents(), because two of the rows end without
    // a page.
    QCOMPARE(summary(f.flowSheet), expected);
}

void tst_FlowsheetLegacy::classNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("className");

    // The suffix goes and the first letter is raised; the capitals inside the name stay as they
    // are.
    QTest::newRow("lower camel case") << "threeWayValve.qml"
                                      << "ThreeWayValve";
    QTest::newRow("already upper") << "Vessel.qml"
                                   << "Vessel";
    QTest::newRow("textbox") << "textbox.qml"
                             << "TextBox";
    // This name is matched without regard to case. Raising the first letter alone would give
    // "TExTbOx".
    QTest::newRow("textbox in mixed case") << "tExTbOx.qml"
                                           << "TextBox";
    QTest::newRow("no file suffix") << "sink"
                                    << "Sink";
    // The suffix itself is matched by case, so ".QML" remains part of the name.
    QTest::newRow("suffix in upper case stays") << "sink.QML"
                                                << "Sink.QML";
    // Taking off just the last suffix would leave "Pump.qml".
    QTest::newRow("every suffix goes") << "pump.qml.qml"
                                       << "Pump";
    QTest::newRow("empty") << ""
                           << "";
    // Nothing is left once the suffix is gone, so raising the first letter has to cope with an
    // empty name.
    QTest::newRow("suffix only") << ".qml"
                                 << "";
}

void tst_FlowsheetLegacy::classNames()
{
    QFETCH(QString, source);
    QFETCH(QString, className);
    QCOMPARE(LegacyFlowsheetImporter::className(source), className);
}

void tst_FlowsheetLegacy::relocation_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("expected");

    // The Sink rows fit a fixed shift of (2.5,-5) plus one of (7.5,0) that turns with the symbol.
    // Unturned that is (10,-5); a quarter turns the second part to (0,7.5) and gives (2.5,2.5),
    // rounded to 103; half a turn gives (-5,-5).
    QTest::newRow("Sink") << "Sink" << 0 << 1.0 << QPoint(110, 95);
    QTest::newRow("Sink turned a quarter") << "Sink" << 90 << 1.0 << QPoint(103, 103);
    QTest::newRow("Sink turned half") << "Sink" << 180 << 1.0 << QPoint(95, 95);
    // The scale multiplies the whole shift: (-5,-5) becomes (-10,-10).
    QTest::newRow("Sink turned half, scale 2") << "Sink" << 180 << 2.0 << QPoint(90, 90);
    // For a Source the turning part is (-2.5,0), with the same fixed (2.5,-5): together (0,-5)
    // unturned, (2.5,-7.5) after a quarter and (5,-5) after a half.
    QTest::newRow("Source") << "Source" << 0 << 1.0 << QPoint(100, 95);
    // 102.5 and 92.5: halves away from zero.
    QTest::newRow("Source turned a quarter") << "Source" << 90 << 1.0 << QPoint(103, 93);
    QTest::newRow("Source turned half") << "Source" << 180 << 1.0 << QPoint(105, 95);
    // -270 is the same turn as 90, so the place has to match that of the quarter turn, rounding
    // included.
    QTest::newRow("Source turned back three quarters")
        << "Source" << -270 << 1.0 << QPoint(103, 93);
    // A shift multiplied by 0 is none, even for a turned Source.
    QTest::newRow("scale 0 keeps the place") << "Source" << 90 << 0.0 << QPoint(100, 100);
    QTest::newRow("other class") << "Valve" << 90 << 1.0 << QPoint(100, 100);
    // The name has to arrive in the form className() returns; "sink" is treated like any other
    // class and stays where it is.
    QTest::newRow("exact names only") << "sink" << 0 << 1.0 << QPoint(100, 100);
}

void tst_FlowsheetLegacy::relocation()
{
    QFETCH(QString, className);
    QFETCH(int, rotation);
    QFETCH(double, scale);
    QFETCH(QPoint, expected);
    // The rows share the start (100,100), so an expected point less 100 is the rounded shift.
    QCOMPARE(LegacyFlowsheetImporter::relocated(className, QPoint(100, 100), rotation, scale),
             expected);
}

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_FlowsheetLegacy)

#include "tst_flowsheet_legacy.moc"
