/*
 * Checks zel::Qml, which describes objects, types and enumerations from Qt's meta-object data,
 * walks object and item trees, restacks items and compiles QML text. The fixture classes Base and
 * Derived supply redeclared properties, overloaded methods and an enumeration with gaps, and the
 * expected lists follow the order of their declarations. Many checks call static functions; those
 * that compile QML go through m_qml, which belongs to the engine that init() builds anew for each
 * test function or data row. An unannounced warning fails a test, so a call without ignoreMessage
 * also shows that the function gave none.
 */
#include "zel/utils/zelqml.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QKeySequence>
#include <QLoggingCategory>
#include <QPoint>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using zel::Qml;

namespace fixture {

// A plain C++ enumeration known to the meta-type system but declared by no meta-object.
enum Loose { LooseA, LooseB };

// The lower half of the inheritance pair. Its level is read-only and constant so that the
// redeclaration in Derived differs in several attributes; moving or adding a property or invokable
// changes the lists that the tests expect.
class Base : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int baseValue MEMBER m_baseValue)
    Q_PROPERTY(double level READ level CONSTANT)
    Q_PROPERTY(fixture::Base::Modes modes READ modes WRITE setModes)

public:
    // The values are chosen so that value and position differ: Running is 1 at index 2, and Alarm
    // is 4 at index 3. Unknown = -1 is used by the test that asks for a type without an object.
    enum State { Unknown = -1, Idle = 0, Running = 1, Alarm = 4 };
    Q_ENUM(State)
    enum Mode { ModeA = 1, ModeB = 2 };
    // Modes is an alias for QFlags<fixture::Base::Mode>, and the meta-type system reports that
    // full name instead of the alias.
    Q_DECLARE_FLAGS(Modes, Mode)
    Q_FLAG(Modes)

    using QObject::QObject;
    double level() const { return 1.0; }
    Modes modes() const { return m_modes; }
    void setModes(Modes modes) { m_modes = modes; }

    // Both invokables are declared again in Derived with other signatures. Here baseMethod comes
    // first, there run does, so the order of a list shows which class it was taken from.
    Q_INVOKABLE void baseMethod() { }
    Q_INVOKABLE int run(const QString &text) { return int(text.size()); }

    int m_baseValue = 0;
    Modes m_modes = ModeB;
};

// Redeclares level, run and baseMethod of Base, so that a walk from the most derived class has
// duplicates to drop. The signals and the slot are there to be left out of method lists.
class Derived : public Base
{
    Q_OBJECT
    Q_PROPERTY(QString label MEMBER m_label NOTIFY labelChanged)
    Q_PROPERTY(double level READ derivedLevel WRITE setDerivedLevel RESET resetLevel)
    Q_PROPERTY(fixture::Base::State state MEMBER m_state)

public:
    // An invokable constructor is kept apart from the methods in the meta-object, so it does not
    // show up among them.
    Q_INVOKABLE explicit Derived(QObject *parent = nullptr)
        : Base(parent)
    {
    }
    double derivedLevel() const { return m_level; }
    void setDerivedLevel(double level) { m_level = level; }
    void resetLevel() { m_level = 0; }

    // This overload must stay the first one named run: the method list takes the first of a name,
    // and its record is compared in full.
    Q_INVOKABLE double run(int count, const QString &name) { return count + name.size(); }
    Q_INVOKABLE void run(int count) { Q_UNUSED(count) }
    Q_INVOKABLE QVariant baseMethod(const QVariant &v) { return v; }

signals:
    // Neither signal may appear in a method list, even though a meta-object counts signals among
    // its methods.
    void labelChanged();
    void signalOnly(int value);

public slots:
    void aSlot() { }

public:
    QString m_label;
    double m_level = 2.0;
    // Running has the value 1 and the position 2, so a mix-up of value and index would show in
    // enumCurrentIndex.
    State m_state = Running;
};

} // namespace fixture

// Lets Loose be registered as a meta-type without Q_ENUM. That gives enumData a type that Qt knows
// as an enumeration but for which it has no keys.
Q_DECLARE_METATYPE(fixture::Loose)

namespace {

// Keeps the order of the records, so comparing the result checks the order of the walk as well as
// its content.
QStringList names(const QVariantList &records)
{
    QStringList list;
    for (const QVariant &record : records)
        list.append(record.toMap().value(QStringLiteral("name")).toString());
    return list;
}

// Returns the first record with the name, or an empty map. An empty map yields invalid values,
// which do not equal the expected ones, so a missing record shows up as a failed comparison.
QVariantMap recordNamed(const QVariantList &records, const QString &name)
{
    for (const QVariant &record : records) {
        if (record.toMap().value(QStringLiteral("name")) == name)
            return record.toMap();
    }
    return QVariantMap();
}

// Messages with their category, while it lives.
class MessageCapture
{
public:
    // Clears the shared list first, so messages of an earlier capture do not count. Since the list
    // is static, two captures must not be alive at the same time.
    MessageCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    // Puts back the handler found at construction, which returns the output and the warning checks
    // to Qt Test.
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    QStringList messages() const { return s_messages; }

private:
    // Static because Qt takes a plain function pointer as handler; for the same reason the
    // messages cannot be kept in the instance.
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // Category and text go in with one arg call, which replaces both markers in a single pass.
        // With separate calls, a "%3" inside the category would be taken for the place of the
        // text.
        s_messages.append(QStringLiteral("%1 %2 %3")
                                  .arg(type)
                                  .arg(QString::fromUtf8(context.category), text));
    }

    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

} // namespace

class tst_ZelQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void propertyListExWalksMostDerivedFirst();
    void propertyRecordsDescribeFlagsAndEnums();
    void propertyListExTypeHasNoCurrentValue();
    void propertyListsOfQmlObjects();
    void propertyDataAndTypes();
    void objectSetProperty();

    void methodListTakesFirstInvokableOfEachName();
    void methodListType();

    void classes();
    void enumData_data();
    void enumData();

    void objectTree();
    void deletion();
    void windowOf();
    void stacking();

    void createComponent();
    void loadQmlCompilesEachTypeOnce();
    void loadQmlRefuses_data();
    void loadQmlRefuses();
    void singletonByName();

    void bytesAndJson();
    void logUsesTheCategory();
    void keySequenceToNativeText_data();
    void keySequenceToNativeText();

private:
    Qml *singleton(QQmlEngine &engine);

    // Owns the engine and, through it, the singleton and the components that it has compiled.
    std::unique_ptr<QQmlEngine> m_engine;
    // Belongs to the engine, so it is valid only until m_engine is replaced; init() sets both
    // together.
    Qml *m_qml = nullptr;
};

// Fetches the zel.utils singleton of the given engine. The type id can be looked up only when the
// module's types are registered, so a tiny document that imports the module is created first.
Qml *tst_ZelQml::singleton(QQmlEngine &engine)
{
    QQmlComponent importer(&engine);
    importer.setData("import QtQml\nimport zel.utils\nQtObject {}", QUrl());
    std::unique_ptr<QObject> probe(importer.create());
    // Prints the import errors and returns null; the QVERIFY in init() then stops the test before
    // a null pointer is used.
    if (!probe) {
        qWarning() << importer.errors();
        return nullptr;
    }
    // Each engine has its own instance: the same call with another engine gives another object,
    // which the cache test relies on.
    return engine.singletonInstance<Qml *>(qmlTypeId("zel.utils", 1, 0, "ZelQml"));
}

void tst_ZelQml::initTestCase()
{
    // Qt finds a type by its name only once it has been registered.
    qRegisterMetaType<fixture::Base *>();
    // The registered names are those of the pointer types and end in "*". Lookups for
    // "fixture::Derived" without the star depend on the function asked to add it.
    qRegisterMetaType<fixture::Derived *>();
    qRegisterMetaType<fixture::Base::State>();
    qRegisterMetaType<fixture::Loose>();
}

void tst_ZelQml::init()
{
    // Replacing the engine destroys the old one together with its singleton, so compiled
    // components do not carry over from one test to the next.
    m_engine = std::make_unique<QQmlEngine>();
    m_qml = singleton(*m_engine);
    QVERIFY(m_qml);
    // Set after the engine is up, so that a failed import is printed in full and reported by the
    // QVERIFY above.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

// The walk takes Derived, then Base, then QObject, and keeps the first property of each name. The
// level of Base is skipped because Derived has already supplied one.
void tst_ZelQml::propertyListExWalksMostDerivedFirst()
{
    fixture::Derived object;
    QCOMPARE(names(Qml::propertyListEx(&object)),
             QStringList({ "label", "level", "state", "baseValue", "modes", "objectName" }));
    QCOMPARE(names(Qml::propertyListEx(&object, Qml::PL_NoObjectName)),
             QStringList({ "label", "level", "state", "baseValue", "modes" }));
    // The plain list keeps the redeclared name twice.
    QCOMPARE(Qml::propertyList(&object),
             QStringList({ "label", "level", "state", "baseValue", "level", "modes",
                           "objectName" }));
    // A null object gives an empty list without a warning, here and in the extended form.
    QCOMPARE(Qml::propertyList(nullptr), QStringList());
    QCOMPARE(Qml::propertyListEx(nullptr), QVariantList());
}

void tst_ZelQml::propertyRecordsDescribeFlagsAndEnums()
{
    fixture::Derived object;
    const QVariantList records = Qml::propertyListEx(&object);

    // The derived declaration of "level" wins: writable and resettable, not constant.
    const QVariantMap level = recordNamed(records, QStringLiteral("level"));
    // Comparing the whole map also rules out extra entries: a property that is not an enumeration
    // must carry no enumName, enumKeys or enumValues.
    QCOMPARE(level,
             QVariantMap({ { "name", "level" },
                           { "type", "double" },
                           { "writable", true },
                           { "readable", true },
                           { "constant", false },
                           { "enumType", false },
                           { "stored", true },
                           { "resettable", true },
                           { "designable", true } }));

    QVariantMap state = recordNamed(records, QStringLiteral("state"));
    QCOMPARE(state.value("type"), QVariant("fixture::Base::State"));
    QCOMPARE(state.value("enumType"), QVariant(true));
    QCOMPARE(state.value("enumName"), QVariant("State"));
    QCOMPARE(state.value("enumKeys"), QVariant(QStringList({ "Unknown", "Idle", "Running", "Alarm" })));
    QCOMPARE(state.value("enumValues"), QVariant(QVariantList({ -1, 0, 1, 4 })));
    // The index is a position in enumValues, not the value: Running is 1, and 1 stands at position
    // 2 of { -1, 0, 1, 4 }.
    QCOMPARE(state.value("enumCurrentIndex"), QVariant(2));

    // A current value that matches no key leaves the index out.
    object.m_state = fixture::Base::State(3);
    // The list has to be asked for again, since records are a snapshot of the values at the time
    // of the call. The value 3 lies between Running and Alarm and matches no key, while the keys
    // are still given.
    state = recordNamed(Qml::propertyListEx(&object), QStringLiteral("state"));
    QVERIFY(state.contains("enumKeys"));
    QVERIFY(!state.contains("enumCurrentIndex"));

    const QVariantMap modes = recordNamed(records, QStringLiteral("modes"));
    QCOMPARE(modes.value("enumType"), QVariant(true));
    QCOMPARE(modes.value("enumValues"), QVariant(QVariantList({ 1, 2 })));
    // The flags start as ModeB, value 2, which stands at position 1 of { 1, 2 }.
    QCOMPARE(modes.value("enumCurrentIndex"), QVariant(1));

    QCOMPARE(recordNamed(records, QStringLiteral("baseValue")).value("enumType"), QVariant(false));
    QVERIFY(!recordNamed(records, QStringLiteral("baseValue")).contains("enumKeys"));
}

// With a type name alone there is no object to read from, so the records describe the declarations
// only. The star at the end of the name is optional here.
void tst_ZelQml::propertyListExTypeHasNoCurrentValue()
{
    const QVariantList records = Qml::propertyListExType("fixture::Derived");
    QCOMPARE(records, Qml::propertyListExType("fixture::Derived*"));
    QCOMPARE(names(records),
             QStringList({ "label", "level", "state", "baseValue", "modes", "objectName" }));
    // -1 is a key of State, so its position is given; Modes has no such key.
    QCOMPARE(recordNamed(records, "state").value("enumCurrentIndex"), QVariant(0));
    QVERIFY(!recordNamed(records, "modes").contains("enumCurrentIndex"));

    // A name that Qt does not know leads to a null meta-object. That is reported as a debug
    // message, not as a warning, and the result is empty.
    QTest::ignoreMessage(QtDebugMsg, "zel::Qml::propertyListEx Null meta object QObject(0x0)");
    QCOMPARE(Qml::propertyListExType("fixture::Nothing"), QVariantList());
}

void tst_ZelQml::propertyListsOfQmlObjects()
{
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\n"
                      "Item { property int a: 1; property string b; property real width2 }",
                      QUrl());
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    // The walk over an item ends before QQuickItem, so a QML object shows its own properties
    // without width, height, objectName and the rest of the base class.
    QCOMPARE(names(Qml::propertyListEx(item.get())), QStringList({ "a", "b", "width2" }));
    QCOMPARE(Qml::propertyList(item.get()), QStringList({ "a", "b", "width2" }));
    // The QML engine builds a class for the object and adds a suffix with a number that can vary,
    // so only the beginning is compared.
    QVERIFY(Qml::objectClassName(item.get()).startsWith(QStringLiteral("QQuickItem_QML")));

    // A Qt Quick class between the QML type and QQuickItem is listed.
    component.setData("import QtQuick\nRectangle { property int a }", QUrl());
    // Reusing the component is fine, as the item made before does not depend on the text it holds
    // now. Here the C++ class behind Rectangle lies above QQuickItem, so color and radius are
    // listed and width is not.
    std::unique_ptr<QObject> rectangle(component.create());
    QVERIFY(rectangle);
    const QStringList rectangleNames = names(Qml::propertyListEx(rectangle.get()));
    QCOMPARE(rectangleNames.first(), QStringLiteral("a"));
    QVERIFY(rectangleNames.contains("color"));
    QVERIFY(rectangleNames.contains("radius"));
    QVERIFY(!rectangleNames.contains("width"));
    QVERIFY(!rectangleNames.contains("objectName"));
}

void tst_ZelQml::propertyDataAndTypes()
{
    fixture::Derived object;
    QCOMPARE(Qml::propertyData(&object, "baseValue").value("type"), QVariant("int"));
    QCOMPARE(Qml::propertyData(&object, "state").value("enumCurrentIndex"), QVariant(2));
    // Found although it is declared by QObject itself: a lookup by name is not cut short the way
    // the item lists are.
    QCOMPARE(Qml::propertyData(&object, "objectName").value("type"), QVariant("QString"));
    QCOMPARE(Qml::propertyData(nullptr, "baseValue"), QVariantMap());
    // The message contains the address of the object, which changes from run to run, so it is
    // matched by a pattern.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^zel::Qml::propertyData Property not found on object: "
                                 "fixture::Derived\\(0x[0-9a-f]+\\) name: \"nothing\"$")));
    QCOMPARE(Qml::propertyData(&object, "nothing"), QVariantMap());

    // Gives the full flags type behind the alias Modes. For an unknown name it returns an empty
    // string without the warning that propertyData gives.
    QCOMPARE(Qml::typeOfProperty(&object, QStringLiteral("modes")),
             QStringLiteral("QFlags<fixture::Base::Mode>"));
    QCOMPARE(Qml::typeOfProperty(&object, QStringLiteral("nothing")), QString());
    QCOMPARE(Qml::typeOfProperty(nullptr, QStringLiteral("label")), QString());
}

void tst_ZelQml::objectSetProperty()
{
    fixture::Derived object;
    Qml::objectSetProperty(&object, QStringLiteral("label"), QStringLiteral("Pump"));
    QCOMPARE(object.m_label, QStringLiteral("Pump"));
    // An undeclared name becomes a dynamic property; Qt reports that as a failure.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^zel::Qml::objectSetProperty Property \"extra\" on "
                                 "fixture::Derived\\(0x[0-9a-f]+\\) did not exist\\.$")));
    // The value is stored in spite of the warning, as the next line shows; a mistyped name thus
    // leaves an extra property on the object.
    Qml::objectSetProperty(&object, QStringLiteral("extra"), 5);
    QCOMPARE(object.property("extra"), QVariant(5));
    // A null object is ignored without a warning.
    Qml::objectSetProperty(nullptr, QStringLiteral("label"), 1);
}

void tst_ZelQml::methodListTakesFirstInvokableOfEachName()
{
    fixture::Derived object;
    const QVariantList methods = Qml::methodList(&object);
    // Derived declares two methods named run and Base a third, yet one record is left for each
    // name. Signals, slots and the invokables of QObject are missing as well.
    QCOMPARE(names(methods), QStringList({ "run", "baseMethod" }));
    const QVariantMap run = methods.first().toMap();
    // The signature is the normalised one: the const reference to QString becomes plain QString.
    // Names and types of the parameters are byte arrays, so the expected values must be too.
    QCOMPARE(run,
             QVariantMap({ { "name", "run" },
                           { "returnType", "double" },
                           { "signature", QByteArray("run(int,QString)") },
                           { "parameterNames", QVariantList({ QByteArray("count"),
                                                              QByteArray("name") }) },
                           { "parameterTypes", QVariantList({ QByteArray("int"),
                                                              QByteArray("QString") }) } }));
    QCOMPARE(methods.last().toMap().value("returnType"), QVariant("QVariant"));

    fixture::Base base;
    const QVariantList baseMethods = Qml::methodList(&base);
    // The order follows the declarations in Base, the reverse of that in Derived.
    QCOMPARE(names(baseMethods), QStringList({ "baseMethod", "run" }));
    QCOMPARE(baseMethods.first().toMap().value("returnType"), QVariant("void"));
    QCOMPARE(baseMethods.first().toMap().value("parameterNames"), QVariant(QVariantList()));

    // Starting from the meta-object gives the same records, so the list does not depend on the
    // state of an object.
    QCOMPARE(Qml::metaObjectMethods(&fixture::Derived::staticMetaObject), methods);
    QCOMPARE(Qml::metaObjectMethods(nullptr), QVariantList());
    QCOMPARE(Qml::methodList(nullptr), QVariantList());
    // Nothing of QQuickItem is listed for an item.
    QQuickItem item;
    QCOMPARE(Qml::methodList(&item), QVariantList());
}

void tst_ZelQml::methodListType()
{
    // The number and the address vary between runs and need a pattern. For the unregistered name
    // below they are a fixed 0 and 0x0, so that message is compared as plain text.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral(
                                 "^zel::Qml::methodListType \"fixture::Derived\\*\" true \\d+ "
                                 "0x[0-9a-f]+ true false$")));
    QCOMPARE(names(Qml::methodListType("fixture::Derived*")), QStringList({ "run", "baseMethod" }));

    // Exactly the given name: no "*" is added.
    QTest::ignoreMessage(QtDebugMsg,
                         "zel::Qml::methodListType \"fixture::Derived\" false 0 0x0 false false");
    QCOMPARE(Qml::methodListType("fixture::Derived"), QVariantList());
}

void tst_ZelQml::classes()
{
    fixture::Derived object;
    QCOMPARE(Qml::objectClassName(&object), QStringLiteral("fixture::Derived"));
    QCOMPARE(Qml::objectClassName(nullptr), QString());
    const QStringList chain { "fixture::Derived", "fixture::Base", "QObject" };
    // Runs from the class of the object up to and including QObject.
    QCOMPARE(Qml::objectClassHierarchy(&object), chain);
    QCOMPARE(Qml::objectClassHierarchy(nullptr), QStringList());
    QCOMPARE(Qml::typeClassHierarchy("fixture::Derived"), chain);
    // Works with and without the star, unlike methodListType, which takes the name exactly as
    // given.
    QCOMPARE(Qml::typeClassHierarchy("fixture::Derived*"), chain);
    // An empty name gives an empty list without a message, whereas an unknown name is reported as
    // a debug message.
    QCOMPARE(Qml::typeClassHierarchy(QByteArray()), QStringList());
    QTest::ignoreMessage(QtDebugMsg,
                         "zel::Qml::typeClassHierarchy Type not registered: \"fixture::Nothing\" "
                         ". Missing ZEL_JSON_SERIALIZABLE/qRegisterMetaType macro?");
    QCOMPARE(Qml::typeClassHierarchy("fixture::Nothing"), QStringList());

    QQuickItem item;
    QCOMPARE(Qml::objectClassHierarchy(&item), QStringList({ "QQuickItem", "QObject" }));

    fixture::Base base;
    // Checks the whole chain upwards, so a Derived counts as a Base but not the other way round.
    // Unknown types and null objects give false without a warning.
    QVERIFY(Qml::instanceOf(&object, "fixture::Base"));
    QVERIFY(Qml::instanceOf(&object, "fixture::Derived*"));
    QVERIFY(!Qml::instanceOf(&base, "fixture::Derived"));
    QVERIFY(!Qml::instanceOf(&object, "fixture::Nothing"));
    QVERIFY(!Qml::instanceOf(nullptr, "fixture::Base"));

    QVERIFY(Qml::isQObject(QVariant::fromValue<QObject *>(&object)));
    // This variant holds a fixture::Derived pointer, not a QObject pointer, so the check must
    // accept derived pointer types as well.
    QVERIFY(Qml::isQObject(QVariant::fromValue(&object)));
    QVERIFY(!Qml::isQObject(QVariant(5)));
    QVERIFY(!Qml::isQObject(QVariant()));
}

void tst_ZelQml::enumData_data()
{
    QTest::addColumn<QByteArray>("typeName");
    QTest::addColumn<int>("value");
    QTest::addColumn<QVariantMap>("record");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("complaint");

    // The record for a value without a key: names and values are there, enumCurrentIndex is not.
    // The "no such key" row uses it as it is.
    const QVariantMap state { { "enumName", "State" },
                              { "enumKeys", QStringList({ "Unknown", "Idle", "Running", "Alarm" }) },
                              { "enumValues", QVariantList({ -1, 0, 1, 4 }) } };
    QVariantMap alarm = state;
    // Alarm has the value 4 and stands at position 3, the last of the four.
    alarm.insert("enumCurrentIndex", 3);
    QTest::newRow("key") << QByteArray("fixture::Base::State") << 4 << alarm << "Alarm" << "";
    QTest::newRow("no such key")
            << QByteArray("fixture::Base::State") << 3 << state << "" << "";
    QTest::newRow("unknown type")
            << QByteArray("fixture::Base::Nothing") << 0 << QVariantMap() << "" << "Unknown type:";
    QTest::newRow("not an enumeration")
            << QByteArray("QString") << 0 << QVariantMap() << "" << "Type is not a Q_ENUM:";
    // Registered and with a meta-object, but no enumeration; knowing the type name alone is not
    // enough.
    QTest::newRow("class pointer")
            << QByteArray("fixture::Derived*") << 0 << QVariantMap() << "" << "Type is not a Q_ENUM:";
    QTest::newRow("enumeration without meta-object")
            << QByteArray("fixture::Loose") << 0 << QVariantMap() << "" << "Type is not a Q_ENUM:";
}

void tst_ZelQml::enumData()
{
    QFETCH(QByteArray, typeName);
    QFETCH(int, value);
    QFETCH(QVariantMap, record);
    QFETCH(QString, key);
    QFETCH(QString, complaint);
    // Both functions are called below and each prints the complaint under its own name, so two
    // messages have to be announced. An empty complaint means that neither may warn.
    for (const char *operation : { "zel::Qml::enumData", "zel::Qml::enumKey" }) {
        if (!complaint.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable(QStringLiteral("%1 %2 \"%3\"")
                                                    .arg(QLatin1String(operation), complaint,
                                                         QString::fromLatin1(typeName))));
        }
    }
    QCOMPARE(Qml::enumData(typeName, value), record);
    QCOMPARE(Qml::enumKey(typeName, value), key);
}

// Three objects in a row with an unnamed one in the middle. The ancestors come nearest first,
// while the name path runs from the top down and skips objects without a name.
void tst_ZelQml::objectTree()
{
    QObject grandparent;
    grandparent.setObjectName("G");
    auto *parent = new QObject(&grandparent);
    auto *child = new QObject(parent);
    child->setObjectName("P");
    QCOMPARE(Qml::ancestors(child), QObjectList({ parent, &grandparent }));
    QCOMPARE(Qml::ancestors(&grandparent), QObjectList());
    QCOMPARE(Qml::ancestors(nullptr), QObjectList());
    QCOMPARE(Qml::objectNamePath(child), QStringLiteral("G/P"));
    QCOMPARE(Qml::objectNamePath(parent), QStringLiteral("G"));
    QCOMPARE(Qml::objectNamePath(nullptr), QString());
    QObject unnamed;
    QCOMPARE(Qml::objectNamePath(&unnamed), QString());

    // An object counts as its own ancestor here, although ancestors() does not list it.
    QVERIFY(Qml::isAncestorOf(child, child));
    QVERIFY(Qml::isAncestorOf(&grandparent, child));
    QVERIFY(!Qml::isAncestorOf(child, &grandparent));
    QVERIFY(!Qml::isAncestorOf(nullptr, child));
    QVERIFY(!Qml::isAncestorOf(child, nullptr));

    Qml::setObjectParent(child, &unnamed);
    // The child now belongs to the object named unnamed, which will delete it; its former parent
    // no longer does.
    QCOMPARE(child->parent(), &unnamed);
    Qml::setObjectParent(nullptr, &unnamed);

    QQuickItem root;
    QQuickItem middle;
    QQuickItem leaf;
    middle.setParentItem(&root);
    leaf.setParentItem(&middle);
    // Follows the visual parents. setParentItem leaves the QObject parent unset, so a walk over
    // parent() would find nothing for these items.
    QCOMPARE(Qml::itemAncestors(&leaf), QObjectList({ &middle, &root }));
    QCOMPARE(Qml::itemAncestors(nullptr), QObjectList());
}

void tst_ZelQml::deletion()
{
    // The QPointer becomes null when the object is destroyed, so it can be tested after the
    // deletion without touching freed memory.
    QPointer<QObject> doomed = new QObject;
    Qml::objectDeleteLater(doomed);
    // Still alive right after the call: the deletion is only posted and happens once the event
    // loop runs, which QTRY_VERIFY takes care of.
    QVERIFY(doomed);
    QTRY_VERIFY(!doomed);
    Qml::objectDeleteLater(nullptr);

    auto *owner = new QObject;
    QPointer<QObject> follower = new QObject;
    // Ties the life of the follower to the owner without making it a child: when the owner is
    // destroyed, the follower is deleted too.
    Qml::connectDestroyToDelete(owner, follower);
    delete owner;
    QTRY_VERIFY(!follower);

    // The follower going first ends the link.
    auto *owner2 = new QObject;
    auto *follower2 = new QObject;
    Qml::connectDestroyToDelete(owner2, follower2);
    delete follower2;
    delete owner2;
    // Carries out deletions that are still posted, so that one caused by owner2 and aimed at the
    // dead follower would come to light here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Qml::connectDestroyToDelete(nullptr, nullptr);
}

void tst_ZelQml::windowOf()
{
    QQuickWindow window;
    QQuickItem shown;
    shown.setParentItem(window.contentItem());
    QQuickItem nested;
    nested.setParentItem(&shown);
    // The way leads through the parent items nested, shown and contentItem; the last one belongs
    // to the window.
    QCOMPARE(Qml::windowOf(&nested), &window);
    QCOMPARE(Qml::windowOf(&window), &window);
    QObject helper(&window);
    // A plain QObject has no parent item, so its object parent is followed instead.
    QCOMPARE(Qml::windowOf(&helper), &window);

    // Items outside any window end the walk with nothing, even when their object parent lives
    // in a window.
    QQuickItem loose;
    QQuickItem looseChild;
    looseChild.setParentItem(&loose);
    QCOMPARE(Qml::windowOf(&looseChild), nullptr);
    // Made with new because the window becomes its owner and deletes it. For an item the visual
    // parent decides, and this one has none, so the owning window is not reported.
    auto *orphan = new QQuickItem;
    orphan->setParent(&window);
    QCOMPARE(Qml::windowOf(orphan), nullptr);
    QObject plain;
    QCOMPARE(Qml::windowOf(&plain), nullptr);
    QCOMPARE(Qml::windowOf(nullptr), nullptr);
}

void tst_ZelQml::stacking()
{
    QQuickItem container;
    QQuickItem first;
    QQuickItem second;
    QQuickItem third;
    for (QQuickItem *item : { &first, &second, &third })
        item->setParentItem(&container);
    QQuickItem content;
    content.setParentItem(&first);
    // childItems() gives the children in stacking order: with equal z, the last one is painted in
    // front.
    const auto order = [&] { return container.childItems(); };

    // The item passed is not a child of the container itself, so the child that contains it is
    // moved: content lies in first, and first goes to the end of the list.
    Qml::moveToFront(&content, &container);
    QCOMPARE(order(), QList<QQuickItem *>({ &second, &third, &first }));
    Qml::moveToFront(&first, &container);
    QCOMPARE(order(), QList<QQuickItem *>({ &second, &third, &first }));

    // A container that is not an ancestor changes nothing.
    QQuickItem stranger;
    Qml::moveToFront(&content, &stranger);
    // content lies inside first and is no ancestor of second, so there is nothing in it to
    // restack.
    Qml::moveToFront(&second, &content);
    Qml::moveToFront(nullptr, &container);
    QCOMPARE(order(), QList<QQuickItem *>({ &second, &third, &first }));

    // Places first directly below second, which here brings it to the back; stackAfter then puts
    // it directly above third.
    Qml::stackBefore(&first, &second);
    QCOMPARE(order(), QList<QQuickItem *>({ &first, &second, &third }));
    Qml::stackAfter(&first, &third);
    QCOMPARE(order(), QList<QQuickItem *>({ &second, &third, &first }));
    // An item stacked against itself, or a null on either side, has to be filtered out quietly:
    // any warning would fail the test and the order must stay.
    Qml::stackAfter(&first, &first);
    Qml::stackBefore(nullptr, &first);
    Qml::stackBefore(&first, nullptr);
    QCOMPARE(order(), QList<QQuickItem *>({ &second, &third, &first }));
}

void tst_ZelQml::createComponent()
{
    QQmlComponent *component = m_qml->createComponent("import QtQml\nQtObject { objectName: \"made\" }");
    QVERIFY(component);
    // Without a parent the component is handed to the JavaScript collector, so a script need not
    // delete it. C++ code that holds it must not count on it across a collection.
    QCOMPARE(QQmlEngine::objectOwnership(component), QQmlEngine::JavaScriptOwnership);
    std::unique_ptr<QObject> object(component->create());
    QCOMPARE(object->objectName(), QStringLiteral("made"));
    delete component;

    QObject parent;
    component = m_qml->createComponent("import QtQml\nQtObject {}", &parent);
    // With a parent given, the component is deleted along with it and needs no delete here.
    QCOMPARE(component->parent(), &parent);

    // The compiler's complaint, attributed to the singleton.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "QML ZelQml: :2 Expected token `;'")));
    // A text that does not compile gives null, so callers never get a component in error from this
    // function. The ":2" in the warning is the line within the text passed in.
    QCOMPARE(m_qml->createComponent("import QtQml\nQtObject { objectName: }"), nullptr);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("QML ZelQml: :2 NoSuchType is not a type")));
    QCOMPARE(m_qml->createComponent("import QtQml\nNoSuchType {}"), nullptr);
}

void tst_ZelQml::loadQmlCompilesEachTypeOnce()
{
    // cachedComponent only looks; it compiles nothing, so the first question after a fresh engine
    // is answered with null.
    QCOMPARE(m_qml->cachedComponent("QtQuick", "Rectangle"), nullptr);
    std::unique_ptr<QObject> first(m_qml->loadQml("QtQuick", "Rectangle", { { "width", 7 } }));
    QVERIFY(first);
    // The integer 7 has been converted, as width is a real number in QML.
    QCOMPARE(first->property("width"), QVariant(7.0));
    QCOMPARE(QQmlEngine::objectOwnership(first.get()), QQmlEngine::JavaScriptOwnership);
    QCOMPARE(qmlEngine(first.get()), m_engine.get());
    QQmlComponent *compiled = m_qml->cachedComponent("QtQuick", "Rectangle");
    QVERIFY(compiled);

    std::unique_ptr<QObject> second(m_qml->loadQml("QtQuick", "Rectangle", { { "height", 3 } }));
    QCOMPARE(second->property("height"), QVariant(3.0));
    // The width given for the first object is not kept with the compiled component: initial values
    // apply to one object, and the next starts from the defaults.
    QCOMPARE(second->property("width"), QVariant(0.0));
    // The same pointer as before shows that the second object came from the component compiled for
    // the first.
    QCOMPARE(m_qml->cachedComponent("QtQuick", "Rectangle"), compiled);

    // Another type, another module, another engine: each its own compilation.
    std::unique_ptr<QObject> item(m_qml->loadQml("QtQuick", "Item", {}));
    QVERIFY(item);
    QVERIFY(m_qml->cachedComponent("QtQuick", "Item") != compiled);
    std::unique_ptr<QObject> settings(
            m_qml->loadQml("zel.utils", "ZelSettings", { { "objectName", "s" } }));
    QVERIFY(settings);
    QCOMPARE(settings->objectName(), QStringLiteral("s"));
    QVERIFY(Qml::instanceOf(settings.get(), "zel::SettingsTemplate"));

    // Declared before the objects made from it, so they are destroyed first. The cache belongs to
    // the singleton and with it to one engine; a component cannot serve another engine.
    QQmlEngine otherEngine;
    Qml *other = singleton(otherEngine);
    QVERIFY(other && other != m_qml);
    QCOMPARE(other->cachedComponent("QtQuick", "Rectangle"), nullptr);
    std::unique_ptr<QObject> elsewhere(other->loadQml("QtQuick", "Rectangle", {}));
    QCOMPARE(qmlEngine(elsewhere.get()), &otherEngine);
    QVERIFY(other->cachedComponent("QtQuick", "Rectangle") != compiled);
}

void tst_ZelQml::loadQmlRefuses_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("type");
    // A name that reads as a type is compiled once and kept in error; any other is refused
    // before it becomes QML text, and nothing is kept.
    QTest::addColumn<bool>("keptInError");
    // The module name is well formed, so it is tried, and the failure shows up only when
    // compiling.
    QTest::newRow("unknown module") << "zel.nothing" << "Rectangle" << true;
    QTest::newRow("unknown type") << "QtQuick" << "NoSuchItem" << true;
    // QML type names begin with a capital letter, so this is rejected by its form, without a
    // compilation.
    QTest::newRow("lower-case type") << "QtQuick" << "rectangle" << false;
    // Pasted into a document, this would be valid QML with a handler that runs on creation. Such
    // text must be turned down before anything is compiled.
    QTest::newRow("type that carries QML")
            << "QtQuick" << "Item { Component.onCompleted: Qt.quit() }\nItem" << false;
    QTest::newRow("module that carries QML") << "QtQuick\nimport QtQml" << "Item" << false;
    QTest::newRow("type with a space") << "QtQuick" << "Item Item" << false;
    QTest::newRow("empty") << "" << "" << false;
}

void tst_ZelQml::loadQmlRefuses()
{
    QFETCH(QString, uri);
    QFETCH(QString, type);
    QFETCH(bool, keptInError);
    // The refusal itself gives no warning in any row; for names that were compiled, the reason is
    // found in the errorString of the kept component.
    QCOMPARE(m_qml->loadQml(uri, type, {}), nullptr);
    QQmlComponent *kept = m_qml->cachedComponent(uri, type);
    QCOMPARE(kept != nullptr, keptInError);
    // component() hands out the failed component instead of null, so a caller has to check its
    // status. For names refused by their form both functions return null.
    QCOMPARE(m_qml->component(uri, type), kept);
    if (kept) {
        QCOMPARE(kept->status(), QQmlComponent::Error);
        QVERIFY(!kept->errorString().isEmpty());
        // Asked again: the same failed compilation, not a new attempt.
        QCOMPARE(m_qml->loadQml(uri, type, {}), nullptr);
        QCOMPARE(m_qml->cachedComponent(uri, type), kept);
    }
}

void tst_ZelQml::singletonByName()
{
    // Asking for ZelQml by name leads back to the object itself, so the lookup uses the same
    // engine and the same instance.
    QCOMPARE(m_qml->singleton(QStringLiteral("zel.utils"), QStringLiteral("ZelQml")), m_qml);
    QObject *file = m_qml->singleton(QStringLiteral("zel.utils"), QStringLiteral("File"));
    QVERIFY(file);
    QCOMPARE(m_qml->singleton(QStringLiteral("zel.utils"), QStringLiteral("File")), file);

    // Names that are no module or type never become QML text; a module or singleton that does
    // not exist is a warning and no object.
    QCOMPARE(m_qml->singleton(QStringLiteral("zel.utils\nItem{}"), QStringLiteral("File")), nullptr);
    // Names of the wrong form are refused without a warning, so none is announced. The well-formed
    // but unknown names below do warn, naming both the type and the module.
    QCOMPARE(m_qml->singleton(QStringLiteral("zel.utils"), QStringLiteral("file")), nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no singleton NoSuchType in zel.utils"));
    QCOMPARE(m_qml->singleton(QStringLiteral("zel.utils"), QStringLiteral("NoSuchType")), nullptr);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no singleton File in no.such.module"));
    QCOMPARE(m_qml->singleton(QStringLiteral("no.such.module"), QStringLiteral("File")), nullptr);
}

void tst_ZelQml::bytesAndJson()
{
    const QString text = QStringLiteral("Grüße");
    QCOMPARE(Qml::stringToByteArray(text), text.toUtf8());
    QCOMPARE(Qml::byteArrayToString(text.toUtf8()), text);
    // Counts bytes, not characters: the five letters take 1 + 1 + 2 + 2 + 1 = 7 bytes in UTF-8.
    QCOMPARE(Qml::byteArrayLength(text.toUtf8()), 7);

    QCOMPARE(Qml::jsonToByteArray(QJsonObject { { "a", 1 } }), QByteArray("{\n    \"a\": 1\n}\n"));
    QCOMPARE(Qml::jsonToByteArray(QJsonArray { 1 }), QByteArray("[\n    1\n]\n"));
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::Qml::jsonToByteArray JSON is not an array or object: QJsonValue(double, 5)");
    // A bare number cannot be the top of a JSON document here, so the result is empty and the
    // warning shows the value.
    QCOMPARE(Qml::jsonToByteArray(QJsonValue(5)), QByteArray());

    QCOMPARE(Qml::byteArrayToJson("[1, {}]"), QJsonValue(QJsonArray { 1, QJsonObject() }));
    QCOMPARE(Qml::byteArrayToJson("{\"a\": null}"), QJsonValue(QJsonObject { { "a", QJsonValue() } }));
    QTest::ignoreMessage(QtWarningMsg, "zel::Qml::byteArrayToJson JSON decoding error: \"illegal value\"");
    // Empty input is an error like any other, not an empty document: it gives Null and a warning.
    QCOMPARE(Qml::byteArrayToJson(QByteArray()), QJsonValue(QJsonValue::Null));
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::Qml::byteArrayToJson JSON decoding error: \"invalid termination by number\"");
    QCOMPARE(Qml::byteArrayToJson("{\"a\": 1"), QJsonValue(QJsonValue::Null));
}

void tst_ZelQml::logUsesTheCategory()
{
    // Declared outside the block so that the comparison runs after Qt Test has its own handler
    // back and a failure is reported normally.
    QStringList messages;
    {
        MessageCapture capture;
        Qml::log(QStringLiteral("zel.console"), QStringLiteral("> 1 + \"1\""));
        // The category is used as passed, even when its debug output is switched off.
        QLoggingCategory::setFilterRules(QStringLiteral("zel.quiet=false"));
        Qml::log(QStringLiteral("zel.quiet"), QStringLiteral("still there"));
        // The filter rules hold for the whole process; without this reset they would also affect
        // the tests that follow.
        QLoggingCategory::setFilterRules(QString());
        // Copied while the capture is alive, because the next capture would clear the shared list.
        messages = capture.messages();
    }
    // The text arrives without added quotes or escapes, and both entries are of the info type.
    QCOMPARE(messages,
             QStringList({ QStringLiteral("%1 zel.console > 1 + \"1\"").arg(QtInfoMsg),
                           QStringLiteral("%1 zel.quiet still there").arg(QtInfoMsg) }));
}

void tst_ZelQml::keySequenceToNativeText_data()
{
    QTest::addColumn<QVariant>("sequence");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("warns");
    // The native text differs between platforms, for instance in how Ctrl is shown, so the
    // expectation is computed instead of written down.
    const QString save = QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText);
    QTest::newRow("portable text") << QVariant("Ctrl+S") << save << false;
    QTest::newRow("two chords") << QVariant("Ctrl+K, Ctrl+C")
                                << QKeySequence(QStringLiteral("Ctrl+K, Ctrl+C"))
                                           .toString(QKeySequence::NativeText)
                                << false;
    // A number is read as a QKeySequence::StandardKey, whether it comes as int or as a 64-bit
    // integer. One that matches no standard key gives an empty text without a warning.
    QTest::newRow("standard key") << QVariant(int(QKeySequence::Save)) << save << false;
    QTest::newRow("standard key as 64-bit") << QVariant(qint64(QKeySequence::Save)) << save << false;
    QTest::newRow("no standard key") << QVariant(99999) << "" << false;
    QTest::newRow("empty") << QVariant() << "" << false;
    // A double is not cut down to an integer: 1.5 is an unknown type and draws a warning, whereas
    // the invalid variant of the row above is simply empty.
    QTest::newRow("double") << QVariant(1.5) << "" << true;
    QTest::newRow("point") << QVariant(QPoint(1, 2)) << "" << true;
    // Refused even though a QKeySequence could be turned into text; just strings and integers are
    // understood.
    QTest::newRow("key sequence object")
            << QVariant::fromValue(QKeySequence(QKeySequence::Save)) << "" << true;
}

void tst_ZelQml::keySequenceToNativeText()
{
    QFETCH(QVariant, sequence);
    QFETCH(QString, expected);
    QFETCH(bool, warns);
    // A precondition of the rows built on Save: on a platform without that shortcut the expected
    // text would be empty, and comparing it would prove nothing.
    QVERIFY(!QKeySequence(QKeySequence::Save).isEmpty());
    if (warns) {
        // The pattern stops after the opening bracket, because what follows describes the value
        // and differs from row to row.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^zel::Qml::keySequenceToNativeText Unknown key sequence type "
                                     "QVariant\\(")));
    }
    QCOMPARE(Qml::keySequenceToNativeText(sequence), expected);
}

// Supplies the GUI application that the window and the items need, then runs the slots in the
// order of their declaration.
QTEST_MAIN(tst_ZelQml)
#include "tst_zelqml.moc"
