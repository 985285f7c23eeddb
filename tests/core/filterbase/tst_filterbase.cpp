/*
 * Tests the base filter class, mostly through a small subclass that records the calls it gets.
 * Direct calls and calls by name check that values pass through unchanged and that the stage
 * reaches the virtuals. Other tests follow a filter's name into the registry of its context, and
 * its properties out to JSON and back. The last ones build filters through the factory registry
 * and read or write the optional property binding list. Locals are declared so that registries and
 * context outlive the filters made with them.
 */
#include "zel/core/param/contextfactory.h"
#include "../paramtestsupport.h"

#include "zel/core/filters/filter.h"
#include "zel/core/filters/filteraffine.h"
#include "zel/core/filters/filterscale.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonDocument>
#include <QQmlPropertyMap>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using ztest::CoreFixture;

namespace {

// Does not compare equal to itself, so the tests look for it with std::isnan() and do not pass it
// to a plain comparison.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Text that does not parse gives an empty object and no error, so a typo in a literal shows up as
// missing keys in the test that uses it.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// A filter kind with one property of each kind the generic JSON handles, recording the stage
// of each call.
class TestFilter : public Filter
{
    Q_OBJECT
    Q_PROPERTY(zel::Filter::Direction mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(double gain READ gain WRITE setGain NOTIFY gainChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(double hidden MEMBER m_hidden STORED false)

public:
    // Has to be invokable with exactly these two parameters: the factory finds it through the
    // meta-object, and the created filter gets its context here.
    Q_INVOKABLE TestFilter(QObject *parent, zel::Context *context)
        : Filter(parent, context)
    {
    }

    Direction mode() const { return m_mode; }
    void setMode(Direction v) { set(m_mode, v, &TestFilter::modeChanged); }
    double gain() const { return m_gain; }
    void setGain(double v) { set(m_gain, v, &TestFilter::gainChanged); }
    QString label() const { return m_label; }
    void setLabel(const QString &v) { set(m_label, v, &TestFilter::labelChanged); }
    bool on() const { return m_on; }
    void setOn(bool v) { set(m_on, v, &TestFilter::onChanged); }
    int count() const { return m_count; }
    void setCount(int v) { set(m_count, v, &TestFilter::countChanged); }

    using Filter::filterApply;
    using Filter::filterInverse;
    // Overriding one overload hides the others of that name, which is why the using declarations
    // above bring them back. The stage is logged as its number: RawToValue is 0 and ValueToRaw is
    // 1.
    QVariant filterApply(const QVariant &value, Direction stage) override
    {
        calls.append(QStringLiteral("apply %1").arg(int(stage)));
        return value;
    }
    QVariant filterInverse(const QVariant &value, Direction stage) override
    {
        calls.append(QStringLiteral("inverse %1").arg(int(stage)));
        return value;
    }
    void resetState() override { calls.append(QStringLiteral("reset")); }

    QStringList calls;

signals:
    void modeChanged();
    void gainChanged();
    void labelChanged();
    void onChanged();
    void countChanged();

private:
    // Emits after the member is stored, so a slot that reads the property sees the new value.
    // Setting gain from 1 to 1 emits nothing. NaN differs from itself, so setting NaN emits even
    // when the member is NaN already.
    template<typename T> void set(T &member, const T &value, void (TestFilter::*changed)())
    {
        if (member == value)
            return;
        member = value;
        emit(this->*changed)();
    }

    Direction m_mode = RawToValue;
    double m_gain = 1;
    QString m_label;
    bool m_on = false;
    int m_count = 0;
    // Has no notify signal and is not stored. JSON must leave it at 7, which the "not-stored" row
    // of fromJson checks.
    double m_hidden = 7;
};

// Registered while static objects are constructed, before main() runs, so the tests can use
// "TestFilter" as "@type" without any setup.
const JsonTypeRegistration<TestFilter> s_testFilterType(QStringLiteral("TestFilter"));

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name, which then runs once for each row.
class tst_FilterBase : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row. The pattern matches any warning, so a
    // test that expects one has to announce it with ignoreMessage() before the call that causes
    // it.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }

    void basePassesEverything_data();
    void basePassesEverything();
    void invokablesCallTheVirtuals();
    void nameCategory();
    void toJsonWritesStoredProperties();
    void fromJson_data();
    void fromJson();
    void fromJsonInDeclarationOrder();
    void createdThroughFactory();
    void factoryLeavesWithItsContext();
    void propertyBindingListInJson();
    void olderParameterMap_data();
    void olderParameterMap();
};

void tst_FilterBase::basePassesEverything_data()
{
    QTest::addColumn<QVariant>("value");
    // An invalid value has to come back invalid; turning it into a default such as 0 would change
    // its type id.
    QTest::newRow("invalid") << QVariant();
    QTest::newRow("double") << QVariant(1.5);
    QTest::newRow("nan") << QVariant(NaN);
    QTest::newRow("text") << QVariant("abc");
    QTest::newRow("list") << QVariant(QVariantList { 1, "a" });
}

void tst_FilterBase::basePassesEverything()
{
    QFETCH(QVariant, value);
    // The base works with neither parent nor context. With no parent there is no chain above it
    // either, hence the null chain and parameter at the end.
    Filter f(nullptr, nullptr);
    for (Filter::Direction stage : { Filter::RawToValue, Filter::ValueToRaw }) {
        const QVariant a = f.filterApply(value, stage);
        const QVariant i = f.filterInverse(value, stage);
        QCOMPARE(a.typeId(), value.typeId());
        QCOMPARE(i.typeId(), value.typeId());
        // NaN is left out of the value comparison because it is unequal to itself; for that row
        // the type check is what remains.
        if (value.typeId() != QMetaType::Double || !std::isnan(value.toDouble())) {
            QCOMPARE(a, value);
            QCOMPARE(i, value);
        }
    }
    f.resetState();
    QCOMPARE(f.chain(), nullptr);
    QCOMPARE(f.parameter(), nullptr);
}

void tst_FilterBase::invokablesCallTheVirtuals()
{
    TestFilter f(nullptr, nullptr);
    QVariant out;
    // Calls by name, as a script would. The type names in Q_ARG must match the meta-object's
    // spelling, so the enum further down is written with its full scope.
    QVERIFY(QMetaObject::invokeMethod(&f, "filterApply", Q_RETURN_ARG(QVariant, out),
                                      Q_ARG(QVariant, 3)));
    QCOMPARE(out, QVariant(3));
    QVERIFY(QMetaObject::invokeMethod(&f, "filterInverse", Q_RETURN_ARG(QVariant, out),
                                      Q_ARG(QVariant, 4)));
    QVERIFY(QMetaObject::invokeMethod(&f, "filterApply", Q_RETURN_ARG(QVariant, out),
                                      Q_ARG(QVariant, 5),
                                      Q_ARG(zel::Filter::Direction, Filter::ValueToRaw)));
    QVERIFY(QMetaObject::invokeMethod(&f, "filterInverse", Q_RETURN_ARG(QVariant, out),
                                      Q_ARG(QVariant, 6),
                                      Q_ARG(zel::Filter::Direction, Filter::RawToValue)));
    QVERIFY(QMetaObject::invokeMethod(&f, "resetState"));
    // Without a stage, apply runs as raw to value and inverse as value to raw.
    QCOMPARE(f.calls, (QStringList { "apply 0", "inverse 1", "apply 1", "inverse 0", "reset" }));
}

void tst_FilterBase::nameCategory()
{
    CoreFixture fx;
    // Made on the heap without a parent because the test deletes it itself, to see its name leave
    // the registry.
    auto *f = new FilterAffine(nullptr, &fx.context);
    QCOMPARE(f->context(), &fx.context);
    QVERIFY(fx.names.map()->contains("zel::Filter"));
    auto *category = fx.names.map()->value("zel::Filter").value<DefaultNameCategory *>();
    QVERIFY(category);

    f->setObjectName("inlet");
    // The lookup gives the same filter whether it is asked with the base class, the derived class
    // or the type name with a star: the kinds have one category, keyed by the base.
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "inlet"), f);
    QCOMPARE(fx.names.lookup(&FilterAffine::staticMetaObject, "inlet"), f);
    QCOMPARE(fx.names.lookup(QStringLiteral("zel::Filter*"), QStringLiteral("inlet")), f);
    QCOMPARE(category->model()->length(), 1);

    f->setObjectName("outlet");
    // A rename must free the old name. An entry that was added and not moved would leave "inlet"
    // pointing at the filter and make the length 2.
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "inlet"), nullptr);
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "outlet"), f);
    QCOMPARE(category->model()->length(), 1);

    // A second filter of another kind shares the category.
    TestFilter other(nullptr, &fx.context);
    // This filter lives on the stack and was declared after the fixture, so it is destroyed first,
    // while the registry it is named in still exists.
    other.setObjectName("trim");
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "trim"), &other);
    QCOMPARE(category->model()->length(), 2);

    // Deleting takes the entry out, so the length falls from 2 to 1 and no dangling pointer stays
    // behind the name.
    delete f;
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "outlet"), nullptr);
    QCOMPARE(category->model()->length(), 1);
}

void tst_FilterBase::toJsonWritesStoredProperties()
{
    CoreFixture fx;
    JsonContext context(&fx.factories);

    Filter plain(nullptr, &fx.context);
    // The base has no type name, and its one stored property is the object name, which is written
    // even when empty.
    QCOMPARE(plain.toJson(&context).toObject(), parse(R"({"objectName": ""})"));

    TestFilter f(nullptr, &fx.context);
    f.setObjectName("t1");
    f.setMode(Filter::ValueToRaw);
    // JSON has no NaN, so it is written as null; the "null-is-nan" row of fromJson reads it back.
    // The expected object also lacks "hidden", which is declared STORED false.
    f.setGain(NaN);
    f.setLabel("abc");
    f.setOn(true);
    f.setCount(3);
    QCOMPARE(context.toJson(&f).toObject(),
             parse(R"({"@type": "TestFilter", "objectName": "t1", "mode": "ValueToRaw",
                       "gain": null, "label": "abc", "on": true, "count": 3})"));
}

void tst_FilterBase::fromJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");
    // The number of change signals the read must cause, or -1 for a property without a notify
    // signal, where no count is compared.
    QTest::addColumn<int>("notifications");

    QTest::newRow("missing-key") << "{}" << QByteArray("gain") << QVariant(1.0) << 0;
    // The key is present, but the setter finds 1 equal to the default and returns before emitting.
    QTest::newRow("same-value") << R"({"gain": 1})" << QByteArray("gain") << QVariant(1.0) << 0;
    QTest::newRow("number") << R"({"gain": 2.5})" << QByteArray("gain") << QVariant(2.5) << 1;
    QTest::newRow("null-is-nan") << R"({"gain": null})" << QByteArray("gain") << QVariant(NaN) << 1;
    QTest::newRow("text-for-number")
        << R"({"gain": "fast"})" << QByteArray("gain") << QVariant(1.0) << 0;
    // Text is converted where it holds a number, so "4" sets 4. In the row above, "fast" does not
    // convert and gain keeps its default of 1 without a signal.
    QTest::newRow("numeric-text") << R"({"gain": "4"})" << QByteArray("gain") << QVariant(4.0) << 1;
    QTest::newRow("enum-key") << R"({"mode": "ValueToRaw"})" << QByteArray("mode")
                              << QVariant::fromValue(Filter::ValueToRaw) << 1;
    QTest::newRow("enum-number") << R"({"mode": 1})" << QByteArray("mode")
                                 << QVariant::fromValue(Filter::ValueToRaw) << 1;
    // A key the enum does not have leaves the property as it was and must not warn, since init()
    // turns any warning into a failure.
    QTest::newRow("enum-unknown-key") << R"({"mode": "Sideways"})" << QByteArray("mode")
                                      << QVariant::fromValue(Filter::RawToValue) << 0;
    QTest::newRow("bool") << R"({"on": true})" << QByteArray("on") << QVariant(true) << 1;
    QTest::newRow("bool-null") << R"({"on": null})" << QByteArray("on") << QVariant(false) << 0;
    QTest::newRow("int") << R"({"count": 4})" << QByteArray("count") << QVariant(4) << 1;
    QTest::newRow("string") << R"({"label": "x"})" << QByteArray("label") << QVariant("x") << 1;
    // An array is not turned into text: the label stays empty and does not signal.
    QTest::newRow("string-array") << R"({"label": [1]})" << QByteArray("label") << QVariant("")
                                  << 0;
    QTest::newRow("not-stored") << R"({"hidden": 1})" << QByteArray("hidden") << QVariant(7.0)
                                << -1;
    QTest::newRow("name") << R"({"objectName": "n"})" << QByteArray("objectName") << QVariant("n")
                          << 1;
}

void tst_FilterBase::fromJson()
{
    QFETCH(QString, json);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);
    QFETCH(int, notifications);

    CoreFixture fx;
    JsonContext context(&fx.factories);
    TestFilter f(nullptr, &fx.context);
    const QMetaProperty p = f.metaObject()->property(f.metaObject()->indexOfProperty(property));
    std::unique_ptr<QSignalSpy> spy;
    // The property "hidden" has no notify signal to watch, so the spy stays null for it and the
    // count at the end is skipped.
    if (p.hasNotifySignal())
        spy = std::make_unique<QSignalSpy>(&f, p.notifySignal());

    context.fromJson(&f, QJsonDocument::fromJson(json.toUtf8()).object());
    const QVariant actual = f.property(property);
    // Needed for the "null-is-nan" row, where comparing the two variants could not succeed.
    if (expected.typeId() == QMetaType::Double && std::isnan(expected.toDouble()))
        QVERIFY(std::isnan(actual.toDouble()));
    else
        QCOMPARE(actual, expected);
    if (spy)
        QCOMPARE(spy->count(), notifications);
}

// Reading goes by the meta-object and not by the JSON. The keys are given backwards, and
// QJsonObject sorts them by name anyway, so the logged order can come from the declarations alone.
// Every value differs from its default; otherwise its setter would stay silent and leave a gap in
// the log.
void tst_FilterBase::fromJsonInDeclarationOrder()
{
    CoreFixture fx;
    JsonContext context(&fx.factories);
    TestFilter f(nullptr, &fx.context);
    QStringList log;
    connect(&f, &QObject::objectNameChanged, this, [&] { log << "objectName"; });
    connect(&f, &TestFilter::modeChanged, this, [&] { log << "mode"; });
    connect(&f, &TestFilter::gainChanged, this, [&] { log << "gain"; });
    connect(&f, &TestFilter::labelChanged, this, [&] { log << "label"; });
    connect(&f, &TestFilter::onChanged, this, [&] { log << "on"; });
    connect(&f, &TestFilter::countChanged, this, [&] { log << "count"; });
    context.fromJson(&f, parse(R"({"count": 2, "on": true, "label": "l", "gain": 3,
                                   "mode": "ValueToRaw", "objectName": "o", "@type": "TestFilter"})"));
    QCOMPARE(log, (QStringList { "objectName", "mode", "gain", "label", "on", "count" }));
}

void tst_FilterBase::createdThroughFactory()
{
    CoreFixture fx;
    JsonContext context(&fx.factories);
    // Declared after the fixture, so it is destroyed first and deletes the created filter while
    // the context and its registries are still there.
    QObject parent;
    QObject *made = context.constructFromJson(
        QString(), parse(R"({"@type": "TestFilter", "objectName": "g", "gain": 4})"), &parent);
    // Null if nothing was made or an object of another class, so the check that follows covers
    // both.
    auto *f = qobject_cast<TestFilter *>(made);
    QVERIFY(f);
    QCOMPARE(f->context(), &fx.context);
    QCOMPARE(f->parent(), &parent);
    QCOMPARE(f->gain(), 4.0);
    // The object name read from the JSON has gone through the same registration as one set in
    // code.
    QCOMPARE(fx.names.lookup(&Filter::staticMetaObject, "g"), f);

    // The abstract base has no type name and cannot be read.
    QCOMPARE(JsonTypeMapper::instance()->typeName(&Filter::staticMetaObject), QString());
}

void tst_FilterBase::factoryLeavesWithItsContext()
{
    NameRegistry names;
    ObjectFactoryRegistry factories;
    ztest::RecordingNet net;
    // Built by hand on the heap because it has to be deleted while the factory registry lives on.
    // The registries and the net are declared before it and outlast it.
    auto *context = new Context(nullptr, &names, &factories, nullptr, nullptr, &net);
    // The context installs nothing by itself; a factory made for it goes with it.
    QCOMPARE(factories.findFactory(&TestFilter::staticMetaObject), nullptr);
    // Registered for the base class, yet found for TestFilter as well: the lookup accepts a
    // factory made for a base of the requested class.
    registerContextFactory(context, &Filter::staticMetaObject);
    QVERIFY(factories.findFactory(&TestFilter::staticMetaObject));
    delete context;
    QCOMPARE(factories.findFactory(&TestFilter::staticMetaObject), nullptr);

    JsonContext json(&factories);
    // Has to stand before the call. It exempts this warning from the rule in init(), and the test
    // fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Missing constructor: Q_INVOKABLE TestFilter"));
    QCOMPARE(json.constructFromJson(QString(), parse(R"({"@type": "TestFilter"})"), nullptr),
             nullptr);
}

void tst_FilterBase::propertyBindingListInJson()
{
    CoreFixture fx;
    JsonContext context(&fx.factories, &fx.names);
    FilterScale f(nullptr, &fx.context);

    // Writing never creates the list; an empty one is not written.
    QVERIFY(!f.toJson(&context).toObject().contains("propertyBindingList"));
    // This getter reports the list without making one, while propertyBindingList() creates it on
    // the first call and returns the same list afterwards. The order of these checks matters,
    // since the next line changes the state.
    QCOMPARE(f.existingPropertyBindingList(), nullptr);
    PropertyBindingList *list = f.propertyBindingList();
    QVERIFY(list);
    QCOMPARE(list->parent(), &f);
    QCOMPARE(list->context(), &fx.context);
    QCOMPARE(f.propertyBindingList(), list);
    QCOMPARE(qobject_cast<PropertyBindingListTrait *>(&f)->propertyBindingList(), list);
    // The list exists now but holds nothing, and that too keeps the key out of the JSON.
    QVERIFY(!f.toJson(&context).toObject().contains("propertyBindingList"));

    // A property parameter mirrors the scale and is stored with the filter.
    Parameter *mirror = list->createParameter("scale");
    QVERIFY(mirror);
    // Set after the parameter was created, so the 4 can reach it only by following the property's
    // change.
    f.setScale(4);
    QCOMPARE(mirror->raw(), QVariant(4.0));
    const QJsonObject json = context.toJson(&f).toObject();
    const QJsonObject stored = json.value("propertyBindingList").toObject();
    QCOMPARE(stored.value("@type").toString(), "zel::PropertyBindingList");
    QCOMPARE(stored.value("scale").toObject().value("@type").toString(), "zel::Parameter");

    FilterScale copy(nullptr, &fx.context);
    JsonContext reading(&fx.factories, &fx.names);
    reading.fromJson(&copy, json);
    QCOMPARE(copy.scale(), 4.0);
    // Reading has to create the list by itself, as nothing asked the copy for it before.
    QVERIFY(copy.existingPropertyBindingList());
    auto *copied = qobject_cast<Parameter *>(copy.existingPropertyBindingList()->get("scale"));
    QVERIFY(copied);
    QCOMPARE(copied->raw(), QVariant(4.0));

    // JSON without the key leaves the list alone and creates none.
    FilterScale plain(nullptr, &fx.context);
    // The key is there but holds a number where an object is needed, so no list is made from it.
    reading.fromJson(&plain, parse(R"({"scale": 2, "propertyBindingList": 5})"));
    QCOMPARE(plain.existingPropertyBindingList(), nullptr);
}

void tst_FilterBase::olderParameterMap_data()
{
    // A map with a single entry is passed over, while one with two entries is read, even though
    // the second is null. An array under the key is ignored. None of the three may cause a
    // warning.
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("read");
    QTest::newRow("one-key-ignored")
            << R"({"parameterMap": {"scale": {"@type": "zel::Parameter"}}})" << false;
    QTest::newRow("two-keys-read")
            << R"({"parameterMap": {"scale": {"@type": "zel::Parameter"}, "other": null}})"
            << true;
    QTest::newRow("not-an-object") << R"({"parameterMap": [1, 2]})" << false;
}

void tst_FilterBase::olderParameterMap()
{
    QFETCH(QString, json);
    QFETCH(bool, read);
    CoreFixture fx;
    JsonContext context(&fx.factories, &fx.names);
    FilterScale f(nullptr, &fx.context);
    context.fromJson(&f, QJsonDocument::fromJson(json.toUtf8()).object());
    QCOMPARE(f.existingPropertyBindingList() != nullptr, read);
    // The lookup is guarded because a row that expects no list has nothing to ask.
    if (read)
        QVERIFY(qobject_cast<Parameter *>(f.existingPropertyBindingList()->get("scale")));
}

// Runs with a core application, which is enough as no test here needs a window.
QTEST_GUILESS_MAIN(tst_FilterBase)
#include "tst_filterbase.moc"
