/*
 * Exercises two script-driven filters, first on their own and then inside a parameter's filter
 * chain. The first converts values with one expression for each operation and can ask for a new
 * conversion when something its expression read has changed. The second evaluates a condition on
 * values bound for the device and answers a refused one with an invalid variant and a warning,
 * which leaves the parameter's raw value as it was. Unexpected warnings fail a test, so an
 * expected one is announced just before the call that causes it. The last tests limit script calls
 * to 100 ms and check that endless loops are cut off and that a new expression puts the filter
 * back to work.
 */
#include "../filters2support.h"

#include "zel/core/script/filterbinding.h"
#include "zel/core/script/filterexpr.h"
#include "zel/core/script/filtersafetycheck.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using ztest::ContextFixture;

namespace {

// Malformed text gives an empty object and no error, so a typo in an expected JSON text shows up
// as a failed comparison.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class tst_ExprFilters : public QObject
{
    Q_OBJECT

private slots:
    // Set anew for each test and data row. This also makes the number of warnings part of what is
    // tested: one more than announced is a failure.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void expr_data();
    void expr();
    void exprOnChange_data();
    void exprOnChange();
    void exprProperties();
    void exprWithoutContext();
    void exprJson();
    void exprOlderKeys_data();
    void exprOlderKeys();

    void safetyCheck_data();
    void safetyCheck();
    void safetyCheckOnlyOnTheWayToTheDevice();
    void safetyCheckProperties();
    void safetyCheckJson();
    void exprInChainFollowsOtherParameters_data();
    void exprInChainFollowsOtherParameters();
    void refusedWriteKeepsRaw_data();
    void refusedWriteKeepsRaw();
    void runawayExpressionIsInterrupted();
    void runawaySafetyCheckIsInterrupted();
};

void tst_ExprFilters::expr_data()
{
    QTest::addColumn<QString>("applyExpression");
    QTest::addColumn<QString>("inverseExpression");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("applied");
    QTest::addColumn<QVariant>("inverted");
    QTest::addColumn<QString>("error"); // of the apply binding; a regular expression

    QTest::newRow("both-empty") << "" << "" << QVariant("abc") << QVariant("abc")
                                << QVariant("abc") << "";
    QTest::newRow("both-empty-invalid") << "" << "" << QVariant() << QVariant() << QVariant()
                                        << "";
    // An empty expression passes its input through unchanged, so the inverse gives 3.5 and not
    // half of something.
    QTest::newRow("double-apply-only") << "value * 2" << "" << QVariant(3.5) << QVariant(7.0)
                                       << QVariant(3.5) << "";
    // Both operations get the same input; the inverse is not fed with the applied result. For 4
    // that is 4 * 2 + 1 = 9 and (4 - 1) / 2 = 1.5.
    QTest::newRow("both") << "value * 2 + 1" << "(value - 1) / 2" << QVariant(4)
                          << QVariant(9) << QVariant(1.5) << "";
    QTest::newRow("text") << "value + '!'" << "value.length" << QVariant("ab")
                          << QVariant("ab!") << QVariant(2) << "";
    QTest::newRow("blanks-around") << "  value + 1  " << "" << QVariant(1) << QVariant(2)
                                   << QVariant(1) << "";
    // A script result of undefined becomes an invalid variant.
    QTest::newRow("undefined-result") << "undefined" << "" << QVariant(1) << QVariant()
                                      << QVariant(1) << "";
    // The binding wraps the expression in an arrow function before compiling it, so the error text
    // quotes the wrapped code. A broken apply expression leaves the inverse operation working.
    QTest::newRow("does-not-compile")
        << "value *" << "" << QVariant(1) << QVariant() << QVariant(1)
        << R"(^SyntaxError: .* at \d+ in \(\(value\) => ValueOf\(value \*\)\)$)";
    QTest::newRow("throws")
        << "noSuchName + value" << "" << QVariant(1) << QVariant() << QVariant(1)
        << R"(^ReferenceError: noSuchName is not defined in \(\(value\) => ValueOf\(noSuchName \+ value\)\)$)";
}

void tst_ExprFilters::expr()
{
    QFETCH(QString, applyExpression);
    QFETCH(QString, inverseExpression);
    QFETCH(QVariant, input);
    QFETCH(QVariant, applied);
    QFETCH(QVariant, inverted);
    QFETCH(QString, error);

    ContextFixture fx;
    FilterExpr f(nullptr, &fx.context);
    // Has to come before the expression is set, as compiling may already warn. One announcement
    // covers all the calls below, so the error may be told only once although the filter is
    // applied twice.
    if (!error.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Binding: "));
    f.setApplyExpression(applyExpression);
    f.setInverseExpression(inverseExpression);
    // The operation picks the expression and the direction does not: filterApply() must give the
    // same result in both stages.
    for (Filter::Direction stage : { Filter::RawToValue, Filter::ValueToRaw }) {
        const QVariant a = f.filterApply(input, stage);
        const QVariant i = f.filterInverse(input, stage);
        // Validity is compared as well, so the check does not depend on how == treats an invalid
        // variant.
        QVERIFY2(a == applied && a.isValid() == applied.isValid(), qPrintable(a.toString()));
        QVERIFY2(i == inverted && i.isValid() == inverted.isValid(), qPrintable(i.toString()));
    }
    if (error.isEmpty())
        QCOMPARE(f.applyBinding()->error(), QString());
    else
        QVERIFY2(QRegularExpression(error).match(f.applyBinding()->error()).hasMatch(),
                 qPrintable(f.applyBinding()->error()));
    QCOMPARE(f.inverseBinding()->error(), QString());
}

void tst_ExprFilters::exprOnChange_data()
{
    QTest::addColumn<bool>("inverse");
    QTest::addColumn<bool>("onChange");
    QTest::newRow("apply-on") << false << true;
    QTest::newRow("apply-off") << false << false;
    QTest::newRow("inverse-on") << true << true;
    QTest::newRow("inverse-off") << true << false;
}

void tst_ExprFilters::exprOnChange()
{
    QFETCH(bool, inverse);
    QFETCH(bool, onChange);

    ContextFixture fx;
    Parameter gain(&fx.context);
    gain.setName("Gain");
    gain.setValueInternal(2, 1);
    FilterExpr f(nullptr, &fx.context);
    QSignalSpy applyTriggered(&f, &Filter::triggerApplyFilter);
    QSignalSpy inverseTriggered(&f, &Filter::triggerInverseFilter);
    // The test body is written once for both operations. "mine" is the signal of the operation
    // under test, and "other" must stay silent throughout.
    QSignalSpy &mine = inverse ? inverseTriggered : applyTriggered;
    QSignalSpy &other = inverse ? applyTriggered : inverseTriggered;

    // Setting the flag triggers nothing by itself.
    if (inverse)
        f.setInverseOnChange(onChange);
    else
        f.setApplyOnChange(onChange);
    QCOMPARE(mine.count(), 0);

    // A new expression asks for a new conversion.
    if (inverse)
        f.setInverseExpression("value * Gain");
    else
        f.setApplyExpression("value * Gain");
    QCOMPARE(mine.count(), onChange ? 1 : 0);

    // Evaluating gives 3 * 2 = 6 and makes Gain known as something the expression depends on. The
    // conversion itself must not ask for another one.
    const QVariant out = inverse ? f.filterInverse(3) : f.filterApply(3);
    QCOMPARE(out.toDouble(), 6.0);
    QCOMPARE(mine.count(), onChange ? 1 : 0);

    // So does a change of a parameter that the expression read.
    gain.setValueInternal(5, 2);
    // With the flag set the count goes 1 for the new expression, 2 for Gain, and 3 for the new
    // parameter below. With the flag clear it stays 0.
    QCOMPARE(mine.count(), onChange ? 2 : 0);
    QCOMPARE(other.count(), 0);

    // And a change of the context's parameters (a name may resolve now).
    Parameter extra(&fx.context);
    extra.setName("Extra");
    // The news of an added parameter is acted on later, so the event loop has to run before the
    // count is read. The change of Gain above needed no such wait.
    ztest::settle();
    QCOMPARE(mine.count(), onChange ? 3 : 0);
    QCOMPARE(other.count(), 0);
}

void tst_ExprFilters::exprProperties()
{
    ContextFixture fx;
    FilterExpr f(nullptr, &fx.context);
    QCOMPARE(f.applyExpression(), QString());
    QCOMPARE(f.inverseExpression(), QString());
    QCOMPARE(f.applyOnChange(), false);
    QCOMPARE(f.inverseOnChange(), false);

    QSignalSpy a(&f, &FilterExpr::applyExpressionChanged);
    QSignalSpy i(&f, &FilterExpr::inverseExpressionChanged);
    QSignalSpy ao(&f, &FilterExpr::applyOnChangeChanged);
    QSignalSpy io(&f, &FilterExpr::inverseOnChangeChanged);
    // The second pass sets the same values again and must emit nothing, so each count ends at 1.
    for (int n = 0; n < 2; ++n) {
        f.setApplyExpression("value + 1");
        f.setInverseExpression("value - 1");
        f.setApplyOnChange(true);
        f.setInverseOnChange(true);
    }
    QCOMPARE(a.count(), 1);
    QCOMPARE(i.count(), 1);
    QCOMPARE(ao.count(), 1);
    QCOMPARE(io.count(), 1);
    // "value" is the argument of the arrow function, and its result passes through ValueOf()
    // before it leaves the script.
    QCOMPARE(f.applyBinding()->code(), QStringLiteral("((value) => ValueOf(value + 1))"));
    QCOMPARE(f.inverseBinding()->code(), QStringLiteral("((value) => ValueOf(value - 1))"));
}

void tst_ExprFilters::exprWithoutContext()
{
    // The constructor itself warns, so the announcement stands before the object is made.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::FilterExpr Made without a context: its expressions cannot be set");
    FilterExpr f(nullptr, nullptr);
    f.setApplyExpression("value * 2");
    // The setter has no effect without a context: the expression stays empty, and both operations
    // return their input.
    QCOMPARE(f.applyExpression(), QString());
    QCOMPARE(f.filterApply(3), QVariant(3));
    QCOMPARE(f.filterInverse(3), QVariant(3));
}

void tst_ExprFilters::exprJson()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterExpr f(nullptr, &fx.context);
    f.setObjectName("conv");
    f.setApplyExpression("value / 10");
    f.setInverseExpression("value * 10");
    // Only one of the two flags is set, so swapping them on writing or reading would show.
    f.setInverseOnChange(true);
    const QJsonObject json = context.toJson(&f).toObject();
    // Objects are compared by content; the order of keys and the blanks in the literal do not
    // matter.
    QCOMPARE(json, parse(R"({"@type": "zel::FilterExpr", "objectName": "conv",
                             "applyExpression": "value / 10", "inverseExpression": "value * 10",
                             "applyOnChange": false, "inverseOnChange": true})"));

    FilterExpr g(nullptr, &fx.context);
    g.fromJson(json, &context);
    QCOMPARE(g.applyExpression(), QStringLiteral("value / 10"));
    QCOMPARE(g.inverseExpression(), QStringLiteral("value * 10"));
    QCOMPARE(g.applyOnChange(), false);
    QCOMPARE(g.inverseOnChange(), true);
    // Shows that reading also compiled the expressions: 25 / 10 = 2.5, and back 2.5 * 10 = 25.
    QCOMPARE(g.filterApply(25).toDouble(), 2.5);
    QCOMPARE(g.filterInverse(2.5).toDouble(), 25.0);
}

void tst_ExprFilters::exprOlderKeys_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("applyExpression");
    QTest::addColumn<QString>("inverseExpression");
    QTest::addColumn<bool>("applyOnChange");
    QTest::addColumn<bool>("inverseOnChange");

    // The older names map as follows: "read" to applyExpression, "write" to inverseExpression,
    // "readBinding" to applyOnChange and "writeBinding" to inverseOnChange.
    QTest::newRow("older-only")
        << R"({"read": "value * 3", "write": "value / 3", "readBinding": true,
              "writeBinding": true})"
        << "value * 3" << "value / 3" << true << true;
    // Where both names are present the older one decides, even when its value is false and the
    // newer one is true.
    QTest::newRow("older-wins")
        << R"({"applyExpression": "value", "read": "value + 1", "applyOnChange": true,
              "readBinding": false})"
        << "value + 1" << "" << false << false;
    QTest::newRow("same-both") << R"({"applyExpression": "value", "read": "value"})"
                               << "value" << "" << false << false;
    // An older key of the wrong type counts as absent. The number, the null and the text "yes" are
    // passed over, and the newer keys or the defaults stand.
    QTest::newRow("not-strings-or-booleans")
        << R"({"applyExpression": "value * 4", "read": 5, "write": null, "readBinding": "yes",
              "applyOnChange": true})"
        << "value * 4" << "" << true << false;
}

void tst_ExprFilters::exprOlderKeys()
{
    QFETCH(QString, json);
    QFETCH(QString, applyExpression);
    QFETCH(QString, inverseExpression);
    QFETCH(bool, applyOnChange);
    QFETCH(bool, inverseOnChange);

    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterExpr f(nullptr, &fx.context);
    f.fromJson(QJsonDocument::fromJson(json.toUtf8()).object(), &context);
    QCOMPARE(f.applyExpression(), applyExpression);
    QCOMPARE(f.inverseExpression(), inverseExpression);
    QCOMPARE(f.applyOnChange(), applyOnChange);
    QCOMPARE(f.inverseOnChange(), inverseOnChange);
    // The older keys are read, never written.
    const QJsonObject out = f.toJson(&context).toObject();
    for (const char *key : { "read", "write", "readBinding", "writeBinding" })
        QVERIFY(!out.contains(QLatin1String(key)));
}

void tst_ExprFilters::safetyCheck_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("passes");

    QTest::newRow("below-limit") << "value < 100" << QVariant(50) << true;
    QTest::newRow("above-limit") << "value < 100" << QVariant(150.5) << false;
    QTest::newRow("text-value") << "value == 'open'" << QVariant("open") << true;
    // The result is judged by the script language's truth rules: a non-empty text passes and 0
    // does not.
    QTest::newRow("truthy-result") << "'yes'" << QVariant(1) << true;
    QTest::newRow("falsy-result") << "value" << QVariant(0) << false;
    // An empty check refuses, while an empty conversion expression passes its input on. Whatever
    // gives no clear yes, including a syntax error or an exception, blocks the value.
    QTest::newRow("empty-refuses") << "" << QVariant(1) << false;
    QTest::newRow("blank-refuses") << "  " << QVariant(1) << false;
    QTest::newRow("syntax-error-refuses") << "value <" << QVariant(1) << false;
    QTest::newRow("throwing-refuses") << "noSuchName > 0" << QVariant(1) << false;
    QTest::newRow("thrown-error-object-refuses") << "(() => { throw new Error('x') })()"
                                                 << QVariant(1) << false;
}

void tst_ExprFilters::safetyCheck()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, value);
    QFETCH(bool, passes);

    ContextFixture fx;
    FilterSafetyCheck f(nullptr, &fx.context);
    f.setMessage("above the rated temperature");
    f.setExpression(expression);
    // Each pass needs its own announcement: a refusal that was silent the second time would fail
    // the test just as an extra warning would.
    for (int i = 0; i < 2; ++i) { // every refusal is told
        if (!passes)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("Unable to set  to " + value.toString()
                                            + " : above the rated temperature"));
        const QVariant out = f.filterInverse(value, Filter::ValueToRaw);
        QCOMPARE(out, passes ? value : QVariant());
    }
}

void tst_ExprFilters::safetyCheckOnlyOnTheWayToTheDevice()
{
    ContextFixture fx;
    FilterSafetyCheck f(nullptr, &fx.context);
    // The limit is 100, so 150 shows whether the check ran and 50 shows that it lets good values
    // through. No message is set, so the warnings end after the colon.
    f.setExpression("value < 100");
    // Raw to value is never checked, in either operation.
    QCOMPARE(f.filterApply(QVariant(150), Filter::RawToValue), QVariant(150));
    QCOMPARE(f.filterInverse(QVariant(150), Filter::RawToValue), QVariant(150));
    // Value to raw is checked in either operation (the apply one in a ValueToRaw chain).
    QTest::ignoreMessage(QtWarningMsg, "Unable to set  to 150 : ");
    QCOMPARE(f.filterApply(QVariant(150), Filter::ValueToRaw), QVariant());
    QTest::ignoreMessage(QtWarningMsg, "Unable to set  to 150 : ");
    QCOMPARE(f.filterInverse(QVariant(150), Filter::ValueToRaw), QVariant());
    QCOMPARE(f.filterApply(QVariant(50), Filter::ValueToRaw), QVariant(50));
}

void tst_ExprFilters::safetyCheckProperties()
{
    ContextFixture fx;
    FilterSafetyCheck f(nullptr, &fx.context);
    QSignalSpy expression(&f, &FilterSafetyCheck::expressionChanged);
    QSignalSpy message(&f, &FilterSafetyCheck::messageChanged);
    f.setExpression("value > 0");
    f.setExpression("value > 0");
    f.setMessage("m");
    f.setMessage("m");
    // Setting an equal text again emits nothing.
    QCOMPARE(expression.count(), 1);
    QCOMPARE(message.count(), 1);
    // The value 1 passes "value > 0" here and must fail "value > 5" below. A check still using the
    // earlier compiled expression would let it through.
    QCOMPARE(f.filterInverse(QVariant(1), Filter::ValueToRaw), QVariant(1));
    // A new expression replaces the compiled check.
    f.setExpression("value > 5");
    QTest::ignoreMessage(QtWarningMsg, "Unable to set  to 1 : m");
    QCOMPARE(f.filterInverse(QVariant(1), Filter::ValueToRaw), QVariant());
}

void tst_ExprFilters::safetyCheckJson()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterSafetyCheck f(nullptr, &fx.context);
    f.setObjectName("guard");
    f.setExpression("value <= 80");
    f.setMessage("too hot");
    const QJsonObject json = context.toJson(&f).toObject();
    QCOMPARE(json, parse(R"({"@type": "zel::FilterSafetyCheck", "objectName": "guard",
                             "expression": "value <= 80", "message": "too hot"})"));

    FilterSafetyCheck g(nullptr, &fx.context);
    g.fromJson(json, &context);
    QCOMPARE(g.expression(), QStringLiteral("value <= 80"));
    QCOMPARE(g.message(), QStringLiteral("too hot"));
    // The limit belongs to the allowed range: 80 passes and 81 is refused.
    QCOMPARE(g.filterInverse(QVariant(80), Filter::ValueToRaw), QVariant(80));
    QTest::ignoreMessage(QtWarningMsg, "Unable to set  to 81 : too hot");
    QCOMPARE(g.filterInverse(QVariant(81), Filter::ValueToRaw), QVariant());
}

void tst_ExprFilters::exprInChainFollowsOtherParameters_data()
{
    QTest::addColumn<bool>("onChange");
    QTest::newRow("on-change") << true;
    QTest::newRow("flag-clear") << false;
}

void tst_ExprFilters::exprInChainFollowsOtherParameters()
{
    QFETCH(bool, onChange);
    ContextFixture fx;
    Parameter offset(&fx.context);
    offset.setName("Offset");
    offset.setValueInternal(1, 1);

    Parameter p(&fx.context);
    p.setName("Level");
    FilterChain *chain = ztest::chainOf(p);
    // The value is read directly after updateValueFromRaw(), with no settle() in between, so no
    // interval may hold the conversion back.
    chain->setApplyInterval(0);
    auto *f = new FilterExpr(nullptr, &fx.context);
    f->setApplyExpression("value * 2 + Offset");
    f->setInverseExpression("(value - Offset) / 2");
    // Set before the filter joins the chain. Only this flag differs between the two data rows.
    f->setApplyOnChange(onChange);
    chain->filters()->append(f);

    p.setRawRead(10);
    p.updateValueFromRaw(1);
    // 10 * 2 + 1 = 21, with Offset still at 1.
    QCOMPARE(p.value().toDouble(), 21.0);

    offset.setValueInternal(5, 2);
    // The filter only asks for a new conversion; the event loop has to run before its result is
    // read.
    ztest::settle();
    // The raw value is still 10. With the flag set it is converted again to 10 * 2 + 5 = 25;
    // without it the earlier 21 stays.
    QCOMPARE(p.value().toDouble(), onChange ? 25.0 : 21.0);
    // The next raw value brings it up to date either way.
    p.setRawRead(11);
    p.updateValueFromRaw(3);
    // 11 * 2 + 5 = 27 in both data rows: each conversion reads the current Offset, and the flag
    // only decides whether a change of Offset starts one.
    QCOMPARE(p.value().toDouble(), 27.0);

    // Writing goes through the inverse expression.
    p.assignValue(35, Parameter::WfDefault);
    // (35 - 5) / 2 = 15.
    QCOMPARE(p.raw().toDouble(), 15.0);
}

void tst_ExprFilters::refusedWriteKeepsRaw_data()
{
    // A write uses the inverse operation in a raw-to-value chain and the apply operation in a
    // value-to-raw chain. The guard has to hold in both.
    QTest::addColumn<Filter::Direction>("direction");
    QTest::newRow("raw-to-value") << Filter::RawToValue;
    QTest::newRow("value-to-raw") << Filter::ValueToRaw;
}

void tst_ExprFilters::refusedWriteKeepsRaw()
{
    QFETCH(Filter::Direction, direction);
    ContextFixture fx;
    Parameter p(&fx.context);
    p.setName("Heater1");
    FilterChain *chain = ztest::chainOf(p);
    // The direction is set before the filter is added and before the first write, so the whole
    // test runs in one direction.
    chain->setDirection(direction);
    chain->setApplyInterval(0);
    auto *f = new FilterSafetyCheck(nullptr, &fx.context);
    f->setExpression("value <= 100");
    f->setMessage("above the rated temperature");
    chain->filters()->append(f);

    p.assignValue(50, Parameter::WfDefault);
    // 50 is within the limit and sets the state that the refused write must leave alone.
    QCOMPARE(p.raw(), QVariant(50));
    QTest::ignoreMessage(QtWarningMsg,
                         "Unable to set Heater1 to 250 : above the rated temperature");
    p.assignValue(250, Parameter::WfDefault);
    QCOMPARE(p.raw(), QVariant(50));
    // The refused value must not linger on the value side either, or the parameter would show 250
    // while the raw value is 50.
    QCOMPARE(p.value(), QVariant(50));

    // Values read from the device are never checked.
    p.setRawRead(300);
    p.updateValueFromRaw(2);
    // 300 is above the limit and still arrives: a reading has to be shown as it is, however high.
    QCOMPARE(p.value(), QVariant(300));
}

void tst_ExprFilters::runawayExpressionIsInterrupted()
{
    ContextFixture fx;
    // Has to be set before the JSON is read, because reading already runs the endless expression.
    fx.context.scriptEngine()->setCallTimeLimit(100);
    JsonContext context(&fx.factories, &fx.names);
    Parameter p(&fx.context);
    // Loading converts the value once: that call is cut off.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Binding: conv interrupted after 100 ms in "));
    // The raw string needs the delimiter "json" because the expression ends in a parenthesis
    // followed by a quote, which would close a plain raw string early.
    context.fromJson(&p, parse(R"json({"name": "Level", "components": {"CID_FilterChain":
        {"@type": "zel::FilterChain", "applyInterval": 0, "filters": [{"@type": "zel::FilterExpr",
         "objectName": "conv", "applyExpression": "(function(){while(true){}})()"}]}}})json"));
    // The reader created the filter, so the test fetches it from the chain, where it is the only
    // entry.
    auto *f = qobject_cast<FilterExpr *>(ztest::chainOf(p)->filters()->get(0));
    QVERIFY(f);
    QVERIFY(!p.value().isValid());
    p.setRawRead(11); // told once
    // No warning is announced here, so telling the interruption a second time would fail the test.
    // The value still has to stay invalid and must not fall back to the raw 11.
    p.updateValueFromRaw(2);
    QVERIFY(!p.value().isValid());

    // A new expression lifts the block and clears the error. The raw value is still 11, so the
    // next update gives 11 * 2 = 22.
    f->setApplyExpression("value * 2");
    p.updateValueFromRaw(3);
    QCOMPARE(p.value(), QVariant(22));
    QCOMPARE(f->applyBinding()->error(), QString());
}

void tst_ExprFilters::runawaySafetyCheckIsInterrupted()
{
    ContextFixture fx;
    fx.context.scriptEngine()->setCallTimeLimit(100);
    JsonContext context(&fx.factories, &fx.names);
    Parameter p(&fx.context);
    context.fromJson(&p, parse(R"json({"name": "Heater1", "components": {"CID_FilterChain":
        {"@type": "zel::FilterChain", "applyInterval": 0, "filters": [
         {"@type": "zel::FilterSafetyCheck", "objectName": "guard", "message": "too hot",
          "expression": "(function(){while(true){}})()"}]}}})json"));
    auto *f = qobject_cast<FilterSafetyCheck *>(ztest::chainOf(p)->filters()->get(0));
    QVERIFY(f);

    // The first write brings two warnings, the cut-off script and then the refusal that follows
    // from it. A check that cannot finish counts as failed.
    QTest::ignoreMessage(QtWarningMsg, "Safety check guard interrupted after 100 ms");
    QTest::ignoreMessage(QtWarningMsg, "Unable to set Heater1 to 50 : too hot");
    p.assignValue(50, Parameter::WfDefault);
    // No write has passed yet, so the raw value is still invalid.
    QVERIFY(!p.raw().isValid());
    // Only the refusal repeats on the second write; the interruption was told the first time.
    QTest::ignoreMessage(QtWarningMsg, "Unable to set Heater1 to 60 : too hot"); // told once
    p.assignValue(60, Parameter::WfDefault);
    QVERIFY(!p.raw().isValid());

    // Replacing the expression makes the guard usable again: 70 is within the limit and becomes
    // the first raw value.
    f->setExpression("value <= 100");
    p.assignValue(70, Parameter::WfDefault);
    QCOMPARE(p.raw(), QVariant(70));
}

// Supplies a main() with a QCoreApplication, whose event loop settle() and the deferred updates
// can use.
QTEST_GUILESS_MAIN(tst_ExprFilters)
#include "tst_exprfilters.moc"
