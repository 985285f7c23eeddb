/*
 * Checks the steps from a key text to an X11 key without needing an X server: text to modifier
 * bits and virtual key, then virtual key to keysym. Both are table tests, where a _data function
 * supplies the rows. The last test runs GlobalHotkeys itself on the offscreen platform, where no
 * registration can succeed, so the program has to be started with that platform.
 */
#include "app/hotkey/globalhotkeys.h"
#include "app/hotkey/hotkeybackend.h"
#include "app/hotkey/hotkeybackend_x11.h"
#include "app/hotkey/ukeysequence.h"

#include <QtTest>

class tst_HotkeyMap : public QObject
{
    Q_OBJECT

private slots:
    // Makes every warning a failure unless a test announces it with ignoreMessage() beforehand.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void combination_data();
    void combination();
    void keysym_data();
    void keysym();
    void unavailablePlatform();
};

void tst_HotkeyMap::combination_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("refusedParts");
    QTest::addColumn<quint32>("modifiers");
    QTest::addColumn<quint32>("virtualKey");

    QTest::newRow("F8") << "F8" << 0 << 0u << 0x77u;
    QTest::newRow("F1") << "F1" << 0 << 0u << 0x70u;
    QTest::newRow("F24") << "F24" << 0 << 0u << 0x87u;
    // The modifiers are separate bits that add up: Ctrl is 0x2 and Shift is 0x4, so together 0x6.
    QTest::newRow("ctrl-shift-F5") << "Ctrl+Shift+F5" << 0 << 0x6u << 0x74u;
    QTest::newRow("ctrl-shift-F5-cased") << "SHIFT+cTrL+f5" << 0 << 0x6u << 0x74u;
    QTest::newRow("ctrl-A") << "ctrl+A" << 0 << 0x2u << 0x41u;
    QTest::newRow("win-alt-digit") << "win+Alt+0" << 0 << 0x9u << 0x30u;
    QTest::newRow("every-modifier") << "alt+ctrl+shft+meta+Z" << 0 << 0xfu << 0x5au;
    // Split at each plus sign, the text gives "Ctrl" and two empty parts, which are the two
    // refusals. No key is left, and the expected virtual key is then 0x71, as for Shift alone.
    QTest::newRow("ctrl-plus-plus") << "Ctrl++" << 2 << 0x2u << 0x71u;
    QTest::newRow("shift-alone") << "Shift" << 0 << 0x4u << 0x71u;
    QTest::newRow("last-key-wins") << "A+Ctrl+B" << 0 << 0x2u << 0x42u;
    QTest::newRow("latin1") << QStringLiteral("Ä") << 0 << 0u << 0xc4u;
}

void tst_HotkeyMap::combination()
{
    QFETCH(QString, text);
    QFETCH(int, refusedParts);
    QFETCH(quint32, modifiers);
    QFETCH(quint32, virtualKey);
    // Each call covers exactly one message. A refusal that does not come fails the test, and one
    // too many fails it through init().
    for (int i = 0; i < refusedParts; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^UKeySequence::addKey Wrong key"));
    const UKeySequence sequence(text);
    const HotkeyCombination combination = HotkeyCombination::fromSequence(sequence);
    QCOMPARE(combination.modifiers, modifiers);
    QCOMPARE(combination.virtualKey, virtualKey);
}

void tst_HotkeyMap::keysym_data()
{
    QTest::addColumn<quint32>("virtualKey");
    QTest::addColumn<quint32>("keysym");
    // Function keys keep their distance from F1: F8 is 0x77 - 0x70 = 7 further, so 0xffbe + 7 =
    // 0xffc5.
    QTest::newRow("F1") << 0x70u << 0xffbeu;
    QTest::newRow("F8") << 0x77u << 0xffc5u;
    QTest::newRow("F24") << 0x87u << 0xffd5u;
    QTest::newRow("A") << 0x41u << 0x61u;
    QTest::newRow("Z") << 0x5au << 0x7au;
    QTest::newRow("0") << 0x30u << 0x30u;
    QTest::newRow("9") << 0x39u << 0x39u;
    QTest::newRow("space") << 0x20u << 0x20u;
    // Capital letters map to the small letter 0x20 higher, in Latin-1 too. The multiply sign and
    // sharp s have no such partner and stay as they are.
    QTest::newRow("A-grave") << 0xc0u << 0xe0u;
    QTest::newRow("A-umlaut") << 0xc4u << 0xe4u;
    QTest::newRow("thorn") << 0xdeu << 0xfeu;
    QTest::newRow("multiply") << 0xd7u << 0xd7u;
    QTest::newRow("sharp-s") << 0xdfu << 0xdfu;
    QTest::newRow("y-umlaut") << 0xffu << 0xffu;
    // From here on 0 means that there is no keysym for the value.
    QTest::newRow("control-char") << 0x1bu << 0u;
    QTest::newRow("nbsp-gap") << 0x9fu << 0u;
    QTest::newRow("cyrillic") << 0x416u << 0u;
    QTest::newRow("escape") << quint32(Qt::Key_Escape) << 0u;
    // The low byte is still that of A, but the modifier bits above it must not be dropped
    // silently.
    QTest::newRow("with-modifier-bits")
        << quint32((Qt::ControlModifier | Qt::Key_A).toCombined()) << 0u;
}

void tst_HotkeyMap::keysym()
{
    QFETCH(quint32, virtualKey);
    QFETCH(quint32, keysym);
    QCOMPARE(X11HotkeyBackend::keysymForVirtualKey(virtualKey), keysym);
}

// Offscreen there are no global hotkeys: one warning when the object is made, and every
// registration fails as it would with a refused grab, leaving no id behind.
void tst_HotkeyMap::unavailablePlatform()
{
    // Has to precede the constructor, which logs the warning.
    QTest::ignoreMessage(QtWarningMsg,
                         "[hotkey] Global hotkeys are unavailable on platform offscreen");
    GlobalHotkeys hotkeys;
    QCOMPARE(hotkeys.parent(), nullptr);
    QVERIFY(hotkeys.inherits("QAbstractNativeEventFilter"));

    // A debug message would not fail the test by itself, but announcing it makes its absence a
    // failure.
    QTest::ignoreMessage(QtDebugMsg, "Error activating hotkey!");
    hotkeys.registerHotkey(QStringLiteral("F8"));
    QVERIFY(!hotkeys.isRegistered(1));

    QTest::ignoreMessage(QtWarningMsg, "UKeySequence::addKey Wrong key \"\"");
    QTest::ignoreMessage(QtWarningMsg, "GlobalHotkeys::registerHotkey Empty key sequence");
    hotkeys.registerHotkey(QString(), 2);

    QTest::ignoreMessage(QtWarningMsg, "GlobalHotkeys::unregisterHotkey Unregistered hotkey 1");
    hotkeys.unregisterHotkey();

    // Native events pass through untouched.
    int someEvent = 0;
    // False lets the event go on to Qt. The pointer leads to a mere int, so the filter must not
    // read it as an X event here.
    QVERIFY(!hotkeys.nativeEventFilter("xcb_generic_event_t", &someEvent, nullptr));
}

QTEST_MAIN(tst_HotkeyMap)
#include "tst_hotkeymap.moc"
