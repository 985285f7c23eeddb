#include "app/hotkey/globalhotkeys.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr xcb_keysym_t keysymF5 = 0xffc2;
constexpr xcb_keysym_t keysymF7 = 0xffc4;
constexpr xcb_keysym_t keysymF8 = 0xffc5;
constexpr xcb_keysym_t keysymF9 = 0xffc6;
constexpr xcb_keysym_t keysymF12 = 0xffc9;
constexpr xcb_keysym_t keysymShiftL = 0xffe1;
constexpr xcb_keysym_t keysymControlL = 0xffe3;
constexpr xcb_keysym_t keysymCapsLock = 0xffe5;
constexpr xcb_keysym_t keysymNumLock = 0xff7f;
constexpr size_t sentinelId = 99;

// Another X client on the same display: presses keys through XTest, grabs keys for itself,
// holds the focus with its own window and forges key events.
class OtherClient
{
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    bool ok() const { return m_connection && !xcb_connection_has_error(m_connection); }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    void fake(uint8_t type, xcb_keysym_t keysym)
    {
        xcb_test_fake_input(m_connection, type, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                            0);
    }

    // Holds the modifiers down around one press of the key, then syncs with the server.
    void press(xcb_keysym_t key, const QList<xcb_keysym_t> &modifiers = {})
    {
        for (xcb_keysym_t modifier : modifiers)
            fake(XCB_KEY_PRESS, modifier);
        fake(XCB_KEY_PRESS, key);
        fake(XCB_KEY_RELEASE, key);
        for (xcb_keysym_t modifier : modifiers)
            fake(XCB_KEY_RELEASE, modifier);
        sync();
    }

    // Grabs the key on the root window; false when another client holds it (BadAccess).
    bool grab(xcb_keysym_t key, uint16_t modifiers = 0)
    {
        const xcb_void_cookie_t cookie
            = xcb_grab_key_checked(m_connection, 1, m_screen->root, modifiers, keycode(key),
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_generic_error_t *error = xcb_request_check(m_connection, cookie);
        const bool grabbed = !error;
        std::free(error);
        return grabbed;
    }

    void ungrab(xcb_keysym_t key, uint16_t modifiers = 0)
    {
        xcb_ungrab_key(m_connection, keycode(key), m_screen->root, modifiers);
        sync();
    }

    // Maps a window of this client and gives it the keyboard focus.
    xcb_window_t focusOwnWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_screen->root, 0, 0, 100,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, window);
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
        return window;
    }

    xcb_window_t focus()
    {
        xcb_get_input_focus_reply_t *reply
            = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const xcb_window_t window = reply ? reply->focus : XCB_NONE;
        std::free(reply);
        return window;
    }

    // A key press that this client makes up and sends to the window with SendEvent.
    void forgePress(xcb_window_t window, xcb_keysym_t key, uint16_t state = 0)
    {
        xcb_key_press_event_t event {};
        event.response_type = XCB_KEY_PRESS;
        event.detail = keycode(key);
        event.root = m_screen->root;
        event.event = window;
        event.state = state;
        event.same_screen = 1;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        sync();
    }

    void sync()
    {
        std::free(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
    xcb_key_symbols_t *m_symbols = nullptr;
};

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
