/*
 * Tests how a hardware tree of groups and parameters becomes JSON and comes back: its format
 * version, bad members, teardown under a QML engine, and the direct text paths measured against
 * the paths through Qt's JSON values. Tests of the bare tree build it with its two registries on
 * the stack; tests that need parameters or QML take the singletons of a new engine. The direct
 * paths have no expected text of their own, so the value path is their reference and a change in
 * one has to be matched in the other. Message capture replaces the process-wide handler and fills
 * one static list, so two captures must not overlap.
 */
#include "../paramtestsupport.h"

#include "zel/core/param/devicetree.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/param/unitcompatcomponent.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonreader.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/jsonwriter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/zelconfig/corefactories.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

// Remembers the format version the JSON context had while it was read.
class VersionProbe : public QObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)

public:
    Q_INVOKABLE explicit VersionProbe(QObject *parent)
        : QObject(parent)
    {
    }
    QJsonValue toJson(JsonContext *) override { return QJsonObject { { "seen", seen } }; }
    void fromJson(const QJsonValue &, JsonContext *context) override
    {
        // Sampled during the read, so it shows whether the tree put its version into the context
        // before it read its members. For data of version 9 read by a context at 11 this must be
        // 9; a tree that set the version after its list would leave 11 here.
        seen = context->jsonVersion();
    }
    // 0 is not among the expected versions (9 to 12), so a probe that was created but not read
    // fails the comparison.
    int seen = 0;
};

// Registered during static initialisation, before a test runs. The text is what "@type" in the
// version test's data refers to, so the two have to change together.
const JsonTypeRegistration<VersionProbe> s_probeType(QStringLiteral("dtest::VersionProbe"));

// A group subclass that adds to its JSON and lists its members under its own name.
class TaggedGroup : public ContextGroup
{
    Q_OBJECT

public:
    // Not invokable, unlike the probe's constructor. The tests create the group directly, and the
    // read row with "dtest::TaggedGroup" covers a type that is registered but offers the
    // meta-object no constructor to call.
    TaggedGroup(NameRegistry *names, ObjectFactoryRegistry *factories)
        : ContextGroup(nullptr, names, factories)
    {
    }
    QString childListName() const override { return QStringLiteral("members"); }
    // Extends the base class's object, so a writer made for ContextGroup alone would lose "tag".
    // That makes the group a check that a subclass is written through its own override.
    QJsonValue toJson(JsonContext *context) override
    {
        QJsonObject json = ContextGroup::toJson(context).toObject();
        json.insert("tag", "t");
        return json;
    }
};

const JsonTypeRegistration<TaggedGroup> s_taggedType(QStringLiteral("dtest::TaggedGroup"));

// Collects every message while it lives.
struct MessageCapture
{
    // Empties the list left by an earlier capture, then takes over the handler. Until the
    // destructor runs, messages do not reach the handler installed before, so a message expected
    // through QTest::ignoreMessage must not be produced inside a capture.
    MessageCapture()
    {
        lines().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &,
                                             const QString &message) {
            // Indexed by QtMsgType, whose values put info last: QtInfoMsg is 4 and gives "info",
            // the prefix the version rows expect. Sorting the names by severity would mislabel
            // messages.
            static const char *const kinds[] = { "debug", "warning", "critical", "fatal", "info" };
            lines().append(QString::fromLatin1(kinds[type]) + ": " + message);
        });
    }
    // Puts the earlier handler back also when a failed QCOMPARE returns from the middle of the
    // captured block.
    ~MessageCapture() { qInstallMessageHandler(previous); }
    // Static because qInstallMessageHandler takes a plain function pointer: the handler lambda
    // cannot capture, so it has no way to reach a member of this object.
    static QStringList &lines()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler previous;
};

// Declaration order matters: the tree is built with the addresses of both registries, so they
// stand before it and are destroyed after it. The default factory gets the same two pointers, so
// groups read from JSON share the tree's registries.
struct TreeFixture
{
    TreeFixture() { factories.registerDefaultFactory<ContextGroup>(&names, &factories); }
    NameRegistry names;
    ObjectFactoryRegistry factories;
    DeviceTree tree { nullptr, &names, &factories };
};

// A fresh engine that imported zel.core, with the singletons a project load uses.
struct EngineFixture
{
    // The created object serves only to load the imports and is deleted at once. The pointers
    // fetched afterwards are borrowed from the engine's singleton stack and end with the engine,
    // so the fixture deletes none of them.
    EngineFixture()
    {
        QQmlComponent importer(engine.get());
        importer.setData("import QtQml\nimport zel.core\nimport zel.automation\nQtObject {}",
                         QUrl());
        delete importer.create();
        stack = QmlSingletonStack::get(engine.get());
        // The context is asked for before the tree here; contextOutlivesTree covers the opposite
        // order and therefore sets up an engine of its own.
        context = stack->instance<Context>("zel.core", "Context");
        tree = stack->instance<DeviceTree>("zel.core", "DeviceTree");
        names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
        factories
            = stack->instance<ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
        // Groups and parameters are read with the program's factories.
        registerCoreObjectFactoriesFromEngine(engine.get(), nullptr);
    }
    std::unique_ptr<QQmlEngine> engine = std::make_unique<QQmlEngine>();
    QmlSingletonStack *stack = nullptr;
    Context *context = nullptr;
    DeviceTree *tree = nullptr;
    NameRegistry *names = nullptr;
    ObjectFactoryRegistry *factories = nullptr;
};

// An undefined version leaves the key out, while a null one is written, so the rows "missing" and
// "null" read different documents.
QJsonObject treeData(const QJsonValue &version, const QJsonArray &members = {})
{
    QJsonObject json { { "name", "Hardware" }, { "deviceTree", members } };
    if (!version.isUndefined())
        json.insert("version", version);
    return json;
}

// Looks at the direct members and does not descend into groups, which lets a test prove that a
// parameter sits in the right group. The first match in list order wins; null means that no
// parameter has the name.
Parameter *findParameter(const ObjectListModel *list, const QString &name)
{
    for (QObject *o : list->objects()) {
        if (auto *p = qobject_cast<Parameter *>(o); p && p->name() == name)
            return p;
    }
    return nullptr;
}

ContextGroup *findGroup(const ObjectListModel *list, const QString &name)
{
    for (QObject *o : list->objects()) {
        if (auto *g = qobject_cast<ContextGroup *>(o); g && g->objectName() == name)
            return g;
    }
    return nullptr;
}

// Passes null through, and a parameter without display data gives null as well: getComponent does
// not create the component, which the check on Mode in the round trip relies on.
ParamGuiData *guiOf(Parameter *p)
{
    return p ? qobject_cast<ParamGuiData *>(p->getComponent(Parameter::CID_Gui)) : nullptr;
}

} // namespace

class tst_DeviceTree : public QObject
{
    Q_OBJECT

private slots:
    void newTree();
    void toJsonCarriesVersion();
    void fromJsonVersion_data();
    void fromJsonVersion();
    void fromJsonName();
    void badMembersAreDropped();
    void notAnObjectKeepsTree();
    void qmlSingleton();
    void contextOutlivesTree();
    void contextDocumentRoundTrip();
    void treeTextWrittenStraight_data();
    void treeTextWrittenStraight();
    void treeReadStraightAsTheTreeReadsIt_data();
    void treeReadStraightAsTheTreeReadsIt();
};

void tst_DeviceTree::newTree()
{
    TreeFixture f;
    QCOMPARE(f.tree.objectName(), QStringLiteral("Hardware"));
    QCOMPARE(f.tree.deviceTree()->length(), 0);
    // The tree is registered among the groups, under "zel::ContextGroup", although its own type
    // name is "zel::DeviceTree". Code that looks up a group by name can therefore get the tree
    // itself.
    QCOMPARE(f.names.lookup("zel::ContextGroup", "Hardware"), &f.tree);
    QCOMPARE(JsonTypeMapper::instance()->typeName(&f.tree), QStringLiteral("zel::DeviceTree"));
    QCOMPARE(f.tree.nameRegistry(), &f.names);
    QCOMPARE(f.tree.factoryRegistry(), &f.factories);
}

void tst_DeviceTree::toJsonCarriesVersion()
{
    TreeFixture f;
    auto *group = new ContextGroup(nullptr, &f.names, &f.factories);
    group->setObjectName("Reactor");
    f.tree.deviceTree()->append(group);

    JsonContext writer(&f.factories, &f.names);
    const QJsonObject json = writer.toJson(&f.tree).toObject();
    // The writer was given no version, so 11 is what a new JsonContext starts with. Raising it
    // means changing this number, the expected upgrade messages and the texts of the read tests
    // too.
    QCOMPARE(json.value("version"), QJsonValue(11));
    QCOMPARE(json.value("name"), QJsonValue("Hardware"));
    QCOMPARE(json.value("@type"), QJsonValue("zel::DeviceTree"));
    QCOMPARE(json.value("deviceTree").toArray().size(), 1);

    // The version is the writing context's.
    writer.setJsonVersion(9);
    QCOMPARE(f.tree.toJson(&writer).toObject().value("version"), QJsonValue(9));
}

void tst_DeviceTree::fromJsonVersion_data()
{
    QTest::addColumn<QJsonValue>("version");
    QTest::addColumn<int>("contextVersion");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QStringList>("messages");

    // The message depends on the version in force after the key was looked at, not on the key
    // being there: with a context at 10 and no key, the tree still reports an upgrade from 10. The
    // "info: " prefix is added by MessageCapture.
    const auto upgrade = [](int from) {
        return QStringList {
            QStringLiteral("info: Upgrading DeviceTree data from version %1 to 11").arg(from)
        };
    };
    const QJsonValue missing(QJsonValue::Undefined);
    QTest::newRow("current") << QJsonValue(11) << 11 << 11 << QStringList();
    QTest::newRow("old") << QJsonValue(9) << 11 << 9 << upgrade(9);
    // A version above the current one is taken over as it is and reported with the same wording;
    // the context ends at 12 and is not lowered to 11.
    QTest::newRow("newer") << QJsonValue(12) << 11 << 12 << upgrade(12);
    QTest::newRow("missing") << missing << 11 << 11 << QStringList();
    QTest::newRow("missing-keeps-context") << missing << 10 << 10 << upgrade(10);
    // From here on the key is present but unusable, and the context's version stays without a
    // message. "9" is not converted to a number, 9.5 is not cut to 9, and 1e12, beyond the
    // 2147483647 an int can hold, does not wrap.
    QTest::newRow("string") << QJsonValue("9") << 11 << 11 << QStringList();
    QTest::newRow("fraction") << QJsonValue(9.5) << 11 << 11 << QStringList();
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 11 << 11 << QStringList();
    QTest::newRow("too-large") << QJsonValue(1e12) << 11 << 11 << QStringList();
}

void tst_DeviceTree::fromJsonVersion()
{
    QFETCH(QJsonValue, version);
    QFETCH(int, contextVersion);
    QFETCH(int, expected);
    QFETCH(QStringList, messages);

    TreeFixture f;
    JsonContext reader(&f.factories, &f.names);
    reader.setJsonVersion(contextVersion);
    const QJsonObject data
        = treeData(version, QJsonArray { QJsonObject { { "@type", "dtest::VersionProbe" } } });
    {
        // The whole list is compared, so rows that expect no messages also fail on an extra one.
        // The block ends the capture before the remaining checks.
        MessageCapture capture;
        reader.fromJson(&f.tree, data);
        QCOMPARE(MessageCapture::lines(), messages);
    }
    QCOMPARE(reader.jsonVersion(), expected);
    // Members are read with the data's version.
    QCOMPARE(f.tree.deviceTree()->length(), 1);
    // The length check above returns from the test when the list is empty, so first() has an
    // element to give.
    auto *probe = qobject_cast<VersionProbe *>(f.tree.deviceTree()->objects().first());
    QVERIFY(probe);
    QCOMPARE(probe->seen, expected);
}

void tst_DeviceTree::fromJsonName()
{
    TreeFixture f;
    JsonContext reader(&f.factories, &f.names);
    QJsonObject data = treeData(11);
    data.insert("name", "Pilot plant");
    reader.fromJson(&f.tree, data);
    QCOMPARE(f.tree.objectName(), QStringLiteral("Pilot plant"));
    QCOMPARE(f.names.lookup("zel::ContextGroup", "Pilot plant"), &f.tree);
    // Reading a name moves the registration instead of adding a second one; otherwise the old name
    // would still lead to a tree that no longer carries it.
    QCOMPARE(f.names.lookup("zel::ContextGroup", "Hardware"), nullptr);

    f.tree.clear();
    QCOMPARE(f.tree.deviceTree()->length(), 0);
}

void tst_DeviceTree::badMembersAreDropped()
{
    TreeFixture f;
    JsonContext reader(&f.factories, &f.names);
    // Four of the five members cannot become objects, and the valid group stands between them, so
    // the test also shows that a bad member does not end the reading of the list.
    const QJsonArray members { 5, "text", QJsonObject { { "@type", "dtest::NoSuchType" } },
                               QJsonObject { { "@type", "zel::ContextGroup" }, { "name", "ok" } },
                               QJsonArray { 1 } };
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("Unable to find type information for QJsonValue\\(double, 5\\)"));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("Unable to find type information for QJsonValue\\(string, \"text\"\\)"));
    // The object of unknown type causes two warnings, this one naming the type and the general one
    // expected next. That is why four bad members need five expectations.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dtest::NoSuchType"));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("Unable to find type information for QJsonValue\\(object"));
    QTest::ignoreMessage(
        QtWarningMsg, QRegularExpression("Unable to find type information for QJsonValue\\(array"));
    reader.fromJson(&f.tree, treeData(11, members));
    QCOMPARE(f.tree.deviceTree()->length(), 1);
    QCOMPARE(f.tree.deviceTree()->objects().first()->objectName(), QStringLiteral("ok"));
}

void tst_DeviceTree::notAnObjectKeepsTree()
{
    TreeFixture f;
    auto *group = new ContextGroup(nullptr, &f.names, &f.factories);
    f.tree.deviceTree()->append(group);
    JsonContext reader(&f.factories, &f.names);
    // 8 differs from the 11 a context starts with, so the last check can tell an untouched version
    // from one that was reset.
    reader.setJsonVersion(8);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::DeviceTree::fromJson Not an object:"));
    reader.fromJson(&f.tree, QJsonValue(QJsonArray { 1, 2 }));
    // An expectation is used up by one message, so the second read needs its own.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::DeviceTree::fromJson Not an object:"));
    reader.fromJson(&f.tree, QJsonValue(QJsonValue::Null));
    QCOMPARE(f.tree.objectName(), QStringLiteral("Hardware"));
    QCOMPARE(f.tree.deviceTree()->length(), 1);
    QCOMPARE(reader.jsonVersion(), 8);
}

void tst_DeviceTree::qmlSingleton()
{
    EngineFixture e;
    QVERIFY(e.tree);
    // The tree made by the singleton stack must use the engine's registries. With private ones its
    // groups would resolve names among themselves but stay invisible to the rest of the program.
    QCOMPARE(e.tree->nameRegistry(), e.names);
    QCOMPARE(e.tree->factoryRegistry(), e.factories);
    QCOMPARE(e.names->lookup("zel::ContextGroup", "Hardware"), e.tree);

    QQmlComponent component(e.engine.get());
    // The bindings read the tree through its QML name, so the checks below show that QML and the
    // C++ lookup reach one object and not two equal ones.
    component.setData("import QtQml\nimport zel.core\nQtObject {\n"
                      "    property string name: DeviceTree.objectName\n"
                      "    property QtObject tree: DeviceTree\n"
                      "    property int count: DeviceTree.deviceTree.length\n"
                      "}",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("name").toString(), QStringLiteral("Hardware"));
    QCOMPARE(object->property("tree").value<QObject *>(), e.tree);
    QCOMPARE(object->property("count").toInt(), 0);
    // One instance per engine, kept by the singleton stack.
    QCOMPARE(e.stack->instance<DeviceTree>("zel.core", "DeviceTree"), e.tree);
}

void tst_DeviceTree::contextOutlivesTree()
{
    // The tree is asked for first; its parameters still go before the context.
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent importer(engine.get());
    importer.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    delete importer.create();
    QmlSingletonStack *stack = QmlSingletonStack::get(engine.get());
    auto *tree = stack->instance<DeviceTree>("zel.core", "DeviceTree");
    auto *context = stack->instance<Context>("zel.core", "Context");
    auto *param = new Parameter(nullptr, context);
    param->setName("Flow");
    // The parameter was created without a parent; appending it is what ties its lifetime to the
    // tree.
    tree->deviceTree()->append(param);

    QStringList order;
    QObject::connect(param, &QObject::destroyed, [&order] { order.append("parameter"); });
    // QObject emits destroyed() before it deletes its children. "parameter" ahead of "tree"
    // therefore means the parameter was gone before the tree reached that last step, so leaving it
    // to QObject's child clean-up would fail the test.
    QObject::connect(tree, &QObject::destroyed, [&order] { order.append("tree"); });
    QObject::connect(context, &QObject::destroyed, [&order] { order.append("context"); });
    // Has to happen while `order` is alive. The engine is declared earlier, so at the end of the
    // function it would outlive the list that the three lambdas append to.
    engine.reset();
    QCOMPARE(order, (QStringList { "parameter", "tree", "context" }));
}

void tst_DeviceTree::contextDocumentRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("context.json");

    // Hardware ─┬─ Reactor ─┬─ Pressure (bar, 3 decimals, colour)
    //           │           └─ Inner ─── Temperature (persisted)
    //           └─ Mode (text value)
    {
        EngineFixture e;
        auto *reactor = new ContextGroup(nullptr, e.names, e.factories);
        reactor->setObjectName("Reactor");
        auto *inner = new ContextGroup(nullptr, e.names, e.factories);
        inner->setObjectName("Inner");
        e.tree->deviceTree()->append(reactor);
        // Inner enters Reactor before Pressure, and the document keeps list order. The edit for
        // the older file further down counts on this: Reactor is at index 0 of the top list and
        // Pressure at index 1 inside it.
        reactor->deviceTree()->append(inner);

        auto *pressure = new Parameter(nullptr, e.context);
        pressure->setName("Pressure");
        pressure->setSection("R1");
        pressure->setRaw(1.5);
        auto *gui = qobject_cast<ParamGuiData *>(pressure->createComponent(Parameter::CID_Gui));
        gui->setUnit("bar");
        gui->setDisplayDecimals(3);
        gui->setColor(QColor("#20a0ff"));
        gui->setLog(true);
        gui->setType(DataType::Number);
        reactor->deviceTree()->append(pressure);

        auto *temperature = new Parameter(nullptr, e.context);
        temperature->setName("Temperature");
        temperature->setRaw(42);
        temperature->setPersisted(true);
        qobject_cast<ParamGuiData *>(temperature->createComponent(Parameter::CID_Gui))
            ->setDescription("Jacket");
        inner->deviceTree()->append(temperature);

        auto *mode = new Parameter(nullptr, e.context);
        mode->setName("Mode");
        mode->setRaw(QStringLiteral("auto"));
        e.tree->deviceTree()->append(mode);

        JsonContext writer(e.factories, e.names);
        // The file is closed, and so flushed, by its destructor at the end of this block, before
        // the same path is opened for reading. The first engine ends there too, so the second
        // block can find nothing the first left in memory.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(writer.toJson(e.tree).toObject()).toJson());
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Text that does not parse gives an empty object, so the version check that follows also
    // catches a damaged file.
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(document.value("version"), QJsonValue(11));

    {
        EngineFixture e;
        JsonContext reader(e.factories, e.names);
        reader.fromJson(e.tree, document);
        ztest::settle(); // persisted values are looked up asynchronously

        ContextGroup *reactor = findGroup(e.tree->deviceTree(), "Reactor");
        QVERIFY(reactor);
        ContextGroup *inner = findGroup(reactor->deviceTree(), "Inner");
        QVERIFY(inner);
        // Names are registered flat: a nested group is found by its bare name, without the path
        // through Reactor. The context lookup of Pressure below shows the same for parameters.
        QCOMPARE(e.names->lookup("zel::ContextGroup", "Inner"), inner);

        Parameter *pressure = findParameter(reactor->deviceTree(), "Pressure");
        QVERIFY(pressure);
        QCOMPARE(pressure->section(), QStringLiteral("R1"));
        QCOMPARE(pressure->raw(), QVariant(1.5));
        QCOMPARE(pressure->value(), QVariant(1.5));
        QVERIFY(!pressure->persisted());
        QCOMPARE(e.context->lookupByName("Pressure"), pressure);
        ParamGuiData *gui = guiOf(pressure);
        QVERIFY(gui);
        QCOMPARE(gui->unit(), QStringLiteral("bar"));
        QCOMPARE(gui->displayDecimals(), 3);
        QCOMPARE(gui->color(), QColor("#20a0ff"));
        QVERIFY(gui->log());
        QCOMPARE(gui->type(), DataType::Number);

        Parameter *temperature = findParameter(inner->deviceTree(), "Temperature");
        QVERIFY(temperature);
        QVERIFY(temperature->persisted());
        QCOMPARE(temperature->raw(), QVariant(42));
        QCOMPARE(guiOf(temperature)->description(), QStringLiteral("Jacket"));

        Parameter *mode = findParameter(e.tree->deviceTree(), "Mode");
        QVERIFY(mode);
        QCOMPARE(mode->raw(), QVariant(QStringLiteral("auto")));
        // Reading must not add display data the document does not hold; an extra component could
        // also spoil the comparison of the rewritten document.
        QVERIFY(!guiOf(mode));

        // Written again, the document is the same.
        JsonContext writer(e.factories, e.names);
        // `document` was parsed from the file, so its values have been through text once. Objects
        // compare by content, and the order of keys does not matter.
        QCOMPARE(writer.toJson(e.tree).toObject(), document);
    }

    // An older file kept the unit as "CID_Unit": read, it lands in the display data; saved
    // again, the entry is gone.
    QJsonObject old = document;
    old.insert("version", 9);
    // toArray() and toObject() return copies, so a change inside does not reach `old` by itself.
    // Each altered level is put back into its parent, from the innermost outwards: parameter,
    // member list, group, top list.
    QJsonArray top = old.value("deviceTree").toArray();
    QJsonObject reactorJson = top.at(0).toObject();
    QJsonArray reactorMembers = reactorJson.value("deviceTree").toArray();
    QJsonObject pressureJson = reactorMembers.at(1).toObject();
    QCOMPARE(pressureJson.value("name"), QJsonValue("Pressure"));
    // Replaces the whole components object, so "CID_Gui" with its "bar" is gone. Display data
    // found after the read can then come only from the old unit entry.
    pressureJson.insert("components", QJsonObject { { "CID_Unit", "mbar" } });
    reactorMembers.replace(1, pressureJson);
    reactorJson.insert("deviceTree", reactorMembers);
    top.replace(0, reactorJson);
    old.insert("deviceTree", top);
    {
        EngineFixture e;
        JsonContext reader(e.factories, e.names);
        QTest::ignoreMessage(QtInfoMsg, "Upgrading DeviceTree data from version 9 to 11");
        QTest::ignoreMessage(
            QtDebugMsg,
            QRegularExpression(
                "^zel::UnitCompatComponent::fromJson Upgrading unit for .* to \"mbar\"$"));
        reader.fromJson(e.tree, old);
        ztest::settle();
        Parameter *pressure
            = findParameter(findGroup(e.tree->deviceTree(), "Reactor")->deviceTree(), "Pressure");
        QVERIFY(pressure);
        // The text held no "CID_Gui", so the display data exists because reading the old entry
        // created it. The raw value next to it must come through unchanged.
        QCOMPARE(guiOf(pressure)->unit(), QStringLiteral("mbar"));
        QCOMPARE(pressure->raw(), QVariant(1.5));

        JsonContext writer(e.factories, e.names);
        const QJsonObject saved = writer.toJson(e.tree).toObject();
        const QJsonObject savedPressure = saved.value("deviceTree")
                                              .toArray()
                                              .at(0)
                                              .toObject()
                                              .value("deviceTree")
                                              .toArray()
                                              .at(1)
                                              .toObject();
        const QJsonObject components = savedPressure.value("components").toObject();
        // Comparing the complete key list proves two things at once: the unit is saved in its new
        // place, and "CID_Unit" is not written again beside it.
        QCOMPARE(components.keys(), QStringList { "CID_Gui" });
        QCOMPARE(components.value("CID_Gui").toObject().value("unit"), QJsonValue("mbar"));
    }
}

void tst_DeviceTree::treeTextWrittenStraight_data()
{
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<bool>("stable");

    // Values for which two number or string writers easily differ: quotes and a non-ASCII letter
    // need care, NaN has no JSON number, 2^60 lies past 2^53, where doubles stop holding every
    // integer, and -0 can lose its sign. The last row has no value at all.
    const QList<QPair<const char *, QVariant>> raws {
        { "text", QStringLiteral("auto \"x\" é") },
        { "NaN", std::nan("") },
        { "1e20", 1e20 },
        { "2^60", QVariant::fromValue(qint64(1) << 60) },
        { "fraction", 0.1 },
        { "bool", true },
        { "-0", -0.0 },
        { "list", QVariantList { 1, QStringLiteral("a"), 2.5 } },
        { "none", QVariant() },
    };
    for (const auto &[name, raw] : raws) {
        QTest::addRow("%s", name) << raw << false;
        QTest::addRow("%s, stable subset", name) << raw << true;
    }
}

// The hardware tree written straight gives the bytes of its JSON tree written by Qt, compact and
// indented: groups, a group subclass, parameters with and without display data, components
// without a writer of their own, and every kind of process value.
void tst_DeviceTree::treeTextWrittenStraight()
{
    QFETCH(QVariant, raw);
    QFETCH(bool, stable);

    // The classes of the tree write straight; the subclass goes through its toJson.
    for (const QMetaObject *own : { &DeviceTree::staticMetaObject, &ContextGroup::staticMetaObject,
                                    &Parameter::staticMetaObject, &ParamGuiData::staticMetaObject,
                                    &ObjectListModel::staticMetaObject })
        QVERIFY2(jsonStreamWriter(own), own->className());
    // The writer is looked up for the exact class. If TaggedGroup inherited the one of
    // ContextGroup, its "tag" would drop out and its children would appear under "deviceTree"
    // instead of "members".
    QVERIFY(!jsonStreamWriter(&TaggedGroup::staticMetaObject));

    EngineFixture e;
    auto *reactor = new ContextGroup(nullptr, e.names, e.factories);
    reactor->setObjectName("Reactor");
    e.tree->deviceTree()->append(reactor);
    auto *tagged = new TaggedGroup(e.names, e.factories);
    tagged->setObjectName("Tagged");
    reactor->deviceTree()->append(tagged);
    auto *empty = new ContextGroup(nullptr, e.names, e.factories);
    empty->setObjectName("Empty");
    e.tree->deviceTree()->append(empty);

    auto *pressure = new Parameter(nullptr, e.context);
    pressure->setName("Pressure");
    pressure->setSection("R1");
    auto *gui = qobject_cast<ParamGuiData *>(pressure->createComponent(Parameter::CID_Gui));
    QVERIFY(gui);
    gui->setUnit("bar");
    // The quotes and the line break force escaping, and the clamp limits below force the
    // formatting of a fraction and of a very large number.
    gui->setDescription("a \"b\"\n");
    gui->setColor(QColor("#20a0ff"));
    gui->setClampInputMin(-0.1);
    gui->setClampInputMax(1e20);
    gui->setDisplayDecimals(3);
    QVERIFY(pressure->createComponent(Parameter::CID_Enum));
    QVERIFY(pressure->createComponent(Parameter::CID_Timer));
    reactor->deviceTree()->append(pressure);

    // Has no raw value and no display data, and it sits in the group that is written through
    // toJson, so the output has to pass from the direct writer to a value tree in the middle of
    // the document.
    auto *bare = new Parameter(nullptr, e.context);
    bare->setName("Bare");
    bare->setPersisted(true);
    tagged->deviceTree()->append(bare);

    auto *probe = new Parameter(nullptr, e.context);
    probe->setName("Probe");
    probe->setRaw(raw);
    qobject_cast<ParamGuiData *>(probe->createComponent(Parameter::CID_Gui))->setLog(true);
    e.tree->deviceTree()->append(probe);
    // Makes sure setRaw kept the type. If a qint64 were stored as a double, for instance, the row
    // would pass without testing the integer. An invalid value has no type to compare.
    if (raw.isValid())
        QCOMPARE(probe->raw().metaType(), raw.metaType());

    // Each write gets a context of its own with the same subset flag, so state left by one write
    // cannot influence the text it is compared with.
    const auto fresh = [&] {
        auto context = std::make_unique<JsonContext>(e.factories, e.names);
        context->setStableSubset(stable);
        return context;
    };
    const QJsonValue tree = fresh()->toJson(e.tree);
    // Reactor, Empty and Probe. Without this count, two equally empty texts would pass the
    // comparisons.
    QVERIFY(tree.toObject().value("deviceTree").toArray().size() == 3);
    QCOMPARE(fresh()->toIndentedJson(e.tree), JsonContext::indentedJson(tree));
    // The temporary context lives until the end of the full expression, so the pointer from get()
    // is valid for the whole call.
    QCOMPARE(compactObjectJson(fresh().get(), e.tree),
             QJsonDocument(tree.toObject()).toJson(QJsonDocument::Compact));
    // A parameter and a group on their own, as other entries hold them.
    const QJsonValue parameter = fresh()->toJson(pressure);
    QCOMPARE(compactObjectJson(fresh().get(), pressure),
             QJsonDocument(parameter.toObject()).toJson(QJsonDocument::Compact));
    const QJsonValue group = fresh()->toJson(reactor);
    QCOMPARE(fresh()->toIndentedJson(reactor), JsonContext::indentedJson(group));
}

namespace {

// The text of a hardware tree of `count` parameters in groups of 100: display data (some
// with a colour, clamping and a description with quotes and a line break), Enum and Timer
// components, and process values of every kind.
QByteArray treeText(int count)
{
    EngineFixture e;
    // Uses 2^40, with 13 digits, where the write test uses 2^60: that one has 19 digits, and the
    // last read row shows that such a text is not read directly.
    const QList<QVariant> raws { QStringLiteral("auto \"x\" é"),
                                 std::nan(""),
                                 1e20,
                                 QVariant::fromValue(qint64(1) << 40),
                                 0.1,
                                 true,
                                 -0.0,
                                 QVariantList { 1, QStringLiteral("a"), 2.5 },
                                 QVariant(),
                                 42 };
    ContextGroup *group = nullptr;
    for (int i = 0; i < count; ++i) {
        // True for i = 0 as well, so `group` is set before the first append. 1000 parameters give
        // G0 to G9 with 100 members each; a count of 0 would leave just the empty group below.
        if (i % 100 == 0) {
            group = new ContextGroup(nullptr, e.names, e.factories);
            group->setObjectName(QStringLiteral("G%1").arg(i / 100));
            e.tree->deviceTree()->append(group);
        }
        auto *p = new Parameter(nullptr, e.context);
        p->setName(QStringLiteral("P%1").arg(i));
        p->setSection(QStringLiteral("S%1").arg(i % 7));
        p->setRaw(raws[i % raws.size()]);
        // Two of three parameters get display data. The extras below need both conditions: i = 10
        // gets them, i = 20 does not, because 20 % 3 is 2.
        if (i % 3 != 2) {
            auto *gui = qobject_cast<ParamGuiData *>(p->createComponent(Parameter::CID_Gui));
            gui->setUnit(QStringLiteral("bar"));
            gui->setDisplayDecimals(i % 5);
            if (i % 10 == 0) {
                gui->setDescription(QStringLiteral("a \"b\"\n%1").arg(i));
                gui->setColor(QColor("#20a0ff"));
                gui->setClampInputMin(-0.1);
                gui->setClampInputMax(1e20);
            }
        }
        // The steps of 50 and 3 drift against each other, so these components occur with and
        // without display data: i = 1 has both, while i = 101 has the Enum component alone.
        if (i % 50 == 1)
            p->createComponent(Parameter::CID_Enum);
        if (i % 50 == 2)
            p->createComponent(Parameter::CID_Timer);
        group->deviceTree()->append(p);
    }
    auto empty = new ContextGroup(nullptr, e.names, e.factories);
    empty->setObjectName("Empty");
    e.tree->deviceTree()->append(empty);
    JsonContext writer(e.factories, e.names);
    return compactObjectJson(&writer, e.tree);
}

struct TreeRead
{
    QStringList messages;
    QByteArray written;
    int version = 0;
    // Each name as it entered, with what it resolved to right then and the rows then listed.
    QStringList renames;
    // The named parameters' row insertions and removals during the read, and the rows after.
    QStringList rowLog;
    QStringList namedRows;
};

// Reads `text` into a fresh program's hardware tree one way or the other.
TreeRead readTree(const QByteArray &text, bool straight)
{
    EngineFixture e;
    TreeRead read;
    JsonContext reader(e.factories, e.names);
    ObjectListModel *named = e.context->namedParameters();
    // Goes before the fixture: what its end removes is not the read's.
    QObject watch;
    // Checks the list's signals and row counts at each change and reports an inconsistency as a
    // test failure. Declared after the fixture, so it is gone before the list is.
    QAbstractItemModelTester tester(named, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // "-" stands for null or something that is not a parameter, so a name that resolves to nothing
    // still leaves a readable entry in the log.
    const auto nameOf = [](QObject *o) {
        auto *p = qobject_cast<Parameter *>(o);
        return p ? p->name() : QStringLiteral("-");
    };
    // The lookup runs inside the signal, because a name registered late would look right once the
    // read is over. The last number is 1 when the name leads back to the renamed object and 0 when
    // it leads elsewhere or nowhere.
    QObject::connect(e.context, &DefaultNameCategory::objectRenamed, &watch,
                     [&](QObject *o, const QString &oldName, const QString &newName) {
                         read.renames << QStringLiteral("%1>%2 finds %3, same %4")
                                             .arg(oldName, newName,
                                                  nameOf(e.context->lookup(newName)))
                                             .arg(e.context->lookup(newName) == o);
                     });
    // Both ends are inclusive: a single row added at index 5 is logged as "+5-5".
    QObject::connect(named, &QAbstractItemModel::rowsInserted, &watch,
                     [&](const QModelIndex &, int first, int last) {
                         read.rowLog << QStringLiteral("+%1-%2").arg(first).arg(last);
                     });
    QObject::connect(named, &QAbstractItemModel::rowsRemoved, &watch,
                     [&](const QModelIndex &, int first, int last) {
                         read.rowLog << QStringLiteral("-%1-%2").arg(first).arg(last);
                     });
    {
        MessageCapture capture;
        if (straight) {
            // A refusal is recorded as a message. The caller compares the complete list, so a
            // refused text must not cause warnings of its own either.
            if (!reader.fromJsonText(e.tree, text))
                read.messages.append(QStringLiteral("<not read>"));
        } else {
            // As fromJsonText read every text before.
            const QJsonDocument document = QJsonDocument::fromJson(text);
            // object() of an array document is an empty object, which would hide the "Not an
            // object" case, so an array is passed on as an array.
            reader.fromJson(e.tree,
                            document.isArray() ? QJsonValue(document.array())
                                               : QJsonValue(document.object()));
        }
        read.messages += MessageCapture::lines();
    }
    read.version = reader.jsonVersion();
    for (QObject *o : named->objects())
        read.namedRows << nameOf(o);
    // Both roads are written back by the same writer with a new context, so a difference in the
    // bytes comes from the trees that were read. It also means the version from the text does not
    // show up here; it is compared separately.
    JsonContext writer(e.factories, e.names);
    read.written = compactObjectJson(&writer, e.tree);
    return read;
}

} // namespace

void tst_DeviceTree::treeReadStraightAsTheTreeReadsIt_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("1,000 parameters") << treeText(1000);
    QTest::newRow("10,000 parameters") << treeText(10000);
    // Left without its closing brace, so that a row can add further keys before it closes the
    // object.
    const QByteArray p = R"({"@type":"zel::Parameter","name":"P")";
    const auto tree = [](const QByteArray &members, const QByteArray &more = {}) {
        return R"({"@type":"zel::DeviceTree","name":"Hardware","version":11)" + more
            + R"(,"deviceTree":[)" + members + "]}";
    };
    // Replaces each "11" in the text, which works because the version is the only place where it
    // occurs in this row.
    QTest::newRow("old version") << tree(p + "}").replace("11", "9");
    QTest::newRow("version a string, list not a list")
        << QByteArray(R"({"name":"H","version":"9","deviceTree":{"a":1}})");
    QTest::newRow("group list not a list")
        << tree(R"({"@type":"zel::ContextGroup","name":"G","deviceTree":"x"})");
    QTest::newRow("group subclass without its constructor")
        << tree(R"({"@type":"dtest::TaggedGroup","name":"T","members":[]})");
    // "CID_Gui" comes twice. A QJsonObject holds one value per key, so the tree road meets one of
    // them, while the direct reader passes both in the text and still has to end with the same
    // display data.
    QTest::newRow("components of every kind of key")
        << tree(p
                + R"(,"components":{"CID_Gui":{"unit":"m","color":"nocolor","type":99},)"
                  R"("NoSuch":{},"CID_Enum":[1],"CID_Gui":{"unit":"s","log":true}}})");
    QTest::newRow("display data of the wrong kinds")
        << tree(p
                + R"(,"components":{"CID_Gui":{"unit":5,"description":[],"locked":"x",)"
                  R"("displayDecimals":1.5,"clampInputMin":"1","type":null}}})");
    QTest::newRow("name, section and raw of the wrong kinds")
        << tree(R"({"@type":"zel::Parameter","name":7,"section":{},"raw":{"a":[]},)"
                R"("persisted":"yes"})");
    QTest::newRow("persisted of every kind")
        << tree(R"({"@type":"zel::Parameter","name":"A","persisted":true},)"
                R"({"@type":"zel::Parameter","name":"B","persisted":false},)"
                R"({"@type":"zel::Parameter","name":"C","persisted":1},)"
                R"({"@type":"zel::Parameter","name":"D","persisted":null},)"
                R"({"@type":"zel::Parameter","name":"E","persisted":"true"},)"
                R"({"@type":"zel::Parameter","name":"F"})");
    // The last parameter repeats its name and section. The tree road sees one value for each, so
    // the direct reader must not let the other name enter on the way: it would appear in the
    // rename log.
    QTest::newRow("escaped names and sections of every kind")
        << tree(R"({"@type":"zel::Parameter","name":"P\u00e9\"1","section":"S\\\n"},)"
                R"({"@type":"zel::Parameter","name":"Q","section":true},)"
                R"({"@type":"zel::Parameter","name":"","section":null},)"
                R"({"@type":"zel::Parameter","name":null,"section":2},)"
                R"({"@type":"zel::Parameter","section":"only"},)"
                R"({"@type":"zel::Parameter","name":"R","name":"R2","section":"a","section":"b"})");
    // Two parameters claim one name. The rename log then shows which of them the name leads to
    // after each entry, and both roads have to agree on it.
    QTest::newRow("repeated names") << tree(p + "}," + p + "}");
    QTest::newRow("members that are no objects") << tree(R"(1,null,"x",[],{})");
    QTest::newRow("not an object at all") << QByteArray("[1,2]");
    // Text the check leaves to Qt is left to the script, as before.
    QTest::newRow("a raw value of 19 digits") << tree(p + R"(,"raw":1152921504606846976})");
}

// The tree read straight from its text holds what the tree road reads from the same text, with
// the same messages and the same version.
void tst_DeviceTree::treeReadStraightAsTheTreeReadsIt()
{
    QFETCH(QByteArray, text);

    for (const QMetaObject *own : { &DeviceTree::staticMetaObject, &ContextGroup::staticMetaObject,
                                    &Parameter::staticMetaObject, &ParamGuiData::staticMetaObject })
        QVERIFY2(jsonStreamReader(own), own->className());
    // The row's name carries the expectation: a text the direct reader must leave alone needs a
    // tag ending in "digits", and no other row may end that way.
    QCOMPARE(isStraightJsonText(text),
             !QLatin1StringView(QTest::currentDataTag()).endsWith(QLatin1String("digits")));
    const TreeRead viaTree = readTree(text, false);
    const TreeRead straight = readTree(text, true);
    // A refused text has no second tree to compare, so the refusal itself is the result.
    if (!isStraightJsonText(text)) {
        QCOMPARE(straight.messages, QStringList { QStringLiteral("<not read>") });
        return;
    }
    QCOMPARE(straight.messages, viaTree.messages);
    QCOMPARE(straight.version, viaTree.version);
    QCOMPARE(straight.written, viaTree.written);
    // Every name resolves the moment it enters, and the named list ends with the same rows in
    // the same order; read from the text, its rows came as one insertion at the read's end.
    QCOMPARE(straight.renames, viaTree.renames);
    QCOMPARE(straight.namedRows, viaTree.namedRows);
    // The tree road logs one insertion per listed row. A removal or an insertion of several rows
    // at once would break this count.
    QCOMPARE(viaTree.rowLog.size(), viaTree.namedRows.size());
    // With three listed rows the direct road logs "+0-2" and nothing else; with none it logs
    // nothing, since an empty insertion would have no valid range.
    QCOMPARE(straight.rowLog,
             straight.namedRows.isEmpty()
                 ? QStringList {}
                 : QStringList { QStringLiteral("+0-%1").arg(straight.namedRows.size() - 1) });
    // The size picks out the two generated texts. They came from compactObjectJson, so reading and
    // writing them must give back the same bytes; the short handwritten rows hold values and key
    // orders that need not survive.
    if (text.size() > 10000)
        QCOMPARE(straight.written, text);
}

// A QCoreApplication is enough: the QML engine and plain QColor values work without a GUI
// application, so the test needs no display.
QTEST_GUILESS_MAIN(tst_DeviceTree)
#include "tst_devicetree.moc"
