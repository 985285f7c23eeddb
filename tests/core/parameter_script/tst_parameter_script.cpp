/*
 * Checks how a Parameter appears to JavaScript: toScriptValue() yields a value that unpacks to an
 * SParameter, which carries a numeric handle and the core of the engine it was made for. The cases
 * turn that value back into a C++ parameter, use it from script text for reads and writes, and
 * destroy the engine or the parameter to see that it then resolves to null. Each case builds its
 * own CoreFixture, whose context supplies a ready script engine.
 */
#include "../paramtestsupport.h"

#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/sparameter.h"

#include <QJSEngine>
#include <QTest>

#include <memory>

using namespace zel;
using ztest::CoreFixture;

class tst_ParameterScript : public QObject
{
    Q_OBJECT

private slots:
    void isScriptable();
    void scriptValueHoldsHandle();
    void twoEnginesTwoValues();
    void scriptsReadAndWrite();
    void writeToAbsentDeviceThrows_data();
    void writeToAbsentDeviceThrows();
    void proxyConversion();
    void deletedParameterResolvesToNothing();
};

void tst_ParameterScript::isScriptable()
{
    CoreFixture f;
    Parameter p(&f.context);
    // qobject_cast to an interface works through moc, so it fails if Parameter inherits Scriptable
    // without listing it in Q_INTERFACES. The metacast below asks again by the interface id
    // string.
    auto *scriptable = qobject_cast<Scriptable *>(&p);
    QVERIFY(scriptable);
    QVERIFY(p.qt_metacast("zel.Scriptable"));
    QCOMPARE(scriptable->scriptType(), QMetaType::fromType<SParameter>());
}

void tst_ParameterScript::scriptValueHoldsHandle()
{
    CoreFixture f;
    // A second live parameter shows that handles tell objects apart; with one parameter, a
    // constant handle would pass.
    Parameter other(&f.context);
    Parameter p(&f.context);
    ScriptEngine *engine = f.context.scriptEngine();
    const QJSValue value = p.toScriptValue(engine);
    QVERIFY(!value.isUndefined());
    const QVariant v = value.toVariant();
    QCOMPARE(v.metaType(), QMetaType::fromType<SParameter>());
    const SParameter param = v.value<SParameter>();
    QCOMPARE(quint32(param.handle()), p.handle());
    QVERIFY(p.handle() != other.handle());
    QCOMPARE(param.core(), engine->core());
    QCOMPARE(param.parameter(), &p);
}

void tst_ParameterScript::twoEnginesTwoValues()
{
    CoreFixture f;
    Parameter p(&f.context);
    ScriptEngine *first = f.context.scriptEngine();
    // Shares the context with the first engine but has its own core, so p gives equal handles with
    // different cores, and either value leads back to p.
    ScriptEngine second(&f.context, &f.names, nullptr);
    const SParameter a = p.toScriptValue(first).toVariant().value<SParameter>();
    const SParameter b = p.toScriptValue(&second).toVariant().value<SParameter>();
    QCOMPARE(a.handle(), b.handle());
    QVERIFY(a.core() != b.core());
    QCOMPARE(b.core(), second.core());
    QCOMPARE(a.parameter(), &p);
    QCOMPARE(b.parameter(), &p);
}

void tst_ParameterScript::scriptsReadAndWrite()
{
    // The clock is fixed at 1000 while the first value is stamped 900, so an update time of 1000
    // can only come from the script's write.
    ztest::setTime(1000.0);
    CoreFixture f;
    Parameter p(&f.context);
    p.setName("Flow");
    p.setValueInternal(2.5, 900.0);
    ScriptEngine *engine = f.context.scriptEngine();
    engine->jsEngine()->globalObject().setProperty("flow", p.toScriptValue(engine));

    QCOMPARE(engine->evalValue("flow.value * 2"), QVariant(5.0));
    QCOMPARE(engine->evalValue("flow.name"), QVariant("Flow"));
    QCOMPARE(engine->evalValue("Number(flow.handle)"), QVariant(double(p.handle())));
    engine->evalValue("flow.value = 7");
    QCOMPARE(p.value(), QVariant(7));
    QCOMPARE(p.valueUpdateTime(), 1000.0);
    TimeBase::resetTestClock();
}

void tst_ParameterScript::writeToAbsentDeviceThrows_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("value") << "sp.value = 40";
    QTest::newRow("raw") << "sp.raw = 40";
}

// What a program's SET compiles to: the statement fails with the reason, and the script goes no
// further than the refused write.
void tst_ParameterScript::writeToAbsentDeviceThrows()
{
    QFETCH(QString, script);
    CoreFixture f;
    f.device.setObjectName("Bath");
    Parameter p(&f.device, 0, 0, "SP");
    p.setName("Bath_SP");
    // Must come before setReady(false), or this write would be refused too and there would be no
    // 12.5 for the refused 40 to leave in place.
    p.assignValue(12.5);
    f.device.setReady(false);
    ScriptEngine *engine = f.context.scriptEngine();
    QJSEngine *js = engine->jsEngine();
    js->globalObject().setProperty("sp", p.toScriptValue(engine));
    js->globalObject().setProperty("after", false);

    QTest::ignoreMessage(QtWarningMsg, "[param] Bath_SP: not written: Bath not connected");
    // evaluate() hands an uncaught exception back as an error object. "after" stays false only if
    // the write itself throws and ends the script.
    const QJSValue result = js->evaluate(script + "; after = true");
    QVERIFY(result.isError());
    QCOMPARE(result.property("message").toString(),
             QString("Bath_SP: not written: Bath not connected"));
    QCOMPARE(js->globalObject().property("after").toBool(), false);
    QCOMPARE(p.raw(), QVariant(12.5));
}

void tst_ParameterScript::proxyConversion()
{
    CoreFixture f;
    Parameter p(&f.context);
    const QVariant v = p.toScriptValue(f.context.scriptEngine()).toVariant();
    QVERIFY(QMetaType::canConvert(QMetaType::fromType<SParameter>(), QMetaType::fromType<SProxy>()));
    QCOMPARE(v.value<SProxy>().object(), &p);
    QVariant copy = v;
    // convert() changes the stored type in place, whereas value<SProxy>() above converts on the
    // fly and leaves v an SParameter.
    QVERIFY(copy.convert(QMetaType::fromType<SProxy>()));
    QCOMPARE(copy.value<SProxy>().object(), &p);
}

void tst_ParameterScript::deletedParameterResolvesToNothing()
{
    CoreFixture f;
    auto p = std::make_unique<Parameter>(&f.context);
    p->setValueInternal(4.0, 100.0);
    auto engine = std::make_unique<ScriptEngine>(&f.context, &f.names, nullptr);
    const QVariant v = p->toScriptValue(engine.get()).toVariant();
    const QVariant fromOtherEngine = p->toScriptValue(f.context.scriptEngine()).toVariant();

    // The engine goes: its values no longer reach the parameter.
    engine.reset();
    QCOMPARE(v.value<SParameter>().parameter(), nullptr);
    QCOMPARE(v.value<SProxy>().object(), nullptr);
    QCOMPARE(fromOtherEngine.value<SProxy>().object(), p.get());

    // The parameter goes: its handle is not resolved to anything again.
    p.reset();
    QCOMPARE(fromOtherEngine.value<SParameter>().parameter(), nullptr);
    QCOMPARE(fromOtherEngine.value<SProxy>().object(), nullptr);
    // A new parameter may land where the old one was. It must get a fresh handle, or an old script
    // value would quietly reach the wrong parameter.
    Parameter newcomer(&f.context);
    QVERIFY(newcomer.handle() != fromOtherEngine.value<SParameter>().handle());
    QCOMPARE(fromOtherEngine.value<SParameter>().parameter(), nullptr);
}

QTEST_GUILESS_MAIN(tst_ParameterScript)
#include "tst_parameter_script.moc"
