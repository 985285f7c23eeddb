/*
 * Checks, through Qt Test, how a script engine exposes parameters, tables, controllers and helper
 * objects to JavaScript. A typical test builds a ScriptFixture, adds parameters to its context,
 * evaluates script text through the fixture's engine, and compares the result with the state on
 * the C++ side. Two test extensions, registered once per process, hook into engine construction
 * and act only while their flags are set. The test clock is put to 1000 before each test, and
 * clock and flags are reset after it. Order matters throughout: whether a parameter, a flag or a
 * name exists before or after the engine is built decides what a script sees.
 */
#include "../scripttestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/control/controllerlist.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/script/binding.h"
#include "zel/core/script/scontroller.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/core/script/sparameter.h"
#include "zel/core/tables/table.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <vector>

using namespace zel;
using stest::ScriptFixture;

namespace {

// Extensions are process-wide; the ones of this test only act while these are set.
bool s_recordGlobals = false;
// Appended to by the recording extension and not emptied by cleanup(), so a test that reads it has
// to clear it before building its engine.
QStringList s_globalsSeenByExtension;
// Makes the second extension assign a plain global named "Report"; it has to be set before the
// engine is built, because that is when the extension runs.
bool s_assignReport = false;

// Registration adds to a process-wide list, so the static guard keeps a repeated call from adding
// the same callbacks twice.
void registerTestExtensions()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // The library's own extensions are registered before the two below. extensionsRunLastInOrder()
    // depends on this: the recording callback can see "Units" only if it runs later.
    registerScriptExtensions();
    ScriptEngine::registerExtension([](ScriptEngine *engine) {
        // The flag is read when the callback runs, not when it is registered, so one registration
        // serves tests that want the recording and tests that don't.
        if (!s_recordGlobals)
            return;
        const QJSValue global = engine->jsEngine()->globalObject();
        // The names are probed in this fixed order, so the recorded list proves which globals are
        // present at this moment, not the order in which they were defined. "Flow" is not built
        // in; it is there only if a test made such a parameter.
        for (const char *name : { "Core", "ON", "NOW", "ValueOf", "Units", "Flow" }) {
            // Reading a missing global gives undefined rather than an error, so an absent name is
            // left out of the list.
            if (!global.property(QLatin1String(name)).isUndefined())
                s_globalsSeenByExtension.append(QLatin1String(name));
        }
    });
    ScriptEngine::registerExtension([](ScriptEngine *engine) {
        if (!s_assignReport)
            return;
        QJSEngine *js = engine->jsEngine();
        QJSValue report = js->newObject();
        report.setProperty(QStringLiteral("kind"), QStringLiteral("report"));
        // This is an ordinary assignment, not a property definition. If a parameter accessor
        // already owns the name, its setter receives the object and the global itself is not
        // replaced.
        js->globalObject().setProperty(QStringLiteral("Report"), report);
    });
}

} // namespace

// Qt Test runs each private slot as a test, apart from the three set-up and clean-up slots and the
// _data slots. A slot ending in _data supplies rows to the slot of the same name without the
// suffix, which then runs once per row.
class tst_ScriptEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void globals_data();
    void globals();
    void extensionsRunLastInOrder();
    void parameterGlobalsAndProxies();
    void writesUseDefaultFlagsAtNow();
    void valueOf_data();
    void valueOf();
    void renamedAndNewParameters();
    void sharedNameGlobalReadsTheNewestHolder_data();
    void sharedNameGlobalReadsTheNewestHolder();
    void failingEvaluationLogsAndReportsTrace();
    void nestedTimeLimits();
    void nameClashes_data();
    void nameClashes();
    void plainAssigningExtensionMeetsAccessorSetter();
    void defineProperty();
    void sparameterReads();
    void sparameterMetaObject();
    void deletedParameter();
    void coreCalls();
    void nameRegistryView();
    void scriptValueConversions();
    void paramHandleForwarders();
    void controllerAccess();
};

void tst_ScriptEngine::initTestCase()
{
    // Done once, before the first engine exists, since an engine runs the extensions while it is
    // being constructed.
    registerTestExtensions();
}

void tst_ScriptEngine::init()
{
    // Tests that read the time expect exactly this value, for example the "NOW" rows and the
    // timeBase() check in coreCalls().
    stest::setTime(1000.0);
}

// QCOMPARE and QVERIFY leave a test function at the first failure, so flags are reset here and not
// at the end of the tests that set them. Otherwise one failure would change the engines of later
// tests.
void tst_ScriptEngine::cleanup()
{
    TimeBase::resetTestClock();
    s_recordGlobals = false;
    s_assignReport = false;
}

// Results are compared as strings, so a row expecting "true" accepts the boolean as well as the
// text. Rows that care about the type use === or typeof in the script itself.
void tst_ScriptEngine::globals_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("$global is the global object") << "$global === this"
                                                  << "true";
    QTest::newRow("ON") << "ON"
                        << "true";
    QTest::newRow("OFF") << "OFF"
                         << "false";
    // The code is not in strict mode, so the refused assignment is silently ignored and the second
    // expression still reads the old value.
    QTest::newRow("ON cannot be assigned") << "ON = false; ON"
                                           << "true";
    QTest::newRow("NOW is the time base") << "NOW"
                                          << "1000";
    // typeof turns the missing setter into the text "undefined"; joining d.set directly would give
    // an empty field. The last two fields show that NOW is hidden from enumeration and cannot be
    // redefined.
    QTest::newRow("NOW has a getter only")
        << "var d = Object.getOwnPropertyDescriptor($global, 'NOW');"
           " [typeof d.get, typeof d.set, d.enumerable, d.configurable].join()"
        << "function,undefined,false,false";
    QTest::newRow("NOW cannot be assigned") << "NOW = 5; NOW"
                                            << "1000";
    // Object.defineProperty throws on a non-configurable property, unlike a plain assignment. The
    // value of the whole script is the last expression run, so it tells which branch was taken.
    QTest::newRow("NOW cannot be redefined")
        << "try { Object.defineProperty($global, 'NOW', {value: 1}); 'redefined' }"
           " catch (e) { 'refused' }"
        << "refused";
    QTest::newRow("ValueOf cannot be redefined")
        << "try { Object.defineProperty($global, 'ValueOf', {value: 1}); 'redefined' }"
           " catch (e) { 'refused' }"
        << "refused";
    QTest::newRow("ValueOf is not writable") << "ValueOf = 1; typeof ValueOf"
                                             << "function";
    QTest::newRow("Core can be reassigned") << "Core = 1; Core"
                                            << "1";
    QTest::newRow("$parameters can be reassigned") << "$parameters = 2; $parameters"
                                                   << "2";
    // The getter behind NOW must not look up the global Core each time it is read, or replacing
    // Core would break it.
    QTest::newRow("NOW keeps working without Core") << "Core = 1; NOW"
                                                    << "1000";
    QTest::newRow("unknown proxy name") << "$parameters.Nope === undefined"
                                        << "true";
    QTest::newRow("all proxies")
        << "[$graphs, $tables, $parameters, $devices, $connections, $groups, $triggers,"
           " $filters].every(p => typeof p == 'object')"
        << "true";
    QTest::newRow("ScriptEngine evalValue") << "ScriptEngine.evalValue('6 * 7')"
                                            << "42";
    QTest::newRow("Controller enumeration") << "Controller.Setpoint"
                                            << "1";
    QTest::newRow("console") << "typeof console.log"
                             << "function";
    // 3725 seconds are 1 * 3600 + 2 * 60 + 5, hence one hour, two minutes and five seconds, each
    // padded to two digits.
    QTest::newRow("secondsToString") << "Core.secondsToString(3725)"
                                     << "01:02:05";
    QTest::newRow("Units extension") << "typeof Units.convert"
                                     << "function";
    // indexOf gives -1 for a name that is not in the list, so the comparison is true when $global
    // is left out of the enumeration.
    QTest::newRow("$global not enumerable") << "Object.keys($global).indexOf('$global') < 0"
                                            << "true";
}

void tst_ScriptEngine::globals()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    // Each row gets its own fixture, so a row that overwrites Core or $parameters cannot affect
    // the next one.
    ScriptFixture f;
    QCOMPARE(f.eval(code).toString(), expected);
}

void tst_ScriptEngine::extensionsRunLastInOrder()
{
    ScriptFixture f;
    // The parameter has to exist before the engine is built for "Flow" to be among the recorded
    // globals. The returned pointer is kept because it owns the parameter.
    auto flow = f.parameter("Flow");
    s_recordGlobals = true;
    s_globalsSeenByExtension.clear();
    // Building an engine directly makes the moment plain at which the extensions run: the flag is
    // set and the list is empty just before, and the list is checked right after.
    ScriptEngine engine(&f.context, &f.names, nullptr);
    // The test extension was registered after the Units extension and after the prelude and
    // the parameter accessors.
    QCOMPARE(s_globalsSeenByExtension,
             (QStringList { "Core", "ON", "NOW", "ValueOf", "Units", "Flow" }));
    QVERIFY(engine.core());
    // The engine is the QObject parent of its core object, so the core is destroyed with it and
    // must not be kept longer.
    QCOMPARE(engine.core()->parent(), &engine);
    QCOMPARE(engine.core()->context(), &f.context);
}

void tst_ScriptEngine::parameterGlobalsAndProxies()
{
    ScriptFixture f;
    auto a = f.parameter("A", 2.5);
    auto b = f.parameter("B", 4);
    // Two routes to the same parameter are compared by handle, which identifies the parameter
    // whether or not both routes give the same script object.
    QCOMPARE(f.eval("A.handle == $parameters.A.handle").toBool(), true);
    QCOMPARE(f.eval("A.handle").toVariant().value<ParamHandle>(), ParamHandle(a->handle()));
    QCOMPARE(f.eval("$parameters.B.handle == B.handle").toBool(), true);
    // In arithmetic the reference converts to the parameter's value: 2.5 * 2 is 5, and 2.5 + 4 in
    // the next check is 6.5, not a joined string.
    QCOMPARE(f.eval("A * 2").toNumber(), 5.0);
    QCOMPARE(f.eval("A + B").toNumber(), 6.5);
    QCOMPARE(f.eval("A.name").toString(), QStringLiteral("A"));
    QCOMPARE(f.eval("String(A)").toString(), QStringLiteral("A(2.5)"));
    QCOMPARE(f.eval("Core.isParameter(A)").toBool(), true);
    QCOMPARE(f.eval("Core.isParameter(2.5)").toBool(), false);
    QCOMPARE(f.eval("Core.getParameter(A.handle).name").toString(), QStringLiteral("A"));
    QCOMPARE(f.eval(QStringLiteral("Core.getParameter(%1).name").arg(b->handle())).toString(),
             QStringLiteral("B"));
    // An unknown name gives a reference with handle 0, not null or undefined, so a script can
    // still read properties of the result.
    QCOMPARE(f.eval("Core.getParameterByName('nope').handle == 0").toBool(), true);
    QCOMPARE(f.eval("Object.keys($global).indexOf('A') >= 0").toBool(), true);
    // The two evaluation calls differ here: this one hands back the reference itself, while
    // evalValue() below resolves it to the value 2.5.
    QCOMPARE(f.engine()->evalValueOrRef("A").value<SParameter>().handle(),
             ParamHandle(a->handle()));
    QCOMPARE(f.engine()->evalValue("A"), QVariant(2.5));
}

void tst_ScriptEngine::writesUseDefaultFlagsAtNow()
{
    ScriptFixture f;
    auto x = f.parameter("X", 1);
    // A binding is X's active value source; a write with WfEnableControl releases it.
    auto *binding = new Binding(x.get(), f.engine(), x.get(), 0);
    // Confirms the starting state. Without it, the later check for a null value source would pass
    // even if the binding had never taken control.
    QCOMPARE(x->valueSource(), binding);
    // The clock moves on from 1000 so that the update time shows when the script wrote, not when
    // the parameter was created.
    stest::setTime(1234.5);
    f.eval("X = 5");
    QCOMPARE(x->raw(), QVariant(5));
    QCOMPARE(x->value(), QVariant(5));
    QCOMPARE(x->valueUpdateTime(), 1234.5);
    QCOMPARE(x->valueSource(), nullptr);
    QVERIFY(!binding->active());

    // A write through raw also reaches value here: both read 7 afterwards.
    f.eval("X.raw = 7");
    QCOMPARE(x->raw(), QVariant(7));
    QCOMPARE(x->value(), QVariant(7));
    // The write replaces a number with text and is stored as a string, so the earlier integer
    // value does not fix the type.
    f.eval("X.value = 'text'");
    QCOMPARE(x->value(), QVariant(QStringLiteral("text")));
    // Another parameter's reference is written as its value.
    auto y = f.parameter("Y", 9);
    f.eval("X = Y");
    QCOMPARE(x->value(), QVariant(9));
}

void tst_ScriptEngine::valueOf_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("number") << "ValueOf(3)"
                            << "3";
    QTest::newRow("string") << "ValueOf('abc')"
                            << "abc";
    QTest::newRow("parameter") << "ValueOf(X) === 42"
                               << "true";
    // Strict equality on objects compares identity, so the argument must come back as the same
    // object and not as a copy.
    QTest::newRow("plain object") << "var o = {a: 1}; ValueOf(o) === o"
                                  << "true";
    QTest::newRow("null") << "ValueOf(null) === null"
                          << "true";
    QTest::newRow("unwrap") << "Core.unwrap(X)"
                            << "42";
    // The row relies on no parameter having the handle 100000. The lookup still gives a reference,
    // and resolving that gives undefined.
    QTest::newRow("deleted reference") << "ValueOf(Core.getParameter(100000)) === undefined"
                                       << "true";
}

void tst_ScriptEngine::valueOf()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    ScriptFixture f;
    auto x = f.parameter("X", 42);
    QCOMPARE(f.eval(code).toString(), expected);
}

void tst_ScriptEngine::renamedAndNewParameters()
{
    ScriptFixture f;
    auto p = f.parameter("A", 3);
    // The engine has to exist before the rename; built afterwards, it would never have seen the
    // name "A" and the next check would have no such global.
    f.engine();
    p->setName("B");
    // The old global stays after the rename and still refers to the same parameter, so A.name
    // reads "B" and both globals share one handle.
    QCOMPARE(f.eval("A.name").toString(), QStringLiteral("B"));
    QCOMPARE(f.eval("B.name").toString(), QStringLiteral("B"));
    QCOMPARE(f.eval("A.handle == B.handle").toBool(), true);

    // Made after the engine: a global only once the Context reports the name.
    auto later = std::make_unique<Parameter>(&f.context);
    // typeof is used because it gives "undefined" for an unknown identifier, where a plain read of
    // C would throw a ReferenceError.
    QCOMPARE(f.eval("typeof C").toString(), QStringLiteral("undefined"));
    later->setName("C");
    QCOMPARE(f.eval("C.handle").toVariant().value<ParamHandle>(), ParamHandle(later->handle()));

    // A removed parameter leaves a global that no longer resolves.
    later.reset();
    QCOMPARE(f.eval("C.toString()").toString(), QStringLiteral("Invalid"));
}

void tst_ScriptEngine::sharedNameGlobalReadsTheNewestHolder_data()
{
    // Three parameters named "S" before the engine is made; the newest is the one at `rank` in
    // address order, so the walk order of any table keyed by address cannot decide it.
    QTest::addColumn<int>("rank");
    QTest::newRow("newest-at-lowest-address") << 0;
    QTest::newRow("newest-at-middle-address") << 1;
    QTest::newRow("newest-at-highest-address") << 2;
}

void tst_ScriptEngine::sharedNameGlobalReadsTheNewestHolder()
{
    QFETCH(int, rank);
    ScriptFixture f;
    std::vector<std::unique_ptr<Parameter>> holders;
    // The holders get the distinct values 0, 1 and 2, so the later check of S.value also tells
    // them apart.
    for (int i = 0; i < 3; ++i)
        holders.push_back(f.parameter(QStringLiteral("p%1").arg(i), i));
    std::vector<Parameter *> byAddress;
    for (const auto &holder : holders)
        byAddress.push_back(holder.get());
    std::sort(byAddress.begin(), byAddress.end());
    Parameter *newest = byAddress[rank];
    // The two others are renamed first, in address order, and the chosen one last, which makes it
    // the newest holder of "S". With rank 1 the order is byAddress[0], byAddress[2], byAddress[1].
    for (Parameter *holder : byAddress) {
        if (holder != newest)
            holder->setName(QStringLiteral("S"));
    }
    newest->setName(QStringLiteral("S"));
    QCOMPARE(f.context.lookupByName(QStringLiteral("S")), newest);

    QCOMPARE(f.eval("S.handle").toVariant().value<ParamHandle>(), ParamHandle(newest->handle()));
    QCOMPARE(f.eval("S.value").toInt(), newest->value().toInt());
    QCOMPARE(f.eval("Core.getParameterByName('S').handle == S.handle").toBool(), true);
    // The newest leaves: the global follows the name to the next holder.
    Parameter *next = nullptr;
    // This walks in the same order as the renaming loop, so the last assignment wins: rank 1 gives
    // byAddress[2], and rank 2 gives byAddress[1].
    for (Parameter *holder : byAddress) {
        if (holder != newest)
            next = holder; // the later named of the two others
    }
    // The owner is reset in place, so the vector keeps its size with one empty slot. From here on
    // `newest` and its entry in byAddress dangle and must not be dereferenced.
    for (auto &holder : holders) {
        if (holder.get() == newest)
            holder.reset();
    }
    QCOMPARE(f.context.lookupByName(QStringLiteral("S")), next);
    QCOMPARE(f.eval("S.handle").toVariant().value<ParamHandle>(), ParamHandle(next->handle()));
}

void tst_ScriptEngine::failingEvaluationLogsAndReportsTrace()
{
    ScriptFixture f;
    f.engine();
    // ignoreMessage() does more than silence output: the test fails if an announced message does
    // not arrive. The messages must therefore be announced before the call that logs them.
    QTest::ignoreMessage(QtDebugMsg, "[eval] ReferenceError: nope is not defined");
    QTest::ignoreMessage(QtDebugMsg, "[eval] Code: nope + 1");
    QTest::ignoreMessage(QtDebugMsg, "[eval] Stacktrace:");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\t.*:1:"));
    // A failed evaluation gives an invalid QVariant; the error details go to the log.
    QCOMPARE(f.engine()->evalValue("nope + 1"), QVariant());

    const QString code = "function f() {\n  throw new Error('boom');\n}\nf();";
    QTest::ignoreMessage(QtDebugMsg, "[eval] Error: boom");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\] Code: function f"));
    QTest::ignoreMessage(QtDebugMsg, "[eval] Stacktrace:");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\tf:2:"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\t%entry:4:"));
    QJSValue result;
    // evaluate() reports failure by returning false but still fills in the result with the error
    // object, so a caller must check the return value before using the result as data.
    QVERIFY(!f.engine()->evaluate(code, &result, QString()));
    QVERIFY(result.isError());
    QVERIFY(result.property("straceLine").isString());
    QCOMPARE(result.property("straceLine").toString(), QStringLiteral("2"));
    QVERIFY(result.property("straceColumn").isString());

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\] SyntaxError"));
    QTest::ignoreMessage(QtDebugMsg, "[eval] Code: 1 +");
    QTest::ignoreMessage(QtDebugMsg, "[eval] Stacktrace:");
    // Code that does not parse has no function to name, so the trace entry starts directly with a
    // colon before the line number.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\t:1:"));
    QCOMPARE(f.engine()->evalValueOrRef("1 +"), QVariant());
}

// A TimeLimit acts from its construction to the end of its scope, so the braces below define which
// limits are in force. With nested limits, the earliest deadline counts.
void tst_ScriptEngine::nestedTimeLimits()
{
    ScriptFixture f;
    ScriptEngine *engine = f.engine();
    QJSEngine *js = engine->jsEngine();
    // Runs until interrupted; gives up after 5 s, so that a missing interruption fails the test
    // instead of hanging it.
    const QString spin = "(function () { const end = Date.now() + 5000; "
                         "while (Date.now() < end) {} return 'ran out'; })()";

    {
        // The outer deadline comes after 100 ms, long before the 60000 ms of the inner limit and
        // the 5000 ms after which the script gives up by itself.
        ScriptEngine::TimeLimit outer(engine, 100);
        {
            // A longer inner limit keeps the earlier outer deadline.
            ScriptEngine::TimeLimit inner(engine, 60000);
            const QJSValue result = js->evaluate(spin);
            QVERIFY2(result.isError(), qPrintable(result.toString()));
            QVERIFY(inner.interrupted());
        }
        // The outer deadline has passed as well: its call is to stop too.
        QVERIFY(outer.interrupted());
        // While an expired limit is in scope the engine stays interrupted, so even a trivial
        // script fails.
        QVERIFY(js->evaluate("6 * 7").isError());
    }
    // Leaving the outermost scope clears the interruption, and the same engine can be used again.
    QCOMPARE(js->evaluate("6 * 7").toInt(), 42);

    {
        ScriptEngine::TimeLimit outer(engine, 100);
        {
            ScriptEngine::TimeLimit inner(engine, 60000);
            // This must finish well within the outer 100 ms, so that the inner limit ends before
            // any deadline has passed.
            QCOMPARE(js->evaluate("1").toInt(), 1);
        }
        // Leaving the inner limit gives the outer deadline back.
        const QJSValue result = js->evaluate(spin);
        QVERIFY2(result.isError(), qPrintable(result.toString()));
        QVERIFY(outer.interrupted());
    }
    QCOMPARE(js->evaluate("6 * 7").toInt(), 42);

    {
        ScriptEngine::TimeLimit outer(engine, 60000);
        {
            // A shorter inner limit cuts off its own call only.
            ScriptEngine::TimeLimit inner(engine, 50);
            QVERIFY(js->evaluate(spin).isError());
            QVERIFY(inner.interrupted());
        }
        // Only the inner 50 ms have run out. The outer limit has most of its 60000 ms left, so
        // evaluation works again as soon as the inner scope ends.
        QVERIFY(!outer.interrupted());
        QCOMPARE(js->evaluate("6 * 7").toInt(), 42);
    }
    QCOMPARE(engine->callTimeLimit(), 3000);
    ScriptEngine::TimeLimit byDefault(engine);
    // Without an explicit time, the limit has the same 3000 ms as the engine's call limit checked
    // above.
    QCOMPARE(byDefault.milliseconds(), 3000);
}

// Each row creates a parameter under the given name, always with the value 7, and then shows who
// owns the global of that name.
void tst_ScriptEngine::nameClashes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");
    // Globals defined before the accessors without the configurable attribute keep their value.
    QTest::newRow("NOW") << "NOW"
                         << "typeof NOW"
                         << "number";
    // Calling ValueOf would fail if the global had become a parameter reference, so getting 3 back
    // proves that the function survived.
    QTest::newRow("ValueOf") << "ValueOf"
                             << "ValueOf(3)"
                             << "3";
    QTest::newRow("ON") << "ON"
                        << "ON === true"
                        << "true";
    QTest::newRow("$global") << "$global"
                             << "$global === this"
                             << "true";
    // Plain globals are replaced by the parameter; what captured Core keeps working.
    QTest::newRow("Core is replaced") << "Core"
                                      << "Core.name"
                                      << "Core";
    QTest::newRow("NOW after Core") << "Core"
                                    << "NOW"
                                    << "1000";
    // Core is now the parameter, so 7 is its value. ValueOf still has to recognise and resolve
    // references without help from the replaced global.
    QTest::newRow("ValueOf after Core") << "Core"
                                        << "ValueOf(Core)"
                                        << "7";
    QTest::newRow("other proxies after Core") << "Core"
                                              << "$parameters.Core.name"
                                              << "Core";
    QTest::newRow("$tables is replaced") << "$tables"
                                         << "$tables.name"
                                         << "$tables";
    // An extension defining its global after the accessors replaces the accessor.
    QTest::newRow("Units") << "Units"
                           << "typeof Units.convert"
                           << "function";
    // A parameter reference would give its own name here; undefined shows that the global is not
    // the parameter.
    QTest::newRow("Time") << "Time"
                          << "Time.name === undefined"
                          << "true";
}

void tst_ScriptEngine::nameClashes()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QFETCH(QString, expected);
    ScriptFixture f;
    auto p = f.parameter(name, 7);
    // Shows that the parameter itself accepts the clashing name, so the clash is settled in the
    // script globals and not by changing the name.
    QCOMPARE(p->name(), name);
    QCOMPARE(f.eval(code).toString(), expected);
}

void tst_ScriptEngine::plainAssigningExtensionMeetsAccessorSetter()
{
    ScriptFixture f;
    auto report = f.parameter("Report", 0);
    // Both the parameter and the flag have to be in place before the engine is built on the next
    // line, so that the accessor already exists when the extension assigns "Report".
    s_assignReport = true;
    f.engine();
    // The assignment went through the accessor's setter: the global stays the parameter.
    QCOMPARE(f.eval("Report.name").toString(), QStringLiteral("Report"));
    // The assigned script object ended up as the parameter's value, converted to a map with the
    // key "kind".
    QCOMPARE(report->value().toMap().value("kind"), QVariant(QStringLiteral("report")));

    // A parameter renamed onto a defineProperty global of an extension cannot take it.
    auto units = f.parameter("Other", 0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::ScriptEngine::paramRenamed \"TypeError.*"));
    // The order is the reverse of the "Units" row in nameClashes_data(): there the extension comes
    // after the accessor and replaces it, here the accessor comes second and is refused. The
    // refusal is a logged warning, not a failure of setName().
    units->setName("Units");
    QCOMPARE(f.eval("typeof Units.convert").toString(), QStringLiteral("function"));
}

void tst_ScriptEngine::defineProperty()
{
    ScriptFixture f;
    ScriptEngine *engine = f.engine();
    QJSValue global = engine->jsEngine()->globalObject();
    // The last two arguments are writable and enumerable. With false and true, the assignment in
    // the next check is ignored, while the name shows up in Object.keys.
    engine->defineProperty(global, QStringLiteral("Fixed"), QJSValue(5), false, true);
    QCOMPARE(f.eval("Fixed = 6; Fixed").toInt(), 5);
    QCOMPARE(f.eval("Object.keys($global).indexOf('Fixed') >= 0").toBool(), true);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::ScriptEngine::defineProperty \"Fixed\" "
                                            "Exception:  \"TypeError.*"));
    // The first definition left "Fixed" non-configurable, so changing its value or its enumerable
    // flag throws inside JavaScript. The call turns that into a warning and the old value 5
    // remains.
    engine->defineProperty(global, QStringLiteral("Fixed"), QJSValue(7), false, false);
    QCOMPARE(f.eval("Fixed").toInt(), 5);
    // An existing configurable property stays configurable.
    f.eval("Object.defineProperty($global, 'Loose', {value: 1, configurable: true})");
    // JavaScript keeps an attribute that a redefinition does not mention, but defaults it to false
    // on a new property. That is why "Loose" stays configurable and "Fixed" did not become so.
    engine->defineProperty(global, QStringLiteral("Loose"), QJSValue(2), true, false);
    QCOMPARE(f.eval("Object.getOwnPropertyDescriptor($global, 'Loose').configurable").toBool(),
             true);
}

void tst_ScriptEngine::sparameterReads()
{
    ScriptFixture f;
    auto p = f.parameter("T", 1.5);
    // Passing true creates the component when the parameter has none yet; the cast is checked
    // before use because unit and description are set through it.
    auto *gui = qobject_cast<ParamGuiData *>(p->getOrCreateComponent(Parameter::CID_Gui, true));
    QVERIFY(gui);
    gui->setUnit(QStringLiteral("bar"));
    gui->setDescription(QStringLiteral("Pressure"));
    SParameter s = f.engine()->core()->getParameter(p->handle());
    QCOMPARE(s.name(), QStringLiteral("T"));
    QCOMPARE(s.unit(), QStringLiteral("bar"));
    QCOMPARE(s.description(), QStringLiteral("Pressure"));
    // The display text is formatted with two decimals, so 1.5 reads "1.50", while displayValue()
    // below keeps the number.
    QCOMPARE(s.display(), QStringLiteral("1.50"));
    QCOMPARE(s.displayWithUnit(), QStringLiteral("1.50 bar"));
    QCOMPARE(s.displayValue(), QVariant(1.5));
    QCOMPARE(f.eval("T.display").toString(), QStringLiteral("1.50"));
    // Writing the display text goes the other way: the string '2.25' is parsed, and the parameter
    // holds the number 2.25.
    f.eval("T.display = '2.25'");
    QCOMPARE(p->value(), QVariant(2.25));
    QCOMPARE(s.toString(), QStringLiteral("T(2.25)"));
    QCOMPARE(f.eval("T.valueOf()").toNumber(), 2.25);
    // Without a controller the result is still a proxy object, with a null pointer inside, so
    // calls can be chained.
    QCOMPARE(s.controller().controller(), nullptr);
    // Writing `controller` has no effect and no error.
    QCOMPARE(f.eval("T.controller = 1; 'ok'").toString(), QStringLiteral("ok"));
}

void tst_ScriptEngine::sparameterMetaObject()
{
    // The property places and which of them take writes are part of the script interface.
    const QMetaObject &meta = SParameter::staticMetaObject;
    QStringList names;
    QStringList writable;
    // Starting at propertyOffset() leaves out inherited properties, so the list covers what
    // SParameter itself declares.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        names.append(QString::fromLatin1(property.name()));
        if (property.isWritable())
            writable.append(QString::fromLatin1(property.name()));
    }
    // The comparison includes the order: inserting or moving a property shifts the index of those
    // after it and fails here even if the names are unchanged.
    QCOMPARE(names,
             (QStringList { "handle", "value", "raw", "display", "displayValue", "controller",
                            "name", "unit", "displayUnit", "description", "displayWithUnit" }));
    QCOMPARE(writable, (QStringList { "value", "raw", "display", "controller" }));
    QVERIFY(meta.property(meta.indexOfProperty("handle")).isConstant());
}

void tst_ScriptEngine::deletedParameter()
{
    ScriptFixture f;
    auto p = f.parameter("Gone", 5);
    SParameter s = f.engine()->core()->getParameter(p->handle());
    QVERIFY(s.isValid());
    // `kept` is an ordinary script variable holding a reference, separate from the global accessor
    // "Gone". It must outlive the parameter without keeping it alive.
    f.eval("var kept = Gone;");
    // Destroys the parameter. The references on both sides must notice this by themselves and
    // answer with empty values instead of touching the deleted object.
    p.reset();
    QVERIFY(!s.isValid());
    QCOMPARE(s.parameter(), nullptr);
    QCOMPARE(s.toString(), QStringLiteral("Invalid"));
    QCOMPARE(s.value(), QVariant());
    QCOMPARE(s.raw(), QVariant());
    QCOMPARE(s.display(), QString());
    QCOMPARE(s.name(), QString());
    QCOMPARE(s.unit(), QString());
    QCOMPARE(s.controller().controller(), nullptr);
    s.setValue(3); // ignored
    QCOMPARE(f.eval("String(kept)").toString(), QStringLiteral("Invalid"));
    // Assigning to the variable does not go through a parameter setter; it replaces the reference
    // with the number 4, which has no property "value".
    QCOMPARE(f.eval("kept = 4; kept.value === undefined").toBool(), true);
}

void tst_ScriptEngine::coreCalls()
{
    ScriptFixture f;
    auto p = f.parameter("P", 1);
    SCore *core = f.engine()->core();
    QVERIFY(core->perfDouble(qQNaN()));
    QVERIFY(!core->perfDouble(0.0));
    QVERIFY(core->perfParam(core->getParameter(p->handle())));
    // A default-constructed reference points to no parameter and counts as invalid.
    QVERIFY(!core->perfParam(SParameter()));
    QVERIFY(core->perfVariant(QVariant::fromValue(core->getParameter(p->handle()))));
    QVERIFY(!core->perfVariant(QVariant(3)));
    QCOMPARE(f.eval("Core.perfQJSValue(P)").toBool(), true);
    QCOMPARE(f.eval("Core.perfQJSValue(3)").toBool(), false);
    QCOMPARE(f.eval("Core.perfVariant(P)").toBool(), true);
    QCOMPARE(f.eval("Core.perfParam(P)").toBool(), true);
    QCOMPARE(core->timeBase(), 1000.0);
    // The value is rounded to whole seconds before it is split: -59.6 becomes -60, which carries
    // into the minutes and gives "-00:01:00" rather than 60 in the seconds field.
    QCOMPARE(core->secondsToString(-59.6), QStringLiteral("-00:01:00"));
    QCOMPARE(core->getTable(QStringLiteral("nope")).table(), nullptr);
    QVERIFY(core->wrap(QStringLiteral("zel::Parameter"), QStringLiteral("nope")).isUndefined());
    // Here the object name exists but the type does not, the opposite of the line above; either
    // one missing gives undefined.
    QVERIFY(core->wrap(QStringLiteral("NoSuchType"), QStringLiteral("P")).isUndefined());
    // The meta-object places of the calls are part of the script interface.
    const QMetaObject &meta = SCore::staticMetaObject;
    const QStringList expected { "isParameter", "getParameter", "getParameterByName",
                                 "getTable",    "wrap",         "unwrap",
                                 "perfVariant", "perfQJSValue", "perfDouble",
                                 "perfParam",   "timeBase",     "secondsToString" };
    QStringList names;
    // As with the properties, inherited methods are skipped and the order counts, so a new
    // invokable method in the middle changes the interface.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        names.append(QString::fromLatin1(meta.method(i).name()));
    QCOMPARE(names, expected);
}

namespace {
// An otherwise empty QObject; Q_OBJECT gives it a meta-object of its own, and category<Named>() in
// the test below uses it as the tracked type.
class Named : public QObject
{
    Q_OBJECT
};
} // namespace

void tst_ScriptEngine::nameRegistryView()
{
    ScriptFixture f;
    // Declared after the fixture and so destroyed before it, while the registry that tracks them
    // still exists.
    Named a, b;
    DefaultNameCategory *category = f.names.category<Named>();
    category->trackObject(&a);
    category->trackObject(&b);
    // The names are set after tracking began, so the list read from the script shows that the
    // registry follows later name changes.
    a.setObjectName("first");
    b.setObjectName("second");
    const QStringList categories
        = f.eval("Core.nameRegistry.categories()").toVariant().toStringList();
    QCOMPARE(categories.size(), 1);
    // The category name is taken from the list just read, so the test does not depend on how the
    // type's name is spelled.
    QCOMPARE(f.eval(QStringLiteral("Core.nameRegistry.objects('%1')").arg(categories.first()))
                 .toVariant()
                 .toStringList(),
             (QStringList { "first", "second" }));
    // An unknown category is logged and gives an empty list, so a script can still read its
    // length.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Couldn't find category for"));
    QCOMPARE(f.eval("Core.nameRegistry.objects('Nothing').length").toInt(), 0);
}

void tst_ScriptEngine::scriptValueConversions()
{
    ScriptFixture f;
    auto p = f.parameter("V", 8);
    const SParameter s = f.engine()->core()->getParameter(p->handle());
    // The two conversions differ for a parameter reference: this one resolves it to the value 8,
    // the OrRef form below keeps the reference. For lists and plain values they agree.
    QCOMPARE(scriptValueToVariant(QVariant::fromValue(s)), QVariant(8));
    QCOMPARE(scriptValueToVariantOrRef(QVariant::fromValue(s)).value<SParameter>(), s);
    const QJSValue list = f.eval("[1, 'a']");
    QCOMPARE(scriptValueToVariant(QVariant::fromValue(list)), QVariant(QVariantList { 1, "a" }));
    QCOMPARE(scriptValueToVariantOrRef(QVariant::fromValue(list)),
             QVariant(QVariantList { 1, "a" }));
    QCOMPARE(scriptValueToVariant(QVariant(3.5)), QVariant(3.5));
    // The generic proxy of a parameter reference is the parameter, or null when it is gone.
    QCOMPARE(QVariant::fromValue(s).value<SProxy>().object(), p.get());
    // `s` still holds the handle after this, but converting it to the generic proxy must now find
    // no object.
    p.reset();
    QCOMPARE(QVariant::fromValue(s).value<SProxy>().object(), nullptr);
}

void tst_ScriptEngine::paramHandleForwarders()
{
    ScriptFixture f;
    auto p = f.parameter("H", 1);
    const SParameter s = f.engine()->core()->getParameter(p->handle());
    // These static calls take the SParameter where a ParamHandle is meant, and must lead back to
    // the very same parameter object.
    QCOMPARE(ParamHandle::parameter(s), p.get());
    QCOMPARE(ParamHandle::parameterPointer(s), p.get());
    QVERIFY(ParamHandle::isValid(s));
    QVERIFY(!ParamHandle::isValid(SParameter()));
    ParamHandle::trackDependency(s); // no tracker: nothing happens
    QCOMPARE(ParamHandle(7).id(), 7u);
    // JavaScript numbers are floating point, so a handle that passed through a script may arrive
    // as a double and must still convert.
    QCOMPARE(QVariant(3.0).value<ParamHandle>(), ParamHandle(3));
}

void tst_ScriptEngine::controllerAccess()
{
    ScriptFixture f;
    auto input = f.parameter("In", 1);
    auto output = f.parameter("Out", 2);
    auto setpoint = f.parameter("Sp", 3);
    // Created after the three parameters it points to, so it is destroyed before them.
    Controller controller(nullptr, Controller::StoreNone, &f.context);
    controller.setInput(input.get());
    controller.setOutput(output.get());
    controller.setSetpoint(setpoint.get());
    f.engine();
    // The text lists input, setpoint and output in that order; the last two places were never set
    // and read "Invalid".
    QCOMPARE(f.eval("Sp.controller.toString()").toString(),
             QStringLiteral("Controller(In(1), Sp(3), Out(2), Invalid, Invalid)"));
    // The controller can be reached from its input as well as from its setpoint, and its output
    // leads on to another parameter reference.
    QCOMPARE(f.eval("In.controller.output.name").toString(), QStringLiteral("Out"));
    // Only the output: no controller.
    QCOMPARE(f.eval("Out.controller.toString()").toString(),
             QStringLiteral("Controller(Invalid, Invalid, Invalid, Invalid, Invalid)"));
    // `c` is a global script variable, so the later eval() calls on the same engine still find it.
    // Writing its state changes the C++ controller directly.
    f.eval("var c = Sp.controller; c.state = Controller.Setpoint;");
    QCOMPARE(controller.state(), Controller::Setpoint);
    QCOMPARE(f.eval("c.state").toInt(), 1);
    f.eval("c.state = Controller.Idle");
    QCOMPARE(controller.state(), Controller::Idle);
    QCOMPARE(f.eval("c.batchLimitReached").toBool(), false);
}

// Provides main() with a QCoreApplication, so no display is needed. The .moc file included below
// is required because classes with Q_OBJECT are declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_ScriptEngine)
#include "tst_scriptengine.moc"
