/*
 * Tests how a factory registry picks and owns object factories, how the default factory builds
 * objects from stored arguments, and what a dump prints. Lookup tests register tagged factories
 * that build nothing and compare the tag of the factory found, while creation tests read from the
 * new object which constructor ran. Chained registries are declared from the outermost inwards, so
 * each is destroyed before the parent it points to. Dumps are captured by swapping the message
 * handler for one that fills a single shared list. The last test reaches the registry as a QML
 * singleton.
 */
#include "zel/serialize/objectfactoryregistry.h"

#include <QtCore/QPointer>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include <memory>

using zel::DefaultObjectFactory;
using zel::ObjectFactory;
using zel::ObjectFactoryRegistry;

namespace zeltest {

// Passed by address as a constructor argument, so that a test can check that the very same object
// arrives. The chained lookup test registers no factory for it, which also makes it the class that
// a full walk fails to find.
class Collaborator : public QObject
{
    Q_OBJECT
};

// Each class records which of its own constructors ran, so a test sees that the factory used the
// requested class's constructor and not its base's.
class Base : public QObject
{
    Q_OBJECT
public:
    // Tagged differently from the three-argument constructor, so that a creation which fell back
    // to the parent alone would show up in madeBy.
    Q_INVOKABLE explicit Base(QObject *parent) : QObject(parent), madeBy(QStringLiteral("Base(parent)")) { }
    // Q_INVOKABLE puts the constructor into the meta-object, where it can be called knowing only
    // the QMetaObject. The parameter type is spelled with its namespace because moc records types
    // as they are written.
    Q_INVOKABLE Base(QObject *parent, zeltest::Collaborator *collaborator, int number)
        : QObject(parent), collaborator(collaborator), number(number),
          madeBy(QStringLiteral("Base"))
    {
    }

    Collaborator *collaborator = nullptr;
    int number = 0;
    QString madeBy;
};

class Derived : public Base
{
    Q_OBJECT
public:
    Q_INVOKABLE Derived(QObject *parent, zeltest::Collaborator *collaborator, int number)
        : Base(parent, collaborator, number)
    {
        // Assigned in the body because Base's constructor has already set the field to "Base"; the
        // last constructor to run therefore leaves its name.
        madeBy = QStringLiteral("Derived");
    }
};

class MoreDerived : public Derived
{
    Q_OBJECT
public:
    Q_INVOKABLE MoreDerived(QObject *parent, zeltest::Collaborator *collaborator, int number)
        : Derived(parent, collaborator, number)
    {
        madeBy = QStringLiteral("MoreDerived");
    }
};

// Only the one-argument constructor: a (parent, collaborator, number) factory cannot make it.
class ParentOnly : public Base
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit ParentOnly(QObject *parent) : Base(parent) { }
};

class Labelled : public QObject
{
    Q_OBJECT
public:
    // Takes its arguments by value and has only QObject in common with Base, so a factory
    // registered for Base does not apply to it.
    Q_INVOKABLE Labelled(QObject *parent, QString label, double scale)
        : QObject(parent), label(std::move(label)), scale(scale)
    {
    }

    QString label;
    double scale = 0;
};

// A factory that records its destruction and is told apart by its tag.
class TagFactory : public ObjectFactory
{
public:
    // The counter may be null when a test does not care about destruction; otherwise it must
    // outlive the factory, whose destructor writes to it.
    TagFactory(QString tag, int *destroyed) : tag(std::move(tag)), m_destroyed(destroyed) { }
    ~TagFactory() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }
    QObject *create(const QMetaObject *, QObject *) override { return nullptr; }

    const QString tag;

private:
    int *m_destroyed;
};

} // namespace zeltest

using namespace zeltest;

// Gives the meta-type id of the class itself, not of a pointer to it, which is the key the tests
// register factories under.
template<typename T>
static int idOf()
{
    return T::staticMetaObject.metaType().id();
}

// Turns a lookup result into text, so that a null result and a factory of another kind can be
// compared like any tag and a failing check prints something readable.
static QString tagOf(ObjectFactory *factory)
{
    if (!factory)
        return QStringLiteral("<none>");
    auto *tagged = dynamic_cast<TagFactory *>(factory);
    return tagged ? tagged->tag : QStringLiteral("<untagged>");
}

// Global because a Qt message handler is a plain function pointer and cannot carry a capture.
static QStringList s_captured;

static void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    s_captured.append(message);
}

// Collects the debug lines written while `run` executes.
template<typename F>
static QStringList captureDebug(F run)
{
    s_captured.clear();
    // The previous handler is put back afterwards but not called meanwhile, so captured lines do
    // not reach the test output.
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    run();
    qInstallMessageHandler(previous);
    return s_captured;
}

// Builds the expected header by streaming the registry the same way, because it contains an
// address that differs from run to run. QDebug adds a space after each item; trimmed() drops the
// last one.
static QString dumpHeader(const ObjectFactoryRegistry *registry)
{
    QString line;
    QDebug(&line) << registry << "Factories:";
    return line.trimmed();
}

class tst_ObjectFactoryRegistry : public QObject
{
    Q_OBJECT

private slots:
    void createsRequestedClassThroughItsOwnConstructor_data();
    void createsRequestedClassThroughItsOwnConstructor();
    void copiesValueArguments();
    void createFailsWithoutMatchingConstructor();
    void newestRegistrationWinsAndRegistryOwnsAll();
    void unregisterHandsFactoryBack();
    void findFactoryWalksClassesThenRegistries_data();
    void findFactoryWalksClassesThenRegistries();
    void dumpListsEachRegistryOfTheChain();
    void dumpOfEmptyTopLevelRegistry();
    void qmlSingletonOfModule();
};

void tst_ObjectFactoryRegistry::createsRequestedClassThroughItsOwnConstructor_data()
{
    QTest::addColumn<const QMetaObject *>("requested");
    QTest::addColumn<QString>("madeBy");

    QTest::newRow("registered-class") << &Base::staticMetaObject << "Base";
    QTest::newRow("subclass") << &Derived::staticMetaObject << "Derived";
    QTest::newRow("subclass-of-subclass") << &MoreDerived::staticMetaObject << "MoreDerived";
}

void tst_ObjectFactoryRegistry::createsRequestedClassThroughItsOwnConstructor()
{
    QFETCH(const QMetaObject *, requested);
    QFETCH(QString, madeBy);

    Collaborator collaborator;
    ObjectFactoryRegistry registry;
    registry.registerDefaultFactory<Base>(&collaborator, 42);

    ObjectFactory *factory = registry.findFactory(requested);
    QVERIFY(factory);

    QObject owner;
    // The object is both a child of owner and held by the unique_ptr. It is declared after owner,
    // so it is deleted first and leaves the parent's child list, even when a failed check returns
    // early.
    std::unique_ptr<QObject> object(factory->create(requested, &owner));
    QVERIFY(object);
    QCOMPARE(object->metaObject(), requested);
    QCOMPARE(object->parent(), &owner);
    auto *base = qobject_cast<Base *>(object.get());
    QVERIFY(base);
    QCOMPARE(base->madeBy, madeBy);
    QCOMPARE(base->collaborator, &collaborator);
    QCOMPARE(base->number, 42);
    object->setParent(nullptr);
}

void tst_ObjectFactoryRegistry::copiesValueArguments()
{
    DefaultObjectFactory<Labelled, QString, double> *factory = nullptr;
    {
        // The source string is changed and then goes out of scope, so the creations below succeed
        // only if the factory holds a copy of its own.
        QString label = QStringLiteral("dosing");
        factory = new DefaultObjectFactory<Labelled, QString, double>(label, 2.5);
        label = QStringLiteral("changed after");
    }
    std::unique_ptr<ObjectFactory> owned(factory);
    // The second round shows that creating an object does not move the stored label out of the
    // factory.
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<QObject> object(factory->create(&Labelled::staticMetaObject, nullptr));
        auto *labelled = qobject_cast<Labelled *>(object.get());
        QVERIFY(labelled);
        QCOMPARE(labelled->label, QStringLiteral("dosing"));
        QCOMPARE(labelled->scale, 2.5);
        QCOMPARE(labelled->parent(), nullptr);
    }
}

void tst_ObjectFactoryRegistry::createFailsWithoutMatchingConstructor()
{
    Collaborator collaborator;
    DefaultObjectFactory<Base, Collaborator *, int> factory(&collaborator, 1);
    QObject owner;
    // A subclass of the factory's class without the three-argument constructor, a class whose
    // constructor takes other types, and no class at all each give null.
    QCOMPARE(factory.create(&ParentOnly::staticMetaObject, &owner), nullptr);
    QCOMPARE(factory.create(&Labelled::staticMetaObject, &owner), nullptr);
    QCOMPARE(factory.create(nullptr, &owner), nullptr);
    QVERIFY(owner.children().isEmpty());
}

void tst_ObjectFactoryRegistry::newestRegistrationWinsAndRegistryOwnsAll()
{
    int destroyed = 0;
    {
        ObjectFactoryRegistry registry;
        auto *older = new TagFactory(QStringLiteral("older"), &destroyed);
        auto *newer = new TagFactory(QStringLiteral("newer"), &destroyed);
        registry.registerFactory(idOf<Base>(), older);
        registry.registerFactory(idOf<Base>(), newer);
        QCOMPARE(tagOf(registry.findFactory(&Base::staticMetaObject)), QStringLiteral("newer"));
        QCOMPARE(tagOf(registry.findFactory(&Derived::staticMetaObject)), QStringLiteral("newer"));

        // One factory under two classes belongs to the registry once.
        auto *shared = new TagFactory(QStringLiteral("shared"), &destroyed);
        registry.registerFactory(idOf<Labelled>(), shared);
        registry.registerFactory(idOf<Collaborator>(), shared);
        QCOMPARE(destroyed, 0);
    }
    // older, newer and shared die with the registry: three, although shared was registered twice
    // and older was hidden by newer.
    QCOMPARE(destroyed, 3);
}

void tst_ObjectFactoryRegistry::unregisterHandsFactoryBack()
{
    int destroyed = 0;
    std::unique_ptr<TagFactory> newer;
    {
        ObjectFactoryRegistry registry;
        registry.registerFactory(idOf<Base>(), new TagFactory(QStringLiteral("older"), &destroyed));
        newer.reset(new TagFactory(QStringLiteral("newer"), &destroyed));
        registry.registerFactory(idOf<Base>(), newer.get());
        // Registered twice on purpose: a single unregister below must take out both entries, or
        // the lookup would still answer "newer".
        registry.registerFactory(idOf<Base>(), newer.get());

        // Removing under another class leaves the registration alone.
        registry.unregisterFactory(idOf<Derived>(), newer.get());
        QCOMPARE(tagOf(registry.findFactory(&Base::staticMetaObject)), QStringLiteral("newer"));

        registry.unregisterFactory(idOf<Base>(), newer.get());
        QCOMPARE(tagOf(registry.findFactory(&Base::staticMetaObject)), QStringLiteral("older"));
    }
    // Only older died with the registry; newer went back to the test's unique_ptr and its tag can
    // still be read.
    QCOMPARE(destroyed, 1);
    QCOMPARE(newer->tag, QStringLiteral("newer"));
}

void tst_ObjectFactoryRegistry::findFactoryWalksClassesThenRegistries_data()
{
    // The registry is given by name because the registries are locals of the test and do not exist
    // when the rows are built.
    QTest::addColumn<QString>("registry");
    QTest::addColumn<const QMetaObject *>("requested");
    QTest::addColumn<QString>("expected");

    // top: Base -> "top-base", Derived -> "top-derived"; middle: none; document: Base -> "doc-base"
    QTest::newRow("exact-class-in-registry") << "top" << &Derived::staticMetaObject << "top-derived";
    QTest::newRow("most-derived-base-wins") << "top" << &MoreDerived::staticMetaObject << "top-derived";
    QTest::newRow("base-class") << "top" << &Base::staticMetaObject << "top-base";
    QTest::newRow("unrelated-class-top-level") << "top" << &Labelled::staticMetaObject << "<none>";
    QTest::newRow("empty-registry-asks-parent") << "middle" << &Derived::staticMetaObject << "top-derived";
    // document knows only Base and top knows Derived exactly, yet document answers: the base
    // classes are tried in one registry before its parent is asked.
    QTest::newRow("nearest-registry-beats-class-distance")
            << "document" << &Derived::staticMetaObject << "doc-base";
    QTest::newRow("nearest-registry-for-deeper-class")
            << "document" << &MoreDerived::staticMetaObject << "doc-base";
    QTest::newRow("chain-without-factory") << "document" << &Collaborator::staticMetaObject << "<none>";
    QTest::newRow("root-class") << "document" << &QObject::staticMetaObject << "<none>";
}

void tst_ObjectFactoryRegistry::findFactoryWalksClassesThenRegistries()
{
    QFETCH(QString, registry);
    QFETCH(const QMetaObject *, requested);
    QFETCH(QString, expected);

    ObjectFactoryRegistry top;
    // Only the parent registry is given, so the stack decides lifetimes: document is destroyed
    // first and top last.
    ObjectFactoryRegistry middle(nullptr, &top);
    ObjectFactoryRegistry document(nullptr, &middle);
    top.registerFactory(idOf<Base>(), new TagFactory(QStringLiteral("top-base"), nullptr));
    top.registerFactory(idOf<Derived>(), new TagFactory(QStringLiteral("top-derived"), nullptr));
    document.registerFactory(idOf<Base>(), new TagFactory(QStringLiteral("doc-base"), nullptr));
    QCOMPARE(document.parentRegistry(), &middle);

    const QHash<QString, ObjectFactoryRegistry *> registries{
        { QStringLiteral("top"), &top },
        { QStringLiteral("middle"), &middle },
        { QStringLiteral("document"), &document },
    };
    QCOMPARE(tagOf(registries.value(registry)->findFactory(requested)), expected);
}

void tst_ObjectFactoryRegistry::dumpListsEachRegistryOfTheChain()
{
    ObjectFactoryRegistry top;
    top.setObjectName(QStringLiteral("application"));
    ObjectFactoryRegistry middle(nullptr, &top);
    ObjectFactoryRegistry document(nullptr, &middle);
    document.setObjectName(QStringLiteral("page"));
    top.registerDefaultFactory<Labelled>(QString(), 1.0);
    document.registerFactory(idOf<Base>(), new TagFactory(QStringLiteral("a"), nullptr));
    document.registerFactory(idOf<Base>(), new TagFactory(QStringLiteral("b"), nullptr));
    document.registerFactory(idOf<MoreDerived>(), new TagFactory(QStringLiteral("c"), nullptr));

    const QStringList lines = captureDebug([&] { document.dump(); });
    // Seven lines: a header and three entries for document, a header alone for the empty middle, a
    // header and one entry for top.
    QCOMPARE(lines.size(), 7);
    QCOMPARE(lines.at(0), dumpHeader(&document));
    QVERIFY(lines.at(0).contains(QLatin1String("page")));
    // Within a registry the order is the hash's; shadowed registrations are listed too.
    QStringList documentEntries = lines.mid(1, 3);
    documentEntries.sort();
    QCOMPARE(documentEntries,
             QStringList({ "zeltest::Base", "zeltest::Base", "zeltest::MoreDerived" }));
    QCOMPARE(lines.at(4), dumpHeader(&middle));
    QCOMPARE(lines.at(5), dumpHeader(&top));
    QVERIFY(lines.at(5).contains(QLatin1String("application")));
    QCOMPARE(lines.at(6), QStringLiteral("zeltest::Labelled"));
}

void tst_ObjectFactoryRegistry::dumpOfEmptyTopLevelRegistry()
{
    ObjectFactoryRegistry registry;
    const QStringList lines = captureDebug([&] { registry.dump(); });
    QCOMPARE(lines, QStringList{ dumpHeader(&registry) });
    QVERIFY(lines.first().startsWith(QLatin1String("zel::ObjectFactoryRegistry(0x")));
    QVERIFY(lines.first().endsWith(QLatin1String("Factories:")));
}

void tst_ObjectFactoryRegistry::qmlSingletonOfModule()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport zel.serialize\n"
                      "QtObject {\n"
                      "    property QtObject registry: ObjectFactoryRegistry\n"
                      "    function run() { ObjectFactoryRegistry.dump() }\n"
                      "}",
                      QUrl());
    // Creating the component resolves the import, which the type id lookup below relies on.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    // The module's types are known once it has been imported.
    const int typeId = qmlTypeId("zel.serialize", 1, 0, "ObjectFactoryRegistry");
    QVERIFY(typeId >= 0);
    QPointer<ObjectFactoryRegistry> registry =
            engine.singletonInstance<ObjectFactoryRegistry *>(typeId);
    QVERIFY(registry);
    QCOMPARE(root->property("registry").value<QObject *>(), registry.data());
    QCOMPARE(registry->parentRegistry(), nullptr);

    const QStringList lines =
            captureDebug([&] { QMetaObject::invokeMethod(root.get(), "run"); });
    // The singleton has neither factories nor a parent registry, so its dump called from QML is a
    // single header.
    QCOMPARE(lines, QStringList{ dumpHeader(registry) });
}

QTEST_GUILESS_MAIN(tst_ObjectFactoryRegistry)
#include "tst_objectfactoryregistry.moc"
