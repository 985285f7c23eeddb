/*
 * Checks how view state is stored per key object and property name, first on a bare
 * ViewStateStorage and then through the ViewState object attached to Quick items. The storage
 * tests cover replacing a value, dropping a destroyed key's entries, and the number of connections
 * a key carries. The later tests follow a lookup from an attached object to the storage in force:
 * the one kept on the QML engine, one set by hand, or none. initTestCase() has to register the QML
 * types before an attached object can be asked for.
 */
#include "app/components/viewstate.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTest>

#include <memory>

// The module's generated registration: attached objects are found through the QML type registry.
void qml_register_types_app_components();

namespace {

// The `true` creates the attached object on the first request; later calls for the same object
// return that one.
ViewState *viewState(QObject *object)
{
    return qobject_cast<ViewState *>(qmlAttachedPropertiesObject<ViewState>(object, true));
}

// A key object that can tell how many receivers its `destroyed` signal has.
class KeyObject : public QObject
{
public:
    // receivers() is protected in QObject, so counting connections takes a subclass.
    int destroyedReceivers() const { return receivers(SIGNAL(destroyed(QObject *))); }
};

} // namespace

class tst_ViewStateStorage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qml_register_types_app_components(); }
    void destroyedObjectTakesOnlyItsEntries();
    void oneConnectionPerKeyObject();
    void nullKeyObject();
    void dump();
    void engineWideStorage();
    void noStorageInForce();
};

void tst_ViewStateStorage::destroyedObjectTakesOnlyItsEntries()
{
    ViewStateStorage storage;
    auto a = std::make_unique<QObject>();
    QObject b;
    storage.set(a.get(), "_opened", true);
    storage.set(a.get(), "_implicitHeight", 40);
    storage.set(&b, "_opened", false);
    storage.set(&b, "_implicitHeight", 30);
    storage.set(&b, "_implicitHeight", 35);
    // Five calls leave four entries, two names for each of two keys: the last call replaced 30 by
    // 35.
    QCOMPARE(storage.count(), 4);
    QCOMPARE(storage.get(&b, "_implicitHeight"), QVariant(35));
    QVERIFY(!storage.get(&b, "_expanded").isValid());

    // Kept only as an address to look up after the object is gone; the test does not dereference
    // it.
    QObject *gone = a.get();
    a.reset();
    QCOMPARE(storage.count(), 2);
    QVERIFY(!storage.get(gone, "_opened").isValid());
    QCOMPARE(storage.get(&b, "_opened"), QVariant(false));
    QCOMPARE(storage.get(&b, "_implicitHeight"), QVariant(35));

    // A new object at the same address starts without state, and is watched again.
    auto c = std::make_unique<QObject>();
    // Whether the allocator hands out the old address is up to it. The count holds either way: 2
    // entries, 3 after set(), 2 again once the object is destroyed.
    storage.set(c.get(), "_opened", true);
    c.reset();
    QCOMPARE(storage.count(), 2);
}

void tst_ViewStateStorage::oneConnectionPerKeyObject()
{
    KeyObject key;
    QCOMPARE(key.destroyedReceivers(), 0);
    ViewStateStorage first;
    first.set(&key, "_expanded_name", true);
    first.set(&key, "_expanded_unit", true);
    first.set(&key, "_expanded_name", false);
    // Three calls over two names, yet one connection: neither a second name nor a replaced value
    // connects again.
    QCOMPARE(key.destroyedReceivers(), 1);

    // Each storage watches the object once.
    auto second = std::make_unique<ViewStateStorage>();
    second->set(&key, "_opened", true);
    QCOMPARE(key.destroyedReceivers(), 2);
    // The key outlives this storage, so the connection has to go with the receiver, taking the
    // count from 2 back to 1.
    second.reset();
    QCOMPARE(key.destroyedReceivers(), 1);
}

void tst_ViewStateStorage::nullKeyObject()
{
    ViewStateStorage storage;
    storage.set(nullptr, "_opened", true);
    storage.set(nullptr, "_opened", false);
    // Null works as a key like any other: the second call overwrites the first instead of adding
    // an entry.
    QCOMPARE(storage.count(), 1);
    QCOMPARE(storage.get(nullptr, "_opened"), QVariant(false));

    // Other objects going away leave the null key's entry alone.
    auto key = std::make_unique<QObject>();
    storage.set(key.get(), "_opened", true);
    key.reset();
    QCOMPARE(storage.count(), 1);
    QCOMPARE(storage.get(nullptr, "_opened"), QVariant(false));
}

void tst_ViewStateStorage::dump()
{
    ViewStateStorage storage;
    QObject key;
    key.setObjectName("valve");
    storage.set(&key, "_opened", 5);
    // Expected messages are announced before the call that prints them, and one that does not
    // arrive fails the test.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(R"(^ViewStateStorage::dump ViewStateStorage\(0x)"));
    QTest::ignoreMessage(
        QtDebugMsg,
        QRegularExpression(
            R"(^QObject\(0x[0-9a-f]+, name = "valve"\) "_opened" : QVariant\(int, 5\)$)"));
    storage.dump();
}

void tst_ViewStateStorage::engineWideStorage()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { Item {} }", QUrl());
    // Declared after the engine, so the items are destroyed before the engine they belong to.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    // Creating items makes no storage; it appears once a ViewState is attached.
    QVERIFY(!engine.property("zel::globalViewState").isValid());

    auto *rootItem = qobject_cast<QQuickItem *>(root.get());
    auto *rootState = viewState(rootItem);
    auto *childState = viewState(rootItem->childItems().constFirst());
    ViewStateStorage *global = engine.property("zel::globalViewState").value<ViewStateStorage *>();
    QVERIFY(global);
    // The engine as parent means the storage is deleted along with it.
    QCOMPARE(global->parent(), &engine);
    QCOMPARE(rootState->state(), global);
    QCOMPARE(childState->state(), global);
    QCOMPARE(childState->attachedParent(), rootState);

    // A second engine has a storage of its own.
    QQmlEngine other;
    QQmlComponent otherComponent(&other);
    otherComponent.setData("import QtQuick\nItem {}", QUrl());
    std::unique_ptr<QObject> otherRoot(otherComponent.create());
    auto *otherState = viewState(otherRoot.get());
    QVERIFY(otherState->state());
    QVERIFY(otherState->state() != global);
    QCOMPARE(otherState->state()->parent(), &other);
}

void tst_ViewStateStorage::noStorageInForce()
{
    // An item outside any QML engine.
    QQuickItem item;
    QObject key;
    auto *state = viewState(&item);
    QVERIFY(!state->state());
    QTest::ignoreMessage(QtWarningMsg, "ViewState::set Storage is null");
    state->set(&key, "_opened", true);
    QTest::ignoreMessage(QtWarningMsg, "ViewState::get Storage is null");
    QVERIFY(!state->get(&key, "_opened").isValid());

    // A storage that goes while items still use it leaves them without one, not dangling.
    auto storage = std::make_unique<ViewStateStorage>();
    // A storage set by hand works without an engine, so the same set() that warned above now keeps
    // its value.
    state->setState(storage.get());
    state->set(&key, "_opened", true);
    QCOMPARE(state->get(&key, "_opened"), QVariant(true));
    storage.reset();
    QVERIFY(!state->state());
    QTest::ignoreMessage(QtWarningMsg, "ViewState::get Storage is null");
    QVERIFY(!state->get(&key, "_opened").isValid());
}

QTEST_MAIN(tst_ViewStateStorage)
#include "tst_viewstatestorage.moc"
