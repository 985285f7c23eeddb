#include "../otherxclient.h"
#include "app/hotkey/globalhotkeys.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace xtest;

namespace {

constexpr size_t sentinelId = 99;

QList<size_t> ids(const QSignalSpy &spy)
{
    QList<size_t> result;
    for (const QList<QVariant> &arguments : spy)
        result << arguments.at(0).value<size_t>();
    return result;
}

} // namespace

class tst_GlobalHotkeysX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pressAnywhere();
    void modifiersAndLocks();
    void grabHeldByAnotherClient();
    void partialGrabUndone();
    void releasedOnUnregisterAndDestruction();
    void registerAgain();
    void combinationUnderAnotherId();
    void forgedPressIgnored();
    void fromQml();

private:
    // Presses the sentinel hotkey and waits for it: every press made before has been seen by
    // then, since X delivers a client's events in order.
    void settle(QSignalSpy &spy);

    std::unique_ptr<OtherClient> m_other;
    std::unique_ptr<GlobalHotkeys> m_hotkeys;
};

void tst_GlobalHotkeysX11::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    m_other = std::make_unique<OtherClient>();
    QVERIFY(m_other->ok());
}

void tst_GlobalHotkeysX11::init()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    m_hotkeys = std::make_unique<GlobalHotkeys>();
    m_hotkeys->registerHotkey(QStringLiteral("F12"), sentinelId);
    QVERIFY(m_hotkeys->isRegistered(sentinelId));
}

void tst_GlobalHotkeysX11::cleanup()
{
    m_hotkeys.reset();
}

void tst_GlobalHotkeysX11::settle(QSignalSpy &spy)
{
    const qsizetype before = spy.size();
    m_other->press(keysymF12);
    QTRY_COMPARE(spy.size(), before + 1);
    QCOMPARE(spy.takeLast().at(0).value<size_t>(), sentinelId);
}

// F8 reaches the program while a window of another client has the focus.
void tst_GlobalHotkeysX11::pressAnywhere()
{
    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkeys::activated);
    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(m_hotkeys->isRegistered(1));

    const xcb_window_t window = m_other->focusOwnWindow();
    QCOMPARE(m_other->focus(), window);
    m_other->press(keysymF8);
    QTRY_COMPARE(ids(spy), QList<size_t> { 1 });
    m_other->press(keysymF8);
    QTRY_COMPARE(ids(spy), (QList<size_t> { 1, 1 }));

    // A key that nobody registered does nothing.
    spy.clear();
    m_other->press(keysymF9);
    settle(spy);
    QCOMPARE(spy.size(), 0);
}

// The modifiers must match exactly; Caps Lock and Num Lock make no difference.
void tst_GlobalHotkeysX11::modifiersAndLocks()
{
    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkeys::activated);
    m_hotkeys->registerHotkey(QStringLiteral("ctrl+SHIFT+F5"), 5);
    QVERIFY(m_hotkeys->isRegistered(5));

    m_other->press(keysymF5);
    m_other->press(keysymF5, { keysymControlL });
    settle(spy);
    QCOMPARE(spy.size(), 0);

    m_other->press(keysymF5, { keysymControlL, keysymShiftL });
    QTRY_COMPARE(ids(spy), QList<size_t> { 5 });

    for (xcb_keysym_t lock : { keysymCapsLock, keysymNumLock }) {
        spy.clear();
        m_other->press(lock);
        m_other->press(keysymF5, { keysymShiftL, keysymControlL });
        QTRY_COMPARE(ids(spy), QList<size_t> { 5 });
    }
    spy.clear();
    m_other->press(keysymCapsLock);
    m_other->press(keysymF5, { keysymControlL, keysymShiftL });
    QTRY_COMPARE(ids(spy), QList<size_t> { 5 });
    m_other->press(keysymNumLock);
}

// A combination that another client grabbed first cannot be registered.
void tst_GlobalHotkeysX11::grabHeldByAnotherClient()
{
    QVERIFY(m_other->grab(keysymF8));
    QTest::ignoreMessage(QtDebugMsg, "Error activating hotkey!");
    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(!m_hotkeys->isRegistered(1));
    QTest::ignoreMessage(QtWarningMsg, "GlobalHotkeys::unregisterHotkey Unregistered hotkey 1");
    m_hotkeys->unregisterHotkey(1);
    m_other->ungrab(keysymF8);

    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(m_hotkeys->isRegistered(1));
}

// When only one of the lock variants is taken, the variants already grabbed are let go again.
void tst_GlobalHotkeysX11::partialGrabUndone()
{
    QVERIFY(m_other->grab(keysymF8, XCB_MOD_MASK_LOCK));
    QTest::ignoreMessage(QtDebugMsg, "Error activating hotkey!");
    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(!m_hotkeys->isRegistered(1));
    QVERIFY(m_other->grab(keysymF8));
    m_other->ungrab(keysymF8);
    m_other->ungrab(keysymF8, XCB_MOD_MASK_LOCK);
}

// Unregistering and destroying the object give the combination back to the X server.
void tst_GlobalHotkeysX11::releasedOnUnregisterAndDestruction()
{
    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(m_hotkeys->isRegistered(1));
    QVERIFY(!m_other->grab(keysymF8));
    m_hotkeys->unregisterHotkey();
    QVERIFY(!m_hotkeys->isRegistered(1));
    QVERIFY(m_other->grab(keysymF8));
    m_other->ungrab(keysymF8);
    QTest::ignoreMessage(QtWarningMsg, "GlobalHotkeys::unregisterHotkey Unregistered hotkey 1");
    m_hotkeys->unregisterHotkey();

    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    QVERIFY(!m_other->grab(keysymF8));
    QVERIFY(!m_other->grab(keysymF12));
    m_hotkeys.reset();
    QVERIFY(m_other->grab(keysymF8));
    QVERIFY(m_other->grab(keysymF12));
    m_other->ungrab(keysymF8);
    m_other->ungrab(keysymF12);
}

// Registering an id again releases its first combination, also when the second one fails.
void tst_GlobalHotkeysX11::registerAgain()
{
    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkeys::activated);
    m_hotkeys->registerHotkey(QStringLiteral("F8"), 7);
    m_hotkeys->registerHotkey(QStringLiteral("F9"), 7);
    QVERIFY(m_hotkeys->isRegistered(7));
    m_other->press(keysymF8);
    m_other->press(keysymF9);
    QTRY_COMPARE(ids(spy), QList<size_t> { 7 });
    QVERIFY(m_other->grab(keysymF8));
    m_other->ungrab(keysymF8);

    // An empty sequence leaves the registration as it was.
    QTest::ignoreMessage(QtWarningMsg, "UKeySequence::addKey Wrong key \"\"");
    QTest::ignoreMessage(QtWarningMsg, "GlobalHotkeys::registerHotkey Empty key sequence");
    m_hotkeys->registerHotkey(QString(), 7);
    QVERIFY(m_hotkeys->isRegistered(7));

    QVERIFY(m_other->grab(keysymF8));
    QTest::ignoreMessage(QtDebugMsg, "Error activating hotkey!");
    m_hotkeys->registerHotkey(QStringLiteral("F8"), 7);
    QVERIFY(!m_hotkeys->isRegistered(7));
    QVERIFY(m_other->grab(keysymF9));
    m_other->ungrab(keysymF8);
    m_other->ungrab(keysymF9);
}

// X accepts a second grab of the same combination by the same client without complaint; the
// second id is refused instead, and the first keeps working.
void tst_GlobalHotkeysX11::combinationUnderAnotherId()
{
    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkeys::activated);
    m_hotkeys->registerHotkey(QStringLiteral("F8"), 1);
    QTest::ignoreMessage(QtDebugMsg, "Error activating hotkey!");
    m_hotkeys->registerHotkey(QStringLiteral("F8"), 2);
    QVERIFY(!m_hotkeys->isRegistered(2));
    QVERIFY(m_hotkeys->isRegistered(1));
    m_other->press(keysymF8);
    QTRY_COMPARE(ids(spy), QList<size_t> { 1 });
}

// Key presses that a client makes up with SendEvent never trigger a hotkey, even when they
// name the registered key and reach one of our windows.
void tst_GlobalHotkeysX11::forgedPressIgnored()
{
    QWindow window;
    window.resize(100, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QSignalSpy spy(m_hotkeys.get(), &GlobalHotkeys::activated);
    m_hotkeys->registerHotkey(QStringLiteral("F8"));
    m_other->forgePress(xcb_window_t(window.winId()), keysymF8);
    settle(spy);
    QCOMPARE(spy.size(), 0);
}

// The singleton as the main window uses it: made by the engine, id 1 by default, the id
// arriving in QML as a number, and every grab released when the engine goes.
void tst_GlobalHotkeysX11::fromQml()
{
    m_hotkeys.reset();
    auto engine = std::make_unique<QQmlEngine>();
    QQmlComponent component(engine.get());
    component.setData(R"(
        import QtQml
        import app.hotkey
        QtObject {
            property var ids: []
            property Connections connections: Connections {
                target: GlobalHotkeys
                function onActivated(id) { ids = ids.concat([id]) }
            }
            Component.onCompleted: {
                GlobalHotkeys.registerHotkey("F8")
                GlobalHotkeys.registerHotkey("F7", 3)
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    m_other->press(keysymF7);
    m_other->press(keysymF8);
    QTRY_COMPARE(root->property("ids").toList(), (QVariantList { 3, 1 }));
    QVERIFY(!m_other->grab(keysymF8));

    root.reset();
    engine.reset();
    QVERIFY(m_other->grab(keysymF8));
    QVERIFY(m_other->grab(keysymF7));
    m_other->ungrab(keysymF8);
    m_other->ungrab(keysymF7);
}

QTEST_MAIN(tst_GlobalHotkeysX11)
#include "tst_globalhotkeys_x11.moc"
