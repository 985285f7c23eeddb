/*
 * Exercises a tree of groups and devices: who owns a child, how it is found by name, how it moves
 * between groups, how a clear takes the tree down, and how the tree passes through JSON and
 * scripts. Each test builds its own TreeFixture on the stack, while the JSON type registrations
 * are static and serve all of them. A child's QObject parent is the group's list model, not the
 * group, so parent checks compare with deviceTree(). Expected warnings are announced with
 * ignoreMessage before the call that prints them, since a message that never comes fails the test.
 */
#include "../devicetestsupport.h"

#include "zel/core/param/contextgroup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/contextgroupregistry.h"
#include "zel/core/param/scontextgroup.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using dtest::FakeDevice;

namespace {

// Keeps its children under another key, as the per-user configuration does.
class ParameterGroup : public ContextGroup
{
    Q_OBJECT

public:
    // Q_INVOKABLE makes the constructor reachable through the meta-object, as
    // QMetaObject::newInstance needs.
    Q_INVOKABLE ParameterGroup(QObject *parent, zel::NameRegistry *names,
                               zel::ObjectFactoryRegistry *factories)
        : ContextGroup(parent, names, factories)
    {
    }
    // Used for writing and for reading alike, so a group with another key finds no children in
    // this one's JSON; subclassKey checks both sides.
    QString childListName() const override { return QStringLiteral("parameters"); }
};

// The string is what "@type" holds in the JSON and what create() accepts as a type. As static
// objects these register before main() starts the first test.
const JsonTypeRegistration<FakeDevice> s_deviceType(QStringLiteral("dtest::FakeDevice"));
const JsonTypeRegistration<ParameterGroup>
    s_parameterGroupType(QStringLiteral("dtest::ParameterGroup"));

// A tree:  root ─┬─ a ─── a1 ─── a2 ─── dev2
//                ├─ b
//                └─ dev
struct TreeFixture : dtest::Fixture
{
    // Registers the factories, then builds the tree from the top down, because each add call needs
    // a parent that already exists. The order of the calls is also the row order: root's children
    // read a, b, dev, and the tests rely on that.
    TreeFixture()
    {
        // These give the constructor arguments for objects made from JSON or by create(): groups
        // get the name registry and the factories, devices get the context. jsonRoundTrip checks
        // that a device read back has this same context.
        factories.registerDefaultFactory<ContextGroup>(&names, &factories);
        factories.registerDefaultFactory<DeviceBase>(&context);
        root.setObjectName("root");
        a = addGroup(&root, "a");
        b = addGroup(&root, "b");
        a1 = addGroup(a, "a1");
        a2 = addGroup(a1, "a2");
        dev = addDevice(&root, "dev");
        dev2 = addDevice(a2, "dev2");
    }

    // The group is made without a parent and named first; appending it then hands ownership to the
    // parent's list, so nobody deletes it by hand.
    ContextGroup *addGroup(ContextGroup *parent, const QString &name)
    {
        auto *group = new ContextGroup(nullptr, &names, &factories);
        group->setObjectName(name);
        parent->deviceTree()->append(group);
        return group;
    }

    FakeDevice *addDevice(ContextGroup *parent, const QString &name)
    {
        auto *device = new FakeDevice(nullptr, &context);
        device->setObjectName(name);
        parent->deviceTree()->append(device);
        return device;
    }

    // Lists the direct children in row order and does not descend: for root it gives a, b, dev,
    // never a1 or dev2.
    QStringList childNames(ContextGroup *group) const
    {
        QStringList list;
        for (QObject *o : group->deviceTree()->objects())
            list.append(o->objectName());
        return list;
    }

    // As a member of the derived struct, root is destroyed before the base Fixture, so the tree
    // goes while the registries and the context it was built with still exist.
    ContextGroup root { nullptr, &names, &factories };
    // Plain pointers into the tree that own nothing. They dangle once a clear or a delete has
    // removed their object, so tests that look afterwards take a QPointer first.
    ContextGroup *a, *b, *a1, *a2;
    FakeDevice *dev, *dev2;
};

} // namespace

class tst_ContextGroup : public QObject
{
    Q_OBJECT

private slots:
    void ownershipAndNames();
    void groupOf();
    void moveHere_data();
    void moveHere();
    void moveHereRefusals();
    void clearDeletesChildren();
    void clearTakesTheTreesRowsBeforeItsParametersGo();
    void jsonRoundTrip();
    void subclassKey();
    void fromJsonBadInput();
    void scriptWrapper();
    void scriptWrapperInEngine();
    void registrySingleton();
};

void tst_ContextGroup::ownershipAndNames()
{
    TreeFixture f;
    // The list sits between group and child: a's parent is root's list, and that list's parent is
    // root.
    QCOMPARE(f.a->parent(), f.root.deviceTree());
    QCOMPARE(f.root.deviceTree()->parent(), &f.root);
    QVERIFY(f.root.deviceTree()->objectOwnership());
    QCOMPARE(f.root.property("deviceTree").value<ObjectListModel *>(), f.root.deviceTree());
    QCOMPARE(f.root.childListName(), QStringLiteral("deviceTree"));
    QCOMPARE(f.names.lookup(&ContextGroup::staticMetaObject, "a1"), f.a1);
    // Renaming must keep the registry in step: the group is found under its new name without being
    // added again.
    f.a1->setObjectName("renamed");
    QCOMPARE(f.names.lookup(&ContextGroup::staticMetaObject, "renamed"), f.a1);
}

void tst_ContextGroup::groupOf()
{
    TreeFixture f;
    ContextGroupRegistry registry;
    // The answer is the group that owns the list, not the list that is the direct QObject parent.
    // The root, a null pointer and an object outside any tree all give null.
    QCOMPARE(registry.groupOf(f.dev), &f.root);
    QCOMPARE(registry.groupOf(f.a1), f.a);
    QCOMPARE(registry.groupOf(&f.root), nullptr);
    QCOMPARE(registry.groupOf(nullptr), nullptr);
    QObject loose;
    QCOMPARE(registry.groupOf(&loose), nullptr);

    // With only one group above, as for dev and a, that group is the answer; the root itself has
    // none.
    QCOMPARE(registry.rootGroupOf(f.dev), &f.root);
    QCOMPARE(registry.rootGroupOf(f.a), &f.root);
    QCOMPARE(registry.rootGroupOf(&f.root), nullptr);
    // Two levels up, no further: dev2 sits in a2, below a1, a and root.
    QCOMPARE(registry.rootGroupOf(f.dev2), f.a1);
    // a2 sits in a1, which sits in a, so two levels up is a, although root lies above it.
    QCOMPARE(registry.rootGroupOf(f.a2), f.a);
}

// Objects and targets are given by name, since the pointers exist only once moveHere() has built
// its fixture. rootAfter is compared in each row, even where the move leaves root's own children
// alone.
void tst_ContextGroup::moveHere_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("rootAfter");
    QTest::addColumn<QStringList>("targetAfter");

    QTest::newRow("device into a sub-group")
        << "dev"
        << "a2" << QStringList { "a", "b" } << QStringList { "dev2", "dev" };
    // Only a itself changes lists; a1 and what lies below travel inside it and so do not show up
    // among b's direct children.
    QTest::newRow("group into a sibling")
        << "a"
        << "b" << QStringList { "b", "dev" } << QStringList { "a" };
    QTest::newRow("group into its parent's parent")
        << "a2"
        << "a" << QStringList { "a", "b", "dev" } << QStringList { "a1", "a2" };
    // Moving within the same list takes the object out and puts it at the end: a, b, dev becomes
    // b, dev, a. Target and root are the same group here, so both expected lists are equal.
    QTest::newRow("into the group that holds it: last")
        << "a"
        << "root" << QStringList { "b", "dev", "a" } << QStringList { "b", "dev", "a" };
}

void tst_ContextGroup::moveHere()
{
    QFETCH(QString, object);
    QFETCH(QString, target);
    QFETCH(QStringList, rootAfter);
    QFETCH(QStringList, targetAfter);
    TreeFixture f;
    const QHash<QString, QObject *> objects {
        { "root", &f.root }, { "a", f.a },   { "b", f.b },
        { "a1", f.a1 },      { "a2", f.a2 }, { "dev", f.dev }
    };
    // A QPointer turns null if its object is destroyed, which lets the check after the move tell a
    // real move from a delete.
    QPointer<QObject> moved = objects.value(object);
    auto *to = qobject_cast<ContextGroup *>(objects.value(target));
    // Calling by name also proves that moveHere is known to the meta-object; invokeMethod returns
    // false if it is not.
    QVERIFY(QMetaObject::invokeMethod(to, "moveHere", Q_ARG(QObject *, moved)));
    QVERIFY(moved); // never deleted on the way
    QCOMPARE(moved->parent(), to->deviceTree());
    QCOMPARE(f.childNames(&f.root), rootAfter);
    QCOMPARE(f.childNames(to), targetAfter);
}

void tst_ContextGroup::moveHereRefusals()
{
    TreeFixture f;
    const QStringList rootBefore = f.childNames(&f.root);

    // The group itself, its child and its grandchild: each of these moves would close a loop in
    // the ownership tree, so all three must be refused and leave both lists as they were.
    for (ContextGroup *target : { f.a, f.a1, f.a2 }) {
        // One call covers one message, so it is repeated for each target.
        QTest::ignoreMessage(QtWarningMsg, "Cannot move a group inside itself.");
        target->moveHere(f.a);
    }
    QCOMPARE(f.childNames(&f.root), rootBefore);
    QCOMPARE(f.childNames(f.a), QStringList { "a1" });

    QObject holder;
    // The stray has a parent, but not a group's list, so it is refused with a warning and stays
    // with its holder. The pattern leaves the address open because it differs between runs.
    auto *stray = new QObject(&holder);
    stray->setObjectName("stray");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(R"(^zel::ContextGroup::moveHere Object is not owned )"
                                            R"(by a ContextGroup QObject\(0x[0-9a-f]+, )"
                                            R"(name = "stray"\)$)"));
    f.b->moveHere(stray);
    QCOMPARE(stray->parent(), &holder);

    QObject orphan; // no parent at all: nothing happens, nothing said
    f.b->moveHere(&orphan);
    f.b->moveHere(nullptr);
    QCOMPARE(f.b->deviceTree()->length(), 0);
}

void tst_ContextGroup::clearDeletesChildren()
{
    TreeFixture f;
    // Taken before the clear, because the fixture's plain pointers cannot tell whether their
    // object is still alive.
    QPointer<QObject> dev2 = f.dev2;
    QPointer<QObject> a = f.a;
    QPointer<QObject> dev = f.dev;
    // Clears everything below a, down to dev2 three levels deeper, but leaves a itself in root.
    f.a->clear();
    QVERIFY(!dev2);
    QVERIFY(a);
    QCOMPARE(f.a->deviceTree()->length(), 0);

    // The script wrapper's clear must reach the same result on the group it wraps.
    SContextGroup wrapper(&f.root);
    wrapper.clear();
    QVERIFY(!a && !dev);
    QCOMPARE(f.root.deviceTree()->length(), 0);
}

// Two listeners write into one log, so the order of row removals and name releases can be compared
// as a single list.
void tst_ContextGroup::clearTakesTheTreesRowsBeforeItsParametersGo()
{
    TreeFixture f;
    ObjectListModel *named = f.context.namedParameters();
    // Rows in registration order: x1 (dev, in the tree), y (outside), x2 and s (dev2, deep in
    // the tree), s again (outside, the newest holder of the shared name).
    auto outsideY = std::make_unique<Parameter>(&f.context);
    auto outsideS = std::make_unique<Parameter>(&f.context);
    Parameter *x1 = f.dev->addParam(QStringLiteral("k1"));
    Parameter *x2 = f.dev2->addParam(QStringLiteral("k2"));
    Parameter *s = f.dev2->addParam(QStringLiteral("k3"));
    x1->setName(QStringLiteral("x1"));
    outsideY->setName(QStringLiteral("y"));
    x2->setName(QStringLiteral("x2"));
    s->setName(QStringLiteral("s"));
    outsideS->setName(QStringLiteral("s"));
    // Rows 0 to 4 are x1, y, x2, s, s. The tree's parameters form two runs, row 0 and rows 2-3;
    // taking 2-3 first leaves row 0 where it was.
    QCOMPARE(named->objects(),
             (QObjectList { x1, outsideY.get(), x2, s, outsideS.get() }));
    // Inside the rename handler some of these may already read null, and useCount must then give 0
    // as well.
    const QList<QPointer<Parameter>> inTree { x1, x2, s };
    QStringList log;
    bool clearing = false;
    // Goes before the locals its connections use (the outside parameters leave after them).
    QObject listener;
    // This signal comes while the rows are still in the model, so the names about to leave can
    // still be read.
    connect(named, &QAbstractItemModel::rowsAboutToBeRemoved, &listener,
            [&](const QModelIndex &, int first, int last) {
                QStringList held;
                for (int row = first; row <= last; ++row)
                    held << static_cast<Parameter *>(named->get(row))->name();
                log << QStringLiteral("rows %1-%2 %3").arg(first).arg(last).arg(held.join(','));
            });
    connect(&f.context, &DefaultNameCategory::objectRenamed, &listener,
            [&](QObject *, const QString &oldName, const QString &newName) {
                QVERIFY(newName.isEmpty());
                // No row holds a parameter of the tree, gone or going.
                for (const QPointer<Parameter> &p : inTree)
                    QCOMPARE(named->useCount(p), 0);
                // The exact list holds only during the clear; when y is dropped later, just one
                // row is left.
                if (clearing)
                    QCOMPARE(named->objects(), (QObjectList { outsideY.get(), outsideS.get() }));
                // Names leave with their parameter: the tree's others are still found.
                QStringList found;
                // The name s is not asked for, because outsideS keeps it findable throughout.
                for (const QString &name : { "x1", "x2" }) {
                    if (f.context.lookup(name))
                        found << name;
                }
                log << QStringLiteral("left %1 (found %2)").arg(oldName, found.join(','));
            });
    // Created after all the naming above, so it counts only what the clear itself emits.
    QSignalSpy renamed(&f.context, &Context::paramRenamed);

    clearing = true;
    f.root.clear();
    clearing = false;

    // The rows first, the runs from the back, before any parameter goes; then each name as its
    // parameter is destroyed, in the order the devices are (group a with dev2 before dev).
    QCOMPARE(log,
             (QStringList { "rows 2-3 x2,s", "rows 0-0 x1", "left x2 (found x1)",
                            "left s (found x1)", "left x1 (found )" }));
    for (const QPointer<Parameter> &p : inTree)
        QVERIFY(!p);
    QCOMPARE(named->objects(), (QObjectList { outsideY.get(), outsideS.get() }));
    QCOMPARE(f.context.lookup(QStringLiteral("s")), outsideS.get());
    QCOMPARE(f.context.lookup(QStringLiteral("x1")), nullptr);
    QCOMPARE(f.context.reverse().size(), 2);
    // Only the shared name is still held, and said so.
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.at(0), (QVariantList { QString(), QStringLiteral("s") }));

    // Outside a clear a parameter takes its own row as it goes.
    log.clear();
    // By now y is row 0, and neither x1 nor x2 is left to be found.
    outsideY.reset();
    QCOMPARE(log, (QStringList { "rows 0-0 y", "left y (found )" }));
    QCOMPARE(named->objects(), QObjectList { outsideS.get() });
}

void tst_ContextGroup::jsonRoundTrip()
{
    TreeFixture f;
    // Set on the deepest device, so that the check on the copy shows properties surviving all
    // levels.
    f.dev2->setReadyRequirement(Device::Required);
    JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(&f.root).toObject();
    QCOMPARE(json.value("@type").toString(), QStringLiteral("zel::ContextGroup"));
    QCOMPARE(json.value("name").toString(), QStringLiteral("root"));
    const QJsonArray children = json.value("deviceTree").toArray();
    QCOMPARE(children.size(), 3);
    QCOMPARE(children[0].toObject().value("name").toString(), QStringLiteral("a"));
    QCOMPARE(children[2].toObject().value("@type").toString(), QStringLiteral("dtest::FakeDevice"));
    QCOMPARE(children[2].toObject().value("objectName").toString(), QStringLiteral("dev"));

    // The copy shares the name registry with the original, so both trees hold objects of the same
    // names at the same time.
    ContextGroup copy(nullptr, &f.names, &f.factories);
    copy.deviceTree()->append(new QObject); // replaced by what was stored
    JsonContext reader(&f.factories);
    reader.fromJson(&copy, json);
    QCOMPARE(copy.objectName(), QStringLiteral("root"));
    QCOMPARE(f.childNames(&copy), (QStringList { "a", "b", "dev" }));
    auto *a = qobject_cast<ContextGroup *>(copy.deviceTree()->get(0));
    QVERIFY(a);
    QCOMPARE(a->parent(), copy.deviceTree());
    auto *a1 = qobject_cast<ContextGroup *>(a->deviceTree()->get(0));
    auto *a2 = qobject_cast<ContextGroup *>(a1->deviceTree()->get(0));
    auto *dev2 = qobject_cast<FakeDevice *>(a2->deviceTree()->get(0));
    QVERIFY(dev2);
    QCOMPARE(dev2->objectName(), QStringLiteral("dev2"));
    QCOMPARE(dev2->readyRequirement(), Device::Required);
    QCOMPARE(dev2->context(), &f.context);
    // Writing the copy again and comparing with the first result covers the whole tree, including
    // what the single checks pass over.
    QCOMPARE(writer.toJson(&copy), QJsonValue(json));
}

void tst_ContextGroup::subclassKey()
{
    TreeFixture f;
    ParameterGroup settings(nullptr, &f.names, &f.factories);
    settings.setObjectName("settings");
    f.addDevice(&settings, "x");
    JsonContext context(&f.factories);
    const QJsonObject json = context.toJson(&settings).toObject();
    QVERIFY(json.contains("parameters"));
    QVERIFY(!json.contains("deviceTree"));

    ParameterGroup sameKind(nullptr, &f.names, &f.factories);
    context.fromJson(&sameKind, json);
    QCOMPARE(f.childNames(&sameKind), QStringList { "x" });

    // A plain group looks for "deviceTree" and the JSON has only "parameters": the name is taken
    // over, the list stays empty and nothing fails.
    ContextGroup plain(nullptr, &f.names, &f.factories);
    context.fromJson(&plain, json);
    QCOMPARE(plain.objectName(), QStringLiteral("settings"));
    QCOMPARE(plain.deviceTree()->length(), 0);
}

void tst_ContextGroup::fromJsonBadInput()
{
    TreeFixture f;
    JsonContext context(&f.factories);
    QTest::ignoreMessage(
        QtWarningMsg,
        R"(zel::ContextGroup::fromJson Not a list: "deviceTree" QJsonValue(string, "x"))");
    // A string stands where the list belongs. It is reported and passed over, and the children
    // already there are kept, so a still holds a1.
    context.fromJson(f.a, QJsonObject { { "name", "a" }, { "deviceTree", "x" } });
    QCOMPARE(f.childNames(f.a), QStringList { "a1" });
}

void tst_ContextGroup::scriptWrapper()
{
    TreeFixture f;
    SContextGroup wrapper(f.b);
    // Without "@type" in the JSON, the first argument decides what is made.
    wrapper.create(QStringLiteral("dtest::FakeDevice"), QJsonObject { { "objectName", "made" } });
    // "@type" wins over the hint.
    wrapper.create(QStringLiteral("dtest::FakeDevice"),
                   QJsonObject { { "@type", "zel::ContextGroup" }, { "name", "sub" } });
    QCOMPARE(f.childNames(f.b), (QStringList { "made", "sub" }));
    QVERIFY(qobject_cast<FakeDevice *>(f.b->deviceTree()->get(0)));
    QVERIFY(qobject_cast<ContextGroup *>(f.b->deviceTree()->get(1)));
    QCOMPARE(f.b->deviceTree()->get(0)->parent(), f.b->deviceTree());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Unable to find type information"));
    // An unknown type is warned about and adds no row: the length stays at 2.
    wrapper.create(QStringLiteral("no::Such"), QJsonObject { { "name", "x" } });
    QCOMPARE(f.b->deviceTree()->length(), 2);

    // Deleting the group also takes its row out of root. The wrapper then reports null, and
    // clear() and create() on it do nothing, so a script may outlive its group.
    delete f.b;
    QCOMPARE(wrapper.group(), nullptr);
    wrapper.clear();
    wrapper.create(QStringLiteral("dtest::FakeDevice"), QJsonObject {});
    QCOMPARE(f.childNames(&f.root), (QStringList { "a", "dev" }));
}

void tst_ContextGroup::scriptWrapperInEngine()
{
    TreeFixture f;
    ScriptEngine engine(&f.context, &f.names, nullptr);
    QCOMPARE(f.b->scriptType(), QMetaType::fromType<SContextGroup>());
    QJSValue value = f.b->toScriptValue(&engine);
    // The script value carries a wrapper that still points at the same group, so script calls act
    // on the tree itself.
    QCOMPARE(value.toVariant().value<SContextGroup>().group(), f.b);
    engine.jsEngine()->globalObject().setProperty("group", value);
    QVERIFY(engine.evaluate(R"(group.create("dtest::FakeDevice", { "objectName": "fromScript" }))",
                            nullptr, QString()));
    QCOMPARE(f.childNames(f.b), QStringList { "fromScript" });
    QVERIFY(engine.evaluate(QStringLiteral("group.clear()"), nullptr, QString()));
    QCOMPARE(f.b->deviceTree()->length(), 0);
}

void tst_ContextGroup::registrySingleton()
{
    QQmlEngine engine;
    QQmlComponent import(&engine);
    import.setData("import QtQml\nimport zel.core\nQtObject {}", QUrl());
    QVERIFY2(import.isReady(), qPrintable(import.errorString()));
    const int id = qmlTypeId("zel.core", 1, 0, "ContextGroupRegistry");
    QVERIFY(id >= 0);
    auto *registry = engine.singletonInstance<ContextGroupRegistry *>(id);
    QVERIFY(registry);
    QCOMPARE(engine.singletonInstance<ContextGroupRegistry *>(id), registry);
    TreeFixture f;
    // The registry is tied to no tree: it answers for a fixture built after it.
    QCOMPARE(registry->groupOf(f.dev), &f.root);
}

// The moc output is included by hand because this .cpp file itself declares Q_OBJECT classes.
QTEST_MAIN(tst_ContextGroup)
#include "tst_contextgroup.moc"
