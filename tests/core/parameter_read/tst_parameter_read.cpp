/*
 * Tests how a Parameter takes in raw data, turns it into a value, limits its poll updates, and is
 * named, read, saved to JSON and restored. Small component classes are registered once under
 * component ids; after that, createComponent() or a "components" entry in JSON builds them through
 * their factories. The tests build their own CoreFixture and inspect what its device, net, context
 * and persistence objects recorded. Time comes from a test clock set to 1000.0 before each run.
 * The static list TestGui::order is shared by the component classes and outlives a test, so a test
 * that compares it has to clear it first.
 */
#include "../paramtestsupport.h"

#include "zel/core/filters/filterchain.h"
#include "zel/core/param/paramcomponent.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

using namespace zel;
using ztest::CoreFixture;

namespace {

// NaN is unequal to itself under ==, so rows with it show that Parameter compares it by a rule of
// its own.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// raw → value multiplies by 10; value → raw divides, and refuses negative values.
class ScaleChain : public FilterChain
{
public:
    using FilterChain::FilterChain;
    QVariant filterRawToValue(const QVariant &input) override
    {
        return input.isValid() ? QVariant(input.toDouble() * 10) : QVariant();
    }
    // A refusal is an invalid variant: 50 gives 5.0, while -1 gives QVariant(). Zero is accepted.
    QVariant filterValueToRaw(const QVariant &output) override
    {
        return output.toDouble() < 0 ? QVariant() : QVariant(output.toDouble() / 10);
    }
};

struct ScaleChainFactory : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId) override
    {
        return new ScaleChain(parameter);
    }
} s_scaleChainFactory;

// Display data stand-in: serialisable, survives reset.
class TestGui : public QObject, public JsonSerializable, public ParamComponent
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::ParamComponent)

public:
    using QObject::QObject;
    // Writes only its own data. The "@type" key that toJson() expects beside "unit" comes from the
    // name registered in s_guiType.
    QJsonValue toJson(JsonContext *) override { return QJsonObject { { "unit", unit } }; }
    // toObject() gives an empty object for any other kind of JSON, so input such as [1] leaves the
    // unit empty instead of failing. The appended text is the id this class is registered under,
    // which lets a test compare the order of loading with the keys in the document.
    void fromJson(const QJsonValue &json, JsonContext *) override
    {
        unit = json.toObject().value("unit").toString();
        order.append("CID_Gui");
    }
    void reset() override { unit.clear(); }
    QString unit;
    // Static because the tests do not hold the components while a document is loading. Entries
    // pile up from test to test until someone clears the list.
    static inline QStringList order;
};

// Timer stand-in that writes JSON of its own but has no serialised type name.
class UnnamedComponent : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    using QObject::QObject;
    // Returns real content on purpose: if the parameter wrote components without a type name, "x"
    // would turn up in the output compared in toJson().
    QJsonValue toJson(JsonContext *) override { return QJsonObject { { "x", 1 } }; }
    void fromJson(const QJsonValue &, JsonContext *) override
    {
        TestGui::order.append("CID_Binding");
    }
};

// Serialisable, registered, but with nothing to say.
class NullComponent : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    using QObject::QObject;
    // This class does have a registered type name, so the null result is what sets it apart from a
    // component that is written.
    QJsonValue toJson(JsonContext *) override { return QJsonValue(); }
    void fromJson(const QJsonValue &, JsonContext *) override { TestGui::order.append("CID_Enum"); }
};

// T needs a constructor that takes a QObject parent. The parameter becomes that parent and so
// deletes the component with itself.
template<typename T> struct Factory : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId) override
    {
        return new T(parameter);
    }
};
// Registration hands over the addresses of these objects, so they live at namespace scope and last
// as long as the program.
Factory<TestGui> s_guiFactory;
Factory<UnnamedComponent> s_unnamedFactory;
Factory<NullComponent> s_nullFactory;

// Constructed before main() runs, so the names are known to every test. UnnamedComponent has no
// entry here, which is the case it exists for.
const JsonTypeRegistration<TestGui> s_guiType("TestGui");
const JsonTypeRegistration<NullComponent> s_nullType("NullComponent");

// Malformed text or a top-level array gives an empty object, not an error. A typo in a JSON
// literal therefore shows up as a failed comparison further on.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, with init() and cleanup()
// around each row.
class tst_ParameterRead : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    // Runs after a failed test too, so a clock moved by one test does not reach the next.
    void cleanup() { TimeBase::resetTestClock(); }

    void construction();
    void metaObjectInterface();
    void setName_data();
    void setName();
    void setNameSameValueEmitsNothing();
    void setRawRead();
    void setRawEquality_data();
    void setRawEquality();
    void updateValueFromRawThroughFilterChain();
    void setValueInternalTimeRules();
    void pollFollowsAtMostFourTimesASecond();
    void pollAfterClockStepsBack();
    void readingPollMarksWatched();
    void bulkReadOfAParameter();
    void fullNameAndDebugPrint();
    void toJson();
    void toJsonStableSubset();
    void fromJson();
    void fromJsonBadComponents();
    void fromJsonRaw_data();
    void fromJsonRaw();
    void persistedLoad_data();
    void persistedLoad();
    void persistedLoadOutlivedByParameter();
    void createdByTypeName();
};

// The registry belongs to the class Parameter, not to an instance, so one call serves all tests.
// CID_Min and CID_Max must stay without a factory, because fromJsonBadComponents() expects the
// warnings for them.
void tst_ParameterRead::initTestCase()
{
    Parameter::registerComponentFactory(Parameter::CID_FilterChain, &s_scaleChainFactory);
    Parameter::registerComponentFactory(Parameter::CID_Gui, &s_guiFactory);
    Parameter::registerComponentFactory(Parameter::CID_Binding, &s_unnamedFactory);
    Parameter::registerComponentFactory(Parameter::CID_Enum, &s_nullFactory);
}

void tst_ParameterRead::init()
{
    // Any warning now fails the test unless ignoreMessage() announced it beforehand. Qt drops this
    // setting when a test function ends, so it belongs here and not in initTestCase().
    QTest::failOnWarning(QRegularExpression(".*"));
    ztest::setTime(1000.0);
}

void tst_ParameterRead::construction()
{
    CoreFixture f;
    // The two numbers are the parameter id and the group id, in that order. The text becomes the
    // objectName, while name() stays empty until setName() is called.
    Parameter full(&f.device, &f.context, &f.device, 7, 3, "TEMP");
    QCOMPARE(full.objectName(), QString("TEMP"));
    QCOMPARE(full.name(), QString());
    QCOMPARE(full.paramId(), 7);
    QCOMPARE(full.groupId(), 3);
    QCOMPARE(full.device(), &f.device);
    QCOMPARE(full.parent(), &f.device);
    QVERIFY(full.polled());
    QVERIFY(full.writable());
    QVERIFY(!full.polledOnce() && !full.persisted() && !full.debug() && !full.writeQueued());
    QVERIFY(!full.driverFlag() && !full.resettable());
    QVERIFY(!full.raw().isValid() && !full.value().isValid());
    QCOMPARE(full.valueUpdateTime(), 0.0);
    QCOMPARE(full.componentCount(), 0);

    Parameter byDevice(&f.device, 1, 2, "P");
    QCOMPARE(byDevice.context(), &f.context);
    QCOMPARE(byDevice.parent(), &f.device);
    // Handles are handed out in sequence, so this holds only while no other Parameter is created
    // between the two.
    QCOMPARE(byDevice.handle(), full.handle() + 1);

    Parameter free(&f.context);
    QCOMPARE(free.parent(), nullptr);
    QCOMPARE(free.device(), nullptr);
    // With no device to wait for, the parameter counts as ready.
    QVERIFY(free.isDeviceReady());
}

// QML, scripts and the property editor reach the parameter through its meta-object only.
void tst_ParameterRead::metaObjectInterface()
{
    const QMetaObject &mo = Parameter::staticMetaObject;
    QStringList properties;
    // Starting at the offset skips inherited properties such as objectName. The list follows the
    // order of declaration, so adding, removing or moving a property in Parameter means changing
    // the expected list too.
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        properties << mo.property(i).name();
    QCOMPARE(
        properties,
        (QStringList { "raw",         "value",          "valueUpdateTime", "poll",
                       "device",      "componentCount", "filterChain",     "optionalControllerList",
                       "name",        "section",        "writable",        "polled",
                       "polledOnce",  "persisted",      "paramId",         "groupId",
                       "valueSource", "valueSources",   "debug",           "handle",
                       "writeError" }));

    QStringList signalNames;
    QStringList invokables;
    // Signals are collected by full signature, so a changed argument type is noticed; invokables
    // are collected by name alone. Slots match neither branch, which is why
    // valueSourceDestroyedHandler is looked up separately below.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Signal)
            signalNames << QString::fromLatin1(m.methodSignature());
        else if (m.methodType() == QMetaMethod::Method)
            invokables << QString::fromLatin1(m.name());
    }
    QCOMPARE(
        signalNames,
        (QStringList { "rawChanged()", "valueChanged()", "pollChanged()", "filtersChanged()",
                       "nameChanged()", "sectionChanged()", "writableChanged()", "polledChanged()",
                       "polledOnceChanged()", "persistedChanged()", "valueSourceChanged()",
                       "valueSourcesChanged()", "optionalControllerListChanged()", "debugChanged()",
                       "valueUpdateTimeChanged()", "componentCountChanged()",
                       "componentCreated(zel::Parameter::ComponentId,QObject*)",
                       "writeErrorChanged()" }));
    invokables.removeDuplicates(); // the overloads of assignValue, assignRaw, sync, ...
    QCOMPARE(invokables,
             (QStringList { "updatePollValue", "assignValue", "setRaw", "setRawRead", "assignRaw",
                            "sync", "syncNow", "resetValue", "reset", "getOrCreateComponent",
                            "getComponent", "createComponent", "destroyComponent", "vsClear" }));
    QVERIFY(mo.indexOfSlot("valueSourceDestroyedHandler(QObject*)") >= 0);
    QVERIFY(mo.indexOfEnumerator("ComponentId") >= 0);
    QVERIFY(mo.indexOfEnumerator("WriteFlags") >= 0);

    CoreFixture f;
    Parameter p(&f.context);
    // Each interface must be found under its C++ name and under its dotted interface id.
    // qt_metacast() returns null for a name it does not know, and the second macro argument prints
    // which one failed.
    for (const char *name :
         { "zel::Parameter", "JsonSerializable", "NamedObject", "Scriptable", "NetMsgReceiver",
           "zel.JsonSerializable", "zel.NamedObject", "zel.Scriptable", "zel.NetMsgReceiver" })
        QVERIFY2(p.qt_metacast(name), name);
    QCOMPARE(NamedObject::nameOf(&p), QString());
    p.setName("Flow");
    p.setSection("Feed");
    QCOMPARE(NamedObject::nameOf(&p), QString("Flow"));
    QCOMPARE(NamedObject::sectionOf(&p), QString("Feed"));
}

void tst_ParameterRead::setName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("warns");
    // The two bad characters are replaced in one go with a single warning: the leading 1 and the
    // dash each become an underscore.
    QTest::newRow("digit first and dash") << "1st-Value"
                                          << "_st_Value" << true;
    QTest::newRow("dollar, digits, underscore") << "Tank$1_a"
                                                << "Tank$1_a" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("space") << "a b"
                           << "a_b" << true;
    QTest::newRow("letters of other scripts")
        << QString::fromUtf8("Grüße温度") << QString::fromUtf8("Grüße温度") << false;
    QTest::newRow("non-BMP letter")
        << QString::fromUtf8("a\U00010400") << QString::fromUtf8("a\U00010400") << false;
    // The emoji takes two UTF-16 units but yields one underscore, so characters are judged by code
    // point. The \U escape takes exactly eight hex digits, so the b after it is a letter of its
    // own.
    QTest::newRow("emoji is one character") << QString::fromUtf8("a\U0001F600b") << "a_b" << true;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "_" << true;
    QTest::newRow("dot and quote") << "x.y'z\""
                                   << "x_y_z_" << true;
    // A name is kept whole up to its first bad character and rebuilt from there.
    QTest::newRow("digits after the first place") << "a12"
                                                  << "a12" << false;
    QTest::newRow("a digit alone") << "7"
                                   << "_" << true;
    QTest::newRow("bad last character") << "abc-"
                                        << "abc_" << true;
    QTest::newRow("digit after a bad character") << "a-1"
                                                 << "a_1" << true;
    QTest::newRow("non-BMP letter, then a space")
        << QString::fromUtf8("\U00010400 x") << QString::fromUtf8("\U00010400_x") << true;
    // The emoji turns into an underscore, which leaves the 1 in second place, where a digit is
    // allowed. A digit that comes first is replaced instead, as in the row with 7.
    QTest::newRow("emoji first, then a digit")
        << QString::fromUtf8("\U0001F6001") << "_1" << true;
}

void tst_ParameterRead::setName()
{
    QFETCH(QString, name);
    QFETCH(QString, stored);
    QFETCH(bool, warns);
    CoreFixture f;
    Parameter p(&f.context);
    // Starting from another name makes the empty row a real change as well, so the signal count is
    // 1 for all rows, and it leaves an old name whose lookup must fail afterwards.
    p.setName("Before");
    QSignalSpy nameChanged(&p, &Parameter::nameChanged);
    // ignoreMessage() also demands the message: a row marked as warning fails if setName() stays
    // silent. In the other rows failOnWarning() catches a warning that should not come.
    if (warns)
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString("Name changed to a valid identifier: \"%1\"").arg(stored)));
    p.setName(name);
    QCOMPARE(p.name(), stored);
    QCOMPARE(nameChanged.count(), 1);
    // An empty name is not entered in the lookup table, so it finds nothing even though the
    // parameter exists.
    QCOMPARE(f.context.lookupByName(stored), stored.isEmpty() ? nullptr : &p);
    QCOMPARE(f.context.lookupByName("Before"), nullptr);
}

void tst_ParameterRead::setNameSameValueEmitsNothing()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setName("Flow");
    QSignalSpy nameChanged(&p, &Parameter::nameChanged);
    QSignalSpy renamed(&f.context, &Context::paramRenamed);
    p.setName("Flow");
    QCOMPARE(nameChanged.count(), 0);
    QCOMPARE(renamed.count(), 0);
}

void tst_ParameterRead::setRawRead()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "X");
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);

    // A reading is dropped while a write is queued or in flight, since it could put an older
    // device value over the one being written. Both conditions are tried separately, and neither
    // may emit rawChanged.
    p.setWriteQueued(true);
    p.setRawRead(5);
    QVERIFY(!p.raw().isValid());
    p.setWriteQueued(false);
    p.addWriteInFlight();
    p.setRawRead(5);
    QVERIFY(!p.raw().isValid());
    QCOMPARE(rawChanged.count(), 0);
    p.removeWriteInFlight();

    // The same 5 is accepted now, which shows that the earlier calls were refused because of the
    // writes and not because of the number.
    p.setRawRead(5);
    QCOMPARE(p.raw(), QVariant(5));
    QCOMPARE(rawChanged.count(), 1);
    QVERIFY(!p.value().isValid()); // the value follows only with updateValueFromRaw

    p.setName("Dbg");
    p.setDebug(true);
    QTest::ignoreMessage(QtDebugMsg, "zel::Parameter::setRawRead \"Dbg\" QVariant(int, 6)");
    p.setRawRead(6);
}

void tst_ParameterRead::setRawEquality_data()
{
    QTest::addColumn<QVariant>("first");
    QTest::addColumn<QVariant>("second");
    QTest::addColumn<bool>("changes");
    QTest::newRow("same int") << QVariant(5) << QVariant(5) << false;
    // Variants of different numeric types compare by number, so 5 followed by 5.0 is no change and
    // gives no signal.
    QTest::newRow("int and equal double") << QVariant(5) << QVariant(5.0) << false;
    QTest::newRow("NaN again") << QVariant(NaN) << QVariant(NaN) << false;
    QTest::newRow("NaN to number") << QVariant(NaN) << QVariant(1.0) << true;
    QTest::newRow("text") << QVariant("a") << QVariant("b") << true;
    QTest::newRow("list") << QVariant(QVariantList { 1, 2 }) << QVariant(QVariantList { 1, 2 })
                          << false;
}

void tst_ParameterRead::setRawEquality()
{
    QFETCH(QVariant, first);
    QFETCH(QVariant, second);
    QFETCH(bool, changes);
    CoreFixture f;
    Parameter p(&f.context);
    // The first assignment counts as a change in every row, NaN included, because raw starts out
    // invalid. The spy is created after it and so sees the second call alone.
    QVERIFY(p.setRaw(first));
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    QCOMPARE(p.setRaw(second), changes);
    QCOMPARE(rawChanged.count(), changes ? 1 : 0);
}

void tst_ParameterRead::updateValueFromRawThroughFilterChain()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setRaw(4);
    p.updateValueFromRaw(1000.0);
    QCOMPARE(p.value(), QVariant(4)); // no chain: the raw value itself
    QCOMPARE(p.componentCount(), 0); // and none was created for it

    // The chain takes part from the next update on: raw is still 4, and 4 * 10 gives 40.0. The
    // result is a double, as the chain computes in doubles.
    p.createComponent(Parameter::CID_FilterChain);
    p.updateValueFromRaw(1001.0);
    QCOMPARE(p.value(), QVariant(40.0));
    QCOMPARE(p.valueUpdateTime(), 1001.0);
}

// Value and time are judged separately: the value changes when it differs, the time moves only
// forward. The net hears of each call that changes either one, so the seven calls below give four
// reports: 1.5 at 100, 1.5 at 101, 2.5, and the first NaN.
void tst_ParameterRead::setValueInternalTimeRules()
{
    CoreFixture f;
    Parameter p(&f.context);
    QSignalSpy valueChanged(&p, &Parameter::valueChanged);
    QSignalSpy timeChanged(&p, &Parameter::valueUpdateTimeChanged);

    p.setValueInternal(1.5, 100.0);
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(timeChanged.count(), 1);
    QCOMPARE(f.net.changed.count(), 1);
    QCOMPARE(f.net.changed.first(), &p);

    p.setValueInternal(1.5, 99.0); // equal value, older time: nothing
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(timeChanged.count(), 1);
    QCOMPARE(f.net.changed.count(), 1);

    p.setValueInternal(1.5, 101.0); // equal value, newer time: time only
    QCOMPARE(valueChanged.count(), 1);
    QCOMPARE(timeChanged.count(), 2);
    QCOMPARE(p.valueUpdateTime(), 101.0);

    p.setValueInternal(2.5, 50.0); // new value, older time: the time stays
    QCOMPARE(valueChanged.count(), 2);
    // The time signal comes with a new value even though the stored time stays at 101.0.
    QCOMPARE(timeChanged.count(), 3);
    QCOMPARE(p.valueUpdateTime(), 101.0);

    p.setValueInternal(NaN, 102.0);
    p.setValueInternal(NaN, 102.0); // NaN equals NaN
    QCOMPARE(valueChanged.count(), 3);
    QCOMPARE(timeChanged.count(), 4);
    QCOMPARE(f.net.changed.count(), 4);
}

void tst_ParameterRead::pollFollowsAtMostFourTimesASecond()
{
    CoreFixture f;
    Parameter p(&f.context);
    QSignalSpy pollChanged(&p, &Parameter::pollChanged);
    p.setValueInternal(1, 1000.0);
    QCOMPARE(p.pollValue(), QVariant(1));
    QCOMPARE(pollChanged.count(), 1);
    // Both values arrive within 250 ms of the first, at 0.1 s and 0.2 s, so the poll value is held
    // at 1. The 2 is never shown, because the trailing update takes the latest value.
    p.setValueInternal(2, 1000.1);
    p.setValueInternal(3, 1000.2);
    QCOMPARE(p.pollValue(), QVariant(1));
    QCOMPARE(pollChanged.count(), 1);
    // The trailing update comes from the 250 ms timer, with the latest value.
    QVERIFY(pollChanged.wait(2000));
    QCOMPARE(p.pollValue(), QVariant(3));
    QCOMPARE(pollChanged.count(), 2);
    // Gives a second trailing update the chance to appear; there must be none, as nothing changed
    // after the 3.
    ztest::settle();
    QCOMPARE(pollChanged.count(), 2);

    ztest::setTime(1001.0);
    p.setValueInternal(4, 1001.0); // long after: at once
    QCOMPARE(p.pollValue(), QVariant(4));
    QCOMPARE(pollChanged.count(), 3);
}

void tst_ParameterRead::pollAfterClockStepsBack()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setValueInternal(1, 1000.0);
    // The difference is 990 - 1000 = -10 s, which is less than 250 ms. Taken literally it would
    // hold back the poll value until the clock had caught up again.
    p.setValueInternal(2, 990.0); // time went back: counts as passed
    QCOMPARE(p.pollValue(), QVariant(2));
}

void tst_ParameterRead::readingPollMarksWatched()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "TEMP");
    p.setName("Temp");
    Parameter free(&f.context);
    QCOMPARE(free.property("poll"), QVariant()); // no device: nothing to tell
    // Reading the property has a side effect on a parameter with a device: it asks for a read. The
    // request is deferred, so the count is still 0 right after the call and becomes 1 once the
    // event loop has run.
    QCOMPARE(p.property("poll"), QVariant());
    QCOMPARE(f.device.reads.count(), 0);
    ztest::settle();
    // Watched: read in a cycle on the next event-loop turn, once.
    QCOMPARE(f.device.reads.count(), 1);
    QCOMPARE(f.device.reads.first().param, &p);
    p.property("poll");
    ztest::settle();
    QCOMPARE(f.device.reads.count(), 1);
    f.device.completeRead(0, 1); // not left open for the device's end
}

void tst_ParameterRead::bulkReadOfAParameter()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "TEMP");
    p.setPolledOnce(true);
    bool done = false;
    // read() only starts the request. The callback runs when completeRead() below delivers the
    // answer, so the locals it captures by reference must still exist then.
    p.read(IoContinuation::create(
               &p,
               [&](const IoResult &result) {
                   // A failing check in here returns from the lambda only. In that case done stays
                   // false and the QVERIFY(done) further down fails too.
                   QVERIFY(result.error.isEmpty());
                   QCOMPARE(p.value(),
                            QVariant(21.5)); // the value is refreshed before the caller hears
                   done = true;
               }),
           {});
    QCOMPARE(p.readsInFlight(), 1);
    QCOMPARE(f.device.reads.count(), 1);
    // Moving the clock between request and answer shows which time is stored: 1005.0, when the
    // answer came, and not 1000.0, when it was asked for.
    ztest::setTime(1005.0);
    f.device.completeRead(0, 21.5);
    QVERIFY(done);
    QCOMPARE(p.readsInFlight(), 0);
    QCOMPARE(p.valueUpdateTime(), 1005.0);
    QVERIFY(!p.polled()); // polledOnce: the valid read is enough

    QString error;
    p.read(IoContinuation::create(&p, [&](const IoResult &result) { error = result.error; }), {});
    f.device.completeRead(0, QVariant(), "timeout");
    QCOMPARE(error, QString("timeout"));
}

void tst_ParameterRead::fullNameAndDebugPrint()
{
    CoreFixture f;
    f.device.setObjectName("Bath1");
    Parameter p(&f.device, 0, 0, "TEMP");
    // Without a name of its own the parameter is shown as the device's objectName, a colon and its
    // own objectName. A set name replaces all of that, and without a device the part before the
    // colon is empty.
    QCOMPARE(p.fullName(), QString("Bath1:TEMP"));
    p.setName("BathTemp");
    QCOMPARE(p.fullName(), QString("BathTemp"));
    Parameter free(&f.context);
    free.setObjectName("X");
    QCOMPARE(free.fullName(), QString(":X"));

    QString text;
    // The cast selects the output operator for Parameter pointers, which has to cope with null.
    // The temporary QDebug ends with the statement, so the text is complete before it is compared.
    QDebug(&text) << &p << static_cast<Parameter *>(nullptr);
    QCOMPARE(text, QString("Par(BathTemp) Par(null) "));
}

void tst_ParameterRead::toJson()
{
    CoreFixture f;
    JsonContext context(&f.factories);
    Parameter p(&f.context);
    // The context adds "@type" and "@id". The second document below has "@id" 1 again, because the
    // same object keeps its number within one context.
    QCOMPARE(context.toJson(&p).toObject(),
             parse(R"({"@type": "zel::Parameter", "@id": 1, "name": "", "section": "",
                       "components": {}, "raw": null, "persisted": false})"));

    p.setName("Flow");
    p.setSection("Feed");
    p.setPersisted(true);
    p.setRaw(QVariantList { 1.5, "a" });
    // The cast is valid only because initTestCase() ties CID_Gui to the factory for TestGui.
    static_cast<TestGui *>(p.createComponent(Parameter::CID_Gui))->unit = "kg/h";
    p.createComponent(Parameter::CID_Binding); // no serialised type name: left out
    p.createComponent(Parameter::CID_Enum); // writes null: left out
    p.createComponent(Parameter::CID_FilterChain); // written under its own type name
    // Comparing QJsonObjects ignores the order of keys. ScaleChain has no Q_OBJECT macro, so its
    // meta-object is that of FilterChain, the type name expected here.
    QCOMPARE(context.toJson(&p).toObject(),
             parse(R"({"@type": "zel::Parameter", "@id": 1, "name": "Flow", "section": "Feed",
                       "components": {"CID_Gui": {"@type": "TestGui", "unit": "kg/h"},
                                      "CID_FilterChain": {"@type": "zel::FilterChain",
                                          "filters": [], "direction": 0, "applyInterval": 1000}},
                       "raw": [1.5, "a"], "persisted": true})"));
}

void tst_ParameterRead::toJsonStableSubset()
{
    CoreFixture f;
    JsonContext context(&f.factories);
    context.setStableSubset(true);
    Parameter p(&f.context);
    p.setName("Flow");
    p.setRaw(3);
    p.createComponent(Parameter::CID_Gui);
    // The stable subset leaves out "raw" and "persisted", although raw was set to 3, and keeps
    // names, ids and components.
    QCOMPARE(context.toJson(&p).toObject(),
             parse(R"({"@type": "zel::Parameter", "@id": 1, "name": "Flow", "section": "",
                       "components": {"CID_Gui": {"@type": "TestGui", "unit": ""}}})"));
}

void tst_ParameterRead::fromJson()
{
    CoreFixture f;
    JsonContext context(&f.factories);
    Parameter p(&f.context);
    QSignalSpy sectionChanged(&p, &Parameter::sectionChanged);
    QSignalSpy persistedChanged(&p, &Parameter::persistedChanged);
    TestGui::order.clear();
    // The unknown key NoSuchKind must be skipped silently, since a warning would fail the test.
    // "persisted" is absent and leaves the flag and its signal alone.
    context.fromJson(&p, parse(R"({"@id": 12, "name": "Flow", "section": "Feed",
        "components": {"CID_Gui": {"unit": "bar"}, "CID_Binding": {}, "CID_Enum": {}, "NoSuchKind": {}},
        "raw": 2.5})"));
    QCOMPARE(p.name(), QString("Flow"));
    QCOMPARE(p.section(), QString("Feed"));
    QCOMPARE(sectionChanged.count(), 1);
    QCOMPARE(persistedChanged.count(), 0);
    QCOMPARE(p.raw(), QVariant(2.5));
    QCOMPARE(p.value(), QVariant(2.5)); // no persistence: the value follows at once
    QCOMPARE(p.valueUpdateTime(), 1000.0);
    // Components are read in the key order of the object.
    QCOMPARE(TestGui::order, (QStringList { "CID_Binding", "CID_Enum", "CID_Gui" }));
    QCOMPARE(static_cast<TestGui *>(p.getComponent(Parameter::CID_Gui))->unit, QString("bar"));
    QCOMPARE(p.componentCount(), 3);
    QCOMPARE(context.objectFromIdDontWait(12), &p);
    QCOMPARE(f.device.writes.count(), 0);
}

void tst_ParameterRead::fromJsonBadComponents()
{
    CoreFixture f;
    JsonContext context(&f.factories);
    Parameter p(&f.context);
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::Parameter::getOrCreateComponent No factory for component CID_Max");
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::Parameter::getOrCreateComponent No factory for component CID_Min");
    // CID_Min and CID_Max are recognised as ids but have no factory, hence the warnings; "cid_gui"
    // differs in case and is passed over without one. CID_Gui is created even though its data is
    // an array. None of this stops the load, as raw is applied all the same.
    context.fromJson(&p, parse(R"({"components": {"CID_Min": {}, "CID_Max": 5, "CID_Gui": [1],
                                                  "cid_gui": {}}, "raw": 1})"));
    QCOMPARE(p.componentCount(), 1);
    QVERIFY(p.getComponent(Parameter::CID_Gui));
    QCOMPARE(p.raw(), QVariant(1));

    Parameter q(&f.context);
    // An array in place of the components object yields no components, and a number in place of
    // the name yields an empty name.
    context.fromJson(&q, parse(R"({"components": [1, 2], "name": 5})"));
    QCOMPARE(q.componentCount(), 0);
    QCOMPARE(q.name(), QString());
}

void tst_ParameterRead::fromJsonRaw_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("missing") << QByteArray("{}") << QVariant();
    QTest::newRow("array") << QByteArray(R"({"raw": [1, [2]]})")
                           << QVariant(QVariantList { 1, QVariantList { 2 } });
    QTest::newRow("object") << QByteArray(R"({"raw": {"a": "b"}})")
                            << QVariant(QVariantMap { { "a", "b" } });
    // An object tagged "datetime" becomes a QDateTime with milliseconds and offset, whereas the
    // untagged object in the row above stays a map.
    QTest::newRow("date-time")
        << QByteArray(R"({"raw": {"@type": "datetime", "value": "2024-03-05T14:07:09.123+01:00"}})")
        << QVariant(QDateTime::fromString("2024-03-05T14:07:09.123+01:00", Qt::ISODateWithMs));
    QTest::newRow("text") << QByteArray(R"({"raw": "on"})") << QVariant("on");
}

void tst_ParameterRead::fromJsonRaw()
{
    QFETCH(QByteArray, json);
    QFETCH(QVariant, raw);
    CoreFixture f;
    JsonContext context(&f.factories);
    Parameter p(&f.context);
    // Raw and value both start at 99, so the row without "raw" shows that loading clears them
    // instead of leaving the old data in place.
    p.setRaw(99);
    p.updateValueFromRaw(1.0);
    context.fromJson(&p, QJsonDocument::fromJson(json).object());
    QCOMPARE(p.raw(), raw);
    QCOMPARE(p.value(), raw);
}

void tst_ParameterRead::persistedLoad_data()
{
    QTest::addColumn<int>("outcome"); // 0 value, 1 invalid, 2 cancelled, 3 raw written meanwhile
    QTest::addColumn<QVariant>("loaded");
    QTest::addColumn<QVariant>("raw");
    QTest::newRow("stored value wins") << 0 << QVariant(7.5) << QVariant(7.5);
    QTest::newRow("stored object")
        << 0 << QVariant(QVariantMap { { "x", 1 } }) << QVariant(QVariantMap { { "x", 1 } });
    QTest::newRow("nothing stored keeps the document") << 1 << QVariant() << QVariant(2.5);
    QTest::newRow("cancelled keeps the document") << 2 << QVariant() << QVariant(2.5);
    // The load delivers 7.5 after 11 was assigned, and 11 has to stay: a late stored value must
    // not undo a newer one.
    QTest::newRow("newer raw is kept") << 3 << QVariant(7.5) << QVariant(11);
}

void tst_ParameterRead::persistedLoad()
{
    QFETCH(int, outcome);
    QFETCH(QVariant, loaded);
    QFETCH(QVariant, raw);
    CoreFixture f;
    auto *provider = new ztest::TestProvider(&f.persistence);
    f.persistence.setPersistenceProvider(provider);
    JsonContext context(&f.factories);
    Parameter p(&f.context);
    // The load is requested under the name from this same document. The raw value 2.5 is held back
    // as a fallback until the load has ended.
    context.fromJson(&p, parse(R"({"name": "Flow", "persisted": true, "raw": 2.5})"));
    QVERIFY(p.persisted());
    QCOMPARE(provider->loadNames, QStringList { "Flow" });
    QVERIFY(!p.raw().isValid()); // nothing applied before the load ends
    QVERIFY(!p.value().isValid());

    if (outcome == 3)
        p.assignRaw(11, Parameter::WfAssign);
    if (outcome == 2)
        provider->cancelLoad(0);
    else
        provider->finishLoad(0, loaded);
    // The outcome may arrive through the event loop, so the check is retried. For outcome 3 raw is
    // already 11 and it passes at once.
    QTRY_COMPARE(p.raw(), raw);
    if (outcome != 3)
        QCOMPARE(p.value(), raw);
    // Lets pending work finish before looking again. Without this, outcome 3 would pass even if
    // the loaded 7.5 replaced the 11 a moment later.
    ztest::settle();
    QCOMPARE(p.raw(), raw);
}

void tst_ParameterRead::persistedLoadOutlivedByParameter()
{
    CoreFixture f;
    auto *provider = new ztest::TestProvider(&f.persistence);
    f.persistence.setPersistenceProvider(provider);
    JsonContext context(&f.factories);
    // The parameter is destroyed but its storage is kept until the test ends: a continuation
    // left behind would then apply the late value and report it to the net, where the test
    // sees it, instead of writing to freed memory that only the sanitizer build notices.
    alignas(Parameter) std::byte storage[sizeof(Parameter)];
    // Placement new means nobody else destroys the object, so the destructor is called by hand
    // below. No check stands between the two, because a failing one would return and leave the
    // parameter alive while the fixture is torn down.
    auto *p = new (storage) Parameter(&f.context);
    context.fromJson(p, parse(R"({"name": "Flow", "persisted": true, "raw": 2.5})"));
    ztest::settle();
    // Counted after settling, so reports caused by the document itself are not mistaken for the
    // late value.
    const qsizetype reported = f.net.changed.size();
    p->~Parameter();

    QCOMPARE(provider->loadNames, QStringList { "Flow" });
    provider->finishLoad(0, 3.0);
    ztest::settle(); // the continuation is dropped with its parameter
    QCOMPARE(f.net.changed.size(), reported);
}

void tst_ParameterRead::createdByTypeName()
{
    CoreFixture f;
    // The factory passes the fixture's context to the constructor, as JSON has no means of naming
    // one.
    f.factories.registerDefaultFactory<Parameter, Context *>(&f.context);
    JsonContext context(&f.factories);
    // Declared after the fixture and so destroyed before it, which takes the parameter down while
    // its context still exists.
    QObject owner;
    QObject *object = context.constructFromJson(
        QString(), parse(R"({"@type": "zel::Parameter", "name": "Made"})"), &owner);
    // qobject_cast gives null for a wrong type or a null object, so the check has to come before
    // the first use of p.
    auto *p = qobject_cast<Parameter *>(object);
    QVERIFY(p);
    QCOMPARE(p->parent(), &owner);
    QCOMPARE(p->context(), &f.context);
    QCOMPARE(f.context.lookupByName("Made"), p);
}

QTEST_GUILESS_MAIN(tst_ParameterRead)
#include "tst_parameter_read.moc"
