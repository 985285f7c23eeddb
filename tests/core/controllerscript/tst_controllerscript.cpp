/*
 * Tests how scripts see controllers: the global Controller object with its enumerators, the
 * controller property of a parameter, and Core.getTable. ScriptFixture builds a named loop with
 * start values, and its eval runs a piece of script and returns a plain value to compare with the
 * C++ side. Variables set in one eval stay for the next one on the same engine, which several
 * tests use to hold on to a controller. Missing things come back as empty objects with neutral
 * values, so a script can go on without checking for null.
 */
#include "../controllersupport.h"

#include "zel/core/script/scontroller.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using ztest::ControllerFixture;
using ztest::Loop;

namespace {

// A context with a named controller loop "L" (L_in, L_out, L_sp) and its script engine.
struct ScriptFixture : ControllerFixture
{
    ScriptFixture()
    {
        // The loop belongs to this struct and the context to its base, so the loop is destroyed
        // first, while the context still exists.
        loop = std::make_unique<Loop>(&context, "L");
        loop->input.assignValue(1.5, Parameter::WfUpdateValue, 1000);
        loop->setpoint.assignValue(5.0, Parameter::WfUpdateValue, 1000);
        engine = context.scriptEngine();
    }

    // The value of a script expression as a plain value; fails the test on a script error.
    QVariant eval(const QString &code)
    {
        QJSValue result;
        // On an error the message itself is returned, so a comparison of the result fails and
        // shows what went wrong. Calls that drop the result get no such check.
        if (!engine->evaluate(code, &result, QString()))
            return QStringLiteral("error: %1").arg(result.toString());
        return result.toVariant();
    }

    std::unique_ptr<Loop> loop;
    // Not owned. Tests that need names given after the fixture was built point it at a local
    // engine, and eval uses that one from then on.
    ScriptEngine *engine = nullptr;
};

} // namespace

class tst_ControllerScript : public QObject
{
    Q_OBJECT

private slots:
    void init() { ztest::setTime(1000); }
    void cleanup() { TimeBase::resetTestClock(); }

    void controllerGlobal_data();
    void controllerGlobal();
    void controllerOfParameter_data();
    void controllerOfParameter();
    void disabledControllerIsPassedOver();
    void roleParameters();
    void writes();
    void resetAccumulator();
    void toStringForms();
    void goneController();
    void getTable();
};

void tst_ControllerScript::controllerGlobal_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("Idle") << "Controller.Idle" << QVariant(0);
    QTest::newRow("Setpoint") << "Controller.Setpoint" << QVariant(1);
    QTest::newRow("Safe") << "Controller.Safe" << QVariant(2);
    QTest::newRow("UpToLimit") << "Controller.UpToLimit" << QVariant(2);
    QTest::newRow("LimitRole") << "Controller.LimitRole" << QVariant(4);
    // The assignment must leave the global as it is, so the enumerator after it still reads 2 and
    // a script cannot break the name for others.
    QTest::newRow("not writable") << "Controller = 5; Controller.Safe" << QVariant(2);
}

void tst_ControllerScript::controllerGlobal()
{
    QFETCH(QString, code);
    QFETCH(QVariant, expected);
    ScriptFixture f;
    QCOMPARE(f.eval(code), expected);
}

void tst_ControllerScript::controllerOfParameter_data()
{
    QTest::addColumn<QString>("parameter");
    QTest::addColumn<bool>("found");
    QTest::newRow("setpoint") << "L_sp" << true;
    QTest::newRow("input") << "L_in" << true;
    QTest::newRow("only the output") << "L_out" << false;
    QTest::newRow("only the accumulator") << "Acc" << false;
    QTest::newRow("no controller at all") << "Free" << false;
}

// A parameter used only as output or accumulator names no controller, like one with no role at
// all. The script then still gets an object, whose setpoint has an empty name and whose input has
// handle 0.
void tst_ControllerScript::controllerOfParameter()
{
    QFETCH(QString, parameter);
    QFETCH(bool, found);
    ScriptFixture f;
    Parameter acc(&f.context), free(&f.context);
    acc.setName("Acc");
    free.setName("Free");
    f.loop->controller.setAccumulator(&acc);
    ScriptEngine engine(&f.context, &f.names, nullptr); // sees the names given above
    f.engine = &engine;
    QCOMPARE(f.eval(parameter + ".controller.setpoint.name"),
             found ? QVariant("L_sp") : QVariant(""));
    QCOMPARE(f.eval(parameter + ".controller.input.handle != 0"), QVariant(found));
}

// Two enabled controllers share the setpoint L_sp, and their different outputs tell which one
// answers. Once the newer is disabled, the same expression gives L_out, so the choice is made at
// each access.
void tst_ControllerScript::disabledControllerIsPassedOver()
{
    ScriptFixture f;
    Controller newer(nullptr, Controller::StoreNone, &f.context);
    Parameter out(&f.context);
    out.setName("N_out");
    newer.setOutput(&out);
    newer.setSetpoint(&f.loop->setpoint); // added last: answers first
    ScriptEngine engine(&f.context, &f.names, nullptr);
    f.engine = &engine;
    QCOMPARE(f.eval("L_sp.controller.output.name"), QVariant("N_out"));
    newer.setEnabled(false);
    QCOMPARE(f.eval("L_sp.controller.output.name"), QVariant("L_out"));
}

// Reads the roles, state and flags of the loop through a script. The loop has no accumulator and
// no limit, so these give parameters with handle 0.
void tst_ControllerScript::roleParameters()
{
    ScriptFixture f;
    QCOMPARE(f.eval("L_sp.controller.input.name"), QVariant("L_in"));
    QCOMPARE(f.eval("L_sp.controller.output.name"), QVariant("L_out"));
    QCOMPARE(f.eval("L_sp.controller.setpoint.value"), QVariant(5.0));
    QCOMPARE(f.eval("Number(L_sp.controller.input.handle) === Number(L_in.handle)"), QVariant(true));
    QVERIFY(f.loop->input.handle() != 0);
    QCOMPARE(f.eval("Number(L_sp.controller.accumulator.handle)"), QVariant(0));
    QCOMPARE(f.eval("Number(L_sp.controller.accumulatorLimit.handle)"), QVariant(0));
    QCOMPARE(f.eval("L_sp.controller.state"), QVariant(0));
    QCOMPARE(f.eval("L_sp.controller.accumulatorMode"), QVariant(int(Controller::Continuous)));
    QCOMPARE(f.eval("L_sp.controller.batchLimitReached"), QVariant(false));
    // Changed from C++ after the first read: the script must see the present values, not those of
    // an earlier access.
    f.loop->controller.setBatchLimitReached(true);
    f.loop->controller.setState(Controller::Safe);
    QCOMPARE(f.eval("L_sp.controller.batchLimitReached"), QVariant(true));
    QCOMPARE(f.eval("L_sp.controller.state == Controller.Safe"), QVariant(true));
}

// State and accumulator mode can be written from a script and act like the C++ setters, so
// starting the controller also claims the output.
void tst_ControllerScript::writes()
{
    ScriptFixture f;
    Controller &c = f.loop->controller;
    f.eval("var c = L_sp.controller; c.state = Controller.Setpoint;");
    QCOMPARE(c.state(), Controller::Setpoint);
    QCOMPARE(f.loop->output.valueSource(), &c);
    f.eval("c.accumulatorMode = Controller.UpToLimit;");
    QCOMPARE(c.accumulatorMode(), Controller::UpToLimit);

    // Role parameters and the controller of a parameter are not changed by writes.
    f.eval("c.input = L_out; c.output = L_in; L_sp.controller = 5;");
    QCOMPARE(c.input(), &f.loop->input);
    QCOMPARE(c.output(), &f.loop->output);
    QCOMPARE(f.eval("L_sp.controller.input.name"), QVariant("L_in"));
}

void tst_ControllerScript::resetAccumulator()
{
    ScriptFixture f;
    // resetAccumulator is a signal, so the script call emits it once and the actual reset is up to
    // whatever is connected.
    QSignalSpy reset(&f.loop->controller, &Controller::resetAccumulator);
    f.eval("L_in.controller.resetAccumulator()");
    QCOMPARE(reset.count(), 1);
}

// The text lists input, setpoint, output, accumulator and limit, which is not the order of the
// roles in the enum. An empty role reads Invalid, and so do all five when the parameter names no
// controller, as with L_out.
void tst_ControllerScript::toStringForms()
{
    ScriptFixture f;
    f.loop->output.assignValue(2.0, Parameter::WfUpdateValue, 1000);
    QCOMPARE(f.eval("L_sp.controller.toString()"),
             QVariant("Controller(L_in(1.5), L_sp(5), L_out(2), Invalid, Invalid)"));
    QCOMPARE(f.eval("String(L_out.controller)"),
             QVariant("Controller(Invalid, Invalid, Invalid, Invalid, Invalid)"));

    Parameter acc(&f.context), limit(&f.context);
    acc.setName("Acc");
    limit.setName("Lim");
    acc.assignValue(3.0, Parameter::WfUpdateValue, 1000);
    limit.assignValue(10.0, Parameter::WfUpdateValue, 1000);
    f.loop->controller.setAccumulator(&acc);
    f.loop->controller.setAccumulatorLimit(&limit);
    QCOMPARE(f.eval("L_in.controller.toString()"),
             QVariant("Controller(L_in(1.5), L_sp(5), L_out(2), Acc(3), Lim(10))"));
    QCOMPARE(f.eval("L_in.controller.accumulator.value + L_in.controller.accumulatorLimit.value"),
             QVariant(13.0));
}

// A script may keep a controller in a variable longer than the controller lives. Reads must then
// give neutral values, and writes and calls must do nothing.
void tst_ControllerScript::goneController()
{
    ScriptFixture f;
    auto newer = std::make_unique<Controller>(nullptr, Controller::StoreNone, &f.context);
    newer->setInput(&f.loop->input);
    newer->setSetpoint(&f.loop->setpoint); // added last: answers first
    // Safe reads as 2, so the 0 after the deletion cannot be the old state.
    newer->setState(Controller::Safe);
    f.eval("var c = L_sp.controller;");
    QCOMPARE(f.eval("c.input.name"), QVariant("L_in"));
    QCOMPARE(f.eval("c.state"), QVariant(2));

    newer.reset();
    QCOMPARE(f.eval("Number(c.input.handle)"), QVariant(0));
    QCOMPARE(f.eval("Number(c.setpoint.handle)"), QVariant(0));
    QCOMPARE(f.eval("c.state"), QVariant(0));
    QCOMPARE(f.eval("c.accumulatorMode"), QVariant(0));
    QCOMPARE(f.eval("c.batchLimitReached"), QVariant(false));
    QCOMPARE(f.eval("c.state = Controller.Setpoint; c.resetAccumulator(); c.state"), QVariant(0));
    QCOMPARE(f.eval("c.toString()"),
             QVariant("Controller(Invalid, Invalid, Invalid, Invalid, Invalid)"));
    // The loop's own controller answers for L_sp again by now. The write through the old variable
    // must not have reached it.
    QCOMPARE(f.loop->controller.state(), Controller::Idle);
    QCOMPARE(f.eval("L_sp.controller.output.name"), QVariant("L_out"));
}

// A table is looked up by its name, and an unknown name gives an object with no rows and no
// fields. Once the table is deleted, its name behaves like an unknown one.
void tst_ControllerScript::getTable()
{
    ScriptFixture f;
    auto table = std::make_unique<BasicTable>(nullptr, &f.context);
    table->setName("Valves");
    // The column has to exist before the row is inserted, since the list passed to insert holds
    // the values for the columns.
    table->basicModel()->insertColumns(0, 1);
    table->tableColumns().at(0)->setName("Value");
    table->insert(QVariantList {3});
    QCOMPARE(f.eval("Core.getTable('Valves').count()"), QVariant(1));
    QCOMPARE(f.eval("Core.getTable('Valves').fields().join()"), QVariant("Value"));
    QCOMPARE(f.eval("Core.getTable('Nothing').count()"), QVariant(0));
    QCOMPARE(f.eval("Core.getTable('Nothing').fields().length"), QVariant(0));
    table.reset();
    QCOMPARE(f.eval("Core.getTable('Valves').count()"), QVariant(0));
}

QTEST_GUILESS_MAIN(tst_ControllerScript)
#include "tst_controllerscript.moc"
