/*
 * Checks how a compiled script expression learns which parameters and signals it has read, and how
 * it is told when one of them changes. Probe turns the two hooks of the class under test into
 * counters, and Watched plays a script object that reports its own reads. The usual path is
 * compile, evaluate, change: the dependency list comes from the reads made while evaluating, so a
 * write before that step reaches nobody. Counters are then compared directly after the write. The
 * last test runs the same expressions on a global and on a reference and expects no difference
 * between them.
 */
#include "../scripttestsupport.h"

#include "zel/core/script/bindingengine.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using stest::ScriptFixture;

namespace {

// Counts what the engine reports; decides nothing.
class Probe : public BindingEngine
{
    Q_OBJECT

public:
    using BindingEngine::BindingEngine;
    // Called for a compile (a failing one too), for setFunction and for a change of the parameter
    // map. It does not evaluate, so that dependencies appear just where a test asks for them.
    void bindingChanged() override { ++compiles; }
    // Runs inside the write to a dependency, which is why the tests can compare the counter with
    // no event loop in between.
    void dependencyValueChanged() override { ++changes; }

    // Both counters run on for the life of the probe; a test that needs a single step compares
    // differences.
    int compiles = 0;
    int changes = 0;
};

// A script-visible object whose reads are watched like a property, and a hook to evaluate
// another binding from inside an expression.
class Watched : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double level READ level NOTIFY levelChanged)

public:
    // The engine must be the one that evaluates the bindings, as its current tracker decides who
    // gets the reads.
    explicit Watched(ScriptEngine *engine)
        : m_engine(engine)
    {
    }
    // The getter reports itself: watchProperty ties the notify signal to the binding being
    // evaluated. Without that call the binding would get the value but not hear it change.
    double level() const
    {
        m_engine->watchProperty(this, &Watched::levelChanged);
        return m_level;
    }
    // Emits even when the level stays the same, so one call is one change for a listening binding.
    void setLevel(double level)
    {
        m_level = level;
        emit levelChanged();
    }
    // Gives a constant; it is there for its signal, so that one evaluation can depend on two
    // signals of the same object.
    Q_INVOKABLE double other() const
    {
        m_engine->watchProperty(this, &Watched::otherChanged);
        return 1;
    }
    // Called from within an outer expression, it evaluates a second binding while the first is
    // still running.
    Q_INVOKABLE int runInner()
    {
        if (inner)
            inner->evaluate();
        // Zero, so that the call can stand in a sum without altering it.
        return 0;
    }

    // Not owned. While it is null, runInner evaluates nothing.
    BindingEngine *inner = nullptr;

signals:
    void levelChanged();
    void otherChanged();

private:
    ScriptEngine *m_engine;
    double m_level = 1;
};

} // namespace

// Each test declares its ScriptFixture first. Locals are destroyed in reverse order, so the probes
// and parameters go before the engine they use.
class tst_BindingEngine : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the time at 500 s, so the stamps passed with now() do not depend on when the test
    // runs.
    void init() { stest::setTime(500.0); }
    // The test clock is not part of this object, so it has to be taken off after each test, a
    // failed one included.
    void cleanup() { TimeBase::resetTestClock(); }

    void compile_data();
    void compile();
    void compileError();
    void dependenciesFollowTheLastEvaluation();
    void sameParameterTwiceIsOneConnection();
    void trackedReads_data();
    void trackedReads();
    void evaluationErrorAndRecovery();
    void setFunction();
    void nestedEvaluationRestoresTracker();
    void watchedProperties();
    void destroyedDependency();
    void paramMapChangeCallsBindingChanged();
    void argumentsReachTheFunction();
    void noTrackingOutsideEvaluation();
    void globalReadsMatchReferences_data();
    void globalReadsMatchReferences();
};

// Each row gives the text, the argument names, the script that must come out and whether it counts
// as valid. A blank text still produces code, "(() => ValueOf())", and is refused all the same.
void tst_BindingEngine::compile_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("valid");
    QTest::newRow("blanks trimmed") << "  1 + 2 \n"
                                    << QStringList() << "(() => ValueOf(1 + 2))" << true;
    QTest::newRow("empty") << "" << QStringList() << "(() => ValueOf())" << false;
    QTest::newRow("blank") << "   " << QStringList() << "(() => ValueOf())" << false;
    QTest::newRow("names") << "value * raw" << QStringList { "value", "raw" }
                           << "((value,raw) => ValueOf(value * raw))" << true;
    // The expression's own %1 and %2 must survive. If the code were put together with chained
    // QString::arg calls, a later call could take them for its own markers.
    QTest::newRow("place markers kept")
        << "'%1' + '%2'" << QStringList { "a" } << "((a) => ValueOf('%1' + '%2'))" << true;
}

void tst_BindingEngine::compile()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, code);
    QFETCH(bool, valid);
    ScriptFixture f;
    Probe probe(nullptr, f.engine());
    QVERIFY(!probe.valid());
    probe.compile(text, names);
    QCOMPARE(probe.code(), code);
    QCOMPARE(probe.valid(), valid);
    // One notification for a compile, in the invalid rows as well.
    QCOMPARE(probe.compiles, 1);
    // Blank text is invalid without being an error; the two states are separate.
    QCOMPARE(probe.error(), QString());
}

// Follows a syntax error through its stages: reported by the compile, kept over a later good
// compile, cleared by the evaluation after that.
void tst_BindingEngine::compileError()
{
    ScriptFixture f;
    Probe probe(nullptr, f.engine());
    QSignalSpy errors(&probe, &BindingEngine::errorChanged);
    // Each ignoreMessage covers one message, and the test fails if that message does not come.
    // This first pattern fits all the [eval] lines, but it is used up by one of them, so the
    // others need patterns of their own.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\] Code: "));
    QTest::ignoreMessage(QtDebugMsg, "[eval] Stacktrace:");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\t:1:"));
    // The warning must quote the whole generated function and not just the text "1 +" that was
    // passed in.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Binding: SyntaxError.* at .* in "
                                            "\\(\\(\\) => ValueOf\\(1 \\+\\)\\)$"));
    probe.compile("1 +", {});
    QVERIFY(!probe.valid());
    QVERIFY(probe.error().startsWith("SyntaxError"));
    QVERIFY(probe.error().endsWith(" in (() => ValueOf(1 +))"));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(probe.compiles, 1);
    // Evaluating an invalid binding is allowed and gives undefined.
    QVERIFY(probe.evaluate().isUndefined());
    // A successful compile keeps the old error; the next evaluation clears it.
    probe.compile("4", {});
    QVERIFY(!probe.error().isEmpty());
    QCOMPARE(probe.evaluate().toInt(), 4);
    QCOMPARE(probe.error(), QString());
}

// Moves a conditional from one branch to the other and checks that the connections follow: with S
// at 1 it reads S and A, with S at 0 it reads S and B.
void tst_BindingEngine::dependenciesFollowTheLastEvaluation()
{
    ScriptFixture f;
    auto s = f.parameter("S", 1);
    auto a = f.parameter("A", 10);
    auto b = f.parameter("B", 20);
    Probe probe(nullptr, f.engine());
    probe.compile("S > 0 ? A * 1 : B * 1", {});
    QCOMPARE(probe.evaluate().toInt(), 10);
    // The list keeps the order of the reads, so S from the condition comes before A.
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { s->handle(), a->handle() }));
    QCOMPARE(probe.connectedDependencyCount(), 2);

    // B stands in the expression but was not read in the branch taken, so its change goes unheard.
    b->setValueInternal(21, now());
    QCOMPARE(probe.changes, 0);
    a->setValueInternal(11, now());
    QCOMPARE(probe.changes, 1);

    // The probe just counts this change. The move to the B branch comes with the next evaluate.
    s->setValueInternal(0, now());
    QCOMPARE(probe.changes, 2);
    QCOMPARE(probe.evaluate().toInt(), 21);
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { s->handle(), b->handle() }));
    // Two again and not three: the new evaluation dropped the connection to A.
    QCOMPARE(probe.connectedDependencyCount(), 2);
    // A is no longer heard.
    a->setValueInternal(12, now());
    QCOMPARE(probe.changes, 2);
    b->setValueInternal(22, now());
    QCOMPARE(probe.changes, 3);
    // Not tracked: names and handles.
    probe.compile("A.name + B.handle", {});
    probe.evaluate();
    QVERIFY(probe.parameterDependencies().isEmpty());
}

// Six reads of A in one expression give one entry and one connection, and a second evaluation adds
// none. With a connection for each read, the single write at the end would be counted six times.
void tst_BindingEngine::sameParameterTwiceIsOneConnection()
{
    ScriptFixture f;
    auto a = f.parameter("A", 2);
    Probe probe(nullptr, f.engine());
    probe.compile("A * A + A.value + A.raw + A.display.length + A.displayWithUnit.length", {});
    probe.evaluate();
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { a->handle() }));
    QCOMPARE(probe.connectedDependencyCount(), 1);
    probe.evaluate();
    QCOMPARE(probe.connectedDependencyCount(), 1);
    a->setValueInternal(3, now());
    QCOMPARE(probe.changes, 1);
}

// Reads that depend on the value are tracked, in whatever form they ask for it. Reads that
// describe the parameter, such as its name or unit, are not, so an expression built from those is
// not evaluated again for each new value.
void tst_BindingEngine::trackedReads_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tracked");
    QTest::newRow("arithmetic") << "A * 1" << true;
    QTest::newRow("value") << "A.value" << true;
    QTest::newRow("raw") << "A.raw" << true;
    QTest::newRow("display") << "A.display" << true;
    QTest::newRow("displayValue") << "A.displayValue" << true;
    QTest::newRow("displayWithUnit") << "A.displayWithUnit" << true;
    QTest::newRow("toString") << "String(A)" << true;
    QTest::newRow("valueOf") << "A.valueOf()" << true;
    QTest::newRow("handle") << "A.handle" << false;
    QTest::newRow("name") << "A.name" << false;
    QTest::newRow("unit") << "A.unit" << false;
    QTest::newRow("displayUnit") << "A.displayUnit" << false;
    QTest::newRow("description") << "A.description" << false;
    QTest::newRow("controller") << "A.controller, 0" << false;
}

void tst_BindingEngine::trackedReads()
{
    QFETCH(QString, text);
    QFETCH(bool, tracked);
    ScriptFixture f;
    auto a = f.parameter("A", 2);
    Probe probe(nullptr, f.engine());
    probe.compile(text, {});
    probe.evaluate();
    // An expression that threw early could leave an empty list too and pass for an untracked one,
    // so errors are ruled out before the list is compared.
    QCOMPARE(probe.error(), QString());
    QCOMPARE(probe.parameterDependencies(),
             tracked ? QList<ParamHandle> { a->handle() } : QList<ParamHandle>());
    // The second half of the check: the list alone does not show that a write gets through to the
    // hook.
    a->setValueInternal(3, now());
    QCOMPARE(probe.changes, tracked ? 1 : 0);
}

// Takes one binding from a good result to an exception and back. The spy starts after the first
// evaluation, so it counts one signal when the error appears and one when it clears.
void tst_BindingEngine::evaluationErrorAndRecovery()
{
    ScriptFixture f;
    auto a = f.parameter("A", 1);
    auto b = f.parameter("B", 2);
    Probe probe(nullptr, f.engine());
    probe.compile("A > 0 ? B * 1 : (() => { throw new Error('boom') })()", {});
    QCOMPARE(probe.evaluate().toInt(), 2);
    QSignalSpy errors(&probe, &BindingEngine::errorChanged);

    // With A at 0 the condition picks the branch that throws, after A has been read and before B
    // is.
    a->setValueInternal(0, now());
    QTest::ignoreMessage(QtWarningMsg,
                         "Binding: Error: boom in (() => ValueOf(A > 0 ? B * 1 : (() => { "
                         "throw new Error('boom') })()))");
    QVERIFY(probe.evaluate().isUndefined());
    QCOMPARE(probe.error(),
             QStringLiteral("Error: boom in (() => ValueOf(A > 0 ? B * 1 : (() => { "
                            "throw new Error('boom') })()))"));
    QCOMPARE(errors.count(), 1);
    // What was read before the failure stays; the rest goes.
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { a->handle() }));

    // The same error again: no new signal, no new warning.
    QVERIFY(probe.evaluate().isUndefined());
    QCOMPARE(errors.count(), 1);

    // This is why A has to stay connected after the failure: its change is what can lead the
    // binding back to the good branch.
    a->setValueInternal(1, now());
    QCOMPARE(probe.evaluate().toInt(), 2);
    QCOMPARE(probe.error(), QString());
    QCOMPARE(errors.count(), 2);
    // Undefined from the expression is no error.
    probe.compile("undefined", {});
    QVERIFY(probe.evaluate().isUndefined());
    QCOMPARE(probe.error(), QString());
}

// setFunction takes a ready script value in place of a text, with the same single notification as
// a compile.
void tst_BindingEngine::setFunction()
{
    ScriptFixture f;
    Probe probe(nullptr, f.engine());
    // Even a plain 5 is accepted as valid, and code() shows its text. There is nothing to call, so
    // evaluating gives undefined.
    probe.setFunction(QJSValue(5));
    QVERIFY(probe.valid());
    QCOMPARE(probe.code(), QStringLiteral("5"));
    QCOMPARE(probe.compiles, 1);
    QVERIFY(probe.evaluate().isUndefined());

    auto a = f.parameter("A", 6);
    // Dependencies come from the reads made during the call, so a function from the script side is
    // tracked like a compiled text.
    QJSValue func = f.eval("(function () { return A * 2; })");
    probe.setFunction(func);
    QCOMPARE(probe.evaluate().toInt(), 12);
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { a->handle() }));
}

// The engine has one current tracker, so an evaluation inside another must put the outer one back
// when it ends. A is read before the inner evaluation and B after it; without the restore B would
// be missing from the outer list.
void tst_BindingEngine::nestedEvaluationRestoresTracker()
{
    ScriptFixture f;
    auto a = f.parameter("A", 1);
    auto b = f.parameter("B", 2);
    auto c = f.parameter("C", 3);
    Watched hook(f.engine());
    f.engine()->jsEngine()->globalObject().setProperty("Hook",
                                                       f.engine()->jsEngine()->newQObject(&hook));
    Probe inner(nullptr, f.engine());
    inner.compile("C * 1", {});
    hook.inner = &inner;
    Probe outer(nullptr, f.engine());
    outer.compile("A * 1 + Hook.runInner() + B * 1", {});
    // 1 + 0 + 2: runInner adds nothing, and C's 3 stays out of the sum.
    QCOMPARE(outer.evaluate().toInt(), 3);
    // The outer binding hears A and B (also B, read after the inner evaluation), the inner C.
    QCOMPARE(outer.parameterDependencies(), (QList<ParamHandle> { a->handle(), b->handle() }));
    QCOMPARE(inner.parameterDependencies(), (QList<ParamHandle> { c->handle() }));
    // The outermost evaluation restores what it found, which was no tracker.
    QCOMPARE(f.engine()->tracker(), nullptr);
}

// Signals reported through watchProperty are counted apart from parameters but share the total of
// connections.
void tst_BindingEngine::watchedProperties()
{
    ScriptFixture f;
    Watched watched(f.engine());
    f.engine()->jsEngine()->globalObject().setProperty(
        "W", f.engine()->jsEngine()->newQObject(&watched));
    auto sel = f.parameter("Sel", 1);
    Probe probe(nullptr, f.engine());
    probe.compile("Sel > 0 ? W.level + W.level + W.other() : 0", {});
    probe.evaluate();
    // level is read twice and other once, which makes two signals. With the parameter Sel there
    // are three connections.
    QCOMPARE(probe.signalDependencyCount(), 2);
    QCOMPARE(probe.connectedDependencyCount(), 3);
    watched.setLevel(4);
    QCOMPARE(probe.changes, 1);
    emit watched.otherChanged();
    QCOMPARE(probe.changes, 2);

    // With Sel at 0 the expression ends in its plain 0 without touching W, so the next evaluation
    // lets go of both signals.
    sel->setValueInternal(0, now());
    probe.evaluate();
    QCOMPARE(probe.signalDependencyCount(), 0);
    watched.setLevel(5);
    QCOMPARE(probe.changes, 3); // only Sel's change
    // Outside an evaluation nothing is recorded.
    watched.level();
    QCOMPARE(probe.signalDependencyCount(), 0);
}

void tst_BindingEngine::destroyedDependency()
{
    ScriptFixture f;
    auto a = f.parameter("A", 1);
    const ParamHandle handle = a->handle();
    Probe probe(nullptr, f.engine());
    // The script looks the parameter up by its handle number, which keeps the expression runnable
    // after the parameter is gone.
    probe.setFunction(f.eval(QStringLiteral("(() => Core.getParameter(%1).value)").arg(handle)));
    probe.evaluate();
    QCOMPARE(probe.connectedDependencyCount(), 1);
    // Destroying the parameter ends the connection by itself, with no new evaluation.
    a.reset();
    QCOMPARE(probe.connectedDependencyCount(), 0);
    // The handle still reads (as nothing) and is recorded without a connection.
    QVERIFY(probe.evaluate().isUndefined());
    // Through Core a dead handle leaves no entry. The entry without a connection is made below, by
    // calling trackDependency directly.
    QCOMPARE(probe.parameterDependencies(), QList<ParamHandle>());
    // Does by hand what an evaluation does: while the probe is the tracker, reported handles go to
    // its list. The tracker must be set back to null by hand too.
    f.engine()->setTracker(&probe);
    f.engine()->trackDependency(handle);
    f.engine()->setTracker(nullptr);
    QCOMPARE(probe.parameterDependencies(), (QList<ParamHandle> { handle }));
    QCOMPARE(probe.connectedDependencyCount(), 0);
}

// A parameter's name is a script global, so a new parameter can change what an already compiled
// expression means. The binding is therefore told, although it was not compiled again.
void tst_BindingEngine::paramMapChangeCallsBindingChanged()
{
    ScriptFixture f;
    Probe probe(nullptr, f.engine());
    // Lets notifications left over from the setup arrive first; otherwise they could be counted as
    // the one expected below.
    stest::settle();
    const int before = probe.compiles;
    auto a = f.parameter("New", 1);
    stest::settle();
    QCOMPARE(probe.compiles, before + 1);
}

void tst_BindingEngine::argumentsReachTheFunction()
{
    ScriptFixture f;
    Probe probe(nullptr, f.engine());
    probe.compile("value * 10 + raw", { "value", "raw" });
    // Arguments are matched to the names by position: 2 * 10 + 3 = 23.
    QCOMPARE(probe.evaluate({ QJSValue(2), QJSValue(3) }).toInt(), 23);
    bool ok = false;
    // The flag is what tells success from failure, since undefined can also be a proper result.
    probe.evaluate({ QJSValue(2), QJSValue(3) }, &ok);
    QVERIFY(ok);
}

void tst_BindingEngine::noTrackingOutsideEvaluation()
{
    ScriptFixture f;
    auto a = f.parameter("A", 1);
    Probe probe(nullptr, f.engine());
    probe.compile("A * 1", {});
    // A is read here while the probe is compiled but not being evaluated. Neither its own compile
    // nor somebody else's evaluation may fill its list.
    f.eval("A * 2");
    QCOMPARE(probe.parameterDependencies(), QList<ParamHandle>());
    QCOMPARE(f.engine()->tracker(), nullptr);
}

namespace {

// When the parameter of a row is named, and whether it is still there when read.
enum NamedWhen { NamedBeforeTheEngine, NamedAfterTheEngine, DeletedBeforeTheReads };

// What a result is, for comparing two results: its kind and its text (NaN equals NaN here).
QString describe(const QJSValue &value)
{
    // The kind is needed beside the text: the number 12 and the string "12" would otherwise
    // describe the same.
    const char *kind = value.isUndefined() ? "undefined"
        : value.isNull()                   ? "null"
        : value.isBool()                   ? "bool"
        : value.isNumber()                 ? "number"
        : value.isString()                 ? "string"
                                           : "object";
    return QStringLiteral("%1 %2").arg(QLatin1String(kind), value.toString());
}

} // namespace

// Pairs every expression with every value, 16 by 10, which makes 160 rows with names such as
// "less, NaN".
void tst_BindingEngine::globalReadsMatchReferences_data()
{
    // "@" stands for the parameter: its global in one binding, a reference handed in as an
    // argument in the other.
    const QList<std::pair<const char *, QString>> expressions {
        { "arithmetic", "@ * 2 + 1" },
        { "plus number", "@ + 1" },
        { "plus string", "@ + 'x'" },
        { "string plus", "'x' + @" },
        { "loose equal number", "@ == 2.5" },
        { "loose equal string", "@ == '12'" },
        { "strict equal", "@ === 2.5" },
        { "less", "@ < 3" },
        { "negate", "-@" },
        { "template", "`<${@}>`" },
        { "String", "String(@)" },
        { "join", "[@, 1].join()" },
        { "Math.max", "Math.max(@, 1)" },
        { "isNaN", "isNaN(@)" },
        { "valueOf", "@.valueOf()" },
        { "value", "@.value" },
    };
    // first is the value in round one, second the value written after it. Some pairs change kind
    // on the way, as "nothing" does when it becomes 1.0.
    struct Value
    {
        const char *name;
        QVariant first;
        QVariant second;
        NamedWhen when = NamedBeforeTheEngine;
    };
    const QList<Value> values {
        { "double", 2.5, -4.0 },
        { "int", 12, 3 },
        { "bool", true, false },
        { "numeric text", QStringLiteral("12"), QStringLiteral("2.5") },
        { "text", QStringLiteral("abc"), QStringLiteral("") },
        { "nothing", QVariant(), 1.0 },
        { "NaN", qQNaN(), 0.0 },
        { "list", QVariantList { 1, 2 }, QVariantList { 2.5 } },
        { "named after the engine", 2.5, 7.0, NamedAfterTheEngine },
        { "deleted", 2.5, QVariant(), DeletedBeforeTheReads },
    };
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<int>("when");
    for (const Value &value : values) {
        for (const auto &[name, expression] : expressions) {
            QTest::addRow("%s, %s", name, value.name)
                << expression << value.first << value.second << int(value.when);
        }
    }
}

// Evaluates each expression once on the global A and once on a reference passed as the argument R.
// Results, dependencies and reports of changes must agree.
void tst_BindingEngine::globalReadsMatchReferences()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(int, when);
    ScriptFixture f;
    std::unique_ptr<Parameter> a;
    // Whether A exists before or after this test's first f.engine() call is what the row is about,
    // so the two conditions must stay on either side of that call.
    if (when != NamedAfterTheEngine)
        a = f.parameter("A", first);
    ScriptEngine *engine = f.engine();
    if (when == NamedAfterTheEngine)
        a = f.parameter("A", first);
    const ParamHandle handle = a->handle();
    // Core.getParameterByName gives a reference of its own, which reads the way every reference
    // did before its global learnt a quicker one.
    const QJSValue reference = f.eval("Core.getParameterByName('A')");
    // Makes sure that both bindings read the same parameter. The reference is fetched before the
    // reset below, so in the "deleted" rows it outlives its parameter.
    QCOMPARE(engine->jsEngine()->fromScriptValue<SParameter>(reference).handle(), handle);
    if (when == DeletedBeforeTheReads)
        a.reset();

    Probe global(nullptr, engine);
    // replace changes the string in place, hence the copy. From "@ + 1" this binding gets "A + 1"
    // and the other "R + 1".
    global.compile(QString(expression).replace('@', 'A'), {});
    Probe referenced(nullptr, engine);
    referenced.compile(QString(expression).replace('@', 'R'), { "R" });
    QVERIFY(global.valid());
    QVERIFY(referenced.valid());

    // Round 0 evaluates with first and then writes second; round 1 evaluates with second and
    // writes first back. For the "double" rows A goes 2.5, -4, 2.5, so a result kept from round 0
    // would show up in round 1.
    for (int round = 0; round < 2; ++round) {
        bool globalOk = false;
        bool referencedOk = false;
        const QJSValue globalResult = global.evaluate({}, &globalOk);
        const QJSValue referencedResult = referenced.evaluate({ reference }, &referencedOk);
        QVERIFY(globalOk);
        QVERIFY(referencedOk);
        QCOMPARE(describe(globalResult), describe(referencedResult));
        QCOMPARE(global.parameterDependencies(), referenced.parameterDependencies());
        QCOMPARE(global.connectedDependencyCount(), referenced.connectedDependencyCount());
        // The pointer is null in these rows, so the round has to end before the write to A.
        if (when == DeletedBeforeTheReads) {
            QCOMPARE(global.parameterDependencies(), QList<ParamHandle>());
            continue;
        }
        // An expression may finish without asking for the value: === converts neither side. An
        // empty list is therefore allowed, as long as both bindings agree on it.
        const bool dependsOnA = global.parameterDependencies() == QList<ParamHandle> { handle };
        QVERIFY(dependsOnA || global.parameterDependencies().isEmpty());
        const int globalChanges = global.changes;
        const int referencedChanges = referenced.changes;
        a->setValueInternal(round == 0 ? second : first, now());
        // The counters run on over the rounds, so the difference is compared: one report for a
        // tracked A, none otherwise.
        QCOMPARE(global.changes - globalChanges, dependsOnA ? 1 : 0);
        QCOMPARE(referenced.changes - referencedChanges, dependsOnA ? 1 : 0);
    }
}

QTEST_GUILESS_MAIN(tst_BindingEngine)
#include "tst_bindingengine.moc"
