/*
 * Checks what scripts and QML get from Bubblepoint: enum values, curve evaluation, model texts and
 * new experiments. C++ calls go straight to an instance, script snippets run in a fresh engine for
 * each test or data row, and the last test compiles a QML document against the registered module.
 * The script extensions are registered once before the first test. Each test then starts with
 * every warning counted as a failure, so one that expects a warning must announce it before
 * running the code that emits it.
 */
#include "../../core/scripttestsupport.h"

#include "app/bubblepoint/bubblepoint.h"
#include "app/bubblepoint/bubblepointexperiment.h"
#include "zel/core/script/scriptextensions.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>

using stest::eval;

class tst_BubblepointSingleton : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { zel::registerScriptExtensions(); }
    // Qt Test drops these patterns after each test function, so they are set here and not in
    // initTestCase(). A message announced with ignoreMessage() takes precedence and does not fail
    // the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void enumerations();
    void evaluate_data();
    void evaluate();
    void modelExpression();
    void experimentsBelongToTheScript();
    void unsetFieldsFromScripts();
    void qmlSingleton();
};

void tst_BubblepointSingleton::enumerations()
{
    const QMetaObject &mo = Bubblepoint::staticMetaObject;
    const QMetaEnum function = mo.enumerator(mo.indexOfEnumerator("Function"));
    // Eleven keys fit the range from FnAutomatic at -1 to FnCubic at 9: 9 - (-1) + 1 = 11. Scripts
    // may pass plain numbers, as the rows of evaluate_data() do, so renumbering would change which
    // model they get.
    QCOMPARE(function.keyCount(), 11);
    QCOMPARE(function.keyToValue("FnAutomatic"), -1);
    QCOMPARE(function.keyToValue("FnCubic"), 9);
    QCOMPARE(function.keyToValue("FnLorentzian1000"), 6);
    QVERIFY(!function.isFlag() && !function.isScoped());
    const QMetaEnum method = mo.enumerator(mo.indexOfEnumerator("Method"));
    QCOMPARE(method.keyToValue("MethodCornerAdaptive"), 2);
    const QMetaEnum source = mo.enumerator(mo.indexOfEnumerator("FlowSource"));
    QCOMPARE(source.keyToValue("FsCorrected"), 1);
    QCOMPARE(QByteArray(QMetaType::fromType<Bubblepoint::Function>().name()),
             QByteArray("Bubblepoint::Function"));
    QCOMPARE(QByteArray(QMetaType::fromType<Bubblepoint::FlowSource>().name()),
             QByteArray("Bubblepoint::FlowSource"));
    // No properties or signals of its own.
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
    Bubblepoint standalone;
    QCOMPARE(standalone.parent(), nullptr);
}

// In the rows with a result, the first list entry is subtracted from x, the second is added to the
// curve and the third scales it. The last row inverts this: (1 - 1) / 2 = 0, and the logistic
// curve reaches 0 only at minus infinity.
void tst_BubblepointSingleton::evaluate_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<double>("result"); // NaN: not a number expected
    // An empty text means that no warning may appear; init() turns any into a failure.
    QTest::addColumn<QString>("warning");
    const double nan = qQNaN();
    // 1 + 2 * (3 - 0) = 7; the next row goes back with (7 - 1) / 2 = 3.
    QTest::newRow("linear") << "Bubblepoint.evaluate(7, [0, 1, 2, 1], 3)" << 7.0 << "";
    QTest::newRow("linear inverse")
        << "Bubblepoint.evaluateInverse(7, [0, 1, 2, 1], 7)" << 3.0 << "";
    // With x equal to the shift, the curve gives 1 / (1 + exp(0)) = 0.5, hence 1 + 2 * 0.5 = 2.
    QTest::newRow("logistic at its shift")
        << "Bubblepoint.evaluate(Bubblepoint.FnLogistic, [4, 1, 2, 1], 4)" << 2.0 << "";
    QTest::newRow("three parameters") << "Bubblepoint.evaluate(7, [0, 1, 2], 3)" << nan
                                      << "Bubblepoint::evaluate Incorrect number of arguments";
    QTest::newRow("five parameters")
        << "Bubblepoint.evaluate(7, [0, 1, 2, 1, 5], 3)" << nan
        << "Bubblepoint::evaluate Incorrect number of arguments";
    QTest::newRow("inverse, three parameters")
        << "Bubblepoint.evaluateInverse(7, [0, 1, 2], 3)" << nan
        << "Bubblepoint::evaluateInverse Incorrect number of arguments";
    // No model: NaN and silence, also with a wrong list.
    QTest::newRow("automatic") << "Bubblepoint.evaluate(-1, [0, 1, 2, 1], 3)" << nan << "";
    QTest::newRow("twelve") << "Bubblepoint.evaluate(12, [0, 1, 2, 1], 3)" << nan << "";
    // The function is judged before the list: three values bring a warning with function 7 but
    // none with 12.
    QTest::newRow("twelve, three parameters")
        << "Bubblepoint.evaluateInverse(12, [0, 1, 2], 3)" << nan << "";
    // Outside the inverse's domain: what the model gives.
    QTest::newRow("logistic on its baseline")
        << "Bubblepoint.evaluateInverse(0, [0, 1, 2, 1], 1)" << -qInf() << "";
}

void tst_BubblepointSingleton::evaluate()
{
    QFETCH(QString, script);
    QFETCH(double, result);
    QFETCH(QString, warning);
    stest::BareScripts scripts;
    auto engine = scripts.newEngine();
    // This has to precede the evaluation. It also demands the warning, since Qt Test fails a test
    // whose announced message never arrives.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    const QJSValue value = eval(*engine, script);
    // NaN is a number to JavaScript and passes here, whereas a thrown error does not and has its
    // text shown.
    QVERIFY2(value.isNumber(), qPrintable(value.toString()));
    if (std::isnan(result))
        QVERIFY(std::isnan(value.toNumber()));
    else
        QCOMPARE(value.toNumber(), result);
}

void tst_BubblepointSingleton::modelExpression()
{
    Bubblepoint b;
    // The text is the bare curve in x, without the shift, offset and scale that evaluate() takes
    // from its list.
    QCOMPARE(b.modelExpression(Bubblepoint::FnLogistic), QString("1 / (1 + exp(-x))"));
    QCOMPARE(b.modelExpression(Bubblepoint::FnLinear), QString("x"));
    QCOMPARE(b.modelExpression(Bubblepoint::FnCubic), QString("x^p"));
    QCOMPARE(b.modelExpression(Bubblepoint::FnAutomatic), QString());
    // 10 is the first value past FnCubic, so an unknown function gives an empty text just as
    // FnAutomatic does.
    QCOMPARE(b.modelExpression(Bubblepoint::Function(10)), QString());
}

// Every call makes a new experiment without a parent; the script's garbage collector and,
// at the latest, the end of the engine destroy it. The global itself is never collected.
void tst_BubblepointSingleton::experimentsBelongToTheScript()
{
    // Declared before the engine, so that it outlives it if a check returns early.
    stest::BareScripts scripts;
    auto engine = scripts.newEngine();
    eval(*engine, "var a = Bubblepoint.newExperiment(); var b = Bubblepoint.newExperiment();"
                  "a.pctOfBaseline = 25;");
    // QPointer turns null when its object is destroyed and keeps nothing alive, so it can watch
    // what the collector does.
    QPointer<QObject> a = eval(*engine, "a").toQObject();
    QPointer<QObject> b = eval(*engine, "b").toQObject();
    QVERIFY(qobject_cast<BubblepointExperiment *>(a));
    QVERIFY(a != b);
    QCOMPARE(a->parent(), nullptr);
    QCOMPARE(eval(*engine, "a.pctOfBaseline").toNumber(), 25.0);
    // Only a was given 25, so 0 here shows that the two experiments share no state.
    QCOMPARE(eval(*engine, "b.pctOfBaseline").toNumber(), 0.0);
    QCOMPARE(eval(*engine, "a.flowSource").toNumber(), double(Bubblepoint::FsCorrected));
    QCOMPARE(QJSEngine::objectOwnership(a), QJSEngine::JavaScriptOwnership);

    QPointer<QObject> global = eval(*engine, "Bubblepoint").toQObject();
    // Drops the script's only reference to a; b stays reachable through its variable and must
    // survive the collection.
    eval(*engine, "a = null");
    engine->jsEngine()->collectGarbage();
    // The collector leaves the deletion of a QObject to the event loop, so the check has to keep
    // processing events until it happens.
    QTRY_VERIFY(!a);
    QVERIFY(b);
    QVERIFY(global);
    engine.reset();
    QTRY_VERIFY(!b);
    QVERIFY(!global);
}

// A compiled statement writes `undefined` for an empty parameter field: that unsets the
// parameter instead of throwing.
void tst_BubblepointSingleton::unsetFieldsFromScripts()
{
    // Both evaluations below use this one fixture, which is why the second can still reach v.
    stest::ScriptFixture f;
    auto p = f.parameter(QStringLiteral("pressure"));
    const QJSValue outcome = f.eval(
        "var v = Bubblepoint.newExperiment(); v.xdata = pressure; var before = v.xdata.handle;"
        "v.xdata = undefined; v.ydata = undefined; v.result = undefined;"
        "[Number(before), Number(v.xdata.handle)]");
    QVERIFY2(!outcome.isError(), qPrintable(outcome.toString()));
    // The handle read before the reset proves that xdata was really set, so the 0 after it comes
    // from writing undefined.
    QCOMPARE(outcome.property(0).toNumber(), double(p->handle()));
    QCOMPARE(outcome.property(1).toNumber(), 0.0);
    // With its fields unset the run only warns: it throws nothing and bp reads 0.
    QTest::ignoreMessage(QtWarningMsg,
                         "BubblepointExperiment::initialize [bp] Error: Missing y data");
    const QJSValue run = f.eval("v.bubblepoint(); v.bp");
    QVERIFY2(!run.isError(), qPrintable(run.toString()));
    QCOMPARE(run.toNumber(), 0.0);
}

void tst_BubblepointSingleton::qmlSingleton()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport app.bubblepoint 1.0\nQtObject {\n"
                      "  property real y: Bubblepoint.evaluate(Bubblepoint.FnLinear, [0, 1, 2, 1], 3)\n"
                      "  property string text: Bubblepoint.modelExpression(Bubblepoint.FnGaussian)\n"
                      "  property int corner: Bubblepoint.MethodCornerAdaptive\n"
                      "  property int original: Bubblepoint.FsOriginal\n"
                      "  property var single: Bubblepoint\n"
                      "  property var experiment: Bubblepoint.newExperiment()\n"
                      "}",
                      QUrl());
    // Destroyed before the component and the engine, being declared after them. create() returns
    // null if the document does not compile, and the component then holds the reason.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("y").toDouble(), 7.0);
    QCOMPARE(object->property("text").toString(), QString("exp(-x^2)"));
    QCOMPARE(object->property("corner").toInt(), 2);
    QCOMPARE(object->property("original").toInt(), 0);
    auto *single = qvariant_cast<QObject *>(object->property("single"));
    QVERIFY(qobject_cast<Bubblepoint *>(single));
    QCOMPARE(single->parent(), nullptr);
    const int id = qmlTypeId("app.bubblepoint", 1, 0, "Bubblepoint");
    QVERIFY(id >= 0);
    // The object QML code sees must be the very one the engine hands to C++, not a second
    // instance.
    QCOMPARE(engine.singletonInstance<Bubblepoint *>(id), single);
    auto *experiment = qvariant_cast<QObject *>(object->property("experiment"));
    QVERIFY(qobject_cast<BubblepointExperiment *>(experiment));
}

QTEST_MAIN(tst_BubblepointSingleton)

#include "tst_bubblepointsingleton.moc"
