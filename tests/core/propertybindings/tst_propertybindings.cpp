/*
 * Tests how a property binding list turns script expressions into property writes and keeps
 * parameters in step with properties. The local Owner creates its list on first request, and the
 * tests put bindings or parameters into it by property name, either directly or from JSON. A new
 * or changed expression takes effect in settle(), so the tests set the expression, announce
 * expected warnings, settle, and then compare the owner's values. Owner's write counter reveals
 * writes that leave the value unchanged. The test clock is set before a test and reset afterwards,
 * which makes update times comparable.
 */
#include "../scripttestsupport.h"

#include "zel/core/script/binding.h"
#include "zel/core/script/propertybinding.h"
#include "zel/core/script/propertybindinghelper.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/core/script/propertytoparameteradapter.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using stest::ScriptFixture;
using stest::settle;

namespace {

// Reached through Owner's child property, so that dotted paths such as "child.gain" have a second
// object to resolve to. It starts at 0.5, unlike Owner's gain of 1, so a value read from the wrong
// object shows up.
class Inner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double gain READ gain WRITE setGain NOTIFY gainChanged)

public:
    double gain() const { return m_gain; }
    void setGain(double gain)
    {
        if (m_gain == gain)
            return;
        m_gain = gain;
        emit gainChanged();
    }

signals:
    void gainChanged();

private:
    double m_gain = 0.5;
};

// An object offering per-property bindings and parameters, as filters and controllers do.
class Owner : public QObject, public PropertyBindingListTrait, public PropertyParameterMapProvider
{
    Q_OBJECT
    Q_INTERFACES(zel::PropertyBindingListTrait zel::PropertyParameterMapProvider)
    Q_PROPERTY(double gain READ gain WRITE setGain NOTIFY gainChanged)
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QList<double> points READ points WRITE setPoints NOTIFY pointsChanged)
    Q_PROPERTY(QObject *child READ child CONSTANT)
    Q_PROPERTY(QObject *nothing READ nothing CONSTANT)
    Q_PROPERTY(double value READ gain CONSTANT)
    Q_PROPERTY(int silent MEMBER m_silent)
    Q_PROPERTY(int readOnly READ readOnly NOTIFY readOnlyChanged)

public:
    // The keys cover 0 to 3 without gaps, so 2 converts to Mid, while 7 and -1 have no key and
    // must be rejected.
    enum Mode { Off = 0, Low = 1, Mid = 2, High = 3 };
    Q_ENUM(Mode)

    Owner(Context *context)
        : m_context(context)
    {
        m_inner.setObjectName("inner");
    }

    PropertyBindingList *propertyBindingList() override
    {
        // Later calls return the same list, so tests may call this repeatedly and still see
        // earlier bindings. An owner that was never asked has no list at all.
        if (!m_list)
            m_list = new PropertyBindingList(this, m_context);
        return m_list;
    }
    void parameterCreated(const QString &property, Parameter *parameter) override
    {
        // Records the callbacks in order, so a test can check both that the list reported a new
        // parameter and that it did so once.
        created.append({property, parameter});
    }

    double gain() const { return m_gain; }
    void setGain(double gain)
    {
        // Counted before the equality test, so writing an equal value still raises the count
        // although no signal follows. Moving it below the return would hide repeated writes from
        // the tests.
        ++gainWrites;
        if (m_gain == gain)
            return;
        m_gain = gain;
        emit gainChanged();
    }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode)
    {
        if (m_mode == mode)
            return;
        m_mode = mode;
        emit modeChanged();
    }
    QList<double> points() const { return m_points; }
    void setPoints(const QList<double> &points)
    {
        // Unlike the other setters this one does not compare first, so pointsChanged is emitted
        // even for an equal list.
        m_points = points;
        emit pointsChanged();
    }
    QObject *child() { return &m_inner; }
    // Gives the path "nothing.gain" a property that exists but holds no object.
    QObject *nothing() { return nullptr; }
    int readOnly() const { return 1; }

    // Lets an expression remove its own binding.
    Q_INVOKABLE int drop(const QString &property)
    {
        // Called from inside the expression of the binding being removed, so the list has to cope
        // with removal while that binding is still evaluating.
        propertyBindingList()->remove(property);
        // Zero keeps the surrounding arithmetic simple: "Owner.drop('gain') + 5" yields 5.
        return 0;
    }

    // Public so a test can change the inner value behind the list's back and watch the parameter
    // follow.
    Inner m_inner;
    QList<std::pair<QString, Parameter *>> created;
    int gainWrites = 0;

signals:
    void gainChanged();
    void modeChanged();
    void pointsChanged();
    void readOnlyChanged();

private:
    Context *m_context;
    PropertyBindingList *m_list = nullptr;
    double m_gain = 1;
    Mode m_mode = Off;
    QList<double> m_points;
    int m_silent = 0;
};

// Text that is malformed or whose top level is not an object yields an empty object instead of an
// error, so a typo in a literal surfaces as a failed comparison later.
QJsonObject parse(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class tst_PropertyBindings : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. A parameter created under this clock
    // reports an update time of exactly 100.0.
    void init() { stest::setTime(100.0); }
    void cleanup() { TimeBase::resetTestClock(); }

    void createBindingCountsUpdates();
    void bindingWritesProperty();
    void emptyOrFailingExpressionWritesNothing();
    void enumValuesMustHaveAKey();
    void listOfDoubles();
    void removeDuringEvaluationIsDeferred();
    void createParameterMirrorsBothWays();
    void parameterPaths_data();
    void parameterPaths();
    void listJson();
    void listJsonUnknownEntries();
    void bindingJson();
    void readAndWriteFunctions();
    void convertToType_data();
    void convertToType();
    void helperSingleton();
    void runawayExpressionIsInterrupted();
};

void tst_PropertyBindings::createBindingCountsUpdates()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBindingList *list = owner.propertyBindingList();
    QSignalSpy counter(list, &PropertyBindingList::updateCounterChanged);
    // An unknown property gives null and leaves the counter and its signal untouched.
    QCOMPARE(list->createBinding("noSuchProperty"), nullptr);
    QCOMPARE(counter.count(), 0);

    QPointer<PropertyBinding> first = list->createBinding("gain");
    QVERIFY(first);
    QCOMPARE(first->parent(), &owner);
    QCOMPARE(list->updateCounter(), 1);
    PropertyBinding *second = list->createBinding("gain");
    QVERIFY(!first); // replaced and deleted at once
    // Replacing counts as a removal plus an addition: 1 after the first binding, then 3. Anything
    // watching the counter thus sees two signals for one replacement.
    QCOMPARE(list->updateCounter(), 3);
    QCOMPARE(counter.count(), 3);
    QCOMPARE(list->get("gain", 0), second);
    QCOMPARE(list->get("mode", 0), nullptr);
    list->remove("gain");
    QCOMPARE(list->updateCounter(), 4);
    // The entry is already gone, so a second removal changes nothing and the counter stays at 4.
    list->remove("gain");
    QCOMPARE(list->updateCounter(), 4);
}

void tst_PropertyBindings::bindingWritesProperty()
{
    ScriptFixture f;
    auto x = f.parameter("X", 2);
    Owner owner(&f.context);
    PropertyBinding *b = owner.propertyBindingList()->createBinding("gain");
    b->setExpression("X * 3");
    // Setting the expression does not evaluate it on the spot; the property keeps its initial 1
    // until settle() runs.
    QCOMPARE(owner.gain(), 1.0);
    settle();
    QCOMPARE(owner.gain(), 6.0);
    // Once the binding has evaluated, a change of X reaches the property within this call, without
    // settling: 4 * 3 = 12.
    x->setValueInternal(4, zel::now());
    QCOMPARE(owner.gain(), 12.0);
    // Written on every update, changed or not.
    const int writes = owner.gainWrites;
    b->setUpdateMode(AdaptiveBinding::Interval);
    // Invoked by name, and directly because the object lives in this thread, so the count can be
    // compared at once. The gain is already 12, which leaves the write counter as the sole
    // evidence of the update.
    QVERIFY(QMetaObject::invokeMethod(b, "updatePeriodic"));
    QCOMPARE(owner.gainWrites, writes + 1);

    // A property that refuses the write.
    PropertyBinding *ro = owner.propertyBindingList()->createBinding("readOnly");
    ro->setExpression("5");
    // Has to be announced before settle(), since the warning is raised during evaluation. The test
    // also fails if the message does not come.
    QTest::ignoreMessage(QtWarningMsg, "[propertybinding] Error writing: readOnly");
    settle();
}

void tst_PropertyBindings::emptyOrFailingExpressionWritesNothing()
{
    ScriptFixture f;
    Owner owner(&f.context);
    owner.setGain(7);
    // Taken after setGain(7), which itself counts as a write.
    const int writes = owner.gainWrites;
    PropertyBinding *b = owner.propertyBindingList()->createBinding("gain");
    // Forces an update while no expression has been set, which must also leave the property alone.
    QVERIFY(QMetaObject::invokeMethod(b, "updateNow"));
    b->setExpression("");
    settle();
    QCOMPARE(owner.gain(), 7.0);
    b->setExpression("missing.value");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Binding: ReferenceError"));
    settle();
    QCOMPARE(owner.gain(), 7.0);
    // Stronger than comparing the value: writing 7 again would pass the check above but not this
    // one.
    QCOMPARE(owner.gainWrites, writes);
}

void tst_PropertyBindings::enumValuesMustHaveAKey()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBinding *b = owner.propertyBindingList()->createBinding("mode");
    b->setExpression("2");
    settle();
    QCOMPARE(owner.mode(), Owner::Mid);
    // No key has the value 7, so the write is dropped with a warning and the mode stays at Mid
    // from the previous expression.
    b->setExpression("7");
    QTest::ignoreMessage(QtWarningMsg, "[convertToType] Value 7 is not in enum Mode");
    settle();
    QCOMPARE(owner.mode(), Owner::Mid);
}

void tst_PropertyBindings::listOfDoubles()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBinding *b = owner.propertyBindingList()->createBinding("points");
    // The string element shows that entries are converted one by one to double, giving 1, 2 and
    // 3.5.
    b->setExpression("[1, '2', 3.5]");
    settle();
    QCOMPARE(owner.points(), (QList<double> {1, 2, 3.5}));
}

void tst_PropertyBindings::removeDuringEvaluationIsDeferred()
{
    ScriptFixture f;
    Owner owner(&f.context);
    f.engine()->jsEngine()->globalObject().setProperty("Owner",
                                                       f.engine()->jsEngine()->newQObject(&owner));
    PropertyBindingList *list = owner.propertyBindingList();
    QPointer<PropertyBinding> b = list->createBinding("gain");
    b->setExpression("Owner.drop('gain') + 5");
    settle(); // evaluates, removes itself, finishes, then dies
    QVERIFY(!b);
    QCOMPARE(list->get("gain"), nullptr);
    // One for creating and one for removing; the delayed deletion adds no third step.
    QCOMPARE(list->updateCounter(), 2);
    // The value of the evaluation that removed the binding was still written.
    QCOMPARE(owner.gain(), 5.0);
}

void tst_PropertyBindings::createParameterMirrorsBothWays()
{
    ScriptFixture f;
    Owner owner(&f.context);
    // Set before the parameter exists, so the parameter has to pick up the current 2.5 and not the
    // default 1.
    owner.setGain(2.5);
    PropertyBindingList *list = owner.propertyBindingList();
    QSignalSpy counter(list, &PropertyBindingList::updateCounterChanged);
    Parameter *p = list->createParameter("gain");
    QVERIFY(p);
    // The parameter belongs to the list, whereas a binding has the owner as its parent.
    QCOMPARE(p->parent(), list);
    QCOMPARE(p->objectName(), QStringLiteral("gain"));
    QCOMPARE(p->context(), &f.context);
    // Creating a parameter emits the change signal once but leaves the counter at 0, unlike
    // createBinding(), which raises both.
    QCOMPARE(list->updateCounter(), 0);
    QCOMPARE(counter.count(), 1);
    QCOMPARE(owner.created.size(), 1);
    QCOMPARE(owner.created.first().first, QStringLiteral("gain"));
    QCOMPARE(owner.created.first().second, p);
    QCOMPARE(p->raw(), QVariant(2.5));
    QCOMPARE(p->value(), QVariant(2.5));
    QCOMPARE(p->valueUpdateTime(), 100.0);

    // Property to parameter: the notify signal carries the change over immediately, into both the
    // raw and the final value.
    owner.setGain(4);
    QCOMPARE(p->raw(), QVariant(4.0));
    QCOMPARE(p->value(), QVariant(4.0));
    // Parameter to property: the assigned value goes through setGain(), again without settling.
    p->assignValue(8.0, Parameter::WfUpdateValue, zel::now());
    QCOMPARE(owner.gain(), 8.0);

    QPointer<Parameter> guard(p);
    list->remove("gain");
    QVERIFY(!guard);
    // The first step of the counter in this test: removing a parameter counts, though creating it
    // did not.
    QCOMPARE(list->updateCounter(), 1);
    // Gone with it: no mirroring any more.
    owner.setGain(1);
    QCOMPARE(list->createParameter("silent"), nullptr); // no change signal
    QCOMPARE(list->createParameter("noSuch"), nullptr);
}

void tst_PropertyBindings::parameterPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("made");
    // The columns are the path, the expected warning (empty for none) and whether a parameter
    // results.
    QTest::newRow("inner property") << "child.gain" << QString() << true;
    // The value property exists but holds a double, so the path cannot continue below it.
    QTest::newRow("through a non-object") << "value.gain" << "Property doesn't exist \"value.gain\""
                                          << false;
    QTest::newRow("through null") << "nothing.gain" << "Object doesn't exist \"nothing.gain\""
                                  << false;
    // An unknown last part fails silently: no parameter and no warning.
    QTest::newRow("last part unknown") << "child.nope" << QString() << false;
    // The unknown "nope" is passed over and the search goes on from the same object, so this path
    // ends at Owner's own gain and a parameter is made.
    QTest::newRow("unknown parts skipped") << "nope.gain" << QString() << true;
    QTest::newRow("empty") << "" << QString() << false;
}

void tst_PropertyBindings::parameterPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, warning);
    QFETCH(bool, made);
    ScriptFixture f;
    Owner owner(&f.context);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, warning.toUtf8().constData());
    Parameter *p = owner.propertyBindingList()->createParameter(path);
    QCOMPARE(p != nullptr, made);
    if (path == "child.gain") {
        // The name is the full path, not just the last part, so it cannot be confused with a
        // parameter for Owner's gain.
        QCOMPARE(p->objectName(), path);
        QCOMPARE(p->value(), QVariant(0.5));
        owner.m_inner.setGain(0.75);
        QCOMPARE(p->value(), QVariant(0.75));
        // Writing the raw value also travels back along the path and lands in the inner object.
        p->assignRaw(0.25, Parameter::WfUpdateValue, zel::now());
        QCOMPARE(owner.m_inner.gain(), 0.25);
    }
}

void tst_PropertyBindings::listJson()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBindingList *list = owner.propertyBindingList();
    PropertyBinding *b = list->createBinding("gain");
    b->setExpression("1 + 1");
    b->setInterval(500);
    // Puts a parameter beside the binding, so the round trip covers both kinds of entry in one
    // list.
    list->createParameter("mode");
    JsonContext json(&f.factories);
    const QJsonObject written = json.toJson(list).toObject();
    QCOMPARE(written.value("@type").toString(), QStringLiteral("zel::PropertyBindingList"));
    // Compares the whole object, so an added or renamed key fails here too. The update mode was
    // not set above; 3 is what a new binding has.
    QCOMPARE(written.value("gain").toObject(),
             parse(R"({"@type": "zel::PropertyBinding", "expression": "1 + 1",
                       "interval": 500, "updateMode": 3})"));
    QCOMPARE(written.value("mode").toObject().value("@type").toString(),
             QStringLiteral("zel::Parameter"));

    Owner copy(&f.context);
    JsonContext reading(&f.factories);
    reading.fromJson(copy.propertyBindingList(), written);
    PropertyBindingList *copied = copy.propertyBindingList();
    auto *cb = qobject_cast<PropertyBinding *>(copied->get("gain"));
    QVERIFY(cb);
    QCOMPARE(cb->expression(), QStringLiteral("1 + 1"));
    QCOMPARE(cb->interval(), 500);
    QVERIFY(qobject_cast<Parameter *>(copied->get("mode")));
    // The list's own "@type" key leaves a null entry, written back as null, and the context
    // puts the type name in its place.
    QVERIFY(copied->entries().contains("@type"));
    QCOMPARE(copied->get("@type"), nullptr);
    QCOMPARE(json.toJson(copied).toObject().value("@type").toString(),
             QStringLiteral("zel::PropertyBindingList"));
    // The restored binding evaluates here, writing 1 + 1 = 2 to the copy, whose gain began at 1.
    settle();
    QCOMPARE(copy.gain(), 2.0);
}

void tst_PropertyBindings::listJsonUnknownEntries()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBindingList *list = owner.propertyBindingList();
    QPointer<PropertyBinding> old = list->createBinding("mode");
    JsonContext json(&f.factories);
    QSignalSpy counter(list, &PropertyBindingList::updateCounterChanged);
    // Three ways to be unusable: a property the owner does not have, an unknown type, and a value
    // that is not an object. Each one keeps its key with a null entry.
    json.fromJson(list, parse(R"({
        "removedProperty": {"@type": "zel::PropertyBinding", "expression": "1"},
        "mode": {"@type": "zel::Unknown"},
        "gain": 5
    })"));
    QVERIFY(!old); // replaced by a null entry
    QCOMPARE(list->entries().keys(), (QStringList {"gain", "mode", "removedProperty"}));
    for (QObject *entry : list->entries())
        QCOMPARE(entry, nullptr);
    QVERIFY(counter.count() >= 1);
    const QJsonObject written = json.toJson(list).toObject();
    // A missing key would read as undefined, which differs from null, so this shows that the key
    // was really written.
    QCOMPARE(written.value("removedProperty"), QJsonValue(QJsonValue::Null));
    QCOMPARE(written.value("mode"), QJsonValue(QJsonValue::Null));
}

void tst_PropertyBindings::bindingJson()
{
    ScriptFixture f;
    Owner owner(&f.context);
    PropertyBinding *b = owner.propertyBindingList()->createBinding("gain");
    b->setExpression("3");
    // Called directly on the binding without a context. The result compared below has no "@type"
    // key, whereas the binding written through the context in listJson() has one.
    b->fromJson(parse(R"({"updateMode": 1})"), nullptr);
    // Without "expression" the expression becomes empty; interval is kept.
    QCOMPARE(b->expression(), QString());
    QCOMPARE(b->updateMode(), 1);
    QCOMPARE(b->interval(), 1000);
    QCOMPARE(b->toJson(nullptr).toObject(),
             parse(R"({"expression": "", "interval": 1000, "updateMode": 1})"));
}

void tst_PropertyBindings::readAndWriteFunctions()
{
    ScriptFixture f;
    JsonContext json(&f.factories);
    Owner owner(&f.context);
    QJsonObject out;
    // A null list is accepted and writes nothing, just like the empty list in the next call.
    writePropertyBindingList(&json, out, nullptr);
    writePropertyBindingList(&json, out, owner.propertyBindingList());
    QVERIFY(out.isEmpty()); // an empty list is not written
    owner.propertyBindingList()->createBinding("gain")->setExpression("4");
    writePropertyBindingList(&json, out, owner.propertyBindingList());
    QVERIFY(out.value("propertyBindingList").isObject());

    Owner reader(&f.context);
    // A value that is not an object is ignored and the list stays empty.
    readPropertyBindingList(&json, parse(R"({"propertyBindingList": 3})"), &reader);
    QVERIFY(reader.propertyBindingList()->entries().isEmpty());
    readPropertyBindingList(&json, out, &reader);
    QVERIFY(qobject_cast<PropertyBinding *>(reader.propertyBindingList()->get("gain")));

    Owner old(&f.context);
    // A map with a single entry creates nothing, while the two-entry map below yields both
    // parameters. They end up in the same list that holds bindings.
    readParameterMap(&json, parse(R"({"parameterMap": {"gain": {"@type": "zel::Parameter"}}})"),
                     &old);
    QVERIFY(old.propertyBindingList()->entries().isEmpty());
    readParameterMap(&json,
                     parse(R"({"parameterMap": {"gain": {"@type": "zel::Parameter"},
                                                "mode": {"@type": "zel::Parameter"}}})"),
                     &old);
    QVERIFY(qobject_cast<Parameter *>(old.propertyBindingList()->get("gain")));
    QVERIFY(qobject_cast<Parameter *>(old.propertyBindingList()->get("mode")));
}

void tst_PropertyBindings::convertToType_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    // True means the value may be passed on, not that it was converted.
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QVariant>("converted");
    QTest::newRow("enum in range") << "mode" << QVariant(3) << true << QVariant(3);
    // Rejected, and the value must come back unchanged.
    QTest::newRow("enum out of range") << "mode" << QVariant(-1) << false << QVariant(-1);
    // Text that is no number is let through untouched, since the key check concerns numbers.
    QTest::newRow("enum not a number") << "mode" << QVariant("x") << true << QVariant("x");
    QTest::newRow("double list") << "points" << QVariant(QVariantList {1, "2", 3.5}) << true
                                 << QVariant::fromValue(QList<double> {1, 2, 3.5});
    // Properties that are neither enums nor lists of doubles get no conversion here, so even "abc"
    // for a double passes as it is.
    QTest::newRow("other") << "gain" << QVariant("abc") << true << QVariant("abc");
}

void tst_PropertyBindings::convertToType()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(bool, ok);
    QFETCH(QVariant, converted);
    const QMetaObject &meta = Owner::staticMetaObject;
    const QMetaProperty prop = meta.property(meta.indexOfProperty(property.toLatin1()));
    // The only rejected row uses -1, so the message can be fixed. A second failing row would need
    // its own text.
    if (!ok)
        QTest::ignoreMessage(QtWarningMsg, "[convertToType] Value -1 is not in enum Mode");
    // Converts in place: value is both input and result, which is why it is compared again
    // afterwards.
    QCOMPARE(zel::convertToType(prop, value), ok);
    QCOMPARE(value, converted);
}

void tst_PropertyBindings::helperSingleton()
{
    ScriptFixture f;
    QQmlEngine engine;
    QQmlComponent importer(&engine);
    // Importing the module registers its types; qmlTypeId() yields -1 for a type that is not
    // registered.
    importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    QVERIFY2(importer.isReady(), qPrintable(importer.errorString()));
    const int id = qmlTypeId("zel.core", 1, 0, "PropertyBindingHelper");
    QVERIFY(id >= 0);
    auto *helper = engine.singletonInstance<PropertyBindingHelper *>(id);
    QVERIFY(helper);
    Owner owner(&f.context);
    QObject plain;
    QCOMPARE(helper->list(&owner), owner.propertyBindingList());
    // An object without the trait and a null pointer both give null instead of an error.
    QCOMPARE(helper->list(&plain), nullptr);
    QCOMPARE(helper->list(nullptr), nullptr);
    QVERIFY(qmlTypeId("zel.core", 1, 0, "ZelBinding") >= 0);
}

void tst_PropertyBindings::runawayExpressionIsInterrupted()
{
    // Any warning not announced with ignoreMessage() now fails the test, which is how a repeated
    // report would be noticed.
    QTest::failOnWarning(QRegularExpression(".*"));
    ScriptFixture f;
    f.engine()->setCallTimeLimit(100);
    Owner owner(&f.context);
    // The name shows up in the expected warning as "pump.gain", telling a reader which object and
    // property are stuck.
    owner.setObjectName("pump");
    JsonContext json(&f.factories);
    json.fromJson(owner.propertyBindingList(),
                  parse(R"json({"gain": {"@type": "zel::PropertyBinding", "updateMode": 1,
                                     "expression": "(function(){while(true){}})()"}})json"));
    auto *b = qobject_cast<PropertyBinding *>(owner.propertyBindingList()->get("gain"));
    QVERIFY(b);
    const int writes = owner.gainWrites;

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Binding: pump.gain interrupted after 100 ms in "));
    // Returns despite the endless loop because the engine stops the call after the 100 ms set
    // above.
    settle();
    QCOMPARE(owner.gainWrites, writes);
    QCOMPARE(owner.gain(), 1.0);
    // Another update of the stuck expression must neither warn again nor write.
    b->valueUpdated(); // told once
    QCOMPARE(owner.gainWrites, writes);

    // A new expression clears the interrupted state: it is evaluated, written, and the error text
    // becomes empty.
    b->setExpression("2.5");
    settle();
    QCOMPARE(owner.gain(), 2.5);
    QCOMPARE(b->error(), QString());
}

// Runs the tests with a core application, so events can be processed without a display.
QTEST_GUILESS_MAIN(tst_PropertyBindings)
#include "tst_propertybindings.moc"
