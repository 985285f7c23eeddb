/*
 * Checks how a JSON catalogue of class descriptions is turned into hints for properties, hints for
 * objects, lists and menu trees. Most tests read one small fixture catalogue, parsed once before
 * the first test, whose entries cover regular and odd shapes. Property lookups walk from an
 * optional overlay through the class and its bases, and fall back to a caption made from the
 * member's name. Object lookups add a creation template and warn when nothing is described. The
 * last two tests read the shipped catalogue instead, and one of them changes a static setting that
 * it must put back.
 */
#include "doc/help/classdescriptions.h"
#include "doc/help/classinstantiatior.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/zellist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QtTest/QtTest>

#include <memory>

// Two registered classes, so that lookups walk a real class hierarchy: derived, base, QObject.
class ReaderBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int shared MEMBER m_shared)
    Q_PROPERTY(int baseOnly MEMBER m_baseOnly)

public:
    using QObject::QObject;

private:
    // The values are never read; the properties only give the class members of its own.
    int m_shared = 0;
    int m_baseOnly = 0;
};

// Adds no members, only a further level in the hierarchy. Q_OBJECT is still required, since
// without it the meta-object would report the name of the base.
class ReaderDerived : public ReaderBase
{
    Q_OBJECT

public:
    using ReaderBase::ReaderBase;
};


class tst_ClassDescriptionsReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void propertyHints_data();
    void propertyHints();
    void objectHints_data();
    void objectHints();
    void objectHintsForNull();
    void partsOfDescribedObjectsDoNotWarn();
    void oddCatalogues_data();
    void oddCatalogues();
    void uncamelCase_data();
    void uncamelCase();

    void instantiatorIsANamedObject();
    void classList();
    void classTree_data();
    void classTree();
    void classTreeOfTheDeviceTree();
    void couplerTemplateTakesTheSetting();

private:
    // Built once in initTestCase() and shared by the tests that read the fixture, so lookups must
    // not alter it; objectHints() checks this.
    std::unique_ptr<ClassDescriptions> m_descriptions;
};

// Declared after the test class: moc reads no further than it needs.
namespace {

QJsonObject parse(const char *text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    // A typing error in the fixture stops the whole run here. Otherwise it would give an empty
    // object, and the lookups would fail for reasons that have nothing to do with them.
    if (error.error != QJsonParseError::NoError)
        qFatal("fixture: %s", qPrintable(error.errorString()));
    return document.object();
}

// The descriptions the lookups below read: a class and its base describing the same member,
// an overlay, an enumeration, entries of every odd shape.
const char *const Fixture = R"({
    "ReaderDerived": { "desc": "Derived", "shared": { "visible": true, "unit": "s" },
                       "text": "From text", "number": 3, "array": [1, 2], "null": null,
                       "nodesc": { "advanced": true }, "emptydesc": { "desc": "" } },
    "ReaderBase": { "shared": "Base's own", "baseOnly": { "desc": "Only in base" } },
    "QObject": { "objectName": "Never read" },
    "ReaderDerived@Owner": { "shared": { "desc": "Inside owner", "visible": false } },
    "Empty": {},
    "Text": "not an object",
    "Lonely": { "_group": "Maker" },
    "Some::Enum": { "One": "The first", "desc": "Caption" },
    "a::Parameter": { "_group": "ZEL", "desc": "Parameter" },
    "a::Hysteresis": { "_group": "ZEL/Controller", "desc": "Hysteresis Switch" },
    "a::Wago": { "_group": "WAGO", "desc": "WAGO 750-352/362 Fieldbus Coupler" },
    "a::Pid": { "_group": "ZEL/Controller", "desc": "Software PID Controller" },
    "a::Pid2": { "_group": "ZEL/Controller", "desc": "Software PID Controller" },
    "a::Slashes": { "_group": "//ZEL///Controller/", "desc": "Modular" },
    "a::Nameless": { "_group": "ZEL" },
    "a::Lower": { "_group": "abc", "desc": "x" },
    "a::Upper": { "_group": "Xyz", "desc": "y" },
    "a::Root": { "desc": "In the root" }
})";

} // namespace

void tst_ClassDescriptionsReader::initTestCase()
{
    // Lookups start from a type name, and registering the pointer types is what lets Qt find the
    // meta-object for such a name. Without this, both classes would behave like the unregistered
    // types in the rows below.
    qRegisterMetaType<ReaderBase *>();
    qRegisterMetaType<ReaderDerived *>();
    m_descriptions = std::make_unique<ClassDescriptions>(parse(Fixture));
}

// Each row gives a type name, a member, an optional overlay entry and the complete map expected
// back. The map is compared as a whole, so an extra key fails as surely as a missing one.
void tst_ClassDescriptionsReader::propertyHints_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("prop");
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<QVariantMap>("expected");

    const auto only = [](const QString &desc) { return QVariantMap { { "desc", desc } }; };
    // The derived entry has no "desc", yet the base's text "Base's own" is not borrowed. The first
    // entry that knows the member is used alone, and the caption "Shared" is made from its name.
    QTest::newRow("derived wins, never merged")
            << "ReaderDerived" << "shared" << QString()
            << QVariantMap { { "visible", true }, { "unit", "s" }, { "desc", "Shared" } };
    // The derived entry does not mention baseOnly, so the walk goes on to the base.
    QTest::newRow("base when derived is silent")
            << "ReaderDerived" << "baseOnly" << QString() << only("Only in base");
    // A plain string stands for an object that holds just this "desc".
    QTest::newRow("string shorthand") << "ReaderBase" << "shared" << QString() << only("Base's own");
    // The overlay replaces the class's own entry completely: "unit" from ReaderDerived does not
    // appear in the result.
    QTest::newRow("overlay first")
            << "ReaderDerived" << "shared" << "ReaderDerived@Owner"
            << QVariantMap { { "desc", "Inside owner" }, { "visible", false } };
    // An overlay that lacks the member does not end the search; class and base are still asked.
    QTest::newRow("overlay silent: the class") << "ReaderDerived" << "baseOnly"
                                               << "ReaderDerived@Owner" << only("Only in base");
    QTest::newRow("unknown overlay ignored")
            << "ReaderDerived" << "text" << "Nobody@Nowhere" << only("From text");
    // The overlay does describe "shared", but a type without a known hierarchy does not get to use
    // it, so the result is the generated caption.
    QTest::newRow("overlay without hierarchy is the root, not read")
            << "Unregistered" << "shared" << "ReaderDerived@Owner" << only("Shared");
    // The pointer spelling of a type leads to the same entry as the plain class name.
    QTest::newRow("star accepted") << "ReaderDerived*" << "text" << QString() << only("From text");
    // The fixture has text for QObject's objectName, but the walk stops before the root class, so
    // the generated caption appears instead.
    QTest::newRow("root class never read")
            << "ReaderDerived" << "objectName" << QString() << only("Object Name");
    // A value that is neither string nor object adds no keys of its own; the caption is still
    // filled in. The two rows after this one expect the same for an array and for null.
    QTest::newRow("number counts as empty object")
            << "ReaderDerived" << "number" << QString() << only("Number");
    QTest::newRow("array counts as empty object")
            << "ReaderDerived" << "array" << QString() << only("Array");
    QTest::newRow("null counts as empty object")
            << "ReaderDerived" << "null" << QString() << only("Null");
    QTest::newRow("object without desc")
            << "ReaderDerived" << "nodesc" << QString()
            << QVariantMap { { "advanced", true }, { "desc", "Nodesc" } };
    // Only an absent "desc" is filled in. An empty text counts as present and stays empty.
    QTest::newRow("empty desc kept") << "ReaderDerived" << "emptydesc" << QString() << only("");
    // No entry in the hierarchy names this member, so its name is split into words.
    QTest::newRow("missing member") << "ReaderDerived" << "writeScanList" << QString()
                                    << only("Write Scan List");
    QTest::newRow("unregistered type") << "No::Such" << "readNV" << QString() << only("Read NV");
    QTest::newRow("empty type") << QString() << "x" << QString() << only("X");
}

void tst_ClassDescriptionsReader::propertyHints()
{
    QFETCH(QString, type);
    QFETCH(QString, prop);
    QFETCH(QString, overlay);
    QFETCH(QVariantMap, expected);
    QCOMPARE(m_descriptions->propertyHintsForType(type, prop, overlay), expected);
}

// The warns column says whether a missing description has to be reported for the name.
void tst_ClassDescriptionsReader::objectHints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<bool>("warns");

    // The "_create" template is not in the fixture; the lookup adds it, with the requested name as
    // "@type".
    QTest::newRow("described") << "ReaderDerived"
                               << QVariantMap { { "desc", "Derived" },
                                                { "_create", QVariantMap { { "@type", "ReaderDerived" } } } }
                               << false;
    // An entry without "desc" gets one from its name, while stored keys such as "_group" pass
    // through.
    QTest::newRow("desc filled in")
            << "Lonely"
            << QVariantMap { { "_group", "Maker" }, { "desc", "Lonely" },
                             { "_create", QVariantMap { { "@type", "Lonely" } } } }
            << false;
    // Enumeration entries are treated like classes: the texts of their values stay beside the
    // added template.
    QTest::newRow("enumeration")
            << "Some::Enum"
            << QVariantMap { { "One", "The first" }, { "desc", "Caption" },
                             { "_create", QVariantMap { { "@type", "Some::Enum" } } } }
            << false;
    // An entry with nothing in it is reported as missing, just as one of the wrong type or one
    // that does not exist. No "_create" is added in these cases.
    QTest::newRow("empty entry") << "Empty" << QVariantMap() << true;
    QTest::newRow("entry not an object") << "Text" << QVariantMap() << true;
    QTest::newRow("missing") << "Nobody" << QVariantMap() << true;
}

void tst_ClassDescriptionsReader::objectHints()
{
    QFETCH(QString, name);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, warns);
    // Has to be announced before the lookup that triggers it. The test also fails if the warning
    // never comes.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, qPrintable("Missing class description for \"" + name + "\""));
    QVariantMap hints = m_descriptions->objectHintsForName(name);
    // Only the class-level keys this row names; member entries ride along untouched.
    if (name == QLatin1String("ReaderDerived")) {
        // Members are passed on as stored: "shared" gets no caption here, unlike in
        // propertyHints().
        QCOMPARE(hints.value("shared"), QVariant(QVariantMap { { "visible", true }, { "unit", "s" } }));
        // Removed so that the row has to state only the class-level keys.
        for (const char *member : { "shared", "text", "number", "array", "null", "nodesc", "emptydesc" })
            hints.remove(member);
    }
    QCOMPARE(hints, expected);
    // The catalogue itself is unchanged: the stored entry has no filled-in keys.
    QVERIFY(!m_descriptions->lookupType(name).contains("_create"));
}

void tst_ClassDescriptionsReader::objectHintsForNull()
{
    // A null object gives an empty map.
    QCOMPARE(m_descriptions->objectHintsFor(nullptr), QVariantMap());
    ReaderDerived object;
    // Here the class name comes from the object's meta-object instead of from the caller.
    QCOMPARE(m_descriptions->objectHintsFor(&object).value("desc").toString(),
             QStringLiteral("Derived"));
    QCOMPARE(m_descriptions->propertyHintsFor(&object, "shared", QString()).value("unit"),
             QVariant("s"));
    // A null object has no hierarchy, so the overlay is not read although it describes the member.
    // Only the generated caption is left.
    QCOMPARE(m_descriptions->propertyHintsFor(nullptr, "shared", "ReaderDerived@Owner"),
             QVariantMap({ { "desc", "Shared" } }));
}

// An undescribed object owned, at any depth, by a described one is a part shown with its owner:
// empty hints and no warning (a warning reaches the user's messages). On its own, or under
// owners that are undescribed too, it warns as before.
void tst_ClassDescriptionsReader::partsOfDescribedObjectsDoNotWarn()
{
    // A catalogue of its own, in which ReaderDerived is described and ReaderBase is not.
    const ClassDescriptions descriptions(
            QJsonDocument::fromJson(R"({"ReaderDerived": {"desc": "Derived"}})").object());
    // The objects form the chain owner, between, part. The middle one is a plain QObject without a
    // description, so the search has to go past it to reach the described owner. Parents are
    // declared before their children, so the children are destroyed first and no parent tries to
    // delete an object on the stack.
    ReaderDerived owner;
    QObject between(&owner);
    ReaderBase part(&between);
    // Holds for the rest of this function. The warnings expected further down are announced one by
    // one and therefore do not count as failures.
    QTest::failOnWarning(QRegularExpression(".*"));
    QCOMPARE(descriptions.objectHintsFor(&part), QVariantMap());
    QCOMPARE(descriptions.objectHintsFor(&owner).value("desc").toString(),
             QStringLiteral("Derived"));

    ReaderBase alone;
    // Owner of orphanPart; having an owner is not enough when that owner is undescribed too.
    QObject undescribed;
    ReaderBase orphanPart(&undescribed);
    for (ReaderBase *object : { &alone, &orphanPart }) {
        // Each announcement covers one message, so it is repeated for each object.
        QTest::ignoreMessage(QtWarningMsg, "Missing class description for \"ReaderBase\"");
        QCOMPARE(descriptions.objectHintsFor(object), QVariantMap());
    }
}

// The catalogues differ in shape but share one set of expectations, so none of them may hold a
// usable description of the classes looked up below.
void tst_ClassDescriptionsReader::oddCatalogues_data()
{
    QTest::addColumn<QByteArray>("catalogue");
    QTest::newRow("empty") << QByteArray("{}");
    // Covers a string, a number, an array, null and a boolean where an object is expected.
    QTest::newRow("entries of every wrong kind")
            << QByteArray(R"({"ReaderDerived": "text", "ReaderBase": 5, "Some::Enum": [1],
                              "Lonely": null, "a::Root": true})");
    QTest::newRow("empty entries") << QByteArray(R"({"ReaderDerived": {}, "ReaderBase": {}})");
}

// Whatever shape the entries have, every lookup answers with the plain defaults and nothing
// throws or returns null.
void tst_ClassDescriptionsReader::oddCatalogues()
{
    QFETCH(QByteArray, catalogue);
    const ClassDescriptions descriptions(QJsonDocument::fromJson(catalogue).object());
    QCOMPARE(descriptions.lookupType("ReaderDerived"), QVariantMap());
    // The plain lookup above returns the same empty map; the warning belongs to the object hints.
    QTest::ignoreMessage(QtWarningMsg, "Missing class description for \"ReaderDerived\"");
    QCOMPARE(descriptions.objectHintsForName("ReaderDerived"), QVariantMap());
    // Neither the overlay nor the classes have anything to offer, so the caption comes from the
    // name alone.
    QCOMPARE(descriptions.propertyHintsForType("ReaderDerived", "shared", "ReaderDerived@Owner"),
             QVariantMap({ { "desc", "Shared" } }));
    // The list has no parent, so the caller has to own it; the smart pointer deletes it along with
    // its items.
    std::unique_ptr<zel::ZelList> list(
            descriptions.makeClassList({ "ReaderDerived", "Some::Enum", "Lonely" }));
    QCOMPARE(list->size(), 3);
    for (int i = 0; i < list->size(); ++i) {
        auto *item = qobject_cast<ClassInstantiatior *>(list->get(i));
        QVERIFY(item);
        // Without a description the list leaves name and section empty. The tree below falls back
        // to the class name instead.
        QCOMPARE(item->name(), QString());
        QCOMPARE(item->section(), QString());
    }
    const QVariantMap tree = descriptions.makeClassTree({ "ReaderDerived", "Lonely" });
    QCOMPARE(tree.value("name").toString(), QStringLiteral("Root"));
    QCOMPARE(tree.value("children").toList(), QVariantList());
    // With no group the classes land directly in the root, and each is keyed by its own name for
    // want of a description.
    QCOMPARE(tree.value("types").toMap(),
             QVariantMap({ { "ReaderDerived", "ReaderDerived" }, { "Lonely", "Lonely" } }));
}

// The first letter is raised, and a space goes in where a small letter is followed by a capital.
void tst_ClassDescriptionsReader::uncamelCase_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one letter") << "x" << "X";
    QTest::newRow("words") << "writeScanList" << "Write Scan List";
    // A space separates "d" and "N", but none goes between "N" and "V", so abbreviations stay
    // whole.
    QTest::newRow("capitals together") << "readNV" << "Read NV";
    // The same small letter may both follow the raised first one and stand before a capital: "ffA"
    // becomes "Ff A".
    QTest::newRow("no overlap") << "ffA" << "Ff A";
    // Breaks come before "Z" and "P". The digit after "P" causes none.
    QTest::newRow("digits separate nothing") << "setZeroP1" << "Set Zero P1";
    // Unchanged, because no small letter in it is followed by a capital; the end of a run of
    // capitals is not a break.
    QTest::newRow("capital run then word") << "ABCdef" << "ABCdef";
    QTest::newRow("already capital") << "Shrink" << "Shrink";
}

void tst_ClassDescriptionsReader::uncamelCase()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ClassDescriptions::uncamelCase(text), expected);
}

void tst_ClassDescriptionsReader::instantiatorIsANamedObject()
{
    // Type name first, then the caption and the section. There is no parent, as the item lives on
    // the stack.
    ClassInstantiatior item(nullptr, "zel::Parameter", "Parameter", "ZEL");
    QCOMPARE(item.typeName(), QStringLiteral("zel::Parameter"));
    const QMetaObject *meta = item.metaObject();
    for (const char *name : { "name", "section", "typeName" }) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(name));
        // Read-only constants, so a binding needs no change signal. The name is passed along to
        // show which property failed.
        QVERIFY2(property.isConstant() && !property.isWritable(), name);
    }
    QCOMPARE(item.property("name").toString(), QStringLiteral("Parameter"));
    QCOMPARE(item.property("section").toString(), QStringLiteral("ZEL"));
    // Both spellings of the interface id reach the same interface.
    auto *byColons = static_cast<zel::NamedObject *>(item.qt_metacast("zel::NamedObject"));
    // qt_metacast() returns an untyped pointer already adjusted to the requested interface, which
    // is why static_cast is right here. It returns null for an unknown name, hence the check
    // before the two are compared.
    auto *byDot = static_cast<zel::NamedObject *>(item.qt_metacast("zel.NamedObject"));
    QVERIFY(byColons);
    QCOMPARE(byColons, byDot);
    QCOMPARE(qobject_cast<zel::NamedObject *>(&item), byDot);
    // The static helpers accept any QObject and have to find the interface themselves.
    QCOMPARE(zel::NamedObject::nameOf(&item), QStringLiteral("Parameter"));
    QCOMPARE(zel::NamedObject::sectionOf(&item), QStringLiteral("ZEL"));
}

void tst_ClassDescriptionsReader::classList()
{
    // A QPointer, because the list is deleted by hand further down. The request holds one class
    // twice, one unknown and one with an empty entry.
    QPointer<zel::ZelList> list =
            m_descriptions->makeClassList({ "a::Hysteresis", "Nobody", "a::Hysteresis", "Empty" });
    QVERIFY(list);
    // With no parent and JavaScript ownership, the QML engine may collect the list once nothing in
    // QML refers to it. C++ code that keeps it has to delete it, as this test does.
    QCOMPARE(list->parent(), nullptr);
    QCOMPARE(QQmlEngine::objectOwnership(list), QQmlEngine::JavaScriptOwnership);
    QVERIFY(list->objectOwnership());
    QCOMPARE(list->size(), 4);
    // One item per requested name, in the order asked: duplicates are kept, and undescribed
    // classes appear with their type name only.
    const QList<std::tuple<QString, QString, QString>> expected {
        { "Hysteresis Switch", "ZEL/Controller", "a::Hysteresis" },
        { "", "", "Nobody" },
        { "Hysteresis Switch", "ZEL/Controller", "a::Hysteresis" },
        { "", "", "Empty" },
    };
    // These pointers turn null when their objects are deleted, which the end of the test depends
    // on.
    QList<QPointer<QObject>> items;
    for (int i = 0; i < list->size(); ++i) {
        auto *item = qobject_cast<ClassInstantiatior *>(list->get(i));
        QVERIFY(item);
        QCOMPARE(item->parent(), list.data());
        QCOMPARE(std::tuple(item->name(), item->section(), item->typeName()), expected.at(i));
        items.append(item);
    }
    // A class that is asked for twice gets two separate items.
    QVERIFY(items.at(0) != items.at(2));
    // The items go with the list.
    delete list.data();
    for (const QPointer<QObject> &item : items)
        QVERIFY(item.isNull());
}

// Expected trees are written as JSON. Each node has a name, a map from description to class name,
// and a list of child groups.
void tst_ClassDescriptionsReader::classTree_data()
{
    QTest::addColumn<QStringList>("classes");
    QTest::addColumn<QString>("expected");

    // "_group" is a path: "ZEL/Controller" puts a class two levels below the root, while "ZEL"
    // puts it one level down. A slash inside a description separates nothing.
    QTest::newRow("three classes")
            << QStringList { "a::Parameter", "a::Hysteresis", "a::Wago" }
            << R"({"name":"Root","types":{},"children":[
                 {"name":"ZEL","types":{"Parameter":"a::Parameter"},"children":[
                   {"name":"Controller","types":{"Hysteresis Switch":"a::Hysteresis"},"children":[]}]},
                 {"name":"WAGO","types":{"WAGO 750-352/362 Fieldbus Coupler":"a::Wago"},"children":[]}]})";
    // The root and ZEL would each hold no class and a single child, so the levels collapse until
    // Controller is the top node.
    QTest::newRow("all in one group: the root takes it over")
            << QStringList { "a::Hysteresis", "a::Pid" }
            << R"({"name":"Controller","types":{"Hysteresis Switch":"a::Hysteresis",
                   "Software PID Controller":"a::Pid"},"children":[]})";
    // Both controllers share a group and a description, which is the key in the map, so a::Pid2
    // takes the place of a::Pid. The collapse stops at ZEL, because that group holds a class of
    // its own.
    QTest::newRow("a later equal description replaces the earlier")
            << QStringList { "a::Pid", "a::Pid2", "a::Parameter" }
            << R"({"name":"ZEL","types":{"Parameter":"a::Parameter"},"children":[
                 {"name":"Controller","types":{"Software PID Controller":"a::Pid2"},"children":[]}]})";
    // "//ZEL///Controller/" splits into ZEL and Controller once the empty parts are gone, so it
    // meets the regular spelling in the same node.
    QTest::newRow("empty parts dropped")
            << QStringList { "a::Slashes", "a::Hysteresis" }
            << R"({"name":"Controller","types":{"Hysteresis Switch":"a::Hysteresis",
                   "Modular":"a::Slashes"},"children":[]})";
    // a::Nameless has a group but no text and is keyed by its class name inside ZEL. Nobody has
    // neither and goes to the root. The root holds classes here, so it does not collapse into its
    // only child.
    QTest::newRow("no description: keyed by the class name")
            << QStringList { "a::Nameless", "Nobody", "a::Root" }
            << R"({"name":"Root","types":{"In the root":"a::Root","Nobody":"Nobody"},"children":[
                 {"name":"ZEL","types":{"a::Nameless":"a::Nameless"},"children":[]}]})";
    // Plain character order would give Xyz, ZEL, abc; the ZEL group is moved to the front as an
    // exception. The input is deliberately given in another order.
    QTest::newRow("ZEL first, then capitals before small letters")
            << QStringList { "a::Lower", "a::Wago", "a::Upper", "a::Parameter" }
            << R"({"name":"Root","types":{},"children":[
                 {"name":"ZEL","types":{"Parameter":"a::Parameter"},"children":[]},
                 {"name":"WAGO","types":{"WAGO 750-352/362 Fieldbus Coupler":"a::Wago"},"children":[]},
                 {"name":"Xyz","types":{"y":"a::Upper"},"children":[]},
                 {"name":"abc","types":{"x":"a::Lower"},"children":[]}]})";
    // No classes still give a complete root node, not an empty map.
    QTest::newRow("nothing") << QStringList {} << R"({"name":"Root","types":{},"children":[]})";
}

void tst_ClassDescriptionsReader::classTree()
{
    QFETCH(QStringList, classes);
    QFETCH(QString, expected);
    const QVariantMap tree = m_descriptions->makeClassTree(classes);
    // Both sides are written out by QJsonDocument in compact form with sorted keys, so spacing and
    // key order in the expected text do not matter.
    QCOMPARE(QJsonDocument(QJsonObject::fromVariantMap(tree)).toJson(QJsonDocument::Compact),
             QJsonDocument::fromJson(expected.toUtf8()).toJson(QJsonDocument::Compact));
    // The child list keeps its order, which a JSON object would not show.
    const QVariantList children = tree.value("children").toList();
    // Only this row has enough groups to tell the special order from a plain sort.
    if (QTest::currentDataTag() == QLatin1String("ZEL first, then capitals before small letters")) {
        QStringList names;
        for (const QVariant &child : children)
            names.append(child.toMap().value("name").toString());
        QCOMPARE(names, QStringList({ "ZEL", "WAGO", "Xyz", "abc" }));
    }
}

// The add menu of the device tree over the shipped catalogue.
void tst_ClassDescriptionsReader::classTreeOfTheDeviceTree()
{
    // The default constructor uses the shipped catalogue instead of a given object.
    const ClassDescriptions shipped;
    QStringList classes;
    // The classes on offer are themselves stored in the catalogue, as "subclasses" of the
    // deviceTree member. A missing step on this path would give an empty list.
    const QVariantList offered = shipped.lookupType("zel::DeviceTree")
                                         .value("deviceTree").toMap()
                                         .value("subclasses").toList();
    for (const QVariant &name : offered)
        classes.append(name.toString());
    // Also guards against an empty list. The number has to be adapted whenever the catalogue
    // offers a class more or less.
    QCOMPARE(classes.size(), 48);
    const QVariantMap tree = shipped.makeClassTree(classes);
    QCOMPARE(tree.value("name").toString(), QStringLiteral("Root"));
    // No class lies directly in the root, so each one offered belongs to a group.
    QCOMPARE(tree.value("types").toMap(), QVariantMap());
    QStringList groups;
    for (const QVariant &child : tree.value("children").toList())
        groups.append(child.toMap().value("name").toString());
    // ZEL leads, and the rest follows in character order. Capitals come before small letters, so
    // of two names with the same first letter, the one that goes on in capitals stands first.
    QCOMPARE(groups,
             QStringList({ "ZEL", "ABB", "Bronkhorst", "ClickPLC", "DENS", "Emotron",
                           "Endress+Hauser", "Eurotherm", "Huber", "ICP DAS", "Inficon", "JUMO",
                           "KERN", "Keller", "Meinsberg", "Mettler Toledo", "Modbus", "OHAUS",
                           "OrientalMotor", "Pfeiffer Vacuum", "Sartorius", "VICI", "WAGO",
                           "Watlow" }));
    // The comparison above has already shown that the first child is ZEL.
    const QVariantMap zel = tree.value("children").toList().first().toMap();
    // The keys of a QVariantMap come out sorted, so this shows which classes are in the group but
    // not their order in the catalogue.
    QCOMPARE(zel.value("types").toMap().keys(),
             QStringList({ "Group", "HTTP Client", "Parameter", "Report Template", "System State",
                           "Table", "Trigger" }));
    const QVariantList zelChildren = zel.value("children").toList();
    QCOMPARE(zelChildren.size(), 1);
    const QVariantMap controller = zelChildren.first().toMap();
    QCOMPARE(controller.value("name").toString(), QStringLiteral("Controller"));
    QCOMPARE(controller.value("types").toMap().keys(),
             QStringList({ "Hysteresis Switch", "Pulse Width Modulation",
                           "Pulse Width Modulation (Legacy)", "Software Modular Controller",
                           "Software PID Controller" }));
}

// The coupler's address comes from the installation, not from the file, wherever its template
// is handed out.
void tst_ClassDescriptionsReader::couplerTemplateTakesTheSetting()
{
    const ClassDescriptions shipped;
    // Follows the creation template down to the host. A missing step gives an empty map and
    // finally an empty string, so it works for templates without such a connection too.
    const auto host = [&shipped](const QVariantMap &hints) {
        return hints.value("_create").toMap().value("modbusTcpClient").toMap()
                .value("connection").toMap().value("host").toString();
    };
    // The host is static and shared by all catalogues in the process. This checks that the test
    // starts from the default.
    QCOMPARE(ClassDescriptions::couplerHost(), ClassDescriptions::DefaultCouplerHost);
    QCOMPARE(host(shipped.lookupType("zel::WagoFieldbus")), QStringLiteral("192.168.1.100"));
    ClassDescriptions::setCouplerHost("10.1.2.3");
    // The catalogue was built before the setting changed and still shows the new host, so the
    // value is put in at lookup and not at loading.
    QCOMPARE(host(shipped.lookupType("zel::WagoFieldbus")), QStringLiteral("10.1.2.3"));
    // The object hints carry the same template and must agree with the plain lookup.
    QCOMPARE(host(shipped.objectHintsForName("zel::WagoFieldbus")), QStringLiteral("10.1.2.3"));
    // Put back because the static value would otherwise stay in force for whatever runs later in
    // this process.
    ClassDescriptions::setCouplerHost(ClassDescriptions::DefaultCouplerHost);
    // Other templates are handed out as stored.
    QCOMPARE(host(shipped.lookupType("zel::ClickPLC")), QString());
}

// Nothing here opens a window, so a core application without a display is enough.
QTEST_GUILESS_MAIN(tst_ClassDescriptionsReader)
#include "tst_classdescriptionsreader.moc"
