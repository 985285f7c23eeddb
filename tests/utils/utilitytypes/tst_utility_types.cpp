/*
 * Checks small zel utilities: clipboard access and a watcher on it, a seeded random generator, a
 * string collator, a QML settings type and the search for a mounted removable drive. Qt Test runs
 * init() before each test function or data row, which empties the clipboard and turns unexpected
 * warnings into failures; an expected message is announced with ignoreMessage before the call that
 * prints it. The clipboard tests share the one clipboard of the process, so the order of writes
 * within a test matters. The USB tests feed UsbStorage a folder tree from BlockTree and a callback
 * over a local list, so editing that list plays the part of mounting.
 */
#include "zel/utils/clipboard.h"
#include "zel/utils/clipboardwatcher.h"
#include "zel/utils/seededrandomgenerator.h"
#include "zel/utils/settingstemplate.h"
#include "zel/utils/stringcollator.h"
#include "zel/utils/usbstorage.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

using zel::SeededRandomGenerator;
using zel::StringCollator;
using zel::UsbStorage;

namespace {

const QString TreeType = QStringLiteral("application/x.zel.device-tree-object");

QByteArray clipboardData(const QString &mimeType)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(mimeType) : QByteArray("<none>");
}

void putText(const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
}

// A stand-in for /sys/block: one folder per disk with its "removable" flag and SCSI type, and
// one folder per partition inside its disk.
class BlockTree
{
public:
    BlockTree() { QDir().mkpath(root() + "/sys/block"); }
    QString root() const { return m_dir.path(); }
    // For example, addDisk("sr0", true, {}, 5) writes "1\n" to removable and "5\n" to device/type.
    // The line ends matter because the kernel's own files have them too, so the reader has to cope
    // with them.
    void addDisk(const QString &disk, bool removable, const QStringList &partitions = {},
                 int scsiType = 0)
    {
        const QString folder = root() + "/sys/block/" + disk;
        // Creates the disk folder and its device folder in one go. This has to come before the
        // writes, as QFile does not create missing folders.
        QDir().mkpath(folder + "/device");
        write(folder + "/removable", removable ? "1\n" : "0\n");
        write(folder + "/device/type", QByteArray::number(scsiType) + "\n");
        for (const QString &partition : partitions)
            QDir().mkpath(folder + "/" + partition);
    }

private:
    static void write(const QString &path, const QByteArray &bytes)
    {
        // The file is closed, and so flushed, when it goes out of scope; the content is on disk
        // before addDisk returns.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Deletes the folder with everything in it on destruction. The tests declare the tree before
    // the UsbStorage that reads it, so the tree is destroyed last.
    QTemporaryDir m_dir;
};

} // namespace

class tst_UtilityTypes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void clipboardJsonRoundTrip_data();
    void clipboardJsonRoundTrip();
    void clipboardJsonOfOtherValues();
    void clipboardWithoutData();
    void watcherFollowsItsType();
    void watcherReadsAndWrites();

    void randomSequenceIsQtsSeededTwister();
    void randomSeedRewinds();
    void randomIntegerBounds();

    void collatorComparesNumbersByValue_data();
    void collatorComparesNumbersByValue();

    void settingsTemplateLoadsBeforeCompletion();

    void usbStorageFindsTheLastRemovableDrive();
    void usbStorageFollowsTheMounts();
    void usbStorageOnThisMachine();
};

// Runs once before the first test, so locale-dependent results do not vary with the settings of
// the machine.
void tst_UtilityTypes::initTestCase()
{
    // As the main program sets it.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

// Both steps are needed per test: the clipboard keeps what the previous test put there, and Qt
// Test forgets the warning pattern when a test function ends.
void tst_UtilityTypes::init()
{
    QGuiApplication::clipboard()->clear();
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void tst_UtilityTypes::clipboardJsonRoundTrip_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QByteArray>("text");
    // The expected text is QJsonDocument's indented form: four spaces per level and a newline at
    // the end. An empty object inside an array still takes two lines, as the next row shows.
    QTest::newRow("object") << QJsonValue(QJsonObject { { "a", 1 } })
                            << QByteArray("{\n    \"a\": 1\n}\n");
    QTest::newRow("array") << QJsonValue(QJsonArray { "x", QJsonObject() })
                           << QByteArray("[\n    \"x\",\n    {\n    }\n]\n");
}

void tst_UtilityTypes::clipboardJsonRoundTrip()
{
    QFETCH(QJsonValue, value);
    QFETCH(QByteArray, text);
    const QString type = QStringLiteral("application/x.zel.statement-sequence");
    Clipboard::setJson(type, value);
    QCOMPARE(clipboardData(type), text);
    QCOMPARE(Clipboard::getJson(type), value);
    // The content is replaced as a whole: other types are gone.
    Clipboard::setData(TreeType, "{}");
    QCOMPARE(clipboardData(type), QByteArray());
}

// A JSON document has an object or an array at its top. Any other value is written as an empty
// entry, and content that cannot be parsed is read back as Null with a debug message.
void tst_UtilityTypes::clipboardJsonOfOtherValues()
{
    const QString type = QStringLiteral("t");
    Clipboard::setJson(type, QJsonValue(5));
    // Needed besides the next check, because a missing format would read as empty bytes as well.
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(type));
    QCOMPARE(clipboardData(type), QByteArray());
    // ignoreMessage also demands the message: the test fails if the text does not appear before
    // the test ends.
    QTest::ignoreMessage(QtDebugMsg, "Clipboard::getJson Error \"illegal value\"");
    QCOMPARE(Clipboard::getJson(type), QJsonValue(QJsonValue::Null));

    Clipboard::setData(type, "\"just a string\"");
    QTest::ignoreMessage(QtDebugMsg, "Clipboard::getJson Error \"illegal value\"");
    QCOMPARE(Clipboard::getJson(type), QJsonValue(QJsonValue::Null));

    Clipboard::setData(type, "{\"a\": ");
    QTest::ignoreMessage(QtDebugMsg, "Clipboard::getJson Error \"unterminated object\"");
    QCOMPARE(Clipboard::getJson(type), QJsonValue(QJsonValue::Null));
}

// Reading a type that is not there gives Null or empty values. JSON lying on the clipboard as
// plain text is not used as a substitute for the requested type.
void tst_UtilityTypes::clipboardWithoutData()
{
    QTest::ignoreMessage(QtDebugMsg, "Clipboard::getJson Error \"illegal value\"");
    QCOMPARE(Clipboard::getJson(QStringLiteral("t")), QJsonValue(QJsonValue::Null));
    putText(QStringLiteral("{\"a\": 1}"));
    QTest::ignoreMessage(QtDebugMsg, "Clipboard::getJson Error \"illegal value\"");
    QCOMPARE(Clipboard::getJson(TreeType), QJsonValue(QJsonValue::Null));

    ClipboardWatcher watcher;
    // The watcher was made after the text was placed and no event has been processed since, so the
    // read has to go to the clipboard itself instead of waiting for a change signal.
    QCOMPARE(watcher.dataAsString(), QStringLiteral("{\"a\": 1}"));
    watcher.setMimeType(TreeType);
    QCOMPARE(watcher.data(), QByteArray());
    QCOMPARE(watcher.dataAsString(), QString());
}

// Follows hasData through clipboard and type changes. The spy on hasDataChanged goes 0, 1, 2, 2,
// 3: it counts changes of the value, not changes of the clipboard.
void tst_UtilityTypes::watcherFollowsItsType()
{
    putText(QStringLiteral("text on the clipboard"));
    ClipboardWatcher watcher;
    QSignalSpy hasDataChanged(&watcher, &ClipboardWatcher::hasDataChanged);
    QSignalSpy mimeTypeChanged(&watcher, &ClipboardWatcher::mimeTypeChanged);
    // Nothing is evaluated at construction.
    QCOMPARE(watcher.mimeType(), QStringLiteral("text/plain"));
    // False although text/plain is on the clipboard; the value stays so until the clipboard or the
    // type changes.
    QCOMPARE(watcher.hasData(), false);

    watcher.setMimeType(TreeType);
    // The new type is evaluated here too, but the clipboard holds just text, so hasData goes from
    // false to false and only the type change is signalled.
    QCOMPARE(mimeTypeChanged.size(), 1);
    QCOMPARE(hasDataChanged.size(), 0);
    watcher.setMimeType(TreeType);
    QCOMPARE(mimeTypeChanged.size(), 1);

    Clipboard::setData(TreeType, "{\"@type\": \"zel::Parameter\"}");
    // Polls with the event loop running, since a platform may report a clipboard change with a
    // delay.
    QTRY_COMPARE(watcher.hasData(), true);
    QCOMPARE(hasDataChanged.size(), 1);

    putText(QStringLiteral("something else"));
    QTRY_COMPARE(watcher.hasData(), false);
    QCOMPARE(hasDataChanged.size(), 2);

    // Present but empty counts as none.
    Clipboard::setData(TreeType, QByteArray());
    // Waits for the clipboard, not for hasData: that is false already, so a wait for it would end
    // at once and prove nothing about the empty entry.
    QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(TreeType));
    QCOMPARE(watcher.hasData(), false);
    QCOMPARE(hasDataChanged.size(), 2);

    // Changing the type re-evaluates at once.
    putText(QStringLiteral("plain"));
    QCOMPARE(watcher.hasData(), false);
    watcher.setMimeType(QStringLiteral("text/plain"));
    // Compared without waiting, because setMimeType evaluates the new type before it returns.
    QCOMPARE(watcher.hasData(), true);
    QCOMPARE(hasDataChanged.size(), 3);
}

void tst_UtilityTypes::watcherReadsAndWrites()
{
    ClipboardWatcher watcher;
    watcher.setMimeType(TreeType);
    // Non-ASCII text shows that setData passes the bytes on unchanged and that dataAsString
    // decodes them as UTF-8.
    watcher.setData(QStringLiteral("Grüße").toUtf8());
    QTRY_COMPARE(watcher.hasData(), true);
    QCOMPARE(clipboardData(TreeType), QStringLiteral("Grüße").toUtf8());
    QCOMPARE(watcher.data(), QStringLiteral("Grüße").toUtf8());
    QCOMPARE(watcher.dataAsString(), QStringLiteral("Grüße"));

    // hasData is writable; it only signals a change.
    QSignalSpy hasDataChanged(&watcher, &ClipboardWatcher::hasDataChanged);
    watcher.setHasData(true);
    QCOMPARE(hasDataChanged.size(), 0);
    // The clipboard still holds the data, so this sets the stored value without looking at the
    // content.
    watcher.setHasData(false);
    QCOMPARE(hasDataChanged.size(), 1);
}

void tst_UtilityTypes::randomSequenceIsQtsSeededTwister()
{
    // MT19937 through the standard seed sequence of the single value 1; a double is two words,
    // low half first, shifted right by 11 and scaled by 2^-53.
    std::seed_seq seed { 1u };
    std::mt19937 reference(seed);
    SeededRandomGenerator first;
    SeededRandomGenerator second;
    for (int i = 0; i < 100; ++i) {
        // Two separate statements fix which word is drawn first; within one expression the order
        // of the calls would be open. The 64-bit type keeps the later shift by 32 from losing
        // bits.
        const quint64 low = reference();
        const quint64 high = reference();
        // With low 0 and high 0x80000000 the joined value is 2^63; shifted right by 11 it is 2^52,
        // and times 2^-53 that gives 0.5. The largest result is (2^53 - 1) / 2^53, so 1 is not
        // reached.
        const double expected = double(((high << 32) | low) >> 11) * 0x1.0p-53;
        const double value = first.nextDouble();
        QCOMPARE(value, expected);
        QVERIFY(value >= 0 && value < 1);
        // The second generator is drawn in step with the first; equal values show that the two
        // share no state.
        QCOMPARE(second.nextDouble(), value);
    }
    SeededRandomGenerator third;
    // A seed sequence can be used repeatedly with the same outcome, so this engine starts where
    // reference started. An integer takes one word: with bound 1000, the word 0x80000000 becomes
    // 500.
    std::mt19937 integers(seed);
    for (int i = 0; i < 100; ++i)
        QCOMPARE(third.nextInteger(1000), int((quint64(integers()) * 1000) >> 32));
}

// The mix of calls uses up different amounts, two words for a double and one for an integer. After
// seed() the same calls in the same order must give the same values again.
void tst_UtilityTypes::randomSeedRewinds()
{
    SeededRandomGenerator generator;
    const double a = generator.nextDouble();
    const int b = generator.nextInteger(1 << 30);
    generator.nextDouble();
    generator.seed();
    QCOMPARE(generator.nextDouble(), a);
    QCOMPARE(generator.nextInteger(1 << 30), b);
}

void tst_UtilityTypes::randomIntegerBounds()
{
    SeededRandomGenerator generator;
    for (int i = 0; i < 1000; ++i)
        QCOMPARE(generator.nextInteger(1), 0);
    // About 1000 hits per value are expected from 7000 draws. The sequence is fixed by the seed,
    // so the check cannot fail by chance on some runs.
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        const int value = generator.nextInteger(7);
        QVERIFY(value >= 0 && value < 7);
        ++seen[value];
    }
    for (int count : seen)
        QVERIFY(count > 0);
    // The largest bound needs a 64-bit product: the word 2^32 - 1 times 2^31 - 1, shifted right by
    // 32, is 2^31 - 2, which still fits an int.
    const int big = generator.nextInteger(std::numeric_limits<int>::max());
    QVERIFY(big >= 0);

    // A bound of 0 or less draws nothing: the sequence goes on where it was.
    SeededRandomGenerator reference;
    SeededRandomGenerator refused;
    for (int bound : { 0, -5 }) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("zel::SeededRandomGenerator::nextInteger "
                                                       "Bound must be above 0: %1")
                                                .arg(bound)));
        QCOMPARE(refused.nextInteger(bound), 0);
    }
    // Both generators give their first double here, which holds only if the two refused calls used
    // up no word.
    QCOMPARE(refused.nextDouble(), reference.nextDouble());
}

// Compared character by character, "item10" would come before "item2", as '1' sorts before '2'.
// The sign column holds just the direction, since compare may return any magnitude.
void tst_UtilityTypes::collatorComparesNumbersByValue_data()
{
    QTest::addColumn<QString>("s1");
    QTest::addColumn<QString>("s2");
    QTest::addColumn<int>("sign");
    QTest::newRow("item2 before item10") << "item2" << "item10" << -1;
    QTest::newRow("item10 after item9") << "item10" << "item9" << 1;
    QTest::newRow("equal") << "Pump 3" << "Pump 3" << 0;
    QTest::newRow("letters") << "Alpha" << "beta" << -1;
    QTest::newRow("case follows letters") << "b" << "A" << 1;
    QTest::newRow("number inside text") << "R2-Flow" << "R12-Flow" << -1;
}

void tst_UtilityTypes::collatorComparesNumbersByValue()
{
    QFETCH(QString, s1);
    QFETCH(QString, s2);
    QFETCH(int, sign);
    StringCollator collator;
    const int result = collator.compare(s1, s2);
    // Reduces the result to -1, 0 or 1: a result of 5 gives 1 - 0, and -3 gives 0 - 1.
    QCOMPARE((result > 0) - (result < 0), sign);
    // With the arguments swapped the order has to turn round. For rows with sign 0 or -1 this
    // asserts only that the swapped result is not negative.
    QCOMPARE(-collator.compare(s2, s1) > 0, sign > 0);
}

void tst_UtilityTypes::settingsTemplateLoadsBeforeCompletion()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport zel.utils\n"
                      "SettingsTemplate {\n"
                      "    property int first: 5\n"
                      "    property string order\n"
                      "    onLoadSettings: order += 'load(' + first + ') '\n"
                      "    Component.onCompleted: order += 'completed'\n"
                      "}",
                      QUrl());
    // create() returns after Component.onCompleted has run, so the complete order string can be
    // read right away.
    std::unique_ptr<QObject> settings(component.create());
    QVERIFY2(settings, qPrintable(component.errorString()));
    // "load(5)" shows that the handler runs when the declared value of first is already in place,
    // and its position shows that it runs before completion.
    QCOMPARE(settings->property("order").toString(), QStringLiteral("load(5) completed"));
    QVERIFY(qobject_cast<zel::SettingsTemplate *>(settings.get()));
}

// Each UsbStorage is built after its list is ready, and path() is read without running the event
// loop, so the first scan must happen in the constructor or in the call.
void tst_UtilityTypes::usbStorageFindsTheLastRemovableDrive()
{
    BlockTree tree;
    tree.addDisk("sda", false, { "sda1", "sda2" });
    tree.addDisk("sr0", true, {}, 5);
    tree.addDisk("sdb", true, { "sdb1" });
    // In the tree but not in the list yet: a removable disk that is not mounted must not be
    // chosen.
    tree.addDisk("sdc", true);
    QList<UsbStorage::Volume> volumes {
        { "/dev/sda1", "/" },
        { "tmpfs", "/run" },
        { "/dev/sr0", "/media/cdrom" },
        { "/dev/sdb1", "/media/stick" },
        { "/dev/mapper/vg-home", "/home" },
        { "/dev/sda2", "/data" },
    };
    {
        // /dev/sda2 comes last in the list but sits on a fixed disk, and sr0 is removable but has
        // SCSI type 5, so sdb1 remains. The partition has no removable flag of its own; the flag
        // is that of its disk.
        UsbStorage storage(tree.root(), [&] { return volumes; });
        QCOMPARE(storage.path(), QStringLiteral("/media/stick"));
    }

    // Two sticks: the later one; a file system on a whole disk counts too.
    volumes.append(UsbStorage::Volume { "/dev/sdc", "/media/second" });
    {
        UsbStorage storage(tree.root(), [&] { return volumes; });
        QCOMPARE(storage.path(), QStringLiteral("/media/second"));
    }

    // Only fixed drives and the optical one.
    volumes = { { "/dev/sda1", "/" }, { "/dev/sr0", "/media/cdrom" } };
    UsbStorage storage(tree.root(), [&] { return volumes; });
    QCOMPARE(storage.path(), QString());

    // Without the kernel's block folder nothing is removable.
    volumes = { { "/dev/sdb1", "/media/stick" } };
    UsbStorage blind(tree.root() + "/nowhere", [&] { return volumes; });
    QCOMPARE(blind.path(), QString());
}

void tst_UtilityTypes::usbStorageFollowsTheMounts()
{
    BlockTree tree;
    tree.addDisk("sda", false, { "sda1" });
    tree.addDisk("sdb", true, { "sdb1" });
    QList<UsbStorage::Volume> volumes { { "/dev/sda1", "/" } };
    // The callback holds the list by reference, so later edits are what the next scan sees. The
    // list is declared first and therefore outlives the storage object.
    UsbStorage storage(tree.root(), [&] { return volumes; });
    QSignalSpy changed(&storage, &UsbStorage::pathChanged);
    QCOMPARE(storage.path(), QString());

    // The stick is plugged in and mounted: seen at the next scan, about a second later.
    volumes.append(UsbStorage::Volume { "/dev/sdb1", "/media/stick" });
    // Runs the event loop until the signal comes, or returns false after five seconds. The wide
    // margin allows for a slow machine.
    QVERIFY(changed.wait(5000));
    QCOMPARE(storage.path(), QStringLiteral("/media/stick"));
    QCOMPARE(changed.size(), 1);

    // The stick is pulled out.
    volumes.removeLast();
    // Only the fixed drive is left, so the path falls back to empty and that counts as a second
    // change.
    QVERIFY(changed.wait(5000));
    QCOMPARE(storage.path(), QString());
    QCOMPARE(changed.size(), 2);
}

// Uses the default constructor and thus the real system, where only general statements can be
// checked.
void tst_UtilityTypes::usbStorageOnThisMachine()
{
    // Whatever is plugged in here: a mount folder or nothing, never a device name.
    UsbStorage storage;
    QVERIFY(storage.path().isEmpty() || QDir(storage.path()).exists());
    // A running system has at least its root file system mounted.
    QVERIFY(UsbStorage::mountedVolumes().size() > 0);
}

// Creates the application object, without which there is no clipboard, and runs the slots. The moc
// file has to be included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(tst_UtilityTypes)
#include "tst_utility_types.moc"
