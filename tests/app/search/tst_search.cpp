/*
 * Checks which lines a SearchAndReplace writes to the log when it looks for a text in an object
 * tree, and that secret values come out masked. The Plant fixture builds a small tree and a
 * program afresh for each test run, and searchLines() runs one search with capture() installed as
 * Qt's message handler and returns the info lines. The plant and program tables compare those
 * lists as a whole, so the order of the walk counts as much as the hits. The handler's state is
 * global to the process, so searches have to run one after the other.
 */
#include "../../automation/programtestsupport.h"
#include "../../core/scripttestsupport.h"

#include "app/searchandreplace/searchandreplace.h"
#include "zel/automation/commandfactory.h"
#include "zel/automation/program.h"
#include "zel/core/script/binding.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlContext>
#include <QTest>

using namespace zel;

namespace {

// The info lines written while a search runs, in order; everything else passes on.
QStringList *s_lines = nullptr;
QtMessageHandler s_previous = nullptr;

// Warnings and other non-info messages still reach the handler that was there before, so QTest
// goes on reporting them while a search runs.
void capture(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (s_lines && type == QtInfoMsg)
        s_lines->append(message);
    else
        s_previous(type, context, message);
}

QStringList searchLines(SearchAndReplace &search, const QString &text, QObject *root)
{
    QStringList lines;
    // The list is local, so s_lines points at it only for the length of the search, and the
    // previous handler goes back in before the function returns.
    s_lines = &lines;
    s_previous = qInstallMessageHandler(capture);
    search.search(text, root);
    qInstallMessageHandler(s_previous);
    s_lines = nullptr;
    return lines;
}

// The parent owns the new object, so a caller may drop the pointer, as the fixture does with
// Heater.
QObject *named(QObject *parent, const QString &name)
{
    auto *object = new QObject(parent);
    object->setObjectName(name);
    return object;
}

// A plant tree and a program, built from the real classes:
//   Plant / Reactor / TIC_100 (binding "TIC_200 * 2"), TIC_200
//   Plant / (unnamed) / Heater
//   ProcessManager / ... / Heatup (argument "target", default "TIC_100 + target") with statements
//   SET TIC_100 to "Tic_100 * 1", WAIT 100 (a number), HTTP with a token header.
struct Plant
{
    // Siblings are made in the order the expected lines name them: Reactor before the branch with
    // Heater, TIC_100 before TIC_200. Swapping two of them changes the order of the hits.
    Plant()
    {
        plant.setObjectName(QStringLiteral("Plant"));
        QObject *reactor = named(&plant, QStringLiteral("Reactor"));
        tic100 = new Parameter(reactor, &scripts.context);
        tic100->setName(QStringLiteral("TIC_100"));
        auto *tic200 = new Parameter(reactor, &scripts.context);
        tic200->setName(QStringLiteral("TIC_200"));
        binding = qobject_cast<Binding *>(tic100->createComponent(Parameter::CID_Binding));
        binding->setExpression(QStringLiteral("TIC_200 * 2"));
        named(new QObject(&plant), QStringLiteral("Heater"));

        program = programs.program(QStringLiteral("Heatup"));
        auto *argument = new ProgramArgument(program, &scripts.units);
        argument->setName(QStringLiteral("target"));
        argument->setDefaultValue(QStringLiteral("TIC_100 + target"));
        program->arguments()->append(argument);
        // The two values differ in the case of TIC_100 and Tic_100, so a case-sensitive search
        // finds either param or expr, never both.
        statement(QStringLiteral("SET"),
                  { { QStringLiteral("param"), QStringLiteral("TIC_100") },
                    { QStringLiteral("expr"), QStringLiteral("Tic_100 * 1") } });
        statement(QStringLiteral("WAIT"), { { QStringLiteral("expr"), 100 } });
        statement(QStringLiteral("HTTP"),
                  { { QStringLiteral("url"), QStringLiteral("http://plant/api") },
                    { QStringLiteral("headerContent"), QStringLiteral("Bearer 100-secret") } });

        catalogue = QmlSingletonStack::get(&programs.engine)
                            ->instance<CommandFactory>("zel.automation", "CommandFactory");
    }

    // A QVariantMap iterates by sorted key, so SET receives expr before param whatever order the
    // caller wrote them in.
    void statement(const QString &command, const QVariantMap &parameters)
    {
        auto *s = new Statement(program->sequence(), program->history());
        s->setCommand(command);
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
            s->setParameter(it.key(), it.value());
        program->sequence()->append(s);
    }

    // Members die in reverse order: plant deletes its parameters while scripts.context, which they
    // were built with, still exists.
    stest::ScriptFixture scripts;
    programtest::Programs programs;
    QObject plant;
    Parameter *tic100 = nullptr;
    Binding *binding = nullptr;
    Program *program = nullptr;
    CommandFactory *catalogue = nullptr;
};

} // namespace

class tst_Search : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { stest::setTime(100.0); }
    void cleanupTestCase() { TimeBase::resetTestClock(); }

    void plantLines_data();
    void plantLines();
    void programLines_data();
    void programLines();
    void emptyTextHitsEverything();
    void onlyChildrenAreWalked();
    void pathText();
    void catalogueOfTheEngine();
};

void tst_Search::plantLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    // TIC_100 gives two lines, one for its own name and one for its binding, whose expression
    // mentions TIC_200; the parameter's name line comes first.
    QTest::newRow("name and binding, name first")
            << "TIC_" << QStringList { "Plant/Reactor/TIC_100 (name)",
                                       "Plant/Reactor/TIC_100 (binding) expr: \"TIC_200 * 2\"",
                                       "Plant/Reactor/TIC_200 (name)" };
    QTest::newRow("binding expression only")
            << "* 2" << QStringList { "Plant/Reactor/TIC_100 (binding) expr: \"TIC_200 * 2\"" };
    QTest::newRow("case matters") << "tic_" << QStringList {};
    QTest::newRow("unnamed ancestor adds nothing")
            << "Heat" << QStringList { "Plant/Heater (name)" };
    QTest::newRow("root itself") << "Pla" << QStringList { "Plant (name)" };
    QTest::newRow("no hit") << "FIC" << QStringList {};
}

void tst_Search::plantLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    Plant f;
    SearchAndReplace search;
    QCOMPARE(searchLines(search, text, &f.plant), lines);
}

void tst_Search::programLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");

    const QString heatup = QStringLiteral("Heatup");
    // The expr of the same SET holds "Tic_100 * 1", which differs in case, so the statement gives
    // one line and not two.
    QTest::newRow("argument default and statement text")
            << "TIC_100"
            << QStringList { heatup + " (command) \"SET\" arg: \"param\" value: \"TIC_100\"",
                             heatup + "/target (argument) defaultValue: \"TIC_100 + target\"" };
    QTest::newRow("argument name and default")
            << "targ" << QStringList { heatup + "/target (name)",
                                       heatup + "/target (argument) defaultValue: \"TIC_100 + target\"" };
    QTest::newRow("case kept in values")
            << "Tic_" << QStringList { heatup + " (command) \"SET\" arg: \"expr\" value: \"Tic_100 * 1\"" };
    // A number is never a hit, even when its printed form holds the text; a secret is masked.
    QTest::newRow("number skipped, secret masked")
            << "100-"
            << QStringList { heatup + " (command) \"HTTP\" arg: \"headerContent\" value: ***" };
    QTest::newRow("plain parameter of a command that has secrets")
            << "api"
            << QStringList { heatup + " (command) \"HTTP\" arg: \"url\" value: \"http://plant/api\"" };
}

void tst_Search::programLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    Plant f;
    SearchAndReplace search;
    // This search is created in plain C++ without a QML context, so it is handed the catalogue
    // that tells it which parameters are secret. The row that expects *** depends on it.
    search.setCatalogue(f.catalogue);
    // The program's sequence is its first child: statements come before the arguments.
    QCOMPARE(searchLines(search, text, f.program), lines);
    // The same hits through the process manager, with its path in front.
    QCOMPARE(searchLines(search, text, f.programs.manager).size(), lines.size());
}

void tst_Search::emptyTextHitsEverything()
{
    Plant f;
    SearchAndReplace search;
    search.setCatalogue(f.catalogue);
    // An object without a name shows the path of its named ancestors. The second TIC_100 name line
    // is therefore the binding object itself, and the second "Plant (name)" is the unnamed object
    // above Heater.
    const QStringList plant = searchLines(search, QString(), &f.plant);
    // Every visited object gets a name line (the unnamed one too), the binding its line.
    QCOMPARE(plant,
             (QStringList { "Plant (name)", "Plant/Reactor (name)", "Plant/Reactor/TIC_100 (name)",
                            "Plant/Reactor/TIC_100 (name)",
                            "Plant/Reactor/TIC_100 (binding) expr: \"TIC_200 * 2\"",
                            "Plant/Reactor/TIC_200 (name)", "Plant (name)",
                            "Plant/Heater (name)" }));
    const QStringList program = searchLines(search, QString(), f.program);
    QCOMPARE(program.filter("(argument)"),
             QStringList { "Heatup/target (argument) defaultValue: \"TIC_100 + target\"" });
    // Five textual parameters: param, expr, url, headerContent; the WAIT's number is skipped.
    QCOMPARE(program.filter("(command)").size(), 4);
    // An empty text hits the token header as well, and even then its value must not reach the log.
    QVERIFY(!program.join('\n').contains("secret"));
}

void tst_Search::onlyChildrenAreWalked()
{
    Plant f;
    SearchAndReplace search;
    QObject outside;
    outside.setObjectName(QStringLiteral("Reactor outside"));
    // Watching an object does not make it a child: only the QObject children are visited.
    QObject::connect(&f.plant, &QObject::destroyed, &outside, [] {});
    QCOMPARE(searchLines(search, QStringLiteral("outside"), &f.plant), QStringList());
    // A null root gives no lines, even with the empty text that otherwise hits each visited
    // object.
    QCOMPARE(searchLines(search, QStringLiteral("Reactor"), nullptr), QStringList());
    QCOMPARE(searchLines(search, QString(), nullptr), QStringList());
}

void tst_Search::pathText()
{
    Plant f;
    const QObject *reactor = f.tic100->parent();
    QCOMPARE(SearchAndReplace::pathText({}), QString());
    // The binding has no name and adds neither a part nor a slash; two unnamed objects likewise
    // give an empty path instead of "/".
    QCOMPARE(SearchAndReplace::pathText({ &f.plant, reactor, f.tic100, f.binding }),
             QStringLiteral("Plant/Reactor/TIC_100"));
    QObject unnamed;
    QCOMPARE(SearchAndReplace::pathText({ &unnamed, &unnamed }), QString());
}

void tst_Search::catalogueOfTheEngine()
{
    // Made by the engine, the search asks the engine's own catalogue which values are secret.
    Plant f;
    auto *search = new SearchAndReplace;
    // The context ties the object to the engine as if QML had made it. No setCatalogue() call
    // follows, so the mask in the expected line shows that the catalogue was found through the
    // engine.
    QQmlEngine::setContextForObject(search, f.programs.engine.rootContext());
    // With C++ ownership the engine's garbage collector leaves the object alone, so the explicit
    // delete below is the only one. It runs while the engine inside the fixture still exists.
    QJSEngine::setObjectOwnership(search, QJSEngine::CppOwnership);
    QCOMPARE(searchLines(*search, QStringLiteral("Bearer"), f.program),
             QStringList { "Heatup (command) \"HTTP\" arg: \"headerContent\" value: ***" });
    delete search;
}

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(tst_Search)

#include "tst_search.moc"
