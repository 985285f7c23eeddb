/*
 * Compiles programs given as JSON statements and checks the script text, the statement that each
 * line is laid on, and what the text does when it runs. compile() yields lines and owners without
 * running anything; runRecorded() starts the program with recording objects as script globals and
 * yields exception, result and calls. Most tests take their rows from a _data function, and a
 * fresh Programs keeps the programs and names of one row out of the next. Expected messages are
 * announced with ignoreMessage() before the code that emits them, and an announced message that
 * does not come fails the test.
 */
#include "assemblertestsupport.h"

#include "zel/automation/assembler.h"
#include "zel/automation/userthread.h"
#include "zel/core/devices/devicebase.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/param/scriptable.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTest>

using namespace zel;
using programtest::Programs;

// What a script sees of ActionDevice: its actions.
class SActionDevice
{
    // A gadget is handed to the script by value, so an instance can't keep anything for the test
    // to read later. Q_INVOKABLE puts the methods, with their parameter names, into the
    // meta-object.
    Q_GADGET

public:
    // Returns nothing, so a DEVICE_ACTION of it compiles to a bare call without an assignment.
    Q_INVOKABLE void start(double speed) { s_calls.append(QStringLiteral("start %1").arg(speed)); }
    // The parameter names count: a statement gives its values as arg_volume and arg_unit, so
    // renaming a parameter here would leave its argument undefined. The doubled volume lets a run
    // tell the returned value from the one passed in: 3 comes back as 6.
    Q_INVOKABLE double dose(double volume, const QString &unit)
    {
        s_calls.append(QStringLiteral("dose %1 %2").arg(volume).arg(unit));
        return volume * 2;
    }
    // Takes nothing and returns a value, for the case of an action whose statement names no
    // result.
    Q_INVOKABLE double level() const { return 42; }

    // Static, because each script value is its own copy of the gadget. It outlives a test row, so
    // runs() empties it before starting a program.
    static inline QStringList s_calls;
};

// A device that statements can reach by name and whose actions they can call. It is tracked under
// DeviceBase in the registry it is given, and its object name is what a statement writes as
// "device". Through Scriptable it shows SActionDevice in two ways, as a value for an engine and as
// a bare type that needs no engine; both must name the same class, or the code would be compiled
// against other methods than those that run.
class ActionDevice : public DeviceBase, public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::Scriptable)

public:
    ActionDevice(const QString &name, NameRegistry *names)
        : DeviceBase(nullptr, nullptr)
    {
        names->category<DeviceBase>()->trackObject(this);
        setObjectName(name);
    }
    QJSValue toScriptValue(ScriptEngine *engine) override
    {
        return jsEngineOf(engine)->toScriptValue(SActionDevice());
    }
    QMetaType scriptType() const override { return QMetaType::fromType<SActionDevice>(); }
};

// A device without a script face.
class PlainDevice : public DeviceBase
{
    Q_OBJECT

public:
    // Tracked just like ActionDevice, so a lookup by name finds it. What it lacks is Scriptable,
    // and with it a type in which an action could be looked up.
    PlainDevice(const QString &name, NameRegistry *names)
        : DeviceBase(nullptr, nullptr)
    {
        names->category<DeviceBase>()->trackObject(this);
        setObjectName(name);
    }
};


class tst_Assembler : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The pattern matches whatever text a warning has. A warning announced with
        // ignoreMessage() is taken by that and does not count as a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        // The stopped signal carries a ProgramResult, which QSignalSpy stores in a QVariant and
        // runRecorded() takes out again.
        qRegisterMetaType<ProgramResult>();
        // NOW stands still, so that stopwatches read exact values.
        TimeBase::setTestClock([] { return 1000.0; });
    }
    void commandsAreInByteOrder();
    void stringToEnum_data();
    void stringToEnum();
    void frame_data();
    void frame();
    void uniqueNamesShareOneCounter();
    void generators_data();
    void generators();
    void callResolvesArguments();
    void runs_data();
    void runs();
    void otherHttpMethodsCompileToNothing_data();
    void otherHttpMethodsCompileToNothing();
    void targetsOfSeveralLines_data();
    void targetsOfSeveralLines();
    void badExpressionsFailWhereTheyStand_data();
    void badExpressionsFailWhereTheyStand();
    void damagedTreesCompileToWhatTheyHold_data();
    void damagedTreesCompileToWhatTheyHold();
    void deviceActionResolvesTheMethod();
    void dashboardWarns();
    void verifyLogsTheSource();
};

void tst_Assembler::commandsAreInByteOrder()
{
    // The lookup halves the declared order, which therefore must be the byte order.
    const QMetaEnum commands = QMetaEnum::fromType<Assembler::Command>();
    // The values run from 0 to 54 without a gap. A new command goes in at its place in the byte
    // order and moves up those behind it, so this count and the numbers in stringToEnum_data()
    // change with it. A key sorts before a longer one that it begins: CMD_WAIT is 52,
    // CMD_WAIT_UNTIL 53, CMD_WHILE 54.
    QCOMPARE(commands.keyCount(), 55);
    for (int i = 0; i < commands.keyCount(); ++i) {
        QCOMPARE(commands.value(i), i);
        // Strictly less, so a key that stood twice would fail too.
        if (i > 0)
            QVERIFY2(qstrcmp(commands.key(i - 1), commands.key(i)) < 0, commands.key(i));
        bool ok = false;
        // Looking up each declared key takes the halving search to every position it can end on,
        // not just the ends and the middle.
        QCOMPARE(int(Assembler::stringToEnum(commands.key(i), &ok)), i);
        QVERIFY(ok);
    }
}

// A miss answers 0, which is also the value of CMD_ANNOTATE_CLEAR, so the found column is what
// tells the two apart.
void tst_Assembler::stringToEnum_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("found");
    QTest::newRow("first") << QByteArray("CMD_ANNOTATE_CLEAR") << 0 << true;
    QTest::newRow("last") << QByteArray("CMD_WHILE") << 54 << true;
    // The search must not settle on a longer key that begins with the one asked for, nor the other
    // way round.
    QTest::newRow("prefix of another") << QByteArray("CMD_WAIT") << 52 << true;
    QTest::newRow("lower case") << QByteArray("CMD_set") << 0 << false;
    QTest::newRow("without prefix") << QByteArray("SET") << 0 << false;
    QTest::newRow("comment") << QByteArray("CMD_COMMENT") << 0 << false;
    // The underscores are not folded: a key with one too many is a miss, not CMD_WAIT_UNTIL.
    QTest::newRow("doubled underscore") << QByteArray("CMD_WAIT__UNTIL") << 0 << false;
    QTest::newRow("empty") << QByteArray() << 0 << false;
    // This key and the next one sort outside the declared range, so the search has to run out at
    // the lower and at the upper end without leaving the table.
    QTest::newRow("before the first") << QByteArray("A") << 0 << false;
    QTest::newRow("after the last") << QByteArray("CMD_ZZZ") << 0 << false;
}

void tst_Assembler::stringToEnum()
{
    QFETCH(QByteArray, key);
    QFETCH(int, value);
    QFETCH(bool, found);
    // Starts as the opposite of what is expected, so a lookup that leaves the flag untouched fails
    // the check.
    bool ok = !found;
    QCOMPARE(int(Assembler::stringToEnum(key, &ok)), value);
    QCOMPARE(ok, found);
    if (!found) {
        // Only a caller without an ok flag hears of the miss.
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("zel::Assembler::stringToEnum Key %1 not "
                                                       "found in enum Command")
                                                .arg(QString::fromUtf8(key))));
        QCOMPARE(int(Assembler::stringToEnum(key)), 0);
    }
}

// The expected text is the whole program: two opening lines, the body, two closing lines. Owners
// are pre-order indexes. The opening lines come before any statement and have -1; the closing ones
// stay with the last statement that wrote a line, so they have -1 just when nothing was written.
void tst_Assembler::frame_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QList<int>>("owners");

    QTest::newRow("empty program")
        << QStringList() << QByteArray("[]") << QStringList{"(function ()", "{", "}", ")"}
        << QList<int>{-1, -1, -1, -1};
    QTest::newRow("arguments joined without space")
        << QStringList{"a", "b"} << QByteArray(R"j([{"command": "EVAL",
                                                  "parameters": {"script": "a + b"}}])j")
        << QStringList{"(function (a,b)", "{", "  a + b", "}", ")"}
        << QList<int>{-1, -1, 0, 0, 0};
    // The indent goes in front of the text, not of its further lines: added spaces would change a
    // template string that runs over several lines. The three lines x, y and z belong to statement
    // 0, and w to statement 1.
    QTest::newRow("multi-line text indents its first line only")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script": "x\ny\nz"}},
                                          {"command": "EVAL", "parameters": {"script": "w"}}])j")
        << QStringList{"(function ()", "{", "  x", "y", "z", "  w", "}", ")"}
        << QList<int>{-1, -1, 0, 0, 0, 1, 1, 1};
    // An EVAL without a script still writes its line, holding the indent alone, and owns it. That
    // differs from the commands in the next row, which leave no line at all.
    QTest::newRow("an empty script is an empty line")
        << QStringList() << QByteArray(R"j([{"command": "EVAL"}])j")
        << QStringList{"(function ()", "{", "  ", "}", ")"} << QList<int>{-1, -1, 0, 0, 0};
    // Nine statements, of which the first and the last write something. The seven between them
    // still count in the pre-order index, so the line of b belongs to 8 and not to 1. Command
    // names are matched exactly: lower case, a doubled space or text after a NUL make an unknown
    // command.
    QTest::newRow("inactive, comment and unknown commands give nothing")
        << QStringList()
        << QByteArray(R"j([{"command": "EVAL", "parameters": {"script": "a"}},
            {"command": "EVAL", "parameters": {"script": "gone"}, "inactive": true},
            {"command": "COMMENT", "parameters": {"desc": "note"}},
            {"command": "eval", "parameters": {"script": "lower"}},
            {"command": "TIMER  START", "parameters": {"param": "t"}},
            {"command": "Foo"},
            {"command": "", "parameters": {"script": "none"}},
            {"command": "EVAL\u0000 x", "parameters": {"script": "after a NUL"}},
            {"command": "EVAL", "parameters": {"script": "b"}}])j")
        << QStringList{"(function ()", "{", "  a", "  b", "}", ")"}
        << QList<int>{-1, -1, 0, 8, 8, 8};
    QTest::newRow("one SET")
        << QStringList{"x"} << QByteArray(R"j([{"command": "SET",
                                              "parameters": {"param": "y", "expr": "x"}}])j")
        << QStringList{"(function (x)", "{", "  y = x;", "}", ")"}
        << QList<int>{-1, -1, 0, 0, 0};
    // IF is 0, WAIT 1, SET 2. A body's closing brace stays with the last statement written in that
    // body, so the brace after the WAIT has 1. The "else" and its opening brace go back to the IF,
    // 0, and everything after the SET has 2.
    QTest::newRow("nested bodies")
        << QStringList() << QByteArray(R"j([{"command": "IF", "parameters": {"expr": "x > 1",
            "then@sequence": [{"command": "WAIT", "parameters": {"expr": "1"}}],
            "else@sequence": [{"command": "SET", "parameters": {"param": "y", "expr": "2"}}]}}])j")
        << QStringList{"(function ()", "{", "  if(Number(x > 1))", "  {",
                       "    Automation.wait(1);", "  }", "  else", "  {", "    y = 2;", "  }",
                       "}", ")"}
        << QList<int>{-1, -1, 0, 0, 1, 1, 0, 0, 2, 2, 2, 2};
    // The inactive IF and the two WAITs in its bodies take the indexes 0 to 2 though they write
    // nothing, so the TIMER STOP owns its lines as 3.
    QTest::newRow("an inactive IF takes its bodies with it")
        << QStringList() << QByteArray(R"j([{"command": "IF", "inactive": true, "parameters": {
            "expr": "x", "then@sequence": [{"command": "WAIT", "parameters": {"expr": "1"}}],
            "else@sequence": [{"command": "WAIT", "parameters": {"expr": "2"}}]}},
            {"command": "TIMER STOP", "parameters": {"param": "t"}}])j")
        << QStringList{"(function ()", "{",
                       "  if(typeof(t) !== 'undefined' && Core.isParameter(t)) {",
                       "    Automation.stopTimer(t)", "  } else if(t.stopTime === 0.0) {",
                       "    t.stopTime = NOW", "  }", "}", ")"}
        << QList<int>{-1, -1, 3, 3, 3, 3, 3, 3, 3};
}

void tst_Assembler::frame()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, lines);
    QFETCH(QList<int>, owners);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    // The declared order of the arguments is the order in the function head.
    for (const QString &name : arguments)
        addArgument(p, name);
    p->sequenceFromJson(json(statements));
    const Compiled compiled = compile(p);
    QCOMPARE(compiled.lines, lines);
    QCOMPARE(compiled.owners, owners);
}

// One counter serves whatever name is asked for, and its number is written in base 36. After bp
// (0) and result (1) the first loop uses up 2 to 9, so row gets 10, written "a". The second loop
// uses up 11 to 35, and the next number, 36, is written "10".
void tst_Assembler::uniqueNamesShareOneCounter()
{
    Assembler assembler(nullptr, nullptr);
    QCOMPARE(assembler.uniqueName(QStringLiteral("bp")), QStringLiteral("__bp0"));
    QCOMPARE(assembler.uniqueName(QStringLiteral("result")), QStringLiteral("__result1"));
    for (int i = 2; i < 10; ++i)
        assembler.uniqueName(QStringLiteral("x"));
    QCOMPARE(assembler.uniqueName(QStringLiteral("row")), QStringLiteral("__rowa"));
    for (int i = 11; i < 36; ++i)
        assembler.uniqueName(QString());
    // An empty name leaves the two underscores and the number, which is still a valid identifier.
    QCOMPARE(assembler.uniqueName(QString()), QStringLiteral("__10"));
    // Every compilation counts afresh.
    QCOMPARE(Assembler(nullptr, nullptr).uniqueName(QStringLiteral("bp")), QStringLiteral("__bp0"));
}

// The expected lines leave out the frame and the two spaces of the body's indent, which
// generators() deals with. An empty list means that the statements write nothing. Where a row has
// several statements, those that are refused leave no gap between the lines of the others.
void tst_Assembler::generators_data()
{
    // One program of the statements; the lines of its body block.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("lines");
    auto row = [](const char *name, const char *statements, const QStringList &lines) {
        QTest::newRow(name) << QByteArray(statements) << lines;
    };
    row("SET", R"j([{"command": "SET", "parameters": {"param": "y", "expr": "x"}}])j",
        {"y = x;"});
    // A comma sequence would write its last operand ("1,5" as 5): refused, no code.
    row("SET comma expression", R"j([{"command": "SET", "parameters": {"param": "y",
        "expr": "a, b"}}])j", {});
    // In parentheses the comma is accepted, and the text gets a further pair around it. The value
    // is the last operand: runs_data() has the same expression with b = 2 and gets 2.
    row("SET parenthesised comma expression", R"j([{"command": "SET", "parameters": {
        "param": "y", "expr": "(a, b)"}}])j", {"y = ((a, b));"});
    // A missing expression becomes the word undefined, so the line stays valid JavaScript.
    row("SET empty expression", R"j([{"command": "SET", "parameters": {"param": "y"}}])j",
        {"y = undefined;"});
    // Two spaces are not an empty expression. They are written as they stand, which is no valid
    // assignment; badExpressionsFailWhereTheyStand() checks that the run then reports it on this
    // statement.
    row("SET spaces stay spaces", R"j([{"command": "SET", "parameters": {"param": "y",
        "expr": "  "}}])j", {"y =   ;"});
    // A target is treated differently from an expression: one of spaces counts as missing, and the
    // statement writes nothing.
    row("SET without param", R"j([{"command": "SET", "parameters": {"param": " ",
        "expr": "1"}}])j", {});
    // Five statements, three lines. Modes are matched with their case, so "safe" writes nothing,
    // and neither does a CONTROL without a param. The expression is passed on for SETPOINT.
    row("CONTROL", R"j([
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "SETPOINT", "expr": "5"}},
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "IDLE"}},
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "SAFE"}},
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "safe"}},
        {"command": "CONTROL", "parameters": {"mode": "SAFE"}}])j",
        {"Automation.control(T1, Controller.Setpoint, 5);",
         "Automation.control(T1, Controller.Idle);", "Automation.control(T1, Controller.Safe);"});
    // "to" is a JSON number and is written like the texts beside it. A value with a comma is put
    // in parentheses; without them "a,b" would arrive as two arguments. Unlike SET or CONTROL, a
    // RAMP without any values still writes its line.
    row("RAMP", R"j([{"command": "RAMP", "parameters": {"param": "T1", "from": "0", "to": 10,
        "step": "1", "duration": "a,b"}}, {"command": "RAMP"}])j",
        {"Automation.controlRamp(T1, 0, 10, 1, (a,b));",
         "Automation.controlRamp(undefined, undefined, undefined, undefined, undefined);"});
    // The JSON number 0.0 is written as 0, without a decimal point.
    row("WAIT of the catalogue default", R"j([{"command": "WAIT", "parameters": {"expr": 0.0}}])j",
        {"Automation.wait(0);"});
    // The condition goes in as a function, so that it can be evaluated again while waiting. Passed
    // as a plain value it would be worked out once, before the wait begins.
    row("WAIT_UNTIL", R"j([{"command": "WAIT_UNTIL", "parameters": {"expr": "T1 > 50",
        "timeout": 60}}])j", {"Automation.waitUntil(() => Number(T1 > 50), 60);"});
    // "async" is read regardless of case, and the second argument of run() is its opposite. An
    // async call drops return_result and takes no name from the counter, which is why the third
    // statement gets __result1 and not __result2. A program that isn't known has no argument list,
    // hence [], and one named by spaces writes nothing.
    row("CALL of an unknown program", R"j([
        {"command": "CALL", "parameters": {"program": "Nope"}},
        {"command": "CALL", "parameters": {"program": "Nope", "async": "TRUE",
         "return_result": "r"}},
        {"command": "CALL", "parameters": {"program": "Nope", "async": "False",
         "return_result": "r", "return_exception": "e"}},
        {"command": "CALL", "parameters": {"program": "  "}}])j",
        {"const __result0 = Automation.run(\"Nope\", true, []);",
         "Automation.run(\"Nope\", false, []);",
         "const __result1 = Automation.run(\"Nope\", true, []);", "r = __result1.result;",
         "e = __result1.exception;"});
    // "Program" with a capital is an unknown target and writes nothing, so six statements give
    // five lines. A reason that is missing is written as undefined.
    row("STOP", R"j([
        {"command": "STOP", "parameters": {"what": "other_programs", "reason": "'x'"}},
        {"command": "STOP", "parameters": {"what": "callers"}},
        {"command": "STOP", "parameters": {"what": "program", "reason": "a, b"}},
        {"command": "STOP", "parameters": {"what": "all_programs"}},
        {"command": "STOP", "parameters": {"what": "Program"}},
        {"command": "STOP"}])j",
        {"Automation.stopOtherPrograms('x');", "Automation.stopCallers(undefined);",
         "Automation.stop((a, b));", "Automation.stopAllPrograms(undefined);",
         // A STOP of older data, without "what", is read as a stop of the program.
         "Automation.stop(undefined);"});
    // event_param is an expression like the printed one and stands unquoted in the options object.
    // A PRINT of spaces writes nothing.
    row("PRINT", R"j([
        {"command": "PRINT", "parameters": {"expr": "'hi'"}},
        {"command": "PRINT", "parameters": {"expr": "T1", "event_param": "ev"}},
        {"command": "PRINT", "parameters": {"expr": " "}}])j",
        {"Automation.print('hi', {});", "Automation.print(T1, {\"event_param\": ev});"});
    // Whether the target is a parameter is known only at run time, so the code holds both ways.
    // The typeof comes first because it may be applied to an undeclared name, while handing that
    // name to isParameter() would throw. For a plain name a stopwatch object is written, in which
    // a stopTime of 0.0 means that it is still running and its value is counted up to NOW.
    row("TIMER START", R"j([{"command": "TIMER START", "parameters": {"param": "sw"}}])j",
        {"if(typeof(sw) !== 'undefined' && Core.isParameter(sw)) {",
         "  Automation.startTimer(sw)", "} else {", "  sw = { startTime: NOW,",
         "         stopTime: 0.0,", "         valueOf() { return this.value },",
         "         toString() { return String(this.value) },",
         "         get value() { return this.stopTime ? this.stopTime - this.startTime : NOW - "
         "this.startTime } }",
         "}"});
    // Unlike SET, the statement does not drop out without a param: its lines are written with
    // undefined in the place of the name.
    row("TIMER START without param", R"j([{"command": "TIMER START"}])j",
        {"if(typeof(undefined) !== 'undefined' && Core.isParameter(undefined)) {",
         "  Automation.startTimer(undefined)", "} else {", "  undefined = { startTime: NOW,",
         "         stopTime: 0.0,", "         valueOf() { return this.value },",
         "         toString() { return String(this.value) },",
         "         get value() { return this.stopTime ? this.stopTime - this.startTime : NOW - "
         "this.startTime } }",
         "}"});
    // The comparison with 0.0 keeps a stopwatch that has already stopped at its first stop time.
    row("TIMER STOP", R"j([{"command": "TIMER STOP", "parameters": {"param": "sw"}}])j",
        {"if(typeof(sw) !== 'undefined' && Core.isParameter(sw)) {",
         "  Automation.stopTimer(sw)", "} else if(sw.stopTime === 0.0) {", "  sw.stopTime = NOW",
         "}"});
    // "timeout" in lower case and a missing scope both fall back to the plain enableTrigger(). The
    // trigger is a name and is written as a quoted string, an empty one if missing, while the
    // timeout is an expression.
    row("TRIGGER ENABLE and DISABLE", R"j([
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t", "scope": "Timeout",
         "timeout": "5"}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t", "scope": "ProgramEnd"}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t", "scope": "timeout"}},
        {"command": "TRIGGER ENABLE"},
        {"command": "TRIGGER DISABLE", "parameters": {"trigger": "t"}}])j",
        {"Automation.enableTriggerTimeout(\"t\", 5);",
         "Automation.enableTriggerUntilProgramEnd(\"t\");", "Automation.enableTrigger(\"t\");",
         "Automation.enableTrigger(\"\");", "Automation.disableTrigger(\"t\");"});
    // elseif_count decides how many branches are read, so elseif_2_cond stays out. An empty else
    // is left out, but the empty else-if keeps its braces: when its condition holds, nothing after
    // it may be tried. The inner parentheses of Number((c, d)) matter, since Number(c, d) would
    // convert c instead of d.
    row("IF with two else-ifs and an empty else", R"j([{"command": "IF", "parameters": {
        "expr": "a", "then@sequence": [{"command": "EVAL", "parameters": {"script": "A"}}],
        "elseif_count": 2,
        "elseif_0_cond": "b", "elseif_0_seq@sequence": [{"command": "EVAL",
                                                         "parameters": {"script": "B"}}],
        "elseif_1_cond": "c, d", "elseif_1_seq@sequence": [],
        "elseif_2_cond": "never", "else@sequence": []}}])j",
        {"if(Number(a))", "{", "  A", "}", "else if(Number(b))", "{", "  B", "}",
         "else if(Number((c, d)))", "{", "}"});
    // A negative count is taken as none. The IF gets its braces even without a body, so that the
    // following line can't slip under the condition.
    row("IF with a negative count and no branches", R"j([{"command": "IF", "parameters": {
        "expr": "a", "elseif_count": -1, "elseif_0_cond": "b"}}])j", {"if(Number(a))", "{", "}"});
    row("WHILE", R"j([{"command": "WHILE", "parameters": {"expr": "i < 3", "body@sequence": [
        {"command": "EVAL", "parameters": {"script": "i++"}}]}}])j",
        {"while(Number(i < 3))", "{", "  i++", "}"});
    // The comma expression is put in parentheses here too, and a RETURN without a result says
    // undefined outright.
    row("RETURN", R"j([{"command": "RETURN", "parameters": {"result": "x, y"}},
        {"command": "RETURN"}])j", {"return (x, y);", "return undefined;"});
    // Written with let, so the name lives in the block where the statement stands; see the first
    // row of runs_data().
    row("VAR", R"j([{"command": "VAR", "parameters": {"param": "v", "expr": "1"}},
        {"command": "VAR", "parameters": {"expr": "1"}}])j", {"let v = 1;"});
    // As with the timers, the run decides between a parameter and a plain name. For both, the
    // expression stands in a function or getter and is read anew on use, not once when the line
    // runs. The frequency goes only to the parameter's binding.
    row("BIND", R"j([{"command": "BIND", "parameters": {"param": "b", "expr": "T1 * 2",
        "frequency": 1.0}}, {"command": "BIND", "parameters": {"expr": "1"}}])j",
        {"if(typeof(b) !== 'undefined' && Core.isParameter(b)) {",
         "  Automation.bind(b, () => ValueOf(T1 * 2), 1)", "} else {", "  b = {",
         "         valueOf() { return this.value },",
         "         toString() { return String(this.value) },",
         "         get value() { return ValueOf(T1 * 2) } }", "}"});
    // The modes are matched with their case, so "value" writes nothing, nor does a RESET without a
    // param.
    row("RESET", R"j([
        {"command": "RESET", "parameters": {"param": "T1", "mode": "ALL"}},
        {"command": "RESET", "parameters": {"param": "T1", "mode": "FILTER"}},
        {"command": "RESET", "parameters": {"param": "T1", "mode": "BINDING"}},
        {"command": "RESET", "parameters": {"param": "T1", "mode": "VALUE"}},
        {"command": "RESET", "parameters": {"param": "T1", "mode": "value"}},
        {"command": "RESET", "parameters": {"mode": "ALL"}}])j",
        {"Automation.resetAll(T1);", "Automation.resetFilter(T1);",
         "Automation.resetBinding(T1);", "Automation.resetValue(T1);"});
    // A device that can't be found makes the statement write nothing, rather than code that would
    // throw when run.
    row("DEVICE_ACTION of an unknown device", R"j([{"command": "DEVICE_ACTION",
        "parameters": {"device": "Nope", "action": "start"}}])j", {});
    // A line break inside a string literal would end it, so the one between the two headers
    // becomes the character 1c. In the body the line break is simply dropped. The C++ literal is
    // split after \x1c because the B that follows would otherwise be read as another hex digit.
    row("HTTP GET with a custom header", R"j([{"command": "HTTP", "parameters": {
        "client": "web", "httpmethod": "GET", "url": "'http://h/' + x", "headerType": "Custom",
        "customHeader": "'A: 1\nB: 2'", "body": "'x' +\n'y'", "response": "log(response)"}}])j",
        {"response = Automation.httpGet('web','http://h/' + x,'A: 1\x1c" "B: 2','x' +'y');",
         "responseStatus = Automation.httpStatus(); responseError = Automation.httpError();",
         "log(response)"});
    // A named header goes in as two arguments, type and content, where a custom one is a single
    // argument. A missing url, body or response is written as an empty string, so the last line is
    // a statement without effect.
    row("HTTP POST with a named header", R"j([{"command": "HTTP", "parameters": {
        "client": "web", "httpmethod": "POST", "headerType": "Content-Type",
        "headerContent": "'text/plain'"}}])j",
        {"response = Automation.httpPost('web','','Content-Type','text/plain','');",
         "responseStatus = Automation.httpStatus(); responseError = Automation.httpError();",
         "''"});
    // A method of spaces counts as missing, and either gap makes the whole statement write
    // nothing.
    row("HTTP without client or method", R"j([
        {"command": "HTTP", "parameters": {"httpmethod": "GET"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": " "}}])j", {});
    // Client and header type are plain names that the generator puts in single quotes, so quotes,
    // backslashes and line ends in them are escaped, U+2028 and U+2029 included. Without that, the
    // name could end the literal and the rest of it would be read as code.
    row("HTTP names that would end the quotes", R"j([{"command": "HTTP", "parameters": {
        "client": "we'b\\\n\r\u2028\u2029", "httpmethod": "GET", "headerType": "X'\\"}}])j",
        {"response = Automation.httpGet('we\\'b\\\\\\n\\r\\u2028\\u2029','','X\\'\\\\','','');",
         "responseStatus = Automation.httpStatus(); responseError = Automation.httpError();",
         "''"});
    // An empty header type is still a named one: the call keeps its five arguments, with type and
    // content empty.
    row("HTTP with an empty named header type", R"j([{"command": "HTTP", "parameters": {
        "client": "web", "httpmethod": "GET", "headerType": ""}}])j",
        {"response = Automation.httpGet('web','','','','');",
         "responseStatus = Automation.httpStatus(); responseError = Automation.httpError();",
         "''"});
    // Two statements and one line: a DOSE without a param writes nothing.
    row("DOSE", R"j([{"command": "DOSE", "parameters": {"param": "T1"}},
        {"command": "DOSE"}])j", {"Automation.resetAccumulator(T1);"});
    // QString::arg() called in a chain would also fill a %1 or %2 that an earlier text brought in.
    // Here the target is "%2" and the expression holds "%1", and both must come out unchanged.
    row("placeholders in texts are not filled again", R"j([{"command": "SET",
        "parameters": {"param": "%2", "expr": "'%1'"}}, {"command": "TRIGGER ENABLE",
        "parameters": {"trigger": "%2", "scope": "Timeout", "timeout": "%1"}}])j",
        {"%2 = '%1';", "Automation.enableTriggerTimeout(\"%2\", %1);"});
}

void tst_Assembler::generators()
{
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, lines);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    QStringList body;
    // Puts back the indent of the function body, which the rows leave out.
    for (const QString &line : lines)
        body.append(QStringLiteral("  ") + line);
    const Compiled compiled = compile(p);
    // Cuts off two lines of the frame at either end. A program that writes nothing has just those
    // four lines, which leaves mid(2, 0), an empty list.
    QCOMPARE(compiled.lines.mid(2, compiled.lines.size() - 4), body);
}

// The argument list follows the arguments declared by the called program, not the order in the
// statement. A value comes from arg_ and the name, else from the declared default, else it is
// undefined. For the first call that gives 5 for a, x for b, (1, 2) for c and the given space for
// d, since a space counts as a value; the second call has no d and gets undefined.
void tst_Assembler::callResolvesArguments()
{
    Programs programs;
    Program *fill = programs.program(QStringLiteral("Fill"));
    addArgument(fill, QStringLiteral("a"));
    // Passed by reference, so x itself stands in the list. The others are wrapped in ValueOf(),
    // which hands over a value.
    addArgument(fill, QStringLiteral("b"), QStringLiteral("x"), true);
    addArgument(fill, QStringLiteral("c"), QStringLiteral("1, 2"));
    addArgument(fill, QStringLiteral("d"));
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(R"j([
        {"command": "CALL", "parameters": {"program": "Fill", "arg_a": 5, "arg_d": " "}},
        {"command": "CALL", "parameters": {"program": "Fill", "async": true, "arg_a": "5"}}])j"));
    const Compiled compiled = compile(p);
    QCOMPARE(compiled.lines.mid(2, 2),
             QStringList({"  const __result0 = Automation.run(\"Fill\", true, "
                          "[ValueOf(5),x,ValueOf((1, 2)),ValueOf( )]);",
                          "  Automation.run(\"Fill\", false, "
                          "[ValueOf(5),x,ValueOf((1, 2)),ValueOf(undefined)]);"}));
}

// Seven statements, three lines. The action must be a method of the device's script type, matched
// with its case, so "Start" and "stop" write nothing. Plain exists but has no script type:
// deleteLater is a slot of every QObject and must not become reachable that way. A method that
// returns something is written as an assignment, even when the statement names no result.
void tst_Assembler::deviceActionResolvesTheMethod()
{
    Programs programs;
    // Declared after programs, so the devices are destroyed first, while the registry that tracks
    // them still stands.
    ActionDevice pump(QStringLiteral("Pump"), programs.manager->nameRegistry());
    PlainDevice plain(QStringLiteral("Plain"), programs.manager->nameRegistry());
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(R"j([
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "start",
         "arg_speed": 5}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "dose",
         "arg_volume": "a, b", "result": "r"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "level"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "Start"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "stop"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Plain", "action": "deleteLater"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Nope", "action": "start"}}])j"));
    const Compiled compiled = compile(p);
    QCOMPARE(compiled.lines.mid(2, compiled.lines.size() - 4),
             QStringList({"  $devices[\"Pump\"].start(5);",
                          "  r = $devices[\"Pump\"].dose((a, b),undefined);",
                          "  undefined = $devices[\"Pump\"].level();"}));
}

void tst_Assembler::dashboardWarns()
{
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(R"j([{"command": "DASHBOARD"},
        {"command": "DASHBOARD", "inactive": true}])j"));
    // This takes a single message, though there are two statements: the inactive one must not
    // warn. Unlike the unknown names in frame_data(), this command is known and merely has no code
    // to write, which is worth a warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Unknown statement .*CMD_DASHBOARD$")));
    QCOMPARE(compile(p).lines, QStringList({"(function ()", "{", "}", ")"}));
}

// verify() logs the compiled text as one debug message. It ends with a line feed, which compile()
// cuts off, and the b stands without an indent as the second line of its text. The announced
// message is the whole check.
void tst_Assembler::verifyLogsTheSource()
{
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"), {QStringLiteral("a\nb")});
    QTest::ignoreMessage(QtDebugMsg, "(function ()\n{\n  a\nb\n}\n)\n");
    p->verify();
}


void tst_Assembler::runs_data()
{
    // The statements (and EVALs around them) run in a real program run; the run must end
    // without an exception, with the calls and the returned value given.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("calls");
    // An empty QVariant stands for a program that returns nothing.
    QTest::addColumn<QVariant>("result");
    auto row = [](const char *name, const char *statements, const QStringList &calls,
                  const QVariant &result) {
        QTest::newRow(name) << QByteArray(statements) << calls << result;
    };
    // The VAR makes a new y inside the braces of the IF, so the outer y keeps the 2 that the SET
    // gave it and the program does not return 40. The throw shows that the RETURN really ends the
    // run.
    row("SET, VAR and RETURN", R"j([
        {"command": "EVAL", "parameters": {"script": "var a = 1, b = 2, y"}},
        {"command": "SET", "parameters": {"param": "y", "expr": "(a, b)"}},
        {"command": "IF", "parameters": {"expr": "1", "then@sequence": [
            {"command": "VAR", "parameters": {"param": "y", "expr": "40"}}]}},
        {"command": "RETURN", "parameters": {"result": "y"}},
        {"command": "EVAL", "parameters": {"script": "throw 'not reached'"}}])j",
        {}, 2);
    // The Controller names reach the recorder as numbers: Setpoint 1, Idle 0, Safe 2. It calls a
    // function it is given, so waitUntil shows fn=0: T1 has no value yet, T1 > 50 is false, and
    // Number() makes that 0.
    row("CONTROL, RAMP, waits, PRINT, RESET, DOSE", R"j([
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "SETPOINT", "expr": "5"}},
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "IDLE"}},
        {"command": "CONTROL", "parameters": {"param": "T1", "mode": "SAFE"}},
        {"command": "RAMP", "parameters": {"param": "T1", "from": "0", "to": 10, "step": "1",
         "duration": "60"}},
        {"command": "WAIT", "parameters": {"expr": 0.0}},
        {"command": "WAIT_UNTIL", "parameters": {"expr": "T1 > 50", "timeout": 60}},
        {"command": "PRINT", "parameters": {"expr": "'hi'", "event_param": "'ev'"}},
        {"command": "RESET", "parameters": {"param": "T1", "mode": "FILTER"}},
        {"command": "DOSE", "parameters": {"param": "T1"}}])j",
        {"control(P:T1, 1, 5)", "control(P:T1, 0)", "control(P:T1, 2)",
         "controlRamp(P:T1, 0, 10, 1, 60)", "wait(0)", "waitUntil(fn=0, 60)",
         "print(\"hi\", {\"event_param\":\"ev\"})", "resetFilter(P:T1)",
         "resetAccumulator(P:T1)"},
        QVariant());
    // The recorder answers run() with 7 and 'none', which the statement spreads over r and e. The
    // comma expression arrives as its last operand, 2. The second call leaves n out, and JSON
    // writes the undefined inside the array as null.
    row("CALL", R"j([
        {"command": "EVAL", "parameters": {"script": "var r, e"}},
        {"command": "CALL", "parameters": {"program": "Other", "arg_n": "1, 2",
         "return_result": "r", "return_exception": "e"}},
        {"command": "CALL", "parameters": {"program": "Other", "async": true}},
        {"command": "RETURN", "parameters": {"result": "[r, e]"}}])j",
        {"run(\"Other\", true, [2])", "run(\"Other\", false, [null])"},
        QVariantList{7, QStringLiteral("none")});
    // A line that starts with a parenthesis would be joined to the line before it, as a call of
    // its result, if that line did not end in a semicolon. The recorder just notes the stops, so
    // the program goes on to its last line. An undefined reason is noted as nothing, hence
    // stopCallers().
    row("STOP, then a line that starts with a parenthesis", R"j([
        {"command": "STOP", "parameters": {"what": "other_programs", "reason": "'x'"}},
        {"command": "STOP", "parameters": {"what": "callers"}},
        {"command": "STOP", "parameters": {"what": "program"}},
        {"command": "STOP", "parameters": {"what": "all_programs", "reason": "'all'"}},
        {"command": "EVAL", "parameters": {"script": "(function () {})()"}}])j",
        {"stopOtherPrograms(\"x\")", "stopCallers()", "stop()", "stopAllPrograms(\"all\")"},
        QVariant());
    // The same trap with a bracket: without the semicolon, [1] would be read as a subscript of
    // what disableTrigger() returned.
    row("triggers, then a line that starts with a bracket", R"j([
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t", "scope": "Timeout",
         "timeout": "5"}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t", "scope": "ProgramEnd"}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "t"}},
        {"command": "TRIGGER DISABLE", "parameters": {"trigger": "t"}},
        {"command": "EVAL", "parameters": {"script": "[1].forEach(x => x)"}}])j",
        {"enableTriggerTimeout(\"t\", 5)", "enableTriggerUntilProgramEnd(\"t\")",
         "enableTrigger(\"t\")", "disableTrigger(\"t\")"},
        QVariant());
    // The start is moved to NOW - 2 and the first stop sets stopTime to NOW. The script then moves
    // that to NOW + 5, and the second stop must leave it there. The stopwatch reads (NOW + 5) -
    // (NOW - 2) = 7, as a number and as a string.
    row("timers of a parameter and stopwatches", R"j([
        {"command": "EVAL", "parameters": {"script": "var sw"}},
        {"command": "TIMER START", "parameters": {"param": "T1"}},
        {"command": "TIMER START", "parameters": {"param": "sw"}},
        {"command": "EVAL", "parameters": {"script": "sw.startTime = NOW - 2"}},
        {"command": "TIMER STOP", "parameters": {"param": "sw"}},
        {"command": "EVAL", "parameters": {"script": "var first = sw.stopTime; sw.stopTime = NOW + 5"}},
        {"command": "TIMER STOP", "parameters": {"param": "sw"}},
        {"command": "TIMER STOP", "parameters": {"param": "T1"}},
        {"command": "RETURN", "parameters": {"result": "[first === NOW, Number(sw), String(sw)]"}}])j",
        {"startTimer(P:T1)", "stopTimer(P:T1)"},
        QVariantList{true, 7, QStringLiteral("7")});
    // The four rounds take one branch each: i = 0 gives a, 1 gives b, 2 gives c and 3 falls
    // through to d. "0, i == 2" counts by its last operand; taken by its first it would be false,
    // and the third round would give d.
    row("IF, else-if, else and WHILE", R"j([
        {"command": "EVAL", "parameters": {"script": "var out = [], i = 0"}},
        {"command": "WHILE", "parameters": {"expr": "i < 4", "body@sequence": [
            {"command": "IF", "parameters": {"expr": "i == 0", "elseif_count": 2,
             "then@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('a')"}}],
             "elseif_0_cond": "i == 1",
             "elseif_0_seq@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('b')"}}],
             "elseif_1_cond": "0, i == 2",
             "elseif_1_seq@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('c')"}}],
             "else@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('d')"}}]}},
            {"command": "EVAL", "parameters": {"script": "i++"}}]}},
        {"command": "RETURN", "parameters": {"result": "out.join('')"}}])j",
        {}, QStringLiteral("abcd"));
    // The recorder calls the bound function at once, while k is still 1, so it notes 2. The plain
    // b is read after k has become 5, and its comma expression yields the last operand, k. A value
    // fixed at the BIND would have been 1.
    row("BIND of a parameter and of a name", R"j([
        {"command": "EVAL", "parameters": {"script": "var b, k = 1"}},
        {"command": "BIND", "parameters": {"param": "T1", "expr": "k * 2", "frequency": 2}},
        {"command": "BIND", "parameters": {"param": "b", "expr": "T1 + k, k"}},
        {"command": "EVAL", "parameters": {"script": "k = 5"}},
        {"command": "RETURN", "parameters": {"result": "[Number(b), String(b)]"}}])j",
        {"bind(P:T1, fn=2, 2)"}, QVariantList{5, QStringLiteral("5")});
    // $devices is not among the recorded objects, so the real ActionDevice is called and the list
    // of calls stays empty; runs() looks at s_calls for this row. "1, 3" arrives as 3, and dose()
    // returns 6.
    row("DEVICE_ACTION", R"j([
        {"command": "EVAL", "parameters": {"script": "var r"}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "start",
         "arg_speed": 5}},
        {"command": "DEVICE_ACTION", "parameters": {"device": "Pump", "action": "dose",
         "arg_volume": "1, 3", "arg_unit": "'ml'", "result": "r"}},
        {"command": "RETURN", "parameters": {"result": "r"}}])j",
        {}, 6);
    // The recorder answers 3 to a request, so the response text of two lines pushes 3 and then 1.
    // The other two statements have no response text and add nothing. The second client, with its
    // quote and backslash, shows that the escaped name reads back as it was.
    row("HTTP", R"j([
        {"command": "EVAL", "parameters": {"script": "var response, got = []"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "GET",
         "url": "'http://h/' + 1", "headerType": "Custom", "customHeader": "'A: 1\nB: 2'",
         "body": "'x' +\n'y'", "response": "got.push(response)\ngot.push(1)"}},
        {"command": "HTTP", "parameters": {"client": "it's\\", "httpmethod": "POST",
         "headerType": "Content-Type", "headerContent": "'text/plain'"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "GET",
         "headerType": ""}},
        {"command": "RETURN", "parameters": {"result": "got"}}])j",
        {"httpGet(\"web\", \"http://h/1\", \"A: 1\\u001cB: 2\", \"xy\")", "httpStatus()",
         "httpError()",
         "httpPost(\"it's\\\\\", \"\", \"Content-Type\", \"text/plain\", \"\")",
         "httpStatus()", "httpError()", "httpGet(\"web\", \"\", \"\", \"\", \"\")",
         "httpStatus()", "httpError()"},
        QVariantList{3, 1});
    // Generated code goes on behind a user's text on the same line, so a trailing // would swallow
    // the closing parenthesis, the semicolon or the assignment. Here y becomes 2, the IF fails on
    // 3, the else-if holds by its last operand and gives b, and r gets the 7 of the recorder. In
    // the RETURN the comment follows a carriage return.
    row("expressions and targets that end in a line comment", R"j([
        {"command": "EVAL", "parameters": {"script": "var y, r, out = []"}},
        {"command": "SET", "parameters": {"param": "y // the target", "expr": "2 // two"}},
        {"command": "IF", "parameters": {"expr": "y == 3 //", "elseif_count": 1,
         "then@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('a')"}}],
         "elseif_0_cond": "0, y == 2 // the usual case",
         "elseif_0_seq@sequence": [{"command": "EVAL", "parameters": {"script": "out.push('b')"}}]}},
        {"command": "WAIT_UNTIL", "parameters": {"expr": "T1 > 50 // not yet", "timeout": 60}},
        {"command": "CALL", "parameters": {"program": "Other", "arg_n": "1, 2 // n",
         "return_result": "r //"}},
        {"command": "RETURN", "parameters": {"result": "[y, out.join(''), r]\r// all"}}])j",
        {"waitUntil(fn=0, 60)", "run(\"Other\", true, [2])"},
        QVariantList{2, QStringLiteral("b"), 7});
    // Finding a trailing comment means telling quotes, template strings, regular expressions and
    // block comments apart. The quote in /'/ opens no string, the // in the address starts no
    // comment, and a string may go on over an escaped line end. A slip in either direction would
    // cut off code or leave the comment in.
    row("what looks like a line comment and what is one", R"j([
        {"command": "PRINT", "parameters": {"expr": "/'/.test(0) // it's"}},
        {"command": "PRINT", "parameters": {"expr": "'a' + \"//\" // c"}},
        {"command": "PRINT", "parameters": {"expr": "`x` // c"}},
        {"command": "PRINT", "parameters": {"expr": "1 /* ' */ + 2 // c"}},
        {"command": "PRINT", "parameters": {"expr": "'a\\\nb' // it's"}},
        {"command": "PRINT", "parameters": {"expr": "'http://h/' + 4 / 2"}}])j",
        {"print(false, {})", "print(\"a//\", {})", "print(\"x\", {})", "print(3, {})",
         "print(\"ab\", {})", "print(\"http://h/2\", {})"},
        QVariant());
    // Names must read back unchanged from the string literal they are written into. The expected
    // texts are what JSON.stringify makes of them: it escapes the control characters below 0x20
    // but leaves U+007F, U+2028 and U+2029 as they are. Names of spaces or of nothing are kept
    // too, not taken as missing.
    row("texts that end quotes or lines arrive whole", R"j([
        {"command": "TRIGGER DISABLE", "parameters": {"trigger":
         "a\"b'c\\d\n\r\t\b\f\u0001\u001f\u007f\u2028\u2029é𝄞,  "}},
        {"command": "TRIGGER DISABLE", "parameters": {"trigger": "a\u2028b\u2029c"}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": "  "}},
        {"command": "TRIGGER ENABLE", "parameters": {"trigger": ""}}])j",
        {"disableTrigger(\"a\\\"b'c\\\\d\\n\\r\\t\\b\\f\\u0001\\u001f\x7f"
         "\u2028\u2029é𝄞,  \")",
         "disableTrigger(\"a\u2028b\u2029c\")", "enableTrigger(\"  \")", "enableTrigger(\"\")"},
        QVariant());
}

void tst_Assembler::runs()
{
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, calls);
    QFETCH(QVariant, result);
    Programs programs;
    // Belongs to the manager's context, so that the scripts find it under the name T1. Declared
    // after programs, it is destroyed before the manager.
    Parameter t1(programs.manager->context());
    t1.setName(QStringLiteral("T1"));
    ActionDevice pump(QStringLiteral("Pump"), programs.manager->nameRegistry());
    SActionDevice::s_calls.clear();
    // The target of the CALL rows, needed for its argument n when the call is compiled. It is not
    // run itself, since the recorder answers Automation.run.
    Program *other = programs.program(QStringLiteral("Other"));
    addArgument(other, QStringLiteral("n"));
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    const RunOutcome outcome = runRecorded(p);
    // Compared first, so that a failing script shows its error message and not just the calls that
    // are missing because of it.
    QCOMPARE(outcome.exception, QString());
    QCOMPARE(outcome.calls, calls);
    QCOMPARE(outcome.result, result);
    if (QByteArray(QTest::currentDataTag()) == "DEVICE_ACTION")
        QCOMPARE(SActionDevice::s_calls, QStringList({"start 5", "dose 3 ml"}));
}

void tst_Assembler::otherHttpMethodsCompileToNothing_data()
{
    // The stored method as JSON, and whether the statement has a body.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("withBody");
    // What the warning calls the method. An empty text marks a method that is known and must run.
    QTest::addColumn<QString>("named");
    QTest::newRow("PUT") << QByteArray("\"PUT\"") << false << "PUT";
    QTest::newRow("PUT with a body") << QByteArray("\"PUT\"") << true << "PUT";
    QTest::newRow("DELETE") << QByteArray("\"DELETE\"") << false << "DELETE";
    // A method stored as a number is read as its text, so it is refused under the name "5" and not
    // taken for a missing one.
    QTest::newRow("a number") << QByteArray("5") << false << "5";
    // A file's method is read in capitals: "get" is GET and runs.
    QTest::newRow("lower case get") << QByteArray("\"get\"") << true << QString();
}

// A program file can hold a method the editor does not offer: that statement does nothing and
// says so, the GET and POST around it and the rest of the program run.
void tst_Assembler::otherHttpMethodsCompileToNothing()
{
    QFETCH(QByteArray, method);
    QFETCH(bool, withBody);
    QFETCH(QString, named);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    // Spliced into the middle statement's JSON. Its x then shows in the recorded request, which
    // tells that request from the first one, whose body is empty.
    const QByteArray body = withBody ? R"j(, "body": "'x'")j" : "";
    p->sequenceFromJson(json(R"j([
        {"command": "EVAL", "parameters": {"script": "var response, got = []"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "GET",
         "headerType": "", "response": "got.push(1)"}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": )j" + method
                             + R"j(, "headerType": "", "response": "got.push(2)")j" + body + R"j(}},
        {"command": "HTTP", "parameters": {"client": "web", "httpmethod": "POST",
         "headerType": "", "response": "got.push(3)"}},
        {"command": "RETURN", "parameters": {"result": "got"}}])j"));
    const QString warning = QStringLiteral("HTTP statement of client \"web\" with unknown method "
                                           "\"%1\" compiled to nothing")
                                    .arg(named);
    const bool unknown = !named.isEmpty();
    if (unknown) {
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning)); // the run compiles it again
    }
    const Compiled compiled = compile(p);
    // The response text belongs to the refused statement and must go with it; otherwise it would
    // run on the response of the request before.
    QCOMPARE(compiled.lines.join('\n').contains(QLatin1String("got.push(2)")), !unknown);
    const RunOutcome outcome = runRecorded(p);
    QCOMPARE(outcome.exception, QString());
    const QString get = QStringLiteral("httpGet(\"web\", \"\", \"\", \"\", \"%1\")");
    const QStringList outcomeOfIt { QStringLiteral("httpStatus()"), QStringLiteral("httpError()") };
    // An HTTP statement that runs leaves three calls: the request, httpStatus() and httpError().
    // That makes six calls with an unknown method and nine with "get".
    QStringList calls = QStringList { get.arg(QString()) } + outcomeOfIt;
    if (!unknown)
        calls << get.arg(QStringLiteral("x")) << outcomeOfIt;
    calls << QStringLiteral("httpPost(\"web\", \"\", \"\", \"\", \"\")") << outcomeOfIt;
    QCOMPARE(outcome.calls, calls);
    QCOMPARE(outcome.result,
             QVariant(unknown ? QVariantList { 1, 3 } : QVariantList { 1, 2, 3 }));
}

void tst_Assembler::targetsOfSeveralLines_data()
{
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QVariant>("result");
    // The target as a fuzzer found it: "y", line breaks, "= 2": no target ("y = 2 = x"), so
    // the program is refused before anything runs, with the error on the statement (here the
    // second).
    QTest::newRow("SET to an assignment over lines") << QByteArray(R"j([
        {"command": "PRINT", "parameters": {"expr": "1"}},
        {"command": "SET", "parameters": {"param": "yAAAAAA\n\n\n = 2\r\n"}}])j")
                                                     << QVariant();
    // JavaScript allows line ends between a name, the dot and the member, so these targets are
    // valid and must keep their meaning when the assignment is put behind them. The 4 comes from
    // the SET, the 7 from the recorder's answer to run().
    QTest::newRow("SET to a name and a member over lines") << QByteArray(R"j([
        {"command": "EVAL", "parameters": {"script": "var o = {}"}},
        {"command": "SET", "parameters": {"param": "o\n\r\n.\u2028a", "expr": "4"}},
        {"command": "CALL", "parameters": {"program": "Other", "return_result": "o\n.b\n"}},
        {"command": "RETURN", "parameters": {"result": "[o.a, o.b]"}}])j")
                                                           << QVariant(QVariantList { 4, 7 });
    // The line feed ends the comment, so the assignment must land behind it or the comment must
    // go; else the 5 would not be stored.
    QTest::newRow("SET to a subscript with a line comment") << QByteArray(R"j([
        {"command": "EVAL", "parameters": {"script": "var a = [0, 0]"}},
        {"command": "SET", "parameters": {"param": "a[1] // the second\n", "expr": "5"}},
        {"command": "RETURN", "parameters": {"result": "a[1]"}}])j")
                                                            << QVariant(5);
}

// Targets of several lines compile to what they say, and run; one that is no target leaves the
// program refused, the statement named.
void tst_Assembler::targetsOfSeveralLines()
{
    QFETCH(QByteArray, statements);
    QFETCH(QVariant, result);
    Programs programs;
    Program *other = programs.program(QStringLiteral("Other"), {QStringLiteral("return 7")});
    Q_UNUSED(other)
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    // Taken before the run, so that the errors can be read from the same statements afterwards.
    const QList<Statement *> order = statementsOf(p);
    // The rows that run return something, so an empty expected result can mark the one that is
    // refused.
    const bool fails = !result.isValid();
    if (fails)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                "^P : An error occurred during execution: \"ReferenceError: left-hand side")));
    const RunOutcome outcome = runRecorded(p);
    if (fails) {
        QVERIFY(!outcome.exception.isEmpty());
        // The PRINT in front of the bad target would have run if the text were executed line by
        // line. An empty list shows that the whole text was turned down first.
        QCOMPARE(outcome.calls, QStringList());
        QCOMPARE(order.at(0)->error(), QString());
        QCOMPARE(order.at(1)->error(), outcome.exception);
    } else {
        QCOMPARE(outcome.exception, QString());
        QCOMPARE(outcome.result, result);
    }
}

void tst_Assembler::badExpressionsFailWhereTheyStand_data()
{
    // Expressions are the user's text: where one is no JavaScript, the run ends with a syntax
    // error that the line table lays on the statement that wrote the line (pre-order index;
    // -1 for the lines of the frame).
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<int>("marked");
    // A sound statement put after the bad one, so that a mark that slips down by a line lands on a
    // wrong statement and is noticed. In the rows about arguments it is the statement that must
    // stay unmarked.
    const QByteArray set = R"j({"command": "SET", "parameters": {"param": "y", "expr": "2"}})j";
    // The name goes into the function head as it is, and "(function (a b)" fails on a line that no
    // statement wrote.
    QTest::newRow("argument name with a space")
        << QStringList{"a b"} << "[" + set + "]" << -1;
    QTest::newRow("argument name that is a number") << QStringList{"a", "1"} << "[" + set + "]"
                                                    << -1;
    QTest::newRow("expression of spaces")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script": "var y"}},
            {"command": "SET", "parameters": {"param": "y", "expr": "   "}}])j") << 1;
    // Counted in pre-order: IF 0, the two WAITs 1 and 2, SET 3. The mark belongs to the inner
    // statement, not to the IF around it.
    QTest::newRow("in a nested body")
        << QStringList() << QByteArray(R"j([{"command": "IF", "parameters": {"expr": "1",
            "then@sequence": [{"command": "WAIT", "parameters": {"expr": "1"}},
                              {"command": "WAIT", "parameters": {"expr": "1 +"}}]}},
            )j" + set + "]") << 2;
    QTest::newRow("after a lone carriage return")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script":
            "var a = 1\rvar b = 2\r\nvar c = 3"}}, {"command": "WAIT", "parameters": {"expr": ")"}},
            )j" + set + "]") << 1;
    // U+2028 and U+2029 end a line in JavaScript as well, so this text also fills three lines,
    // though it holds no line feed.
    QTest::newRow("after a line separator")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script":
            "var a = 1\u2028var b = 2\u2029var c = 3"}},
            {"command": "WAIT", "parameters": {"expr": ")"}}, )j" + set + "]") << 1;
    QTest::newRow("after a text ending in a carriage return")
        << QStringList() << QByteArray(R"j([{"command": "EVAL", "parameters": {"script":
            "var a = 1\r"}}, {"command": "WAIT", "parameters": {"expr": ")"}}, )j" + set + "]")
        << 1;
    // Expressions are passed on as they are, unlike the names that are escaped into literals, so
    // the separator stays raw inside the quotes and the PRINT is marked.
    QTest::newRow("line separator raw in a string of an expression")
        << QStringList() << QByteArray(R"j([{"command": "WAIT", "parameters": {"expr": "1"}},
            {"command": "PRINT", "parameters": {"expr": "'a\u2028b'"}}])j") << 1;
}

void tst_Assembler::badExpressionsFailWhereTheyStand()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, statements);
    QFETCH(int, marked);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    for (const QString &name : arguments)
        addArgument(p, name);
    p->sequenceFromJson(json(statements));
    const QList<Statement *> order = statementsOf(p);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^P : An error occurred during "
                                                           "execution: \"SyntaxError: ")));
    const RunOutcome outcome = runRecorded(p);
    QVERIFY2(outcome.exception.startsWith(QStringLiteral("SyntaxError: ")),
             qPrintable(outcome.exception));
    // The whole text is refused while it is parsed, so statements in front of the bad one have not
    // run either.
    QVERIFY(outcome.calls.isEmpty());
    // Looks at all the statements, not just the marked one: it carries the program's exception
    // word for word and the others carry nothing. With -1 no index matches, so none may be marked.
    for (int i = 0; i < order.size(); ++i)
        QCOMPARE(order.at(i)->error(), i == marked ? outcome.exception : QString());
}

void tst_Assembler::damagedTreesCompileToWhatTheyHold_data()
{
    // Trees as a damaged file, an old editor or a fuzzer leaves them: each compiles to the
    // lines of its statements and nothing else, and runs in a real program run to the calls it
    // shows without an exception.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("calls");
    auto row = [](const char *name, const char *statements, const QStringList &lines,
                  const QStringList &calls) {
        QTest::newRow(name) << QByteArray(statements) << lines << calls;
    };
    // Follows the damaged statement in several rows. If a missing body left out the braces too,
    // this PRINT would become the body of the false condition and its call would be missing.
    const char *after = R"j({"command": "PRINT", "parameters": {"expr": "'after'"}})j";
    const QString afterLine = QStringLiteral("Automation.print('after', {});");
    const QString afterCall = QStringLiteral("print(\"after\", {})");
    row("IF without a then-body, then a statement",
        qPrintable(QStringLiteral(R"j([{"command": "IF", "parameters": {"expr": "0"}}, %1])j")
                       .arg(after)),
        {"if(Number(0))", "{", "}", afterLine}, {afterCall});
    // The braces of the missing then-body are needed here as well, since an else must have a
    // statement between it and the if.
    row("IF without a then-body but with an else", R"j([{"command": "IF", "parameters": {
        "expr": "0",
        "else@sequence": [{"command": "PRINT", "parameters": {"expr": "'else'"}}]}}])j",
        {"if(Number(0))", "{", "}", "else", "{", "  Automation.print('else', {});", "}"},
        {"print(\"else\", {})"});
    row("WHILE without a body, then a statement",
        qPrintable(QStringLiteral(R"j([{"command": "WHILE", "parameters": {"expr": "0"}}, %1])j")
                       .arg(after)),
        {"while(Number(0))", "{", "}", afterLine}, {afterCall});
    row("else-if without a body, then a statement",
        qPrintable(QStringLiteral(R"j([{"command": "IF", "parameters": {"expr": "0",
            "then@sequence": [{"command": "PRINT", "parameters": {"expr": "'then'"}}],
            "elseif_count": 1, "elseif_0_cond": "0"}}, %1])j").arg(after)),
        {"if(Number(0))", "{", "  Automation.print('then', {});", "}", "else if(Number(0))", "{",
         "}", afterLine},
        {afterCall});
    // The count is whatever the file says. Writing a branch for each number up to it would never
    // fit in memory, so the branches that are there have to limit the loop.
    row("else-if count of 2^31 - 1 with one branch", R"j([{"command": "IF", "parameters": {
        "expr": "0", "elseif_count": 2147483647, "elseif_0_cond": "1",
        "elseif_0_seq@sequence": [{"command": "PRINT", "parameters": {"expr": "'b'"}}]}}])j",
        {"if(Number(0))", "{", "}", "else if(Number(1))", "{", "  Automation.print('b', {});",
         "}"},
        {"print(\"b\", {})"});
    // Branch 0 lies before one that exists and is written with undefined, whose Number() is NaN
    // and so false. Branches 2 to 4 have neither a condition nor a body and are left out, though
    // the count is 5.
    row("else-if count past a gap in the branches", R"j([{"command": "IF", "parameters": {
        "expr": "0", "elseif_count": 5, "elseif_1_cond": "1"}}])j",
        {"if(Number(0))", "{", "}", "else if(Number(undefined))", "{", "}",
         "else if(Number(1))", "{", "}"},
        {});
    // Without a result name, or with one of spaces, the call stands alone and nothing is assigned.
    // A missing comparison is written as 0, the other missing values as undefined.
    row("SEARCH without a result name", R"j([{"command": "SEARCH", "parameters": {
        "param": "1", "ts_begin": "0", "ts_end": "2", "comparison": 1, "expr": "5"}},
        {"command": "SEARCH", "parameters": {"result": "  ", "param": "3"}}])j",
        {"History.search(1, 0, 2, 1, 5);",
         "History.search(3, undefined, undefined, 0, undefined);"},
        // The recorder writes an undefined argument as nothing.
        {"History.search(1, 0, 2, 1, 5)", "History.search(3, , , 0, )"});
    // With no variable to store into, missing or of spaces, the object is still created and the
    // assignment left out. The options hold what the statement sets, so the second one passes an
    // empty object.
    row("report object stored without a variable", R"j([{"command": "REPORT_GRAPH",
        "parameters": {"graph": "G", "result_target": "store", "width": "1"}},
        {"command": "REPORT_IMAGE", "parameters": {"image": "I", "result_target": "store",
         "store_variable": " "}}])j",
        {"Automation.createReportObject(", "  'TileGraph',", "  \"G\",", "  {\"width\": 1}",
         ");", "Automation.createReportObject(", "  'zel::ImageReference',", "  \"I\",", "  {}",
         ");"},
        {"createReportObject(\"TileGraph\", \"G\", {\"width\":1})",
         "createReportObject(\"zel::ImageReference\", \"I\", {})"});
    // The carriage return stays in the text, and with the line feed after it makes one line end,
    // so the statement still has one entry in the line table.
    row("text ending in a carriage return", R"j([{"command": "EVAL", "parameters": {"script":
        "var a = 'x'\r"}}, {"command": "PRINT", "parameters": {"expr": "a"}}])j",
        {"var a = 'x'\r", "Automation.print(a, {});"}, {"print(\"x\", {})"});
}

void tst_Assembler::damagedTreesCompileToWhatTheyHold()
{
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, calls);
    Programs programs;
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    QStringList body;
    for (const QString &line : lines)
        body.append(QStringLiteral("  ") + line);
    // Compiled here for its text and once more by the run below, so the first compilation must
    // leave the tree as it found it.
    const Compiled compiled = compile(p);
    QCOMPARE(compiled.lines.mid(2, compiled.lines.size() - 4), body);
    // One entry per line, the lines of each statement on it.
    QCOMPARE(compiled.owners.size(), compiled.lines.size());
    const RunOutcome outcome = runRecorded(p);
    QCOMPARE(outcome.exception, QString());
    QCOMPARE(outcome.calls, calls);
}

// Gives the test an application object, whose event loop the program runs need. The moc file is
// included below because classes with Q_OBJECT are defined in this source file; it must come after
// them.
QTEST_MAIN(tst_Assembler)
#include "tst_assembler.moc"
