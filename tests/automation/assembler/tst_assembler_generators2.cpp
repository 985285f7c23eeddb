/*
 * Compiles automation statements given as JSON into JavaScript and checks the result in two ways.
 * One table of rows compares the generated body text line by line and then has a script engine
 * parse the whole function; the other runs the program against recording script objects and
 * compares the calls made and the value returned. Both paths load the statements into a fresh
 * Program while a few tables and a report template are alive, because some commands produce code
 * only for names and columns that are registered. Timestamps come from a fixed test clock, and a
 * warning logged during a test makes it fail.
 */
#include "assemblertestsupport.h"

#include "zel/core/param/parameter.h"
#include "zel/core/tables/basictable.h"
#include "zel/history/reporttemplate.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QTest>

using programtest::Programs;

// A table whose columns are given names: the generators read nothing else of it.
class FieldTable : public BasicTable
{
    Q_OBJECT

public:
    FieldTable(Context *context, const QString &name, const QStringList &fields)
        : BasicTable(nullptr, context)
        , m_fields(fields)
    {
        // The name is what a statement's "table" parameter has to match. TABLE_INSERT, for
        // instance, gives code for "T" but none for "Nope".
        setName(name);
    }
    // This list decides which "cond_" and "field_" parameters reach the output. With columns A and
    // B, a "field_C" parameter is dropped.
    QStringList fields() override { return m_fields; }

private:
    QStringList m_fields;
};

// The tables and the report template the statements below name.
struct Registered
{
    // Everything is built on the given manager's context and name registry, so the manager has to
    // outlive this object. Callers get that by declaring Programs first, since locals are
    // destroyed in reverse order.
    explicit Registered(ProcessManager *manager)
        : t(manager->context(), QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")})
        , odd(manager->context(), QStringLiteral("it's \"odd\""),
              {QStringLiteral("q\"\\é"), QStringLiteral("𝄞 n")})
        , report(nullptr, manager->nameRegistry())
    {
        report.setObjectName(QStringLiteral("R"));
        // The placeholders decide which "arg_" parameters are passed on. The text covers a
        // repeated name (b), a name followed by a colon part (a:x counts as a), and a name with a
        // quote and a non-ASCII letter that needs escaping as a JSON key.
        report.setTemplateExpr(QStringLiteral("${b} ${a:x} ${b} ${c\"é}"));
    }
    FieldTable t;
    FieldTable odd;
    ReportTemplate report;
};

// The lines of the program's body block, without its braces and indentation.
static QStringList bodyLines(Program *program, QString *source = nullptr)
{
    // Compiles once and serves both uses: the optional source receives the complete text, wrapper
    // included, while the return value is only the body.
    const Compiled compiled = compile(program);
    if (source)
        *source = compiled.lines.join(QLatin1Char('\n'));
    // Two lines go at the front and two at the end, so 10 compiled lines leave the 6 at indexes 2
    // to 7. A change to the wrapper that compile() returns has to be matched here.
    QStringList lines = compiled.lines.mid(2, compiled.lines.size() - 4);
    for (QString &line : lines)
        line.remove(0, 2);
    return lines;
}

class tst_AssemblerGenerators2 : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test function, so the settings hold for all rows.
    void initTestCase()
    {
        // The pattern matches any text, so a generator that warns about a skipped statement would
        // fail its row. Debug messages are not affected.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        qRegisterMetaType<ProgramResult>();
        // With the clock fixed, NOW evaluates to 1000 in the runs, which is the number in their
        // expected annotation and search calls.
        TimeBase::setTestClock([] { return 1000.0; });
    }
    // Qt Test pairs a test slot with the slot of the same name plus "_data", and calls the test
    // once for each row added there.
    void generators_data();
    void generators();
    void runs_data();
    void runs();
};

void tst_AssemblerGenerators2::generators_data()
{
    // Column names and types have to agree with the QFETCH lines in generators(), otherwise the
    // fetch fails at run time.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("lines");
    auto row = [](const char *name, const char *statements, const QStringList &lines) {
        QTest::newRow(name) << QByteArray(statements) << lines;
    };
    // Style defaults as they appear inside an options object. Keys come out in alphabetical order,
    // so the four form one run between "seriesType" and "timestamp" and can be spliced in as a
    // block.
    const QString style = QStringLiteral("\"styleColor\": \"black\", \"styleDashed\": false, "
                                         "\"styleLineWidth\": 1.5, \"styleValid\": false");

    // The braces of the body block are written even when it is empty, while the absent severity
    // and result produce no line at all.
    row("POPUP with an empty body", R"j([{"command": "POPUP", "parameters": {"popupMode": 1,
        "title": "Go?", "body@sequence": []}}])j",
        {"Automation.cmdPopupEnter();", "Automation.popupSetMode(1);",
         "Automation.popupSetTitle(\"Go?\");", "{", "}", "Automation.cmdPopupLeave();"});
    // An expression with a comma gets its own parentheses. Without them cmdPopupText('x', y) would
    // receive two arguments instead of the value of y. The INPUT has no description or expression,
    // so both fall back to the parameter: its name as a string and the parameter itself.
    row("POPUP with everything", R"j([{"command": "POPUP", "parameters": {"popupMode": 2,
        "title": "a\"b", "severity": "warning", "result": "r", "body@sequence": [
        {"command": "POPUP_TEXT", "parameters": {"expr": "'x', y"}},
        {"command": "POPUP_SEPARATOR"},
        {"command": "INPUT", "parameters": {"param": "Flow"}}]}}])j",
        {"Automation.cmdPopupEnter();", "Automation.popupSetMode(2);",
         "Automation.popupSetTitle(\"a\\\"b\");", "Automation.popupSetSeverity(\"warning\");",
         "Automation.popupSetResultHandler((__result) => { r = __result });", "{",
         "  Automation.cmdPopupText(('x', y));", "  Automation.cmdPopupSeparator();",
         "  Automation.cmdPopupInput(Flow, {\"desc\": \"Flow\", \"expr\": Flow}, (__value) => "
         "{ Flow = __value });",
         "}", "Automation.cmdPopupLeave();"});
    // Flags are normalised to booleans ("0" gives false, 1 gives true), "unit" is quoted as a
    // string, and "desc" and the limits are inserted as expressions. Giving "expr" also adds
    // "expr_is_default". The second INPUT has a blank param and yields no line.
    row("INPUT with every option", R"j([{"command": "INPUT", "parameters": {"param": "v",
        "unit": "m\"l", "expr": "3", "desc": "'Volume'", "readonly": true, "clampInput": "0",
        "clampInputMin": "1", "clampInputMax": "a, b", "clampToZero": 1}},
        {"command": "INPUT", "parameters": {"param": " "}}])j",
        {"Automation.cmdPopupInput(v, {\"clampInput\": false, \"clampInputMax\": (a, b), "
         "\"clampInputMin\": 1, \"clampToZero\": true, \"desc\": 'Volume', \"expr\": 3, "
         "\"expr_is_default\": true, \"readonly\": true, \"unit\": \"m\\\"l\"}, (__value) => "
         "{ v = __value });"});
    // The dashboard name is the text D\1; its backslash is doubled again in the generated string
    // literal, so the script sees the same name.
    row("dashboards", R"j([{"command": "POPUP_DASHBOARD", "parameters": {"dashboard": "D\\1",
        "popupMode": 0}}, {"command": "SHOW_DASHBOARD", "parameters": {"dashboard": "D"}}])j",
        {"Automation.popupDashboard(\"D\\\\1\", 0);", "Automation.showDashboard(\"D\");"});
    // The body block comes before cmdLogStart, so the parameters to log are announced before
    // logging starts. A LOG PARAMETER without a param still makes its call, with undefined.
    row("LOG START with a body", R"j([{"command": "LOG START", "parameters": {"expr": "\"log_\"",
        "appendTimestamp": true, "includeDefaults": "false", "logInterval": 1.5,
        "body@sequence": [{"command": "LOG PARAMETER", "parameters": {"param": "T1"}},
                          {"command": "LOG PARAMETER"}]}}])j",
        {"{", "  Automation.cmdLogParameter(T1);", "  Automation.cmdLogParameter(undefined);", "}",
         "Automation.cmdLogStart(\"log_\", true, false, 1.5);"});
    // Data of older versions, without "appendTimestamp", gets the catalogue's defaults.
    row("LOG START without body, LOG STOP", R"j([{"command": "LOG START",
        "parameters": {"appendTimestamp": ""}}, {"command": "LOG START"},
        {"command": "LOG STOP"}])j",
        {"Automation.cmdLogStart(undefined, undefined, undefined, undefined);",
         "Automation.cmdLogStart(\"log_\", true, undefined, undefined);",
         "Automation.cmdLogStop();"});
    // A missing begin or end becomes NOW. Without a param there is nothing to clear, and the third
    // statement yields no line.
    row("ANNOTATE CLEAR", R"j([{"command": "ANNOTATE_CLEAR", "parameters": {"param": "T1"}},
        {"command": "ANNOTATE_CLEAR", "parameters": {"param": "T1", "timestamp_begin": "NOW - 5",
         "timestamp_end": "1, 2"}},
        {"command": "ANNOTATE_CLEAR"}])j",
        {"History.clearAnnotations(T1, NOW, NOW);",
         "History.clearAnnotations(T1, NOW - 5, (1, 2));"});
    // The second argument of annotate is the kind of annotation: 0 here, then 1 for horizontal, 2
    // for line and 3 for point in the rows below. A statement without a param is skipped even when
    // it has a label.
    row("ANNOTATE VERTICAL BAR", R"j([{"command": "ANNOTATE_VERTICAL",
        "parameters": {"param": "T1", "label": "\"start\""}},
        {"command": "ANNOTATE_VERTICAL", "parameters": {"label": "\"x\""}}])j",
        {"History.annotate(T1, 0, {\"label\": \"start\", \"seriesType\": 0, " + style
         + ", \"timestamp\": NOW});"});
    // Values given as text become bare literals where a number or boolean is meant, while the
    // colour stays a quoted string. Style keys that are not set keep their defaults.
    row("ANNOTATE HORIZONTAL BAR with its own style", R"j([{"command": "ANNOTATE_HORIZONTAL",
        "parameters": {"param": "T1", "y": "5", "seriesType": "1", "styleColor": "red",
        "styleDashed": "true", "timestamp_end": "NOW + 1"}}])j",
        {"History.annotate(T1, 1, {\"seriesType\": 1, \"styleColor\": \"red\", "
         "\"styleDashed\": true, \"styleLineWidth\": 1.5, \"styleValid\": false, "
         "\"timestamp_begin\": NOW, \"timestamp_end\": NOW + 1, \"y\": 5});"});
    row("ANNOTATE LINE", R"j([{"command": "ANNOTATE_LINE", "parameters": {"param": "T1",
        "x1": "0", "y1": "1", "x2": "2", "y2": "3"}}])j",
        {"History.annotate(T1, 2, {\"seriesType\": 0, " + style
         + ", \"timestamp_begin\": NOW, \"timestamp_end\": NOW, \"x1\": 0, \"x2\": 2, "
           "\"y1\": 1, \"y2\": 3});"});
    row("ANNOTATE POINT", R"j([{"command": "ANNOTATE_POINT", "parameters": {"param": "T1",
        "pointStyle": 2, "x": "1, 2"}}])j",
        {"History.annotate(T1, 3, {\"pointStyle\": 2, \"seriesType\": 0, " + style
         + ", \"timestamp\": NOW, \"x\": (1, 2)});"});
    // The value is written twice, first as a string holding the expression's source and then as
    // the expression itself, so the report gets both "T1 * 2" and its result.
    row("REPORT DATA, TITLE, CLEAR", R"j([{"command": "REPORT_DATA", "parameters": {
        "value": "T1 * 2", "description": "twice \"T1\"", "table": "Results"}},
        {"command": "REPORT_TITLE", "parameters": {"value": "'Run ' + n"}},
        {"command": "REPORT_CLEAR"}])j",
        {"Automation.reportData(\"T1 * 2\", T1 * 2, \"twice \\\"T1\\\"\", \"Results\");",
         "Automation.reportTitle('Run ' + n);", "Automation.reportClear();"});
    // Only the options that are set appear in the object. The graph name is escaped as a string,
    // whereas the title and section are expressions and keep their own quotes.
    row("REPORT GRAPH named", R"j([{"command": "REPORT_GRAPH", "parameters": {"graph": "G\"1",
        "width": "0.5", "title": "'t'", "structured_section_name": "'sec'"}}])j",
        {"Automation.reportNamedObject(", "  'TileGraph',", "  \"G\\\"1\",",
         "  {\"structured_section_name\": 'sec', \"title\": 't', \"width\": 0.5}", ");"});
    // Storing switches to createReportObject and assigns its result to the variable. The section
    // name is left out in this form, although the statement sets it.
    row("REPORT GRAPH stored", R"j([{"command": "REPORT_GRAPH", "parameters": {"graph": "G",
        "result_target": "store", "store_variable": "g", "aspect_ratio": "2",
        "overrideXAxisWithLogDomain": "true", "structured_section_name": "'sec'"}}])j",
        {"g = Automation.createReportObject(", "  'TileGraph',", "  \"G\",",
         "  {\"aspect_ratio\": 2, \"overrideXAxisWithLogDomain\": true}", ");"});
    // Graphs, images and report tables are written whether or not the name is registered, unlike
    // the template and TABLE commands below.
    row("REPORT IMAGE and TABLE, names unchecked", R"j([{"command": "REPORT_IMAGE",
        "parameters": {"image": "Nope", "width": "1"}},
        {"command": "REPORT_TABLE", "parameters": {"table": "Nope", "transpose": "true",
        "header": "false", "keyValue": "1", "title": "'t'", "width": "2"}}])j",
        {"Automation.reportNamedObject(", "  'zel::ImageReference',", "  \"Nope\",",
         "  {\"width\": 1}", ");", "Automation.reportNamedObject(", "  'zel::Table',",
         "  \"Nope\",",
         "  {\"header\": false, \"keyValue\": 1, \"title\": 't', \"transpose\": true, "
         "\"width\": 2}",
         ");"});
    // Template R asks for a, b and c"é, so "arg_d" is dropped and the repeated b appears once. The
    // other two statements yield nothing: "Nope" is unknown, and "T" is registered but is a table,
    // not a template.
    row("REPORT TEMPLATE", R"j([{"command": "REPORT_TEMPLATE", "parameters": {"template": "R",
        "arg_a": "x, y", "arg_b": "2", "arg_c\"é": "'q'", "arg_d": "9",
        "result_target": "store", "store_variable": "t"}},
        {"command": "REPORT_TEMPLATE", "parameters": {"template": "Nope", "arg_a": "1"}},
        {"command": "REPORT_TEMPLATE", "parameters": {"template": "T"}}])j",
        {"t = Automation.createReportObject(", "  'zel::ReportTemplate',", "  \"R\",",
         "  {\"a\": (x, y), \"b\": 2, \"c\\\"é\": 'q'}", ");"});
    // A missing filename is passed as undefined and missing options as an empty object, so the
    // call keeps its two arguments. The error variable takes the call's return value.
    row("REPORT SAVE", R"j([{"command": "REPORT_SAVE", "parameters": {"filename": "'r'",
        "formatPdf": "true", "formatJson": "false", "clearOnSave": "1", "header": "'h'",
        "footer": "'f'"}},
        {"command": "REPORT_SAVE", "parameters": {"error": "err"}}])j",
        {"Automation.reportSave('r', {\"clearOnSave\": 1, \"footer\": 'f', \"formatJson\": "
         "false, \"formatPdf\": true, \"header\": 'h'});",
         "err = Automation.reportSave(undefined, {});"});
    // String() turns the expression's value into text before it is logged. A blank expression
    // produces no entry.
    row("AUDIT EVENT", R"j([{"command": "AUDIT_EVENT", "parameters": {"expr": "'done ' + n"}},
        {"command": "AUDIT_EVENT", "parameters": {"expr": " "}}])j",
        {"$accountManager.logEvent(String('done ' + n));"});
    // Without a model output the result falls back to parameter 0, and without a time range the
    // log's start and stop times are used. No assignments follow the final call, because no target
    // variables are named.
    row("BUBBLEPOINT with nothing set", R"j([{"command": "BUBBLEPOINT"}])j",
        {"const __bp0 = Bubblepoint.newExperiment();", "__bp0.xdata = undefined;",
         "__bp0.ydata = undefined;", "__bp0.result = Core.getParameter(0);",
         "__bp0.timeBegin = History.logStartTime();", "__bp0.timeEnd = History.logStopTime();",
         "__bp0.flowSource = 0;", "__bp0.pctOfBaseline = 10;", "__bp0.method = 0;",
         "__bp0.function = 0;", "__bp0.style = {" + style + "};", "__bp0.bubblepoint();"});
    // The "model_output" parameter feeds the experiment's result property, while the "result"
    // parameter names the variable that receives bp. Both reads come after bubblepoint() has run.
    row("BUBBLEPOINT with everything", R"j([{"command": "BUBBLEPOINT", "parameters": {
        "pressure": "P1", "flow": "F1", "model_output": "M", "timeMin": "1", "timeMax": "2",
        "flowSource": "1", "threshold_value": "5", "method": 1, "model_function": "2",
        "styleColor": "blue", "model_params": "mp", "result": "res"}}])j",
        {"const __bp0 = Bubblepoint.newExperiment();", "__bp0.xdata = P1;", "__bp0.ydata = F1;",
         "__bp0.result = M;", "__bp0.timeBegin = 1;", "__bp0.timeEnd = 2;",
         "__bp0.flowSource = 1;", "__bp0.pctOfBaseline = 5;", "__bp0.method = 1;",
         "__bp0.function = 2;",
         "__bp0.style = {\"styleColor\": \"blue\", \"styleDashed\": false, "
         "\"styleLineWidth\": 1.5, \"styleValid\": false};",
         "__bp0.bubblepoint();", "mp = __bp0.parameters;", "res = __bp0.bp;"});
    // The second statement names a target but no parameter to search, so it is skipped and t is
    // left untouched.
    row("SEARCH", R"j([{"command": "SEARCH", "parameters": {"result": "t", "param": "T1",
        "ts_begin": "0", "ts_end": "NOW", "comparison": 2, "expr": "50"}},
        {"command": "SEARCH", "parameters": {"result": "t"}}])j",
        {"t = History.search(T1, 0, NOW, 2, 50);"});
    // In a select, a "cond_" value is an expression to match, but a "field_" value is the variable
    // to be assigned from that column. Helper constants take their numbers from one shared
    // counter, hence __cond0 followed by __row1.
    row("TABLE SELECT", R"j([{"command": "TABLE_SELECT", "parameters": {"table": "T",
        "cond_A": 3, "field_B": "x"}}])j",
        {"const __cond0 = {", "  \"A\": ValueOf(3),", "};",
         "const __row1 = $tables[\"T\"].select(__cond0);", "x = __row1[\"B\"];"});
    // An insert without values is still carried out, with an empty row object.
    row("TABLE INSERT without values", R"j([{"command": "TABLE_INSERT",
        "parameters": {"table": "T"}}])j",
        {"const __row0 = {", "};", "$tables[\"T\"].insert(__row0);"});
    // The blank "field_B" and the unknown column C are both left out of the row. The counter
    // carries on across statements, giving __cond2 in the delete, so constants in the same scope
    // never share a name here.
    row("TABLE UPDATE and DELETE", R"j([{"command": "TABLE_UPDATE", "parameters": {"table": "T",
        "cond_B": "k, 1", "field_A": "5", "field_B": " ", "field_C": "7"}},
        {"command": "TABLE_DELETE", "parameters": {"table": "T", "cond_A": "1", "cond_B": "2"}}])j",
        {"const __cond0 = {", "  \"B\": ValueOf((k, 1)),", "};", "const __row1 = {",
         "  \"A\": ValueOf(5),", "};", "$tables[\"T\"].update(__cond0, __row1);",
         "const __cond2 = {", "  \"A\": ValueOf(1),", "  \"B\": ValueOf(2),", "};",
         "$tables[\"T\"].remove(__cond2);"});
    // The JSON text names y first, yet z is assigned first, matching the column order in
    // Registered. Quotes and backslashes are escaped, while é and the character outside the basic
    // plane stay as they are.
    row("field and table names are JSON strings", R"j([{"command": "TABLE_SELECT",
        "parameters": {"table": "it's \"odd\"", "cond_q\"\\é": "1", "field_𝄞 n": "y",
        "field_q\"\\é": "z"}}])j",
        {"const __cond0 = {", "  \"q\\\"\\\\é\": ValueOf(1),", "};",
         "const __row1 = $tables[\"it's \\\"odd\\\"\"].select(__cond0);",
         "z = __row1[\"q\\\"\\\\é\"];", "y = __row1[\"𝄞 n\"];"});
    // The path is built with '.csv' even though the first statement gives another format. Clearing
    // ignores its filename parameter.
    row("TABLE SAVE, LOAD and CLEAR", R"j([{"command": "TABLE_SAVE", "parameters": {
        "table": "T", "filename": "'out'", "append": "true", "format": "xlsx"}},
        {"command": "TABLE_LOAD", "parameters": {"table": "T", "filename": "'in'"}},
        {"command": "TABLE_CLEAR", "parameters": {"table": "T", "filename": "'x'"}}])j",
        {"const __path0 = History.makeLogPath('out', '.csv');",
         "$tables[\"T\"].exportCsv(__path0, {\"append\": true});",
         "const __path1 = History.makeLogPath('in', '.csv');",
         "$tables[\"T\"].importCsv(__path1, {});", "$tables[\"T\"].clear();"});
    // "R" exists but is not a table, so deleting from it yields nothing, just as for unknown
    // names. TABLE_CLEAR writes its call without that check.
    row("unregistered tables give nothing but a clear", R"j([
        {"command": "TABLE_INSERT", "parameters": {"table": "Nope", "field_A": "1"}},
        {"command": "TABLE_SELECT", "parameters": {"table": "Nope", "cond_A": "1"}},
        {"command": "TABLE_UPDATE", "parameters": {"table": "Nope"}},
        {"command": "TABLE_DELETE", "parameters": {"table": "R"}},
        {"command": "TABLE_SAVE", "parameters": {"table": "Nope"}},
        {"command": "TABLE_LOAD", "parameters": {"table": ""}},
        {"command": "TABLE_CLEAR", "parameters": {"table": "Nope"}}])j",
        {"$tables[\"Nope\"].clear();"});
}

// Runs for each row of generators_data(), with a new set of programs and registered objects, so
// helper numbering and names start afresh.
void tst_AssemblerGenerators2::generators()
{
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, lines);
    // Only the row whose LOG START lacks "appendTimestamp" expects this debug message.
    // ignoreMessage also demands it: the row fails if the message is never logged.
    if (QByteArray(QTest::currentDataTag()).startsWith("LOG START without"))
        QTest::ignoreMessage(QtDebugMsg, "[automation] Upgrading LOG START command");
    Programs programs;
    // Has to stay alive until bodyLines() has compiled the program, because that is when table and
    // template names are needed.
    Registered registered(programs.manager);
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    QString source;
    // The call fills source as a side effect, and the steps after it use that text.
    QCOMPARE(bodyLines(p, &source), lines);
    // Every output is JavaScript: evaluating the function expression parses it, runs nothing.
    QJSEngine engine;
    // Names such as T1 or $tables do not exist in this bare engine. That causes no error, since
    // the function is never called and only syntax matters.
    const QJSValue parsed = engine.evaluate(source);
    QVERIFY2(!parsed.isError(), qPrintable(parsed.toString() + QLatin1Char('\n') + source));
    QVERIFY(parsed.isCallable());
}

void tst_AssemblerGenerators2::runs_data()
{
    // The statements run in a real program run against the recording script objects; the run
    // ends without an exception, with the calls and the returned value given.
    QTest::addColumn<QByteArray>("statements");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QVariant>("result");
    auto row = [](const char *name, const char *statements, const QStringList &calls,
                  const QVariant &result) {
        // The result travels as a QVariant, so a row can give a single number or a list.
        QTest::newRow(name) << QByteArray(statements) << calls << result;
    };
    // r and v start as 0 and 1 but are returned as invalid variants: the recorder calls both
    // handlers without a value, and they assign undefined. The input is recorded with 1, the value
    // v had when the call was made.
    row("popup with text, input and a result", R"j([
        {"command": "EVAL", "parameters": {"script": "var r = 0, v = 1"}},
        {"command": "POPUP", "parameters": {"popupMode": 1, "title": "Go?", "severity": "info",
         "result": "r", "body@sequence": [
            {"command": "POPUP_TEXT", "parameters": {"expr": "'x'"}},
            {"command": "POPUP_SEPARATOR"},
            {"command": "INPUT", "parameters": {"param": "v", "unit": "ml", "readonly": true}}]}},
        {"command": "POPUP_DASHBOARD", "parameters": {"dashboard": "D", "popupMode": 2}},
        {"command": "SHOW_DASHBOARD", "parameters": {"dashboard": "D"}},
        {"command": "RETURN", "parameters": {"result": "[r, v]"}}])j",
        {"cmdPopupEnter()", "popupSetMode(1)", "popupSetTitle(\"Go?\")",
         "popupSetSeverity(\"info\")", "popupSetResultHandler(fn=undefined)",
         "cmdPopupText(\"x\")", "cmdPopupSeparator()",
         "cmdPopupInput(1, {\"desc\":\"v\",\"expr\":1,\"readonly\":true,\"unit\":\"ml\"}, "
         "fn=undefined)",
         "cmdPopupLeave()", "popupDashboard(\"D\", 2)", "showDashboard(\"D\")"},
        QVariantList{QVariant(), QVariant()});
    // T1 is passed as the parameter object, not its value. The missing end of ANNOTATE_CLEAR
    // becomes 1000 from the test clock, and the final 3 is what the recorder's search returns,
    // carried through t.
    row("logging, annotations and search", R"j([
        {"command": "EVAL", "parameters": {"script": "var t"}},
        {"command": "LOG START", "parameters": {"expr": "\"log_\"", "appendTimestamp": "true",
         "includeDefaults": "false", "logInterval": 2,
         "body@sequence": [{"command": "LOG PARAMETER", "parameters": {"param": "T1"}}]}},
        {"command": "ANNOTATE_VERTICAL", "parameters": {"param": "T1", "label": "'s'"}},
        {"command": "ANNOTATE_CLEAR", "parameters": {"param": "T1", "timestamp_begin": "5"}},
        {"command": "SEARCH", "parameters": {"result": "t", "param": "T1", "comparison": 1,
         "ts_begin": "0", "ts_end": "NOW", "expr": "2"}},
        {"command": "LOG STOP"},
        {"command": "RETURN", "parameters": {"result": "t"}}])j",
        {"cmdLogParameter(P:T1)", "cmdLogStart(\"log_\", true, false, 2)",
         "History.annotate(P:T1, 0, {\"label\":\"s\",\"seriesType\":0,\"styleColor\":\"black\","
         "\"styleDashed\":false,\"styleLineWidth\":1.5,\"styleValid\":false,\"timestamp\":1000})",
         "History.clearAnnotations(P:T1, 5, 1000)",
         "History.search(P:T1, 0, 1000, 1, 2)", "cmdLogStop()"},
        3);
    // Both g and err end as 3, the recorder's return value, which shows that the stored graph and
    // the save result are assigned. The template gets only b, the one argument set.
    row("reports", R"j([
        {"command": "EVAL", "parameters": {"script": "var g, err"}},
        {"command": "REPORT_TITLE", "parameters": {"value": "'Run'"}},
        {"command": "REPORT_DATA", "parameters": {"value": "1 + 1", "description": "two"}},
        {"command": "REPORT_GRAPH", "parameters": {"graph": "G", "result_target": "store",
         "store_variable": "g", "width": "1"}},
        {"command": "REPORT_TEMPLATE", "parameters": {"template": "R", "arg_b": "2"}},
        {"command": "REPORT_SAVE", "parameters": {"filename": "'r'", "error": "err"}},
        {"command": "REPORT_CLEAR"},
        {"command": "AUDIT_EVENT", "parameters": {"expr": "'done'"}},
        {"command": "RETURN", "parameters": {"result": "[g, err]"}}])j",
        {"reportTitle(\"Run\")", "reportData(\"1 + 1\", 2, \"two\", \"\")",
         "createReportObject(\"TileGraph\", \"G\", {\"width\":1})",
         "reportNamedObject(\"zel::ReportTemplate\", \"R\", {\"b\":2})",
         "reportSave(\"r\", {})", "reportClear()", "$accountManager.logEvent(\"done\")"},
        QVariantList{3, 3});
    // Start and stop times are read while the experiment is being filled in, so those calls are
    // recorded before bubblepoint(). Their return value 3 then shows up as timeBegin and timeEnd.
    row("bubble point", R"j([
        {"command": "EVAL", "parameters": {"script": "var mp, res"}},
        {"command": "BUBBLEPOINT", "parameters": {"pressure": "1", "flow": "2",
         "model_output": "3", "model_params": "mp", "result": "res"}},
        {"command": "RETURN", "parameters": {"result": "[mp, res]"}}])j",
        {"History.logStartTime()", "History.logStopTime()",
         "Bubblepoint.bubblepoint({\"xdata\":1,\"ydata\":2,\"result\":3,\"timeBegin\":3,"
         "\"timeEnd\":3,\"flowSource\":0,\"pctOfBaseline\":10,\"method\":0,\"function\":0,"
         "\"style\":{\"styleColor\":\"black\",\"styleDashed\":false,\"styleLineWidth\":1.5,"
         "\"styleValid\":false}})"},
        QVariantList{QVariantList{1, 2}, 42});
    // The insert shows why commas are wrapped: ValueOf((1, 2)) takes the last value, 2. The
    // condition T1 arrives as 7, the value set in runs(), and the path returned by makeLogPath, 3,
    // is what the export and import receive.
    row("tables", R"j([
        {"command": "EVAL", "parameters": {"script": "var x, y"}},
        {"command": "TABLE_INSERT", "parameters": {"table": "T", "field_A": "1, 2"}},
        {"command": "TABLE_SELECT", "parameters": {"table": "T", "cond_A": "T1",
         "field_A": "x", "field_B": "y"}},
        {"command": "TABLE_UPDATE", "parameters": {"table": "T", "cond_A": "1", "field_B": "3"}},
        {"command": "TABLE_DELETE", "parameters": {"table": "it's \"odd\"",
         "cond_q\"\\é": "'v'"}},
        {"command": "TABLE_SAVE", "parameters": {"table": "T", "filename": "'out'"}},
        {"command": "TABLE_LOAD", "parameters": {"table": "T", "filename": "'in'"}},
        {"command": "TABLE_CLEAR", "parameters": {"table": "T"}},
        {"command": "RETURN", "parameters": {"result": "[x, y]"}}])j",
        {"$tables[\"T\"].insert({\"A\":2})", "$tables[\"T\"].select({\"A\":7})",
         "$tables[\"T\"].update({\"A\":1}, {\"B\":3})",
         "$tables[\"it's \\\"odd\\\"\"].remove({\"q\\\"\\\\é\":\"v\"})",
         "History.makeLogPath(\"out\", \".csv\")", "$tables[\"T\"].exportCsv(3, {})",
         "History.makeLogPath(\"in\", \".csv\")", "$tables[\"T\"].importCsv(3, {})",
         "$tables[\"T\"].clear()"},
        QVariantList{1, 2});
}

void tst_AssemblerGenerators2::runs()
{
    QFETCH(QByteArray, statements);
    QFETCH(QStringList, calls);
    QFETCH(QVariant, result);
    Programs programs;
    Registered registered(programs.manager);
    // Supplies the T1 that the statements refer to. It uses the manager's context and so is
    // declared after programs.
    Parameter t1(programs.manager->context());
    t1.setName(QStringLiteral("T1"));
    // Tests whether a condition uses the parameter's value: the select in the "tables" row expects
    // 7.
    t1.assignValue(7);
    Program *p = programs.program(QStringLiteral("P"));
    p->sequenceFromJson(json(statements));
    const RunOutcome outcome = runRecorded(p);
    // Compared first so that a script error is reported by its own text, not as a puzzling
    // difference in the calls.
    QCOMPARE(outcome.exception, QString());
    QCOMPARE(outcome.calls, calls);
    QCOMPARE(outcome.result, result);
}

// The classes with Q_OBJECT are defined in this source file, so the moc output has to be included
// after them.
QTEST_MAIN(tst_AssemblerGenerators2)
#include "tst_assembler_generators2.moc"
