/*
 * Drives a parameter through set clock times and checks the samples its history component records.
 * The tests share one path: a script fixture makes a parameter, historyOf() attaches the history,
 * the test clock is set, and a value update, a forced repeat or a completed poll may then add a
 * sample. The clock has to move before now() is read, because that reading becomes the sample's
 * time. Later tests cover the JSON settings and the label, line style and transform taken from the
 * parameter's display data.
 */
#include "../../core/scripttestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/history/historycomponent.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace zel;

namespace {

// The component is created on first request, so a test calls this before the updates it wants
// recorded; the cast gives null if the component is of another type.
HistoryComponent *historyOf(Parameter &parameter)
{
    return qobject_cast<HistoryComponent *>(
            parameter.getOrCreateComponent(Parameter::CID_History));
}

} // namespace

// A parameter's history: one sample per value update at its update time, repeats while the
// value stands still, NaN for values that are not numbers, the settings in JSON, and what
// plots read from the parameter's display data.
class tst_HistoryComponent : public QObject
{
    Q_OBJECT

private slots:
    // The filter set by failOnWarning() ends with the test function, so it is installed again
    // before each one; the pattern matches any text.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }
    // Runs after a failed test too, so a simulated time can't carry over into the next test.
    void cleanup() { TimeBase::resetTestClock(); }

    // Qt Test runs these slots in the order of declaration. A slot ending in _data fills the rows
    // for the slot of the same name without the suffix.
    void samplesFollowUpdatesAndRepeat();
    void valuesThatAreNotNumbers_data();
    void valuesThatAreNotNumbers();
    void interpolationFollowsPolling();
    void wallClockStepKeepsTheSamples_data();
    void wallClockStepKeepsTheSamples();
    void pollCompleteAddsOnlyAfterQuietSecond();
    void json_data();
    void json();
    void jsonTypeAndKeys();
    void labelStyleAndTransformFromDisplayData();
};

void tst_HistoryComponent::samplesFollowUpdatesAndRepeat()
{
    stest::ScriptFixture f;
    const double t0 = 1.7e9;
    // The parameter gets its first value ten seconds before the first expected sample. The count
    // of 0 below shows that this value isn't recorded when the history is attached.
    stest::setTime(t0 - 10.0);
    auto p = f.parameter(QStringLiteral("T1"), 1.0);
    p->setPolled(true);
    HistoryComponent *h = historyOf(*p);
    QVERIFY(h);
    QCOMPARE(h->count(), 0);

    // A poll every 0.5 s: one sample each, at the update time, none repeated.
    for (int i = 0; i < 4; ++i) {
        // Multiples of 0.5 s at 1.7e9 are exact in a double, so the time lists below can be
        // compared for equality.
        stest::setTime(t0 + 0.5 * i);
        p->setValueInternal(10.0 + (i % 2), now());
    }
    QCOMPARE(h->times(), (std::vector<double> { t0, t0 + 0.5, t0 + 1.0, t0 + 1.5 }));
    QCOMPARE(h->values(), (std::vector<double> { 10, 11, 10, 11 }));

    // The repeat: the unchanged value at the time base's current time, again and again.
    for (double t : { t0 + 3.0, t0 + 4.5 }) {
        // Called by name through the meta-object: invokeMethod() returns false if no such slot
        // exists, so a renamed slot fails here and not at compile time.
        stest::setTime(t);
        QVERIFY(QMetaObject::invokeMethod(h, "forceUpdate"));
    }
    QCOMPARE(h->count(), 6);
    QCOMPARE(h->times().back(), t0 + 4.5);
    QCOMPARE(h->values().back(), 11.0);

    // The same value with a later time stamp is an update too.
    stest::setTime(t0 + 5.0);
    p->setValueInternal(11.0, now());
    QCOMPARE(h->count(), 7);
    QCOMPARE(h->times().back(), t0 + 5.0);
}

void tst_HistoryComponent::valuesThatAreNotNumbers_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<double>("recorded");
    QTest::newRow("text") << QVariant(QStringLiteral("open")) << qQNaN();
    QTest::newRow("numeric text") << QVariant(QStringLiteral("2.5")) << 2.5;
    QTest::newRow("true") << QVariant(true) << 1.0;
    QTest::newRow("false") << QVariant(false) << 0.0;
    // An invalid QVariant still counts as an update: it gives one sample holding NaN.
    QTest::newRow("invalid") << QVariant() << qQNaN();
    QTest::newRow("integer") << QVariant(qint64(7)) << 7.0;
}

void tst_HistoryComponent::valuesThatAreNotNumbers()
{
    QFETCH(QVariant, value);
    QFETCH(double, recorded);
    stest::ScriptFixture f;
    stest::setTime(100.0);
    auto p = f.parameter(QStringLiteral("V"), -1);
    HistoryComponent *h = historyOf(*p);
    stest::setTime(101.0);
    p->setValueInternal(value, now());
    QCOMPARE(h->count(), 1);
    // NaN is unequal to itself under ==, so the rows expecting it are tested with isnan(). front()
    // needs the count of 1 checked above.
    if (std::isnan(recorded))
        QVERIFY(std::isnan(h->values().front()));
    else
        QCOMPARE(h->values().front(), recorded);
}

// Stepping back shifts the old samples by the step, as they would otherwise lie later than the new
// ones; stepping forward leaves them where they are.
void tst_HistoryComponent::wallClockStepKeepsTheSamples_data()
{
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("moved"); // how far the recorded samples move
    QTest::newRow("back 30 s") << -30.0 << -30.0;
    QTest::newRow("back an hour") << -3600.0 << -3600.0;
    QTest::newRow("forward a day") << 86400.0 << 0.0;
}

// A live series across a step of the wall clock: every recorded sample stays, a gap marks the
// step, the new samples follow at the wall clock's time, and the times never decrease.
void tst_HistoryComponent::wallClockStepKeepsTheSamples()
{
    QFETCH(double, step);
    QFETCH(double, moved);
    stest::ScriptFixture f;
    const double wall = 1.7e9;
    const double mono = 300.0;
    stest::setClocks(wall, mono);
    auto p = f.parameter(QStringLiteral("T1"), 0.0);
    HistoryComponent *h = historyOf(*p);
    for (int i = 0; i < 4; ++i) {
        stest::setClocks(wall + 0.5 * i, mono + 0.5 * i);
        p->setValueInternal(1.0 + i, now());
    }
    QCOMPARE(h->count(), 4);

    // The monotonic clock goes on by 0.5 s while the wall clock jumps, which is how a step differs
    // from time passing. For -30 s the old samples end up at wall - 30 to wall - 28.5, and the new
    // ones at wall - 28 and wall - 27.5.
    stest::setClocks(wall + 2.0 + step, mono + 2.0);
    p->setValueInternal(5.0, now());
    stest::setClocks(wall + 2.5 + step, mono + 2.5);
    p->setValueInternal(6.0, now());

    const std::vector<double> times = h->times();
    const std::vector<double> values = h->values();
    // Four old samples, one gap and two new samples.
    QCOMPARE(times.size(), size_t(7));
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(values[i], 1.0 + i);
        QCOMPARE(times[i], wall + 0.5 * i + moved);
    }
    QVERIFY(std::isnan(values[4]));
    // The gap is a NaN at the last old sample's time, after the move. Equal neighbours still pass
    // the is_sorted() check below.
    QCOMPARE(times[4], times[3]);
    QCOMPARE(values[5], 5.0);
    QCOMPARE(times[5], wall + 2.0 + step);
    QCOMPARE(values[6], 6.0);
    QCOMPARE(times[6], wall + 2.5 + step);
    QVERIFY(std::is_sorted(times.begin(), times.end()));
    QCOMPARE(h->bounds().left(), wall + moved);
    QCOMPARE(h->bounds().right(), wall + 2.5 + step);
}

void tst_HistoryComponent::interpolationFollowsPolling()
{
    stest::ScriptFixture f;
    auto written = f.parameter(QStringLiteral("SP"));
    // The polled flag is set before historyOf() creates the component, so this covers the mode a
    // history starts with.
    written->setPolled(false);
    auto polled = f.parameter(QStringLiteral("PV"));
    polled->setPolled(true);
    QCOMPARE(historyOf(*written)->interpolation(), SampleData::ZeroOrderHold);
    QCOMPARE(historyOf(*polled)->interpolation(), SampleData::Linear);
}

void tst_HistoryComponent::pollCompleteAddsOnlyAfterQuietSecond()
{
    stest::ScriptFixture f;
    stest::setTime(200.0);
    auto p = f.parameter(QStringLiteral("P"), 4.0);
    HistoryComponent *h = historyOf(*p);
    // Nothing appended yet: a poll more than a second after the last update records one.
    QVERIFY(QMetaObject::invokeMethod(h, "pollCompleteHandler", Q_ARG(double, 200.5)));
    QCOMPARE(h->count(), 0);
    QVERIFY(QMetaObject::invokeMethod(h, "pollCompleteHandler", Q_ARG(double, 201.5)));
    QCOMPARE(h->count(), 1);
    QVERIFY(QMetaObject::invokeMethod(h, "pollCompleteHandler", Q_ARG(double, 203.0)));
    QCOMPARE(h->count(), 2);
    // A repeat just happened, so the next poll only clears that mark...
    stest::setTime(203.5);
    QVERIFY(QMetaObject::invokeMethod(h, "forceUpdate"));
    QVERIFY(QMetaObject::invokeMethod(h, "pollCompleteHandler", Q_ARG(double, 204.0)));
    QCOMPARE(h->count(), 3);
    // ...and the one after records again.
    QVERIFY(QMetaObject::invokeMethod(h, "pollCompleteHandler", Q_ARG(double, 205.0)));
    QCOMPARE(h->count(), 4);
    QCOMPARE(h->times().back(), 205.0);
}

void tst_HistoryComponent::json_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<float>("lineWidth");
    QTest::addColumn<int>("capacity");
    // Widths from version 10 are converted on reading: 2.0 becomes 1.5, and 0.8 becomes 0.5, not
    // 0.3. A missing width gives 1.5, the converted form of the 2.0 that version 11 starts from.
    QTest::newRow("v10 width 2.0") << 10 << QJsonObject { { "lineWidth", 2.0 } } << 1.5f
                                   << 100000;
    QTest::newRow("v10 width 0.8") << 10 << QJsonObject { { "lineWidth", 0.8 } } << 0.5f
                                   << 100000;
    QTest::newRow("v10 width missing") << 10 << QJsonObject {} << 1.5f << 100000;
    QTest::newRow("v11 width 2.0") << 11 << QJsonObject { { "lineWidth", 2.0 } } << 2.0f
                                   << 100000;
    QTest::newRow("capacity") << 11 << QJsonObject { { "capacity", 50 } } << 2.0f << 50;
    // Strings in place of numbers are ignored, leaving the starting width and capacity.
    QTest::newRow("mistyped keep")
            << 11 << QJsonObject { { "capacity", "many" }, { "lineWidth", "wide" } } << 2.0f
            << 100000;
}

void tst_HistoryComponent::json()
{
    QFETCH(int, version);
    QFETCH(QJsonObject, json);
    QFETCH(float, lineWidth);
    QFETCH(int, capacity);
    stest::ScriptFixture f;
    auto p = f.parameter(QStringLiteral("J"));
    HistoryComponent *h = historyOf(*p);
    JsonContext context(&f.factories);
    // The version has to be set before fromJson(), which picks the width conversion by it.
    context.setJsonVersion(version);
    QSignalSpy capacitySpy(h, &SampleData::capacityChanged);
    h->fromJson(json, &context);
    QCOMPARE(h->lineWidth(), lineWidth);
    QCOMPARE(h->capacity(), capacity);
    // A new history already has a capacity of 100000, so the signal is expected just for the row
    // that reads 50.
    QCOMPARE(capacitySpy.count(), capacity == 100000 ? 0 : 1);
}

void tst_HistoryComponent::jsonTypeAndKeys()
{
    stest::ScriptFixture f;
    auto p = f.parameter(QStringLiteral("K"));
    p->setPolled(false);
    HistoryComponent *h = historyOf(*p);
    QCOMPARE(JsonTypeMapper::instance()->typeName(h), QStringLiteral("zel::HistoryComponent"));
    h->setLineWidth(3.0f);
    h->setDashedLine(true);
    h->setAdaptiveResolutionMinimum(60.0);
    JsonContext context(&f.factories);
    const QJsonObject json = h->toJson(&context).toObject();
    // Comparing the whole object also catches an extra or missing key. Interpolation 0 is the
    // zero-order hold of a parameter that isn't polled.
    QCOMPARE(json, (QJsonObject { { "interpolation", 0 }, { "lineWidth", 3.0 },
                                  { "dashedLine", true }, { "capacity", 100000 },
                                  { "adaptiveResolution", true },
                                  { "adaptiveResolutionMinimum", 60.0 } }));

    // A polled parameter's history starts out linear, so the copy matches only if fromJson()
    // replaces that mode with the stored 0.
    auto q = f.parameter(QStringLiteral("K2"));
    q->setPolled(true);
    HistoryComponent *copy = historyOf(*q);
    copy->fromJson(json, &context);
    QCOMPARE(copy->toJson(&context).toObject(), json);
}

void tst_HistoryComponent::labelStyleAndTransformFromDisplayData()
{
    stest::ScriptFixture f;
    auto p = f.parameter(QStringLiteral("Flow"));
    HistoryComponent *h = historyOf(*p);
    QVERIFY(!p->getComponent(Parameter::CID_Gui));
    // Reading the label is what creates the display data: getComponent() finds none before this
    // call and finds it after.
    QCOMPARE(h->label(), QStringLiteral("Flow"));
    QVERIFY(p->getComponent(Parameter::CID_Gui)); // drawing gives it display data

    ParamGuiData *gui = p->guiData();
    gui->setUnit(QStringLiteral("kg/h"));
    gui->setColor(QColor(Qt::red));
    h->setDashedLine(true);
    // The expected text uses displayUnit(), not the "kg/h" set above, so it holds if the unit
    // shown differs from the unit set.
    QCOMPARE(h->label(), QStringLiteral("Flow [%1]").arg(gui->displayUnit()));
    const LineStyle style = h->lineStyle();
    QCOMPARE(style.color, QColor(Qt::red));
    QCOMPARE(style.lineWidth, h->lineWidth());
    QVERIFY(style.dashed);
    QVERIFY(style.valid);
    const auto [factor, offset] = gui->displayConversion();
    QCOMPARE(h->valueTransform().factor, factor);
    QCOMPARE(h->valueTransform().offset, offset);
}

QTEST_MAIN(tst_HistoryComponent)
#include "tst_historycomponent.moc"
