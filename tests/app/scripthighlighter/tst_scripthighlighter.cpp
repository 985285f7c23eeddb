/*
 * Checks which words ScriptHighlighter formats in a text document, in which colour, and how often
 * it goes over the text. Fixture supplies a Context with named parameters, some with a display
 * colour, and programs with arguments; runs() turns the formats of a document into strings such as
 * "Flow:#ff0000" to compare. After a new document, name or colour the highlighting follows on a
 * later pass of the event loop, so tests let events run before they look. The last test goes
 * through a QML TextEdit and the engine's own Context.
 */
#include "app/components/scripthighlighter.h"
#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/core/units/units.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include "../../automation/programtestsupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <memory>
#include <optional>
#include <vector>

using namespace zel;

namespace {

// Counts the blocks it highlights.
class CountingHighlighter : public ScriptHighlighter
{
public:
    using ScriptHighlighter::ScriptHighlighter;
    // The document used with this class has a single block, so the number equals the passes over
    // the text.
    int blocks = 0;

protected:
    void highlightBlock(const QString &text) override
    {
        ++blocks;
        ScriptHighlighter::highlightBlock(text);
    }
};

// A context with parameters: Flow (red display colour), Temp (display data, no colour), Level
// (no display data), speed (also a program argument), and names with characters outside \w.
struct Fixture
{
    // The order of the members matters: the context is given pointers to the three above it, and
    // the parameters below it are destroyed before the context they belong to.
    NameRegistry names;
    ObjectFactoryRegistry factories;
    Units units { nullptr };
    Context context { nullptr, &names, &factories, &units, nullptr, nullptr };
    std::vector<std::unique_ptr<Parameter>> parameters;
    programtest::Programs programs;

    Fixture()
    {
        add("Flow", QColor(Qt::red));
        add("Temp", QColor());
        add("Level");
        add("speed", QColor(Qt::blue));
        add("a$b");
        add("Tempé");
        add("b");
    }

    // Three cases: no `colour` makes no display data, an invalid QColor makes display data without
    // a colour, and a valid one sets it. The first two both end up in the highlighter's own
    // identifier colour.
    Parameter *add(const QString &name, std::optional<QColor> colour = std::nullopt)
    {
        auto parameter = std::make_unique<Parameter>(&context);
        parameter->setName(name);
        if (colour) {
            auto *gui = qobject_cast<ParamGuiData *>(
                    parameter->createComponent(Parameter::CID_Gui));
            gui->setColor(*colour);
        }
        parameters.push_back(std::move(parameter));
        // Stays valid while the vector grows, as only the owning pointers move and not the
        // parameters.
        return parameters.back().get();
    }

    Program *program(const QStringList &arguments)
    {
        Program *p = programs.program(QStringLiteral("P"));
        for (const QString &name : arguments) {
            auto *argument = new ProgramArgument(p, &units);
            argument->setName(name);
            p->arguments()->append(argument);
        }
        return p;
    }
};

// Each formatted run of the document: "word:colour" for a coloured run ("word:-" when the run
// keeps the text colour), checking that every run is bold and italic.
QStringList runs(QTextDocument &document)
{
    QStringList result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A syntax highlighter puts its formats into the block's layout and not into the
        // document's text. Words it leaves alone have no range here and so are missing from the
        // result.
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            const QString word = block.text().mid(range.start, range.length);
            // 700 is the bold weight. A run with the wrong style gets a suffix no test expects, so
            // the comparison fails and shows the word.
            if (!range.format.fontItalic() || range.format.fontWeight() != 700)
                result.append(word + QStringLiteral(":plain?"));
            else if (range.format.hasProperty(QTextFormat::ForegroundBrush))
                result.append(word + QLatin1Char(':') + range.format.foreground().color().name());
            else
                result.append(word + QStringLiteral(":-"));
        }
    }
    return result;
}

} // namespace

class tst_ScriptHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void words_data();
    void words();
    void programGoesAway();
    void rehighlightOncePerPass();
    void fromQml();
};

void tst_ScriptHighlighter::words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected");

    const QStringList none;
    const QStringList speedArgs { QStringLiteral("speed"), QStringLiteral("count") };
    QTest::newRow("parameter colours")
            << "Flow + Temp * Level" << none
            << QStringList { "Flow:#ff0000", "Temp:#ff8000", "Level:#ff8000" };
    // The two hits are the one in "NOW.x", where the dot ends the word, and the last word. A digit
    // or an underscore belongs to the word, so NOW2 and NOW_ do not count.
    QTest::newRow("NOW whole and upper case only")
            << "now NOW2 NOW.x NOW_ NOW" << none << QStringList { "NOW:-", "NOW:-" };
    // `count` is only an argument and keeps the text colour. `speed` is also a parameter with a
    // display colour, which it gets here, and `other` is neither.
    QTest::newRow("arguments") << "count + speed + other" << speedArgs
                               << QStringList { "count:-", "speed:#0000ff" };
    QTest::newRow("arguments need the program") << "count" << none << QStringList {};
    // The `$` splits "a$b", and of its pieces only `b` is a parameter. "Tempé" ends before the é
    // and is taken for Temp. The parameters with those full names are never matched.
    QTest::newRow("names outside \\w are looked up in pieces")
            << "a$b Tempé" << none << QStringList { "b:#ff8000", "Temp:#ff8000" };
    QTest::newRow("quotes and comments are text too")
            << "\"Flow\" // Level" << none << QStringList { "Flow:#ff0000", "Level:#ff8000" };
    // The comment opened in the first line changes nothing in the second: each block is looked at
    // by itself.
    QTest::newRow("two blocks, no state carried")
            << "Flow /*\nLevel */" << none << QStringList { "Flow:#ff0000", "Level:#ff8000" };
    QTest::newRow("case matters") << "flow FLOW" << none << QStringList {};
}

void tst_ScriptHighlighter::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);

    Fixture f;
    QTextDocument document(text);
    ScriptHighlighter highlighter(&f.context);
    // Rows without arguments run with no program at all, which is what the row "arguments need the
    // program" relies on.
    if (!arguments.isEmpty())
        highlighter.setProgram(f.program(arguments));
    highlighter.setDocument(&document);
    // The document is highlighted at the next pass of the event loop.
    QCoreApplication::processEvents();
    QCOMPARE(runs(document), expected);
}

void tst_ScriptHighlighter::programGoesAway()
{
    Fixture f;
    QTextDocument document(QStringLiteral("count"));
    ScriptHighlighter highlighter(&f.context);
    Program *program = f.program({ QStringLiteral("count") });
    QSignalSpy programChanges(&highlighter, &ScriptHighlighter::programChanged);
    highlighter.setProgram(program);
    // Setting the same program again is no change and sends no signal.
    highlighter.setProgram(program);
    QCOMPARE(programChanges.count(), 1);
    highlighter.setDocument(&document);
    QCoreApplication::processEvents();
    QCOMPARE(runs(document), QStringList { "count:-" });

    // The highlighter notices the deletion by itself: its program turns null and the change is
    // signalled, the second signal in all.
    delete program;
    QCOMPARE(highlighter.program(), nullptr);
    QCOMPARE(programChanges.count(), 2);
    // A direct rehighlight() works at once, with no pass of the event loop. `count` is no
    // parameter of the context, so without the program its format goes.
    highlighter.rehighlight();
    QCOMPARE(runs(document), QStringList {});
}

void tst_ScriptHighlighter::rehighlightOncePerPass()
{
    Fixture f;
    // The fixture's own names reach the context's listeners first.
    QCoreApplication::processEvents();
    QTextDocument document(QStringLiteral("Extra1 + Extra999"));
    CountingHighlighter highlighter(&f.context);
    // Called by hand, since no QML engine creates this object and would do it.
    highlighter.componentComplete();
    highlighter.setDocument(&document);
    QTRY_COMPARE(highlighter.blocks, 1);
    // One more pass must not bring a second highlighting for the same document.
    QCoreApplication::processEvents();
    QCOMPARE(highlighter.blocks, 1);

    // A thousand parameters in one pass, the colour set three times: one pass over the text.
    for (int i = 0; i < 1000; ++i)
        f.add(QStringLiteral("Extra%1").arg(i));
    highlighter.setIdentifierColor(Qt::green);
    highlighter.setIdentifierColor(Qt::darkGreen);
    highlighter.setIdentifierColor(Qt::green);
    // Still 1: the changes above have only asked for a pass, and nothing has been highlighted yet.
    QCOMPARE(highlighter.blocks, 1);
    QTRY_COMPARE(highlighter.blocks, 2);
    // The new parameters have no display data, so they take the identifier colour, and the last
    // value set is the one used.
    QCOMPARE(runs(document), (QStringList { "Extra1:#00ff00", "Extra999:#00ff00" }));
    QCoreApplication::processEvents();
    QCOMPARE(highlighter.blocks, 2);

    // Renaming and removing parameters: the names in force at the next pass.
    f.parameters.back()->setName(QStringLiteral("Renamed"));
    // The last parameter added was Extra999, so after the renaming that word no longer names
    // anything and loses its format.
    QTRY_COMPARE(highlighter.blocks, 3);
    QCOMPARE(runs(document), QStringList { "Extra1:#00ff00" });
}

void tst_ScriptHighlighter::fromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport app.components\n"
                      "TextEdit {\n"
                      "    property ScriptHighlighter highlighter: ScriptHighlighter { }\n"
                      "    text: 'Pressure + NOW'\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> edit(component.create());
    QVERIFY2(edit, qPrintable(component.errorString()));
    auto *highlighter = edit->property("highlighter").value<ScriptHighlighter *>();
    QVERIFY(highlighter);
    // The default identifier colour, the #ff8000 seen in the rows of words_data().
    QCOMPARE(highlighter->identifierColor(), QColor(255, 128, 0));
    auto *quickDocument = edit->property("textDocument").value<QQuickTextDocument *>();
    highlighter->setTextDocument(quickDocument);
    QTextDocument *document = quickDocument->textDocument();
    // No parameter is called Pressure yet, so only NOW is formatted, and without a colour.
    QTRY_COMPARE(runs(*document), QStringList { "NOW:-" });

    // The engine's own Context: a parameter made there is found at the next pass.
    auto *context = QmlSingletonStack::get(&engine)->instance<Context>("zel.core", "Context");
    // Declared after the engine and so destroyed before it, while the context it belongs to still
    // exists.
    Parameter pressure(context);
    pressure.setName(QStringLiteral("Pressure"));
    QTRY_COMPARE(runs(*document), (QStringList { "Pressure:#ff8000", "NOW:-" }));
}

QTEST_MAIN(tst_ScriptHighlighter)
#include "tst_scripthighlighter.moc"
