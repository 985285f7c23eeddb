/*
 * Drives the popup and dashboard calls of Automation scripts without a real dialog. A test queues
 * JSON answers in a UserInterface, runs a script, and then compares the requests recorded in
 * `calls` and the values that the script's handlers received. Between cmdPopupEnter and
 * cmdPopupLeave entries are collected into one popup; the answer reaches the handlers before the
 * statement after the leave runs. With no answer queued the call stays in `open` and the program
 * waits, which is how a stop during a popup is tested.
 */
#include "sautomationtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/units/units.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace zel;
using sautomationtest::Rig;
using sautomationtest::UserInterface;

namespace {

// JSON written with single quotes, for legibility.
QJsonValue json(const char *text)
{
    // Every single quote is replaced, so a string inside the text cannot contain an apostrophe.
    // Text that does not parse gives an empty object, and a bare value such as true has to be
    // built as a QJsonValue directly.
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    return d.isArray() ? QJsonValue(d.array()) : QJsonValue(d.object());
}

// QJsonObject keeps its keys sorted, so objects with equal content give equal text whatever order
// they were written in, and a failed comparison prints readable JSON.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

class TestSAutomationPopup : public QObject
{
    Q_OBJECT

private slots:
    // Needed before the first QSignalSpy on Program::stopped, which stores the ProgramResult in a
    // QVariant.
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void popupWithInputs();
    void answers_data();
    void answers();
    void inputsRunInKeyOrder();
    void entriesOutsideAPopup();
    void freeInputConvertsUnits();
    void parameterInput();
    void commaAnswersWriteNothing_data();
    void commaAnswersWriteNothing();
    void stopWhileShown_data();
    void stopWhileShown();
    void dashboards_data();
    void dashboards();
};

// Mode, title, severity, result variable, text, separator and two inputs, answered Yes.
void TestSAutomationPopup::popupWithInputs()
{
    Rig rig;
    UserInterface ui(rig.programs.manager);
    // The keys are the input numbers: '1' answers A and '2' answers B, where '3+4' is evaluated to
    // 7. 'x' belongs to no input and is ignored.
    ui.answers << json("{'result': true, '2': '3+4', '1': '7', 'x': '9'}");
    // The empty title leaves the program's name as the title. The statements share their
    // variables, so the handlers can record both the values and the order in which they are
    // called, and popupData() is read before the leave, while the popup is still being collected.
    Program *p = rig.program(
        "Ask",
        { "var a = 0, b = 0, res = null, order = []", "Automation.cmdPopupEnter()",
          "Automation.popupSetMode(2)", "Automation.popupSetTitle('')",
          "Automation.popupSetSeverity('question')",
          "Automation.popupSetResultHandler(function(r) { res = r; order.push('r') })",
          "Automation.cmdPopupText('Hello')", "Automation.cmdPopupSeparator()",
          "Automation.cmdPopupInput(undefined, {desc: 'A', expr: 5},"
          " function(v) { a = v; order.push('a') })",
          "Automation.cmdPopupInput(undefined, {desc: 'B', expr: 2.5, expr_is_default:"
          " true, readonly: true, clampInput: true, clampInputMin: -1, clampInputMax: 9,"
          " clampToZero: 1}, function(v) { b = v; order.push('b') })",
          "var d = Automation.popupData()",
          "var data = [d.title, d.mode, d.severity, d.inputCounter, d.items.length]",
          "Automation.cmdPopupLeave()", "return [a, b, res, order, data]" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    // The input handlers run first and the result handler last. B gets its 7 although it is marked
    // readonly, so that flag is only passed on to the dialog. The data shows 2 inputs among 4
    // items.
    QCOMPARE(r.result,
             QVariant(QVariantList { 7, 7, true, QVariantList { "a", "b", "r" },
                                     QVariantList { "Ask", 2, "question", 2, 4 } }));
    QCOMPARE(ui.calls.size(), 1);
    // Only inputs are numbered, so text and separator have no key. The limits are sent as display
    // texts, and `clampInputZero` appears because B sets clampToZero.
    QCOMPARE(compact(ui.calls.first()),
             compact(json("{'@type': 'popup', 'title': 'Ask', 'popupMode': 2,"
                          " 'severity': 'question', 'items': ["
                          " {'@type': 'text', 'value': 'Hello'},"
                          " {'@type': 'separator'},"
                          " {'@type': 'input', 'key': '1', 'label': 'A', 'display': '5',"
                          "  'value': 5, 'valueIsDefault': false, 'unit': '', 'readonly': false,"
                          "  'clampInput': false},"
                          " {'@type': 'input', 'key': '2', 'label': 'B', 'display': '2.5',"
                          "  'value': 2.5, 'valueIsDefault': true, 'unit': '', 'readonly': true,"
                          "  'clampInput': true, 'clampInputMin': '-1', 'clampInputMax': '9',"
                          "  'clampToZero': 1, 'clampInputZero': '0'}]}")
                         .toObject()));
}

void TestSAutomationPopup::answers_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<bool>("handler");
    QTest::addColumn<QString>("exception");
    QTest::addColumn<QVariant>("result");
    // A run that ends with an exception has an invalid QVariant as its result.
    const QVariant none;
    // With a result handler a No is an ordinary outcome: the handler gets false and the script
    // goes on. The answer 8 is dropped, so a keeps its 1.
    QTest::newRow("No with a result variable")
        << json("{'result': false, '1': '8'}") << true << "" << QVariant(QVariantList { 1, false });
    // With nobody to take the result, the No ends the run with an exception instead.
    QTest::newRow("No without one")
        << json("{'result': false, '1': '8'}") << false << "Popup Rejected" << none;
    QTest::newRow("not an object") << QJsonValue("yes") << false << "Popup Rejected" << none;
    QTest::newRow("an array") << json("[true]") << true << ""
                              << QVariant(QVariantList { 1, false });
    // Only a real true accepts the popup; the string 'true' counts as a No, so the 8 is dropped
    // again.
    QTest::newRow("result not a bool") << json("{'result': 'true', '1': '8'}") << true << ""
                                       << QVariant(QVariantList { 1, false });
    QTest::newRow("a number for a text")
        << json("{'result': true, '1': 8}") << true << "" << QVariant(QVariantList { 8, true });
    // Input numbers start at 1, so neither 'zz' nor '0' matches. The popup is accepted, yet a
    // stays 1, and without a handler res stays null, which is reported as 'none'.
    QTest::newRow("unknown keys only") << json("{'result': true, 'zz': 3, '0': 4}") << false << ""
                                       << QVariant(QVariantList { 1, "none" });
}

void TestSAutomationPopup::answers()
{
    QFETCH(QJsonValue, answer);
    QFETCH(bool, handler);
    QFETCH(QString, exception);
    QFETCH(QVariant, result);
    Rig rig;
    UserInterface ui(rig.programs.manager);
    ui.answers << answer;
    // Without a handler its place in the script is taken by an empty statement.
    Program *p
        = rig.program("P",
                      { "var a = 1, res = null", "Automation.cmdPopupEnter()",
                        handler ? "Automation.popupSetResultHandler(function(r) { res = r })" : "",
                        "Automation.cmdPopupInput(undefined, {expr: 1}, function(v) { a = v })",
                        "Automation.cmdPopupLeave()", "return [a, res === null ? 'none' : res]" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, exception);
    QCOMPARE(r.result, result);
}

// The keys are compared as strings, so "10" and "11" come before "2". Eleven inputs are used
// because with fewer than ten this order cannot be told from the numeric one.
void TestSAutomationPopup::inputsRunInKeyOrder()
{
    Rig rig;
    UserInterface ui(rig.programs.manager);
    QJsonObject answer { { "result", true } };
    for (int i = 1; i <= 11; ++i)
        answer.insert(QString::number(i), QString::number(i));
    ui.answers << answer;
    QStringList script { "var order = []", "Automation.cmdPopupEnter()" };
    for (int i = 1; i <= 11; ++i)
        script << "Automation.cmdPopupInput(undefined, {}, function(v) { order.push(v) })";
    script << "Automation.cmdPopupLeave()"
           << "return order.join(',')";
    const ProgramResult r = rig.runToEnd(rig.program("P", script));
    QCOMPARE(r.result, QVariant("1,10,11,2,3,4,5,6,7,8,9"));
}

// A text alone makes a popup of its own; a separator alone makes none.
void TestSAutomationPopup::entriesOutsideAPopup()
{
    Rig rig;
    UserInterface ui(rig.programs.manager);
    // One answer for the text and one for the input. If the separator opened a popup it would use
    // up the first answer, and there would be three calls instead of two.
    ui.answers << json("{'result': true}") << json("{'result': true, '1': '2'}");
    Program *p = rig.program(
        "Solo",
        { "var v = 0", "Automation.cmdPopupSeparator()", "Automation.popupSetTitle('ignored')",
          "Automation.cmdPopupText('Hi')",
          "Automation.cmdPopupInput(undefined, {}, function(x) { v = x })", "return v" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.result, QVariant(2));
    QCOMPARE(ui.calls.size(), 2);
    QCOMPARE(compact(ui.calls[0]),
             compact(json("{'@type': 'popup', 'title': 'Solo', 'popupMode': 0, 'severity': '',"
                          " 'items': [{'@type': 'text', 'value': 'Hi'}]}")
                         .toObject()));
    // The input gets a popup of its own, without the earlier text, and its number starts at 1
    // again, which is why the second answer uses the key '1'.
    QCOMPARE(ui.calls[1]["items"].toArray().size(), 1);
}

// 120 s shows as 2 min; an answer of 3 comes back as 180.
void TestSAutomationPopup::freeInputConvertsUnits()
{
    Rig rig;
    Units *units = rig.programs.manager->context()->units();
    // Values in s are shown in min, and min is shown with three decimals: 120 s becomes "2.000".
    units->setDisplayUnitMap("s : min");
    units->setNumberFormat("min: 3");
    UserInterface ui(rig.programs.manager);
    // '3' is read in the displayed unit, so 3 min comes back as 180 s. '1+' is not a complete
    // expression.
    ui.answers << json("{'result': true, '1': '3', '2': '1+'}");
    Program *p = rig.program(
        "P",
        { "var t = 0, u = 'kept'", "Automation.cmdPopupEnter()",
          "Automation.cmdPopupInput(undefined, {unit: ' s ', expr: 120}, function(v) { t = v })",
          "Automation.cmdPopupInput(undefined, {}, function(v) { u = v })",
          "Automation.cmdPopupLeave()", "return [t, u === undefined || u === null]" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant(QVariantList { 180, true }));
    const QJsonObject item = ui.calls.first()["items"].toArray().first().toObject();
    QCOMPARE(item["unit"].toString(), QString("min"));
    QCOMPARE(item["display"].toString(), QString("2.000"));
    // Only the display text is converted; `value` keeps the 120 of the script's own unit.
    QCOMPARE(item["value"].toDouble(), 120.0);
}

void TestSAutomationPopup::parameterInput()
{
    Rig rig;
    Units *units = rig.programs.manager->context()->units();
    units->setDisplayUnitMap("mbar : bar");
    Parameter *pressure = rig.parameter("pressure", 1500);
    ParamGuiData *gui = pressure->guiData();
    gui->setUnit("mbar");
    gui->setClampInput(true);
    gui->setClampInputMin(0);
    gui->setClampInputMax(2000);
    Parameter *mode = rig.parameter("mode", 1);
    auto *e = qobject_cast<EnumComponent *>(mode->getOrCreateComponent(Parameter::CID_Enum, true));
    e->setMetaEnum(QMetaEnum::fromType<Controller::State>());
    // The model may be filled later from the event loop, and the enum list checked below needs all
    // three states.
    QTRY_VERIFY(e->keyValueModel()->rowCount() == 3);

    UserInterface ui(rig.programs.manager);
    // The 1.25 is in bar, the displayed unit, and comes back as 1250 mbar. The enum is answered
    // with its key, as a JSON number.
    ui.answers << json("{'result': true, '1': '1.25', '2': 2}");
    // For a parameter's input the parameter's own GUI data wins: the unit K and the switched-off
    // clamping given here must not show up in the request.
    Program *p = rig.program(
        "P",
        { "var x = 0, y = 0", "Automation.cmdPopupEnter()",
          "Automation.cmdPopupInput(pressure, {unit: 'K', clampInput: false, expr: pressure},"
          " function(v) { x = v })",
          "Automation.cmdPopupInput(mode, {expr: 1}, function(v) { y = v })",
          "Automation.cmdPopupLeave()", "return [x, y]" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant(QVariantList { 1250, 2 }));
    const QJsonArray items = ui.calls.first()["items"].toArray();
    const QJsonObject in = items[0].toObject();
    QCOMPARE(in["unit"].toString(), QString("bar"));
    // The expected texts come from the same GUI data, so the test does not depend on the number
    // format.
    QCOMPARE(in["display"].toString(), gui->valueToDisplay(1500));
    QCOMPARE(in["value"].toDouble(), 1500.0);
    QCOMPARE(in["clampInput"].toBool(), true);
    QCOMPARE(in["clampInputMin"].toString(), gui->valueToDisplay(0));
    QCOMPARE(in["clampInputMax"].toString(), gui->valueToDisplay(2000));
    QCOMPARE(in["clampToZero"].toDouble(), 0.0);
    // Optional fields are left out when they do not apply: no zero text without clampToZero, and
    // no enum list for a parameter that has none.
    QVERIFY(!in.contains("clampInputZero"));
    QVERIFY(!in.contains("enum"));
    const QJsonObject en = items[1].toObject();
    QCOMPARE(en["enum"].toArray().size(), 3);
    QCOMPARE(en["enum"][2]["key"].toInt(), 2);
    QCOMPARE(en["enum"][2]["value"].toString(), e->keyToValue(2));
}

void TestSAutomationPopup::commaAnswersWriteNothing_data()
{
    QTest::addColumn<QString>("locale");
    // What the parameter input and the free input give; 0 and 'kept' are the values before.
    QTest::addColumn<QVariantList>("result");
    QTest::newRow("C") << "C" << QVariantList { 0, QStringLiteral("kept") };
    QTest::newRow("de_DE") << "de_DE" << QVariantList { 1.5, 1.5 };
}

// An answer of "1,5" is one and a half where the comma is the decimal separator and nothing at
// all elsewhere, for a parameter's input and a free one alike: never 5.
void TestSAutomationPopup::commaAnswersWriteNothing()
{
    QFETCH(QString, locale);
    QFETCH(QVariantList, result);
    // A default QLocale is a copy of the current default. It is declared before the guard that
    // refers to it, and the guard puts it back even when a failing QCOMPARE leaves the function
    // early, so later tests are not affected.
    const QLocale previous;
    QLocale::setDefault(QLocale(locale));
    const auto restore = qScopeGuard([&previous] { QLocale::setDefault(previous); });

    Rig rig;
    rig.parameter("flow", 2);
    UserInterface ui(rig.programs.manager);
    // Evaluated as a script expression, "1,5" would use the comma operator and give 5, the value
    // that must not appear.
    ui.answers << json("{'result': true, '1': '1,5', '2': '1,5'}");
    // In the C locale one warning is expected for each input, and a missing one fails the test.
    // Their texts differ: the parameter's warning names flow, the free input's has no name to
    // give.
    if (locale == QLatin1String("C")) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[automation\\] flow: not written: .*comma"));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[automation\\] Input not taken: .*comma"));
    }
    Program *p = rig.program(
        "P",
        { "var x = 0, u = 'kept'", "Automation.cmdPopupEnter()",
          "Automation.cmdPopupInput(flow, {expr: flow}, function(v) { x = v })",
          "Automation.cmdPopupInput(undefined, {}, function(v) { u = v })",
          "Automation.cmdPopupLeave()", "return [x, u]" });
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    // Where the comma is refused the handlers leave nothing behind: x is still 0, not flow's value
    // 2, and u is still 'kept'.
    QCOMPARE(r.result, QVariant(result));
}

void TestSAutomationPopup::stopWhileShown_data()
{
    // Both cases are needed because a rejected popup without a result handler normally ends the
    // run with "Popup Rejected", which must not replace the reason "user" here.
    QTest::addColumn<bool>("handler");
    QTest::addColumn<QString>("exception");
    QTest::newRow("with a result handler") << true << "user";
    // The stop closed the popup: that it reports itself rejected is no reason of its own.
    QTest::newRow("without") << false << "user";
}

void TestSAutomationPopup::stopWhileShown()
{
    QFETCH(bool, handler);
    QFETCH(QString, exception);
    Rig rig;
    UserInterface ui(rig.programs.manager);
    // Each handler would write its own number to seen: 1 or 2 for the result, 3 for the input. A
    // remaining 0 therefore proves that none of them took effect.
    Program *p = rig.program(
        "P",
        { "Automation.cmdPopupEnter()",
          handler ? "Automation.popupSetResultHandler(function(r) { seen.setValue(r ? 1 : 2) })"
                  : "",
          "Automation.cmdPopupInput(undefined, {}, function(v) { seen.setValue(3) })",
          "Automation.cmdPopupLeave()" });
    // Made after the program but before its start, which is early enough for the script to find it
    // by name.
    Parameter *seen = rig.parameter("seen", 0);
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = rig.start(p);
    // No answer was queued, so the popup stays open and the run waits in it.
    QTRY_VERIFY(t->waiting());
    p->updateState();
    QCOMPARE(p->state(), QString("POPUP"));
    QCOMPARE(ui.open.size(), 1);
    QPointer<AsyncProcedureCall> call = ui.open.first();
    p->stop("user");
    // No event loop runs after stop(), so the program must have reported its end, exactly once,
    // before the call returned.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, exception);
    // No input handler runs; the interrupted engine runs no script, the result handler's
    // neither, and a handler keeps the stop's own reason.
    QCOMPARE(seen->value(), QVariant(0));
    QVERIFY(!call); // the dialog's call ends with the popup
}

void TestSAutomationPopup::dashboards_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariantMap>("environment");
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("exception");
    QTest::newRow("popup accepted")
        << "return Automation.popupDashboard('Dash', 1).result" << QVariantMap()
        << json("{'result': true}") << "{'@type':'popupDashboard','name':'Dash','popupMode':1}"
        << "";
    QTest::newRow("popup rejected")
        << "Automation.popupDashboard('Dash', 0); return 1" << QVariantMap()
        << json("{'result': false}") << "{'@type':'popupDashboard','name':'Dash','popupMode':0}"
        << "Dashboard Popup Rejected";
    QTest::newRow("popup answered with a non-object")
        << "Automation.popupDashboard('Dash', 2); return 1" << QVariantMap() << QJsonValue(true)
        << "{'@type':'popupDashboard','name':'Dash','popupMode':2}"
        << "Dashboard Popup Rejected";
    QTest::newRow("show from a dashboard button")
        << "Automation.showDashboard('Main'); return 1"
        << QVariantMap { { "dashboardViewHandle", 7 } } << QJsonValue()
        << "{'@type':'showDashboard','dashboardViewHandle':7,'name':'Main'}"
        << "";
    QTest::newRow("show from elsewhere")
        << "Automation.showDashboard('Main'); return 1" << QVariantMap() << QJsonValue()
        << "{'@type':'showDashboard','dashboardViewHandle':0,'name':'Main'}"
        << "";
}

void TestSAutomationPopup::dashboards()
{
    QFETCH(QString, script);
    QFETCH(QVariantMap, environment);
    QFETCH(QJsonValue, answer);
    QFETCH(QString, call);
    QFETCH(QString, exception);
    Rig rig;
    UserInterface ui(rig.programs.manager);
    ui.answers << answer;
    Program *p = rig.program("P", { script });
    // The spy is connected before the start so that even a very short run cannot end unnoticed.
    QSignalSpy stopped(p, &Program::stopped);
    rig.start(p, environment);
    QVERIFY(stopped.wait(5000));
    const ProgramResult r = stopped.first().first().value<ProgramResult>();
    QCOMPARE(r.exception, exception);
    // A rejected popup throws before the script reaches its return, so there is a result to
    // compare only without an exception.
    if (exception.isEmpty())
        QCOMPARE(r.result, QVariant(1));
    QCOMPARE(ui.calls.size(), 1);
    // Both sides go through compact(), so the key order in the data rows does not matter.
    QCOMPARE(compact(ui.calls.first()), compact(json(qPrintable(call)).toObject()));
}

QTEST_GUILESS_MAIN(TestSAutomationPopup)
#include "tst_sautomation_popup.moc"
