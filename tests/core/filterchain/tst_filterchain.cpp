/*
 * Tests the filter chain, which converts a parameter's raw value to its engineering value and back
 * by running a list of filters. Small filters that log their calls show which filter ran, in what
 * order and for which stage. A test clock supplies the time stamps, and the chain's two timers are
 * found by name, so most deferred runs are triggered or drained without waiting. Further tests
 * connect the chain to a parameter and a recording device, which show what is stored, signalled
 * and written. The rest cover JSON in its present and older form, and QML.
 */
#include "../paramtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/filters/filterlowpass.h"
#include "zel/core/filters/filterscale.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/script/filterexpr.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QJsonDocument>
#include <QProperty>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace zel;
using ztest::CoreFixture;
using ztest::setTime;
using ztest::settle;

namespace {

QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Anything but RawToValue is logged as "V". The letter tells which way the value travels, not
// whether apply or inverse was called.
QString stageName(Filter::Direction stage)
{
    return stage == Filter::RawToValue ? QStringLiteral("R") : QStringLiteral("V");
}

// apply: x * factor + offset; inverse: (x - offset) / factor. Logs every call with its stage;
// can refuse (return an invalid value) while value becomes raw.
class TagFilter : public Filter
{
    Q_OBJECT

public:
    Q_INVOKABLE TagFilter(QObject *parent, zel::Context *context)
        : Filter(parent, context)
    {
    }
    // The log may be null, which turns logging off. The factor must not be 0, because the inverse
    // divides by it. A filter appended to a chain belongs to the chain's list and needs no delete
    // in the test.
    TagFilter(const QString &tag, QStringList *log, double factor = 1, double offset = 0)
        : Filter(nullptr, nullptr)
        , tag(tag)
        , log(log)
        , factor(factor)
        , offset(offset)
    {
    }

    using Filter::filterApply;
    using Filter::filterInverse;
    // With factor 2 and offset 10, 3 becomes 16 and the inverse gives (16 - 10) / 2 = 3. The call
    // is logged before the refusal, so a refused call still appears in the log.
    QVariant filterApply(const QVariant &value, Direction stage) override
    {
        if (log)
            log->append(tag + ".apply " + stageName(stage));
        if (refuseValueToRaw && stage == ValueToRaw)
            return {};
        return value.toDouble() * factor + offset;
    }
    QVariant filterInverse(const QVariant &value, Direction stage) override
    {
        if (log)
            log->append(tag + ".inverse " + stageName(stage));
        if (refuseValueToRaw && stage == ValueToRaw)
            return {};
        return (value.toDouble() - offset) / factor;
    }
    // The log entry comes before the callback, so it is there even when the callback removes
    // filters from the chain that is being reset.
    void resetState() override
    {
        if (log)
            log->append(tag + ".reset");
        if (onReset)
            onReset();
    }

    QString tag;
    // Lets a test run code in the middle of a chain's reset, such as a script that changes the
    // filter list.
    std::function<void()> onReset;
    QStringList *log = nullptr;
    double factor = 1;
    double offset = 0;
    bool refuseValueToRaw = false;
};

// Looks among the chain's direct children, so a timer inside one of its filters cannot be taken
// for it. Null if there is no such timer, which timerRestartedByForwardPasses checks first.
QTimer *applyTimer(FilterChain &chain)
{
    return chain.findChild<QTimer *>("applyTimer", Qt::FindDirectChildrenOnly);
}

QTimer *inverseTimer(FilterChain &chain)
{
    return chain.findChild<QTimer *>("inverseTimer", Qt::FindDirectChildrenOnly);
}

// Runs what the timer runs when it expires, without waiting for it.
void fire(QTimer *timer)
{
    // Called by name because timeout is a private signal, which code outside QTimer cannot emit
    // directly.
    QVERIFY(QMetaObject::invokeMethod(timer, "timeout"));
}

// Creates the chain as a component of the parameter, which is how the chain gets to know the
// parameter whose values it converts.
FilterChain *chainOf(Parameter &p)
{
    return qobject_cast<FilterChain *>(p.createComponent(Parameter::CID_FilterChain));
}

} // namespace

// Qt Test calls init() before and cleanup() after every test function and data row; the other
// slots run in the order they are declared.
class tst_FilterChain : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Any warning fails the test unless it was announced beforehand with ignoreMessage().
        QTest::failOnWarning(QRegularExpression(".*"));
        // Gives every row the same start, so the expected time stamps can be written as plain
        // numbers from 1000 on.
        setTime(1000);
    }
    // Also runs after a failed test, so a fixed time does not leak into the next one.
    void cleanup() { TimeBase::resetTestClock(); }

    void emptyChainPassesThrough();
    void passesAndStages_data();
    void passesAndStages();
    void nonFiltersArePassedOver();
    void scriptRemovesFiltersWhilePassRuns_data();
    void scriptRemovesFiltersWhilePassRuns();
    void timerRestartedByForwardPasses();
    void applyIntervalProperty();
    void periodicReapplication();
    void triggersCoalesce();
    void forwardPassPushesPendingApplyBack();
    void updateNow_data();
    void updateNow();
    void refusedRawIsNotStoredNorSynced_data();
    void refusedRawIsNotStoredNorSynced();
    void clientRoleChangesNothing();
    void withoutParameter();
    void filterConnectionsFollowTheList();
    void filterFindsChainAndParameter();
    void directionProperty();

    void jsonRoundTrip();
    void jsonOlderArrayForm();
    void jsonRefusesWhatIsNoFilter_data();
    void jsonRefusesWhatIsNoFilter();
    void jsonBadKeys_data();
    void jsonBadKeys();
    void parameterIntegration();
    void writeThroughStatefulChain_data();
    void writeThroughStatefulChain();
    void reapplicationFollowsTheLastForwardPass();
    void burstOfWritesRestartsTheApplyTimerOnce();
    void qmlTypes();
};

void tst_FilterChain::emptyChainPassesThrough()
{
    FilterChain chain;
    QCOMPARE(chain.filterRawToValue(QVariant("x")), QVariant("x"));
    QCOMPARE(chain.filterValueToRaw(QVariant(3)), QVariant(3));
    // An invalid value stays invalid and is not turned into 0 or an empty text on the way.
    QCOMPARE(chain.filterValueToRaw(QVariant()), QVariant());
    chain.setDirection(Filter::ValueToRaw);
    QCOMPARE(chain.filterRawToValue(QVariant(2.5)), QVariant(2.5));
    QCOMPARE(chain.filterValueToRaw(QVariant(true)), QVariant(true));
    QCOMPARE(chain.filters()->parent(), &chain);
    // The list owns its entries, which is why the tests append filters made with new and do not
    // delete them.
    QVERIFY(chain.filters()->objectOwnership());
}

void tst_FilterChain::passesAndStages_data()
{
    // The direction says which way the chain is written. A pass that way applies the filters first
    // to last: 3 * 2 = 6, then 6 + 10 = 16. A pass the other way inverts them last to first: 16 -
    // 10 = 6, then 6 / 2 = 3. The stage letter follows the pass, so the same apply call gets "R"
    // in a raw chain and "V" in a value chain.
    QTest::addColumn<Filter::Direction>("direction");
    QTest::addColumn<bool>("rawToValue");
    QTest::addColumn<double>("input");
    QTest::addColumn<double>("output");
    QTest::addColumn<QStringList>("calls");

    // A: x * 2, B: x + 10.
    QTest::newRow("raw-chain raw→value")
        << Filter::RawToValue << true << 3.0 << 16.0 << QStringList { "A.apply R", "B.apply R" };
    QTest::newRow("raw-chain value→raw") << Filter::RawToValue << false << 16.0 << 3.0
                                         << QStringList { "B.inverse V", "A.inverse V" };
    QTest::newRow("value-chain raw→value") << Filter::ValueToRaw << true << 16.0 << 3.0
                                           << QStringList { "B.inverse R", "A.inverse R" };
    QTest::newRow("value-chain value→raw")
        << Filter::ValueToRaw << false << 3.0 << 16.0 << QStringList { "A.apply V", "B.apply V" };
}

void tst_FilterChain::passesAndStages()
{
    QFETCH(Filter::Direction, direction);
    QFETCH(bool, rawToValue);
    QFETCH(double, input);
    QFETCH(double, output);
    QFETCH(QStringList, calls);

    QStringList log;
    FilterChain chain;
    chain.setDirection(direction);
    // The order of appending matters: with B first, 3 would become (3 + 10) * 2 = 26 and not 16.
    chain.filters()->append(new TagFilter("A", &log, 2));
    chain.filters()->append(new TagFilter("B", &log, 1, 10));
    const QVariant result
        = rawToValue ? chain.filterRawToValue(input) : chain.filterValueToRaw(input);
    QCOMPARE(result.toDouble(), output);
    QCOMPARE(log, calls);
}

void tst_FilterChain::nonFiltersArePassedOver()
{
    QStringList log;
    FilterChain chain;
    chain.filters()->append(new TagFilter("A", &log, 2));
    // The list takes any object and even null, so every walk over it has to check what it meets.
    // Without that, the null entry would crash the pass.
    chain.filters()->append(new QObject);
    chain.filters()->append(nullptr);
    chain.filters()->append(new TagFilter("B", &log, 1, 1));
    // 1 * 2 + 1 = 3, and back again (3 - 1) / 2 = 1: the two entries in the middle change nothing.
    // The log then shows that a reset goes first to last.
    QCOMPARE(chain.filterRawToValue(1.0), QVariant(3.0));
    QCOMPARE(chain.filterValueToRaw(3.0), QVariant(1.0));
    chain.resetState();
    QCOMPARE(log,
             (QStringList { "A.apply R", "B.apply R", "B.inverse V", "A.inverse V", "A.reset",
                            "B.reset" }));
}

void tst_FilterChain::scriptRemovesFiltersWhilePassRuns_data()
{
    // The filters, first to last: "e" an expression filter that runs the script, else tag
    // filters A (x 10), B (x 100) and C (x 1000); A runs the script on reset.
    QTest::addColumn<QString>("layout");
    // The script's index counts in the list as it stands when the script runs. In "eAB", remove(2)
    // takes B out: the expression makes 1 + 1 = 2, A makes 20, and B is skipped.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("pass"); // "raw", "value" or "reset"
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("log");

    // A filter removed while the pass runs is skipped; the others run in their places.
    QTest::newRow("later-one") << "eAB" << "chain.filters.remove(2)" << "raw" << QVariant(1)
                               << QVariant(20.0) << QStringList { "A.apply R" };
    // A has already run when it is removed: 1 becomes 10, the expression gives 11, and B must
    // still get its turn and make 1100. A pass that kept a plain index into the shrinking list
    // would miss B.
    QTest::newRow("earlier-one") << "AeB" << "chain.filters.remove(0)" << "raw" << QVariant(1)
                                 << QVariant(1100.0) << QStringList { "A.apply R", "B.apply R" };
    QTest::newRow("last-one") << "AeB" << "chain.filters.remove(2)" << "raw" << QVariant(1)
                              << QVariant(11.0) << QStringList { "A.apply R" };
    // The expression filter goes too, in the middle of its own call: no value.
    QTest::newRow("all") << "AeB" << "chain.filters.clear()" << "raw" << QVariant(1) << QVariant()
                         << QStringList { "A.apply R" };
    // Runs last to first: B turns 1000 into 10, the expression removes A and gives 11, and A is
    // skipped although its turn was still to come.
    QTest::newRow("backwards") << "AeB" << "chain.filters.remove(0)" << "value"
                               << QVariant(1000) << QVariant(11.0)
                               << QStringList { "B.inverse V" };
    // A logs its reset and then removes B. C moves up one place in the list and still has to be
    // reset exactly once.
    QTest::newRow("reset") << "ABC" << "chain.filters.remove(1)" << "reset" << QVariant()
                           << QVariant() << QStringList { "A.reset", "C.reset" };
}

void tst_FilterChain::scriptRemovesFiltersWhilePassRuns()
{
    QFETCH(QString, layout);
    QFETCH(QString, script);
    QFETCH(QString, pass);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, log);

    CoreFixture f;
    QJSEngine *js = f.context.scriptEngine()->jsEngine();
    FilterChain chain;
    // Turns the periodic re-run off, so the passes seen here are those the test makes itself.
    chain.setApplyInterval(0);
    // The chain is on the stack and has no parent. Without this the script engine would take it
    // over in newQObject() and could delete it when collecting garbage.
    QJSEngine::setObjectOwnership(&chain, QJSEngine::CppOwnership);
    js->globalObject().setProperty("chain", js->newQObject(&chain));

    QStringList calls;
    // The comma operator runs the script first and then yields value + 1, so the list changes
    // while the expression filter is still at work.
    const QString step = "(" + script + ", value + 1)";
    for (const QChar c : layout) {
        if (c == 'e') {
            auto *e = new FilterExpr(nullptr, &f.context);
            (pass == "raw" ? e->setApplyExpression(step) : e->setInverseExpression(step));
            chain.filters()->append(e);
            continue;
        }
        const double factor = c == 'A' ? 10 : c == 'B' ? 100 : 1000;
        auto *t = new TagFilter(c, &calls, factor);
        // The engine pointer and the script text are captured by value, so the callback does not
        // depend on anything in this loop.
        if (c == 'A')
            t->onReset = [js, script] { js->evaluate(script); };
        chain.filters()->append(t);
    }

    QVariant result;
    if (pass == "raw")
        result = chain.filterRawToValue(input);
    else if (pass == "value")
        result = chain.filterValueToRaw(input);
    else
        chain.resetState();
    // Checked apart from the number, because an invalid variant also converts to 0 and could pass
    // for a real result. For a reset both are invalid.
    QCOMPARE(result.isValid(), expected.isValid());
    if (expected.isValid())
        QCOMPARE(result.toDouble(), expected.toDouble());
    QCOMPARE(calls, log);
}

void tst_FilterChain::timerRestartedByForwardPasses()
{
    FilterChain chain;
    QTimer *timer = applyTimer(chain);
    QVERIFY(timer);
    QVERIFY(timer->isSingleShot());
    QVERIFY(!timer->isActive());

    // In a chain with the default direction, value to raw is the backward pass; it must not start
    // the timer.
    chain.filterValueToRaw(1.0); // backward pass
    QVERIFY(!timer->isActive());
    chain.filterRawToValue(1.0);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);

    // In a chain written towards the device the forward pass is value → raw.
    FilterChain valueChain;
    valueChain.setDirection(Filter::ValueToRaw);
    valueChain.filterRawToValue(1.0);
    QVERIFY(!applyTimer(valueChain)->isActive());
    valueChain.filterValueToRaw(1.0);
    QVERIFY(applyTimer(valueChain)->isActive());

    FilterChain off;
    // An interval of 0 means no periodic re-run at all, and not one that runs without pause.
    off.setApplyInterval(0);
    off.filterRawToValue(1.0);
    QVERIFY(!applyTimer(off)->isActive());
}

void tst_FilterChain::applyIntervalProperty()
{
    FilterChain chain;
    QSignalSpy spy(&chain, &FilterChain::applyIntervalChanged);
    // This is the default, so neither a signal nor a start of the timer may follow.
    chain.setApplyInterval(1000);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!applyTimer(chain)->isActive());

    chain.setApplyInterval(0);
    QCOMPARE(spy.count(), 1);
    chain.filterRawToValue(1.0);
    QVERIFY(!applyTimer(chain)->isActive());
    // From 0 to 500 with nothing pending: the timer starts at once.
    chain.setApplyInterval(500);
    QCOMPARE(spy.count(), 2);
    QVERIFY(applyTimer(chain)->isActive());
    QCOMPARE(applyTimer(chain)->interval(), 500);

    // With a deferred apply pending the new interval does not replace the pending run.
    FilterChain pending;
    // Schedules a run for the next pass of the event loop, that is with interval 0. If the new 300
    // ms replaced it, a requested update would come late.
    pending.updateApply();
    pending.setApplyInterval(300);
    QCOMPARE(applyTimer(pending)->interval(), 0);
    QVERIFY(pending.applyPending());
}

void tst_FilterChain::periodicReapplication()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    auto *lowPass = new FilterLowPass(nullptr, &f.context);
    // With a time constant of 1 s and steps of 1 s, the output moves by 1 - e^-1 of the distance
    // in a step, about 63 %.
    lowPass->setRcTime(1);
    chain->filters()->append(lowPass);

    p.setRaw(10.0);
    // Runs the first forward pass, which starts the low-pass at its input of 10 and also starts
    // the timer checked below.
    p.updateValueFromRaw(1000);
    QCOMPARE(p.value(), QVariant(10.0));
    p.setRaw(20.0); // a new raw value without a value update
    QVERIFY(applyTimer(*chain)->isActive());

    // The re-run takes the raw value through the filters and stamps it with the current time.
    setTime(1001);
    fire(applyTimer(*chain));
    QCOMPARE(p.value(), QVariant(10.0)); // the previous input held during the last second
    QCOMPARE(p.valueUpdateTime(), 1001.0);
    QVERIFY(applyTimer(*chain)->isActive());
    QCOMPARE(applyTimer(*chain)->interval(), 1000);

    setTime(1002);
    fire(applyTimer(*chain));
    // The 20 that the filter took in at 1001 has now been held for one second: 20 - 10 * e^-1 is
    // about 16.32.
    QCOMPARE(p.value().toDouble(), 20 - 10 * std::exp(-1.0));
    QCOMPARE(p.valueUpdateTime(), 1002.0);
    // In a chain written from raw to value, a re-run recomputes the value alone. It must neither
    // write to the device nor mark the parameter as synced.
    QCOMPARE(f.device.writes.count(), 0);
    QCOMPARE(p.lastSyncTime(), 0.0);
}

void tst_FilterChain::triggersCoalesce()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    QStringList log;
    auto *a = new TagFilter("A", &log, 2);
    chain->filters()->append(a);
    p.setRaw(4.0);

    // Three requests before the event loop gets its turn have to end in one run, so a filter may
    // ask as often as it likes.
    emit a->triggerApplyFilter();
    emit a->triggerApplyFilter();
    emit a->triggerApplyFilter();
    QVERIFY(chain->applyPending());
    // Interval 0 runs the apply on the next pass of the event loop. The log is still empty, so the
    // signal itself computes nothing.
    QCOMPARE(applyTimer(*chain)->interval(), 0);
    QVERIFY(log.isEmpty());
    settle();
    QCOMPARE(log, QStringList { "A.apply R" });
    QCOMPARE(p.value(), QVariant(8.0));
    QVERIFY(!chain->applyPending());
    // The run was a forward pass: the periodic re-run follows.
    QCOMPARE(applyTimer(*chain)->interval(), 1000);

    log.clear();
    emit a->triggerInverseFilter();
    emit a->triggerInverseFilter();
    QVERIFY(chain->inversePending());
    settle();
    // An inverse request runs two passes: the raw value is made from the value, and then the value
    // is made again from that raw value. Two requests give this pair once.
    QCOMPARE(log, (QStringList { "A.inverse V", "A.apply R" }));
    QVERIFY(!chain->inversePending());
}

void tst_FilterChain::forwardPassPushesPendingApplyBack()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    QStringList log;
    chain->filters()->append(new TagFilter("A", &log, 2));

    chain->updateApply();
    // The explicit pass restarts the timer with the full interval. The request is not dropped: its
    // flag stays set, and it is met when the timer expires.
    chain->filterRawToValue(1.0);
    QCOMPARE(applyTimer(*chain)->interval(), 1000);
    QVERIFY(chain->applyPending());
    settle();
    QCOMPARE(log.count(), 1); // only the explicit pass
    // Further requests wait for the pending run.
    chain->updateApply();
    QCOMPARE(applyTimer(*chain)->interval(), 1000);

    // Stands in for the second of waiting. The run adds one call to the log and clears the flag.
    fire(applyTimer(*chain));
    QCOMPARE(log.count(), 2);
    QVERIFY(!chain->applyPending());
}

void tst_FilterChain::updateNow_data()
{
    QTest::addColumn<Filter::Direction>("direction");
    QTest::addColumn<bool>("apply");
    QTest::addColumn<double>("raw");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("synced");
    QTest::addColumn<QStringList>("calls");

    // Raw starts at 3, the value at 100; the filter doubles on its forward operation.
    QTest::newRow("raw-chain apply: value from raw")
        << Filter::RawToValue << true << 3.0 << 6.0 << false << QStringList { "A.apply R" };
    QTest::newRow("raw-chain inverse: raw from value")
        << Filter::RawToValue << false << 50.0 << 100.0 << true
        << QStringList { "A.inverse V", "A.apply R" };
    QTest::newRow("value-chain apply: raw from value")
        << Filter::ValueToRaw << true << 200.0 << 100.0 << true
        << QStringList { "A.apply V", "A.inverse R" };
    QTest::newRow("value-chain inverse: value from raw")
        << Filter::ValueToRaw << false << 3.0 << 1.5 << false << QStringList { "A.inverse R" };
}

void tst_FilterChain::updateNow()
{
    QFETCH(Filter::Direction, direction);
    QFETCH(bool, apply);
    QFETCH(double, raw);
    QFETCH(double, value);
    QFETCH(bool, synced);
    QFETCH(QStringList, calls);

    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    QStringList log;
    chain->filters()->append(new TagFilter("A", &log, 2));
    // Set after the filter was appended; changing the direction recomputes nothing, so the start
    // values below are not disturbed.
    chain->setDirection(direction);
    p.setRaw(3.0);
    // Sets the value and its time directly, leaving raw at 3. The two sides do not fit together on
    // purpose, so the results show which of them was the source.
    p.setValueInternal(100.0, 900);

    setTime(1005);
    if (apply)
        chain->updateApplyNow();
    else
        chain->updateInverseNow();
    QCOMPARE(p.raw().toDouble(), raw);
    QCOMPARE(p.value().toDouble(), value);
    QCOMPARE(p.valueUpdateTime(), 1005.0);
    // 0 stands for a parameter that was never synced. Whenever raw is recomputed, the sync time
    // has to be the clock's 1005.
    QCOMPARE(p.lastSyncTime(), synced ? 1005.0 : 0.0);
    QCOMPARE(log, calls);
    if (synced) {
        // The write to the device is deferred to the event loop, so it is counted after settling.
        // One update must give one write, carrying the final raw value.
        settle();
        QCOMPARE(f.device.writes.count(), 1);
        QCOMPARE(f.device.writes.first().raw.toDouble(), raw);
    }
}

void tst_FilterChain::refusedRawIsNotStoredNorSynced_data()
{
    QTest::addColumn<Filter::Direction>("direction");
    QTest::addColumn<bool>("apply");
    QTest::newRow("raw-chain inverse") << Filter::RawToValue << false;
    QTest::newRow("value-chain apply") << Filter::ValueToRaw << true;
}

void tst_FilterChain::refusedRawIsNotStoredNorSynced()
{
    QFETCH(Filter::Direction, direction);
    QFETCH(bool, apply);

    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    auto *a = new TagFilter("A", nullptr, 2);
    // Makes the filter return an invalid value whenever a value is turned into raw, in either
    // chain direction. The way from raw to value still works.
    a->refuseValueToRaw = true;
    chain->filters()->append(a);
    chain->setDirection(direction);
    p.setRaw(3.0);
    p.setValueInternal(100.0, 900);
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);

    if (apply)
        chain->updateApplyNow();
    else
        chain->updateInverseNow();
    // The old raw value must survive the refusal. Storing the invalid result would lose it and
    // could send it on to the device.
    QCOMPARE(p.raw(), QVariant(3.0));
    QCOMPARE(rawChanged.count(), 0);
    QCOMPARE(p.lastSyncTime(), 0.0);
    // The value follows the raw value that stays.
    QCOMPARE(p.value().toDouble(), direction == Filter::RawToValue ? 6.0 : 1.5);
    settle();
    QCOMPARE(f.device.writes.count(), 0);
}

void tst_FilterChain::clientRoleChangesNothing()
{
    CoreFixture f;
    // Set before the parameter and its chain exist, so they act as a client from the start.
    f.net.setRole(Net::Client);
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    chain->filters()->append(new TagFilter("A", nullptr, 2));
    p.setRaw(3.0);
    p.setValueInternal(100.0, 900);

    // The second round is the real check: if the first had left a flag set, the new request would
    // count as pending already and its timer would not start.
    for (int round = 0; round < 2; ++round) {
        chain->updateApply();
        chain->updateInverse();
        // Every round's requests are scheduled anew: the pending flags were cleared.
        QCOMPARE(applyTimer(*chain)->interval(), 0);
        QVERIFY(applyTimer(*chain)->isActive());
        QVERIFY(inverseTimer(*chain)->isActive());
        settle();
        QVERIFY(!chain->applyPending());
        QVERIFY(!chain->inversePending());
        QCOMPARE(p.raw(), QVariant(3.0));
        // The chain would make 6 from raw 3. As the value stays 100 and its time 900, the run has
        // ended without touching the parameter.
        QCOMPARE(p.value(), QVariant(100.0));
        QCOMPARE(p.valueUpdateTime(), 900.0);
    }
    // In this direction it is apply that would write raw, so both calls are tried here as well.
    chain->setDirection(Filter::ValueToRaw);
    chain->updateApplyNow();
    chain->updateInverseNow();
    QCOMPARE(p.raw(), QVariant(3.0));
    QCOMPARE(p.value(), QVariant(100.0));
    QCOMPARE(p.lastSyncTime(), 0.0);
}

void tst_FilterChain::withoutParameter()
{
    QObject owner;
    // The parent is a plain object and not a parameter, so an update has nothing to read from or
    // store to.
    auto *chain = new FilterChain(&owner);
    QStringList log;
    chain->filters()->append(new TagFilter("A", &log, 2));
    chain->updateApply();
    chain->updateInverse();
    settle();
    chain->updateApplyNow();
    chain->updateInverseNow();
    // The filters are not even called. For a filter with state, such as a low-pass, a run without
    // a real input would spoil what it has stored.
    QVERIFY(log.isEmpty());
    QCOMPARE(chain->parameter(), nullptr);
    // Conversions work all the same.
    QCOMPARE(chain->filterRawToValue(2.0), QVariant(4.0));
}

void tst_FilterChain::filterConnectionsFollowTheList()
{
    FilterChain chain;
    auto *a = new TagFilter("A", nullptr);
    chain.filters()->append(a);
    emit a->triggerApplyFilter();
    QVERIFY(chain.applyPending());
    // Runs the pending apply and clears its flag; without it the checks below would see the old
    // request.
    settle();

    // Takes the filter out of the list without deleting it, so the test may still emit its signals
    // and has to delete it afterwards.
    QVERIFY(chain.filters()->take(a));
    emit a->triggerApplyFilter();
    emit a->triggerInverseFilter();
    QVERIFY(!chain.applyPending());
    QVERIFY(!chain.inversePending());
    delete a;

    // Put in its place by set(): connected once.
    auto *b = new TagFilter("B", nullptr);
    // Makes a place for set() to fill, since set() replaces an existing entry. The chain has to
    // connect the filter on this path just as it does after an append.
    chain.filters()->append(nullptr);
    chain.filters()->set(0, b);
    emit b->triggerInverseFilter();
    QVERIFY(chain.inversePending());
}

void tst_FilterChain::filterFindsChainAndParameter()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    auto *a = new TagFilter("A", nullptr);
    chain->filters()->append(a);
    // The filter sits below the list, the list below the chain and the chain below the parameter.
    // The filter finds chain and parameter this way, without being told about them.
    QCOMPARE(a->parent(), chain->filters());
    QCOMPARE(a->chain(), chain);
    QCOMPARE(a->parameter(), &p);
    QCOMPARE(chain->parameter(), &p);
    QCOMPARE(p.filterChain(), chain);

    // A chain without a parameter: the filter still finds the chain, and asking for the parameter
    // gives null.
    FilterChain loose;
    auto *b = new TagFilter("B", nullptr);
    loose.filters()->append(b);
    QCOMPARE(b->chain(), &loose);
    QCOMPARE(b->parameter(), nullptr);
}

void tst_FilterChain::directionProperty()
{
    FilterChain chain;
    QSignalSpy spy(&chain, &FilterChain::directionChanged);
    // setProperty() reports success even when the value is the same, so it is the spy that shows
    // that nothing changed.
    QVERIFY(chain.setProperty("direction", QVariant::fromValue(Filter::RawToValue)));
    QCOMPARE(spy.count(), 0);
    QVERIFY(chain.setProperty("direction", QVariant::fromValue(Filter::ValueToRaw)));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(chain.direction(), Filter::ValueToRaw);
    QVERIFY(!applyTimer(chain)->isActive()); // nothing is recomputed
}

void tst_FilterChain::jsonRoundTrip()
{
    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    FilterChain chain;
    auto *scale = new FilterScale(nullptr, &f.context);
    scale->setObjectName("gain");
    scale->setScale(2.5);
    chain.filters()->append(scale);
    chain.filters()->append(new FilterLowPass(nullptr, &f.context));
    chain.setDirection(Filter::ValueToRaw);
    chain.setApplyInterval(500);

    const QJsonObject json = context.toJson(&chain).toObject();
    // The chain writes its direction as a number. A filter without a name still writes an empty
    // "objectName", and "rcTime" shows the default of 0.5. The order of the filters must be kept,
    // as it decides the result of a pass.
    QCOMPARE(json, parse(R"({"@type": "zel::FilterChain", "direction": 1, "applyInterval": 500,
                       "filters": [{"@type": "zel::FilterScale", "objectName": "gain", "scale": 2.5},
                                   {"@type": "zel::FilterLowPass", "objectName": "", "rcTime": 0.5}]})"));

    FilterChain copy;
    QSignalSpy direction(&copy, &FilterChain::directionChanged);
    context.fromJson(&copy, json);
    // The copy starts in the other direction, so a correct read changes it once and signals once.
    QCOMPARE(direction.count(), 1);
    QCOMPARE(copy.direction(), Filter::ValueToRaw);
    QCOMPARE(copy.applyInterval(), 500);
    // Setting an interval on a chain with nothing pending starts the timer, and reading it from
    // JSON has the same effect.
    QVERIFY(applyTimer(copy)->isActive());
    QCOMPARE(copy.filters()->length(), 2);
    auto *loaded = qobject_cast<FilterScale *>(copy.filters()->get(0));
    QVERIFY(loaded);
    // The context is not part of the JSON; the factory that makes the filter has to supply it.
    QCOMPARE(loaded->context(), &f.context);
    QCOMPARE(loaded->chain(), &copy);
    QCOMPARE(context.toJson(&copy).toObject(), json);
    // The loaded filters ask their new chain for updates.
    emit loaded->triggerApplyFilter();
    QVERIFY(copy.applyPending());
}

void tst_FilterChain::jsonOlderArrayForm()
{
    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    FilterChain chain;
    chain.filters()->append(new FilterScale(nullptr, &f.context));
    // Becomes null when the filter is deleted, which shows that reading replaces the old entries
    // and does not merely unlink them.
    QPointer<QObject> old = chain.filters()->get(0);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Missing type for.*NoSuchFilter"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Unable to find type information for.*NoSuchFilter"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Refused type \"zel::PIDController\""));
    // The older form is a bare array of filters. The second and third entries cannot be used and
    // are dropped with a warning, and the ones after them must still be read.
    const QJsonArray array { parse(R"({"@type": "zel::FilterScale", "scale": 3})"),
                             parse(R"({"@type": "zel::PIDController"})"),
                             parse(R"({"@type": "NoSuchFilter"})"),
                             parse(R"({"@type": "zel::FilterLowPass", "rcTime": 2})") };
    context.fromJson(&chain, array);
    QVERIFY(old.isNull());
    // The dropped entries leave no gaps: the low-pass was fourth in the array and is now at index
    // 1.
    QCOMPARE(chain.filters()->length(), 2);
    QCOMPARE(qobject_cast<FilterScale *>(chain.filters()->get(0))->scale(), 3.0);
    QCOMPARE(qobject_cast<FilterLowPass *>(chain.filters()->get(1))->rcTime(), 2.0);
    // The array has no place for direction and interval, so both keep their defaults.
    QCOMPARE(chain.direction(), Filter::RawToValue);
    QCOMPARE(chain.applyInterval(), 1000);
    QCOMPARE(chain.findChildren<PIDController *>().count(), 0);
    // The scale makes 2 * 3 = 6, and the low-pass starts at its first input, so 6 comes out
    // unchanged.
    QCOMPARE(chain.filterRawToValue(2.0), QVariant(6.0));
}

void tst_FilterChain::jsonRefusesWhatIsNoFilter_data()
{
    QTest::addColumn<bool>("olderForm");
    QTest::newRow("filters-key") << false;
    QTest::newRow("older-array-form") << true;
}

void tst_FilterChain::jsonRefusesWhatIsNoFilter()
{
    // A hand-edited file must not smuggle a live parameter or controller in as a filter.
    QFETCH(bool, olderForm);
    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    FilterChain chain;
    // Notes insertions as they happen, so a parameter that was created, registered and removed
    // again would be seen too. Looking at the end result alone would miss it.
    QSignalSpy named(f.context.namedParameters(), &QAbstractItemModel::rowsInserted);
    const QJsonArray filters { parse(R"({"@type": "zel::FilterScale", "scale": 3})"),
                               parse(R"({"@type": "zel::Parameter", "name": "Intruder"})"),
                               parse(R"({"@type": "zel::Controller", "name": "Boss"})"),
                               parse(R"({"@type": "zel::FilterLowPass", "rcTime": 2})") };
    // A plain string has to match the whole message, so the wording is checked in full, including
    // the refused and the expected type.
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::JsonContext::constructFromJson Refused type \"zel::Parameter\" "
                         "where zel::Filter is expected");
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::JsonContext::constructFromJson Refused type \"zel::Controller\" "
                         "where zel::Filter is expected");
    if (olderForm)
        context.fromJson(&chain, filters);
    else
        context.fromJson(&chain, QJsonObject { { "filters", filters } });

    QCOMPARE(chain.filters()->length(), 2);
    QVERIFY(qobject_cast<FilterScale *>(chain.filters()->get(0)));
    QVERIFY(qobject_cast<FilterLowPass *>(chain.filters()->get(1)));
    // The refusal comes before construction: no parameter was announced, none can be found by its
    // name, and no controller has joined the context.
    QCOMPARE(named.count(), 0);
    QCOMPARE(f.context.lookupByName("Intruder"), nullptr);
    QCOMPARE(f.context.controllers()->length(), 0);
    QVERIFY(chain.findChildren<Parameter *>().isEmpty());
    QVERIFY(chain.findChildren<Controller *>().isEmpty());
}

void tst_FilterChain::jsonBadKeys_data()
{
    QTest::addColumn<QString>("json");
    // Empty if the row expects no warning; then any warning at all fails the test.
    QTest::addColumn<QString>("warning");

    QTest::newRow("filters-text") << R"({"filters": "x"})"
                                  << "Invalid value for \"filters\"";
    QTest::newRow("filters-null") << R"({"filters": null})"
                                  << "Invalid value for \"filters\"";
    // Directions are numbers in the JSON and 5 is none of them. It must be refused, not cast to
    // the enum.
    QTest::newRow("direction-out-of-range") << R"({"direction": 5})"
                                            << "Invalid value for \"direction\"";
    QTest::newRow("direction-text") << R"({"direction": "up"})"
                                    << "Invalid value for \"direction\"";
    QTest::newRow("interval-text") << R"({"applyInterval": "fast"})"
                                   << "Invalid value for \"applyInterval\"";
    QTest::newRow("interval-negative") << R"({"applyInterval": -1})"
                                       << "Invalid value for \"applyInterval\"";
    QTest::newRow("interval-far-below") << R"({"applyInterval": -2147483648})"
                                        << "Invalid value for \"applyInterval\"";
    QTest::newRow("not-an-object") << R"("chain")"
                                   << "Expected an object or an array";
    QTest::newRow("missing-keys") << "{}" << QString();
}

void tst_FilterChain::jsonBadKeys()
{
    QFETCH(QString, json);
    QFETCH(QString, warning);

    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    FilterChain chain;
    chain.filters()->append(new FilterScale(nullptr, &f.context));
    // Direction and interval are set to something other than their defaults, so a bad key that
    // resets them is noticed as well as one that is accepted.
    chain.setDirection(Filter::ValueToRaw);
    chain.setApplyInterval(300);

    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("zel::FilterChain::fromJson.*"
                                                + QRegularExpression::escape(warning)));
    // QJsonDocument holds an object or an array at its top, so a bare text such as "chain" is
    // wrapped in an array and taken out again as a value.
    const QJsonValue value = QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0);
    context.fromJson(&chain, value);
    // A bad value leaves everything as it was. For "filters" this means that the old list is not
    // cleared before the new value has been checked.
    QCOMPARE(chain.filters()->length(), 1);
    QCOMPARE(chain.direction(), Filter::ValueToRaw);
    QCOMPARE(chain.applyInterval(), 300);
}

void tst_FilterChain::parameterIntegration()
{
    CoreFixture f;
    JsonContext context(&f.factories, &f.names);
    Parameter p(&f.device, 0, 0, "Flow");
    context.fromJson(&p, parse(R"({"name": "Flow", "components": {"CID_FilterChain":
        {"@type": "zel::FilterChain", "applyInterval": 0,
         "filters": [{"@type": "zel::FilterScale", "objectName": "k", "scale": 10}]}}})"));
    // Fetched and not created: the component must already be there from reading the JSON.
    FilterChain *chain = qobject_cast<FilterChain *>(p.getComponent(Parameter::CID_FilterChain));
    QVERIFY(chain);
    QCOMPARE(chain->filters()->length(), 1);
    QCOMPARE(f.names.lookup(&Filter::staticMetaObject, "k"), chain->filters()->get(0));

    // A raw value from the device arrives as engineering value.
    p.setRawRead(5);
    p.updateValueFromRaw(1000);
    // 5 * 10 = 50, stamped with the time handed in.
    QCOMPARE(p.value(), QVariant(50.0));
    QCOMPARE(p.valueUpdateTime(), 1000.0);

    // An assigned engineering value goes to the device as raw value.
    p.assignValue(120, Parameter::WfDefault, 1001);
    QCOMPARE(p.raw(), QVariant(12.0));
    QCOMPARE(p.value(), QVariant(120.0));
    settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(12.0));

    // And the chain is written with the parameter.
    const QJsonObject written = context.toJson(&p).toObject();
    QCOMPARE(written.value("components")
                 .toObject()
                 .value("CID_FilterChain")
                 .toObject()
                 .value("@type")
                 .toString(),
             "zel::FilterChain");
}

void tst_FilterChain::writeThroughStatefulChain_data()
{
    QTest::addColumn<Filter::Direction>("direction");
    QTest::addColumn<bool>("assignRaw");
    // A "raw", "value" or "poll" line stands for a real change, so a missing one is part of the
    // expectation. First row: the second write makes raw 9 / 2 = 4.5, but the low-pass still holds
    // 4 and the value stays, so only the time follows. The third write leaves raw at 4.5, and the
    // value moves to 9 - 5 * e^-1 = 7.16060279.
    QTest::addColumn<QStringList>("expected");

    // A: x * 2; L: a low-pass of 1 s. Writes of 4, 9, 9 at 1000, 1001, 1002 s. The low-pass
    // starts at its first input and then holds the previous input for the elapsed second, so
    // the second write leaves its output alone and the third moves it by (1 - e^-1) of the
    // step; its inverse gives back its last input.
    QTest::newRow("raw-chain assignValue")
        << Filter::RawToValue << false
        << QStringList { "L.inverse V", "A.inverse V", "raw 2", "A.apply R", "L.apply R",
                         "value 4", "time 1000", "poll 4",
                         "L.inverse V", "A.inverse V", "raw 4.5", "A.apply R", "L.apply R",
                         "time 1001",
                         "L.inverse V", "A.inverse V", "A.apply R", "L.apply R",
                         "value 7.16060279", "time 1002", "poll 7.16060279" };
    // Raw is given, so no inverse runs. Raw 9 feeds 18 into the low-pass, which holds 8 for the
    // second write and reaches 18 - 10 * e^-1 = 14.3212056 with the third. That write repeats raw
    // 9 and thus logs no "raw" line.
    QTest::newRow("raw-chain assignRaw")
        << Filter::RawToValue << true
        << QStringList { "raw 4", "A.apply R", "L.apply R", "value 8", "time 1000", "poll 8",
                         "raw 9", "A.apply R", "L.apply R", "time 1001",
                         "A.apply R", "L.apply R", "value 14.3212056", "time 1002",
                         "poll 14.3212056" };
    // Here the filters are applied on the way to raw. The second write feeds 18 into the low-pass,
    // which still gives 8, so raw does not change. On the way back its inverse returns the 18, and
    // A halves it to 9, the value that was assigned.
    QTest::newRow("value-chain assignValue")
        << Filter::ValueToRaw << false
        << QStringList { "A.apply V", "L.apply V", "raw 8", "L.inverse R", "A.inverse R",
                         "value 4", "time 1000", "poll 4",
                         "A.apply V", "L.apply V", "L.inverse R", "A.inverse R", "value 9",
                         "time 1001", "poll 9",
                         "A.apply V", "L.apply V", "raw 14.3212056", "L.inverse R",
                         "A.inverse R", "time 1002" };
    // The low-pass is never applied in this row, so it has no last input to give back and the
    // value is 0 from the first write on. Later writes change raw or the time, and the value stays
    // silent.
    QTest::newRow("value-chain assignRaw")
        << Filter::ValueToRaw << true
        << QStringList { "raw 4", "L.inverse R", "A.inverse R", "value 0", "time 1000",
                         "poll 0",
                         "raw 9", "L.inverse R", "A.inverse R", "time 1001",
                         "L.inverse R", "A.inverse R", "time 1002" };
}

// A write runs every filter once each way, and the parameter's signals come in the same order
// with the same values whatever the chain does to save work.
void tst_FilterChain::writeThroughStatefulChain()
{
    QFETCH(Filter::Direction, direction);
    QFETCH(bool, assignRaw);
    QFETCH(QStringList, expected);

    // A low-pass that logs its calls like the tag filters.
    class LoggingLowPass : public FilterLowPass
    {
    public:
        // A local class cannot have Q_OBJECT, so to the meta-object system this filter is a plain
        // FilterLowPass. The chain calls it through the virtuals, which is all the log needs.
        explicit LoggingLowPass(QStringList *log)
            : FilterLowPass(nullptr, nullptr)
            , log(log)
        {
        }
        using Filter::filterApply;
        using Filter::filterInverse;
        QVariant filterApply(const QVariant &value, Direction stage) override
        {
            log->append("L.apply " + stageName(stage));
            // Passed on to the real low-pass, because the expected numbers depend on its state.
            return FilterLowPass::filterApply(value, stage);
        }
        QVariant filterInverse(const QVariant &value, Direction stage) override
        {
            log->append("L.inverse " + stageName(stage));
            return FilterLowPass::filterInverse(value, stage);
        }
        QStringList *log;
    };

    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    chain->setDirection(direction);
    QStringList log;
    chain->filters()->append(new TagFilter("A", &log, 2));
    auto *lowPass = new LoggingLowPass(&log);
    lowPass->setRcTime(1);
    chain->filters()->append(lowPass);
    // Nine significant digits, as many as the expected texts have; more would bring rounding noise
    // into the comparison.
    const auto text = [](const QVariant &v) { return QString::number(v.toDouble(), 'g', 9); };
    // Connected after the setup, so the log starts with the first write.
    connect(&p, &Parameter::rawChanged, this, [&] { log.append("raw " + text(p.raw())); });
    connect(&p, &Parameter::valueChanged, this, [&] { log.append("value " + text(p.value())); });
    connect(&p, &Parameter::valueUpdateTimeChanged, this,
            [&] { log.append("time " + text(p.valueUpdateTime())); });
    connect(&p, &Parameter::pollChanged, this, [&] { log.append("poll " + text(p.poll())); });

    // The last input repeats the one before it. What still changes in the third write is due to
    // the elapsed time alone.
    const double inputs[] = { 4, 9, 9 };
    for (int i = 0; i < 3; ++i) {
        // The clock moves with the time stamp passed in, so the low-pass sees one second between
        // writes whichever of the two it goes by.
        setTime(1000 + i);
        if (assignRaw)
            p.assignRaw(inputs[i], Parameter::WfUpdateValue, 1000 + i);
        else
            p.assignValue(inputs[i], Parameter::WfDefault, 1000 + i);
    }
    QCOMPARE(log, expected);
}

// The re-run comes `applyInterval` after the latest forward pass: every pass, the re-run's own
// included, puts it off. The writes are spread out by the event loop; the times are measured,
// never waited for.
void tst_FilterChain::reapplicationFollowsTheLastForwardPass()
{
    // Notes the time of every forward pass and whether a write ran it.
    class StampFilter : public Filter
    {
    public:
        // The three pointers are borrowed from the test function, which keeps the clock, the flag
        // and the list.
        StampFilter(const QElapsedTimer *clock, const bool *writing,
                    QList<std::pair<qint64, bool>> *passes)
            : Filter(nullptr, nullptr)
            , clock(clock)
            , writing(writing)
            , passes(passes)
        {
        }
        using Filter::filterApply;
        // The inverse is not overridden and passes values through, so a write of 5 stores raw 5
        // and the forward pass then makes the value 10.
        QVariant filterApply(const QVariant &value, Direction stage) override
        {
            Q_UNUSED(stage)
            passes->append({ clock->nsecsElapsed(), *writing });
            return value.toDouble() * 2;
        }
        const QElapsedTimer *clock;
        const bool *writing;
        QList<std::pair<qint64, bool>> *passes;
    };

    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    // Much longer than the 20 ms between writes. The writes come at about 20 to 100 ms; a timer
    // running on from the first one would fire at about 120 ms, just 20 ms after the last.
    chain->setApplyInterval(100);
    QElapsedTimer clock;
    bool writing = false;
    QList<std::pair<qint64, bool>> passes;
    chain->filters()->append(new StampFilter(&clock, &writing, &passes));

    clock.start();
    const int writes = 5;
    int written = 0;
    QTimer writer;
    writer.setTimerType(Qt::PreciseTimer);
    writer.setInterval(20);
    connect(&writer, &QTimer::timeout, this, [&] {
        // The flag is up just during the call. The write runs its forward pass before it returns,
        // so a pass noted with the flag down comes from the timer.
        writing = true;
        p.assignValue(double(++written), Parameter::WfDefault, 1000);
        writing = false;
        if (written == writes)
            writer.stop();
    });
    writer.start();
    // Two re-runs after the last write: the first one is put off by that write, the second
    // one by the first.
    const auto rerunsAfterLastWrite = [&] {
        // Counts the re-runs since the latest write by going back to 0 at each write's pass:
        // write, write, re-run, re-run gives 2. Until all writes are done it reports 0.
        int n = 0;
        for (const auto &pass : std::as_const(passes))
            n = pass.second ? 0 : n + 1;
        return written == writes ? n : 0;
    };
    // Keeps the event loop running while it checks again and again, which is what lets both timers
    // fire.
    QTRY_VERIFY(rerunsAfterLastWrite() >= 2);
    QCOMPARE(p.raw(), QVariant(double(writes))); // the filter passes values through backwards
    QCOMPARE(p.value(), QVariant(2.0 * writes));
    // Starts at 1 because every gap needs a pass before it. Passes run by writes are skipped, as
    // their distance is set by the writer's timer.
    for (qsizetype i = 1; i < passes.size(); ++i) {
        if (passes[i].second)
            continue;
        // The timer is coarse (it may fire up to 5 % early, in whole milliseconds) and its
        // deadline is set a little before the pass notes its time; a re-run that a write did not
        // put off would come at most 80 ms after that write.
        const double gap = (passes[i].first - passes[i - 1].first) / 1e6;
        QVERIFY2(gap >= 90, qPrintable(QStringLiteral("re-run %1 ms after the pass before it")
                                            .arg(gap)));
    }
}

// A burst of writes in one event-loop pass must not restart the apply timer for every write:
// starting a timer costs more than the rest of a filtered write.
void tst_FilterChain::burstOfWritesRestartsTheApplyTimerOnce()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "T");
    FilterChain *chain = chainOf(p);
    chain->filters()->append(new TagFilter("A", nullptr, 2));
    QTimer *timer = applyTimer(*chain);
    int activeNotifications = 0;
    // Restarting a running QTimer notifies its active property as well, so the count shows each
    // start. The notifier has to be kept in a variable, since destroying it ends the subscription.
    const auto notifier = timer->bindableActive().addNotifier([&] { ++activeNotifications; });

    for (int i = 0; i < 100; ++i)
        p.assignValue(double(i), Parameter::WfDefault, 1000);
    // Every write still takes full effect: the last one makes raw 49.5 and the value 99. What is
    // saved is the timer's restart, not the conversion.
    QCOMPARE(p.value(), QVariant(99.0));
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
    // The first write starts the timer; the others only put its deadline off.
    QCOMPARE(activeNotifications, 1);
}

void tst_FilterChain::qmlTypes()
{
    QQmlEngine engine;
    QQmlComponent chainComponent(&engine);
    chainComponent.setData("import QtQml\nimport zel.core\n"
                           "FilterChain { direction: Filter.ValueToRaw; applyInterval: 0 }",
                           QUrl());
    // The caller owns what create() returns; the pointer deletes it before the component and the
    // engine go.
    std::unique_ptr<QObject> made(chainComponent.create());
    // Prints the component's errors on failure, which would otherwise be lost behind a null
    // pointer.
    QVERIFY2(made, qPrintable(chainComponent.errorString()));
    auto *chain = qobject_cast<FilterChain *>(made.get());
    QVERIFY(chain);
    QCOMPARE(chain->direction(), Filter::ValueToRaw);
    QCOMPARE(chain->applyInterval(), 0);
    // Gives -1 for a type that is not registered, so this checks the registration without making
    // an object.
    QVERIFY(qmlTypeId("zel.core", 1, 0, "PIDController") >= 0);

    // The base of the filter kinds cannot be made from QML.
    QQmlComponent filterComponent(&engine);
    filterComponent.setData("import QtQml\nimport zel.core\nFilter {}", QUrl());
    // The type is known to QML but must not be creatable there. The text checked next makes sure
    // that this is the reason, and not a missing import.
    QVERIFY(filterComponent.isError());
    QVERIFY2(filterComponent.errorString().contains("Abstract"),
             qPrintable(filterComponent.errorString()));
}

// QML types are created here without a GUI application, so the test also runs where there is no
// display.
QTEST_GUILESS_MAIN(tst_FilterChain)
#include "tst_filterchain.moc"
