/*
 * Checks how a key sequence is built from text, key codes, modifier flags or a key event, and how
 * it is turned back into text. Keys are kept in the order they were added, without repeats, while
 * the text puts modifiers in front of plain keys. Parts that cannot be used are dropped with a
 * warning, and the tests announce each such warning beforehand because an unexpected one fails
 * them.
 */
#include "app/hotkey/ukeysequence.h"

#include <QKeyEvent>
#include <QtTest>

using Keys = QList<int>;

class tst_UKeySequence : public QObject
{
    Q_OBJECT

private slots:
    // Makes silence part of every test: input that is ignored without an ignoreMessage() call must
    // not warn.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void parse_data();
    void parse();
    void addKeyCodes();
    void addKeyEvent();
    void outOfBounds_data();
    void outOfBounds();
    void keyName_data();
    void keyName();
};

// `keys` lists what is kept in the order typed, `refused` the parts that each cause one warning,
// and `toText` the normalized spelling.
void tst_UKeySequence::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("toText");

    const int ctrl = Qt::Key_Control;
    const int shift = Qt::Key_Shift;
    const int alt = Qt::Key_Alt;
    const int meta = Qt::Key_Meta;
    QTest::newRow("F8") << "F8" << Keys { Qt::Key_F8 } << QStringList() << "F8";
    QTest::newRow("ctrl-shift-F5")
        << "Ctrl+Shift+F5" << Keys { ctrl, shift, Qt::Key_F5 } << QStringList() << "Ctrl+Shift+F5";
    QTest::newRow("mixed-case-words")
        << "cTRL+sHiFt+F5" << Keys { ctrl, shift, Qt::Key_F5 } << QStringList() << "Ctrl+Shift+F5";
    // Eight parts leave five keys: "meta" repeats WIN, "SHIFT" repeats "shft" and "ctrl" repeats
    // "Control". The modifiers keep their typed order in the text.
    QTest::newRow("every-word") << "shft+WIN+alt+Control+meta+SHIFT+ctrl+A"
                                << Keys { shift, meta, alt, ctrl, Qt::Key_A } << QStringList()
                                << "Shift+Meta+Alt+Ctrl+A";
    QTest::newRow("ctrl-twice") << "ctrl+ctrl" << Keys { ctrl } << QStringList() << "Ctrl";
    // Only the text is rearranged; the key list still starts with F5.
    QTest::newRow("modifiers-first")
        << "F5+Ctrl" << Keys { Qt::Key_F5, ctrl } << QStringList() << "Ctrl+F5";
    // Splitting at each plus gives "Ctrl" and two empty parts, hence two warnings. The plus key
    // cannot be written this way.
    QTest::newRow("ctrl-plus-plus")
        << "Ctrl++" << Keys { ctrl } << QStringList { "", "" } << "Ctrl";
    // Even an empty text counts as one empty part and warns once.
    QTest::newRow("empty") << "" << Keys {} << QStringList { "" } << "";
    // A comma does not separate parts, so the whole text is refused as one key.
    QTest::newRow("comma") << "F8,F9" << Keys {} << QStringList { "F8,F9" } << "";
    // A refused part does not end the parsing: the keys before and after it are kept.
    QTest::newRow("misspelt-word-refused")
        << "Ctrl+Shfit+F3" << Keys { ctrl, Qt::Key_F3 } << QStringList { "Shfit" } << "Ctrl+F3";
    QTest::newRow("two-plain-keys")
        << "A+B" << Keys { Qt::Key_A, Qt::Key_B } << QStringList() << "A+B";
    QTest::newRow("digit") << "alt+7" << Keys { alt, Qt::Key_7 } << QStringList() << "Alt+7";
    QTest::newRow("latin1") << QStringLiteral("Ctrl+Ä") << Keys { ctrl, Qt::Key_Adiaeresis }
                            << QStringList() << QStringLiteral("Ctrl+Ä");
    // A letter outside Latin-1 has no Qt::Key name here; its code is the Unicode value of the
    // capital letter.
    QTest::newRow("cyrillic") << QStringLiteral("Ж") << Keys { 0x416 } << QStringList()
                              << QStringLiteral("Ж");
    QTest::newRow("named-key") << "Shift+Escape" << Keys { shift, Qt::Key_Escape } << QStringList()
                               << "Shift+Esc";
}

void tst_UKeySequence::parse()
{
    QFETCH(QString, text);
    QFETCH(Keys, keys);
    QFETCH(QStringList, refused);
    QFETCH(QString, toText);

    // Each call covers a single message and must come before the constructor that causes it. An
    // announced warning that never arrives fails the test too.
    for (const QString &part : std::as_const(refused)) {
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("UKeySequence::addKey Wrong key \"%1\"").arg(part)));
    }
    const UKeySequence sequence(text);
    QCOMPARE(sequence.keys(), keys);
    QCOMPARE(sequence.count(), keys.size());
    QCOMPARE(sequence.toText(), toText);

    // The expected halves are split from `keys`, so both must keep the order of the full list.
    Keys modifiers;
    Keys plain;
    for (int key : std::as_const(keys))
        (UKeySequence::isModifierKey(key) ? modifiers : plain).append(key);
    QCOMPARE(sequence.modifierKeys(), modifiers);
    QCOMPARE(sequence.plainKeys(), plain);
}

void tst_UKeySequence::addKeyCodes()
{
    UKeySequence sequence;
    QCOMPARE(sequence.count(), 0);
    // Zero and negative codes are skipped without a warning, and so is the second F2; two keys
    // remain from five calls.
    sequence.addKey(0);
    sequence.addKey(-5);
    sequence.addKey(Qt::Key_F2);
    sequence.addKey(Qt::Key_F2);
    sequence.addKey(Qt::Key_Shift);
    QCOMPARE(sequence.keys(), (Keys { Qt::Key_F2, Qt::Key_Shift }));

    // A whole combination in one part: the modifier bits stay in the code.
    QTest::ignoreMessage(QtWarningMsg, "UKeySequence::addKey Wrong key \"Ctrl+A\"");
    sequence.addKey(QStringLiteral("Ctrl+A"));
    QCOMPARE(sequence.count(), 2);

    UKeySequence modifiers;
    // The result has a fixed order, whatever the order of the flags: Shift, Control, Alt, Meta.
    // The keypad flag adds no key.
    modifiers.addModifierKeys(Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier
                              | Qt::ShiftModifier | Qt::KeypadModifier);
    QCOMPARE(modifiers.keys(),
             (Keys { Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta }));
}

void tst_UKeySequence::addKeyEvent()
{
    // The event's own key is added before its modifiers, so F9 leads the list although the text
    // ends with it.
    const QKeyEvent event(QEvent::KeyPress, Qt::Key_F9, Qt::AltModifier | Qt::ShiftModifier);
    UKeySequence sequence;
    sequence.addKey(&event);
    QCOMPARE(sequence.keys(), (Keys { Qt::Key_F9, Qt::Key_Shift, Qt::Key_Alt }));
    QCOMPARE(sequence.toText(), QStringLiteral("Shift+Alt+F9"));
}

// The sequence holds two keys, so 0 and 1 are valid. Any other index, negative ones included,
// gives code 0 and a warning instead of a failed assertion.
void tst_UKeySequence::outOfBounds_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("warns");
    QTest::newRow("first") << 0 << int(Qt::Key_Control) << false;
    QTest::newRow("last") << 1 << int(Qt::Key_A) << false;
    QTest::newRow("count") << 2 << 0 << true;
    QTest::newRow("beyond") << 7 << 0 << true;
    QTest::newRow("negative") << -1 << 0 << true;
}

void tst_UKeySequence::outOfBounds()
{
    QFETCH(int, index);
    QFETCH(int, code);
    QFETCH(bool, warns);
    const UKeySequence sequence(QStringLiteral("Ctrl+A"));
    if (warns) {
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QStringLiteral("UKeySequence::operator [] Out of bounds %1").arg(index)));
    }
    QCOMPARE(sequence[index], code);
}

void tst_UKeySequence::keyName_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("name");
    QTest::newRow("shift") << int(Qt::Key_Shift) << "Shift";
    QTest::newRow("control") << int(Qt::Key_Control) << "Ctrl";
    QTest::newRow("alt") << int(Qt::Key_Alt) << "Alt";
    QTest::newRow("meta") << int(Qt::Key_Meta) << "Meta";
    QTest::newRow("f24") << int(Qt::Key_F24) << "F24";
    // keyName() accepts a code with modifier bits and names the whole combination, whereas
    // addKey() refuses the text "Ctrl+A" as a single part.
    QTest::newRow("combined") << (Qt::ControlModifier | Qt::Key_A).toCombined() << "Ctrl+A";
}

void tst_UKeySequence::keyName()
{
    QFETCH(int, key);
    QFETCH(QString, name);
    QCOMPARE(UKeySequence::keyName(key), name);
}

QTEST_MAIN(tst_UKeySequence)
#include "tst_ukeysequence.moc"
