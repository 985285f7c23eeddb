/*
 * Writes project archives with Zip, then judges them by reading them back with Zip, with an unzip
 * test and with Python's view of the entries. The data functions supply tables of writes, expected
 * warnings, reads and stored names, or steps to run, and the matching test plays one row at a
 * time. Other tests open damaged, oversized or missing files and check the result, the error text,
 * the signature and that the disk is untouched. The files written by the tests live in a temporary
 * folder that init() renews, so no row sees another's archives.
 */
#include "app/core/project/projectstorage.h"
#include "app/core/project/zipstorage.h"
#include "zel/utils/file.h"
#include "zipcheck/zipcheck.h"

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using namespace ziptest;
using zel::File;

using Entries = QList<QPair<QString, QByteArray>>;

// Qt Test pairs each `_data` slot with the slot of the same name and runs that slot once per row.
class tst_ZipStorage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void standardArchive();
    void emptyArchive();
    void oldLayout();
    void signature();
    void malformedArchives_data();
    void malformedArchives();
    void checkedEntriesRead_data();
    void checkedEntriesRead();
    void closedZip();
    void failedOpen();
    void targetStaysUntilClose();
    void qml();

private:
    // Builds a name only; nothing is created, so a test can also use it for files that must not
    // exist.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ZipStorage::init()
{
    // Runs before each test function and each data row. Replacing the pointer deletes the previous
    // folder with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Ten cases give twenty rows, one that writes a new archive and one that appends to an existing
// one, plus a last row for APPEND alone. `reads` are looked up through Zip, with its tolerant name
// matching, while `stored` lists the exact names in archive order.
void tst_ZipStorage::roundTrip_data()
{
    QTest::addColumn<Zip::Mode>("mode");
    QTest::addColumn<Entries>("writes");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<Entries>("reads");
    QTest::addColumn<QStringList>("stored");

    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    const QByteArray binary("\x00\xff\x89PNG\r\n\x1a\n", 10);
    const QString dup = QStringLiteral("is already in the archive; the first is kept");
    struct Case
    {
        const char *name;
        Entries writes;
        QStringList warnings;
        Entries reads;
        QStringList stored;
    };
    // An expected read of "" also stands for a missing or refused entry, as an empty and a null
    // QByteArray compare equal. In the exact-name case, "data.json" finds its own entry, while
    // "DATA.JSON" matches neither name exactly and falls back to the first one that differs only
    // in case, "Data.json", hence "upper".
    const QList<Case> cases {
        { "plain entry, missing entry",
          { { "project.json", "{}" } },
          {},
          { { "project.json", "{}" }, { "nothing.json", "" } },
          { "project.json" } },
        { "case-folded name",
          { { "dashboard.json", "[1]" } },
          {},
          { { "Dashboard.JSON", "[1]" } },
          { "dashboard.json" } },
        { "exact name before the folded one",
          { { "Data.json", "upper" }, { "data.json", "lower" } },
          {},
          { { "data.json", "lower" }, { "Data.json", "upper" }, { "DATA.JSON", "upper" } },
          { "Data.json", "data.json" } },
        { "backslash stored as slash",
          { { "a\\b.json", "ab" } },
          {},
          { { "a/b.json", "ab" }, { "a\\b.json", "ab" }, { "A\\B.json", "ab" } },
          { "a/b.json" } },
        { "directory entry",
          { { "images/", "" }, { "images/logo.png", binary } },
          {},
          { { "images/", "" }, { "images/logo.png", binary } },
          { "images/", "images/logo.png" } },
        { "empty entry", { { "empty.json", "" } }, {}, { { "empty.json", "" } }, { "empty.json" } },
        { "non-ASCII name",
          { { QStringLiteral("Bild \u00e4\u00df.png"), binary } },
          {},
          { { QStringLiteral("Bild \u00e4\u00df.png"), binary } },
          { QStringLiteral("Bild \u00e4\u00df.png") } },
        { "empty name refused",
          { { "", "lost" }, { "kept.json", "1" } },
          { QStringLiteral("Zip::write Refused an entry without a name") },
          { { "", "" }, { "kept.json", "1" } },
          { "kept.json" } },
        { "duplicate keeps the first",
          { { "x.json", "first" }, { "x.json", "second" } },
          { QStringLiteral("Zip::write \"x.json\" ") + dup },
          { { "x.json", "first" } },
          { "x.json" } },
        { "duplicate after backslash keeps the first",
          { { "a/x.json", "first" }, { "a\\x.json", "second" } },
          { QStringLiteral("Zip::write \"a/x.json\" ") + dup },
          { { "a/x.json", "first" } },
          { "a/x.json" } },
    };
    for (const Case &c : cases) {
        QTest::addRow("write: %s", c.name)
            << Zip::WRITE << c.writes << c.warnings << c.reads << c.stored;
        // APPEND keeps the archive's entry and adds the new ones after it.
        Entries reads = c.reads;
        // In the append rows the entry from the base archive must still be readable after the new
        // ones were added.
        reads.append(qMakePair(QStringLiteral("base.json"), QByteArray("base")));
        QTest::addRow("append: %s", c.name) << Zip::APPEND << c.writes << c.warnings << reads
                                            << (QStringList { "base.json" } + c.stored);
    }
    // Duplicates are judged by exact name. "BASE.json" differs from the archive's "base.json" in
    // case and becomes an entry of its own, while "base.json" is refused with a warning.
    // "Base.json" matches neither exactly, so the read takes the first folded match, the archive's
    // own entry with "base".
    QTest::addRow("append: the archive's entry comes first")
        << Zip::APPEND << Entries { { "BASE.json", "new" }, { "base.json", "newer" } }
        << QStringList { QStringLiteral("Zip::write \"base.json\" ") + dup }
        << Entries { { "base.json", "base" }, { "BASE.json", "new" }, { "Base.json", "base" } }
        << QStringList { "base.json", "BASE.json" };
}

void tst_ZipStorage::roundTrip()
{
    QFETCH(Zip::Mode, mode);
    QFETCH(Entries, writes);
    QFETCH(QStringList, warnings);
    QFETCH(Entries, reads);
    QFETCH(QStringList, stored);

    const QString file = path("project.zelp");
    // APPEND needs an archive that exists, so one with a single entry is saved first.
    if (mode == Zip::APPEND) {
        Zip base;
        QVERIFY(base.open(file, Zip::WRITE));
        base.write("base.json", "base");
        QVERIFY(base.close());
    }
    {
        // The writer lives in its own block, so the checks below work on a finished file through a
        // fresh Zip.
        Zip zip;
        QVERIFY2(zip.open(file, mode), qPrintable(zip.errorString()));
        // Registered before the writes that cause them. A row fails when one of these warnings
        // does not appear.
        for (const QString &warning : warnings)
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        for (const auto &[name, data] : writes)
            zip.write(name, data);
        QVERIFY2(zip.close(), qPrintable(zip.errorString()));
    }

    Zip zip;
    QVERIFY2(zip.open(file, Zip::READ), qPrintable(zip.errorString()));
    for (const auto &[name, data] : reads)
        QCOMPARE(zip.read(name), data);

    // Zip's own lookup accepts other case and backslashes, so it could not show under which name
    // an entry was stored. For "a\b.json" the reads pass for both spellings; only this list proves
    // that "a/b.json" is in the file.
    const QJsonObject info = pythonZipInfo(file);
    QVERIFY2(info.value("ok").toBool(), qPrintable(info.value("error").toString()));
    QVERIFY(info.value("bad").isNull());
    QStringList names;
    for (const QJsonValue &entry : info.value("entries").toArray())
        names.append(entry.toObject().value("name").toString());
    // The order counts as well: entries stay in the order they were written, with the base entry
    // first.
    QCOMPARE(names, stored);
}

void tst_ZipStorage::standardArchive()
{
    // What a save pass writes, judged by two readers that share no code with libzip.
    QByteArray image(256 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same noise in each run. The arithmetic wraps at 32 bits, and the top
    // byte is taken because the low bits of such a generator repeat after short periods.
    quint32 state = 12345;
    for (char &c : image) {
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    // Each of the 2000 lines is about 50 bytes, so this text is near 99 kB. It is stored twice,
    // but the size bound at the end of the test counts it once: with the image being
    // incompressible noise, both copies together have to shrink to well under the size of one.
    QByteArray json = "{\n  \"objects\": [\n";
    for (int i = 0; i < 2000; ++i)
        json += "    {\"@type\": \"zel::Parameter\", \"name\": \"P" + QByteArray::number(i)
            + "\"},\n";
    json += "  ]\n}\n";
    // A mix of what can go wrong: a tiny entry, an empty one, a directory, binary data and a name
    // outside ASCII. The order here is the order expected in the archive.
    const Entries entries {
        { "units.json", "{}" },        { "project.json", json },
        { "empty.json", "" },          { "images/", "" },
        { "images/plant.png", image }, { QStringLiteral("Fließbild.json"), json }
    };
    const QString file = path("plant.zelp");
    Zip zip;
    QVERIFY(zip.open(file, Zip::WRITE));
    for (const auto &[name, data] : entries)
        zip.write(name, data);
    QVERIFY(zip.close());

    QByteArray output;
    // The exit code and the text are both checked; the output is kept so that a failure shows what
    // the tool said.
    QCOMPARE(unzipTest(file, &output), 0);
    QVERIFY2(output.contains("No errors detected"), output.constData());

    const QJsonObject info = pythonZipInfo(file);
    QVERIFY2(info.value("ok").toBool(), qPrintable(info.value("error").toString()));
    QVERIFY(info.value("bad").isNull());
    const QJsonArray stored = info.value("entries").toArray();
    QCOMPARE(stored.size(), entries.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = stored.at(i).toObject();
        // A trailing slash is what makes an entry a directory, here and in the archive.
        const bool directory = entries.at(i).first.endsWith('/');
        QCOMPARE(entry.value("name").toString(), entries.at(i).first);
        QCOMPARE(entry.value("dir").toBool(), directory);
        // Size and hash are those of the unpacked data, so they compare directly with what was
        // passed to write().
        QCOMPARE(entry.value("size").toInteger(), entries.at(i).second.size());
        QCOMPARE(entry.value("sha256").toString(), sha256(entries.at(i).second));
        // A directory has no data to compress, so its attributes are checked in place of the
        // compression method.
        if (directory)
            QVERIFY(entry.value("external").toInteger() & 0x10);
        else
            QCOMPARE(entry.value("method").toInt(), 8); // deflate
    }
    // The JSON entries are compressed, so the archive is much smaller than its entries.
    QVERIFY(QFileInfo(file).size() < image.size() + json.size());
}

void tst_ZipStorage::emptyArchive()
{
    // libzip would remove the target of an archive without entries.
    const QString file = path("empty.zelp");
    // The older content shows that the save replaces the target, neither removing it nor leaving
    // it as it was.
    QVERIFY(File::saveBinary(file, "an older project"));
    Zip zip;
    QVERIFY(zip.open(file, Zip::WRITE));
    QVERIFY(zip.close());
    const QByteArray bytes = File::loadBinary(file);
    // The archive is the end record alone: a 4-byte signature and 18 zero bytes, 22 in all, which
    // say that there are no entries and no comment.
    QCOMPARE(bytes, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    const QJsonObject info = pythonZipInfo(file);
    QVERIFY(info.value("ok").toBool());
    QVERIFY(info.value("entries").toArray().isEmpty());
    // One Zip object goes through all the modes. An archive without entries still opens for
    // reading, and a lookup in it gives an empty result.
    QVERIFY(zip.open(file, Zip::READ));
    QCOMPARE(zip.read("project.json"), QByteArray());
    // Opened while the READ session is still active; open() ends that session by itself. The empty
    // archive must also serve as a base for new entries.
    QVERIFY(zip.open(file, Zip::APPEND));
    zip.write("project.json", "{}");
    QVERIFY(zip.close());
    QVERIFY(zip.open(file, Zip::READ));
    QCOMPARE(zip.read("project.json"), QByteArray("{}"));
}

void tst_ZipStorage::oldLayout()
{
    // Projects written by earlier versions use data descriptors and ZIP64 records throughout.
    QByteArray json = "{\n  \"version\": 3,\n  \"name\": \"Pilot plant\"\n}\n";
    // Twelve bytes with a zero in the middle; without the length the array would stop there.
    const QByteArray binary("\x89PNG\r\n\x1a\n\x00\x01\x02\xff", 12);
    const QList<Entry> entries { { "project.json", json },
                                 { "context.json", json.repeated(50) },
                                 { "images/", "" },
                                 { "images/pump.png", binary },
                                 { "dashboard.json", "" } };
    const QString file = path("old.zelp");
    QVERIFY(File::saveBinary(file, oldLayoutArchive(entries)));
    // The fixture itself must be a valid archive, or the test proves nothing.
    QByteArray output;
    QVERIFY2(unzipTest(file, &output) == 0, output.constData());

    Zip zip;
    QVERIFY2(zip.open(file, Zip::READ), qPrintable(zip.errorString()));
    for (const Entry &entry : entries)
        QCOMPARE(zip.read(QString::fromUtf8(entry.name)), entry.data);
    // Both kinds of tolerance at once: the backslash is taken as a slash and the case is ignored,
    // which leads to "images/pump.png".
    QCOMPARE(zip.read("Images\\PUMP.png"), binary);

    // Appending to an old project keeps its entries readable by every reader.
    QVERIFY(zip.open(file, Zip::APPEND));
    // The new entry joins five in the old layout, so one file now mixes both. It is tested again
    // with unzip, with Zip and with Python, the last expecting 5 + 1 entries.
    zip.write("userconfig.json", "{}");
    QVERIFY(zip.close());
    QVERIFY2(unzipTest(file, &output) == 0, output.constData());
    QVERIFY(zip.open(file, Zip::READ));
    for (const Entry &entry : entries)
        QCOMPARE(zip.read(QString::fromUtf8(entry.name)), entry.data);
    QCOMPARE(zip.read("userconfig.json"), QByteArray("{}"));
    const QJsonObject info = pythonZipInfo(file);
    QVERIFY(info.value("bad").isNull());
    QCOMPARE(info.value("entries").toArray().size(), entries.size() + 1);
}

void tst_ZipStorage::signature()
{
    // SHA3-256 (FIPS 202) of "abc".
    const QString file = path("abc.zelp");
    QVERIFY(File::saveBinary(file, "abc"));
    Zip zip;
    // The spy counts signals over the whole test, so the expected counts below add up from step to
    // step.
    QSignalSpy changed(&zip, &Zip::signatureChanged);
    QCOMPARE(zip.signature(), QString());
    // The open fails because three bytes of text are no archive, yet the signature is set: it
    // covers the bytes of the file, not whether they parse.
    QVERIFY(!zip.open(file, Zip::READ));
    QCOMPARE(zip.signature(),
             QStringLiteral("3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"));
    QCOMPARE(changed.count(), 1);

    const QString archive = path("project.zelp");
    QVERIFY(zip.open(archive, Zip::WRITE));
    zip.write("project.json", "{}");
    QVERIFY(zip.close());
    QCOMPARE(changed.count(), 1); // writing leaves it
    QVERIFY(zip.open(archive, Zip::READ));
    const QString first = zip.signature();
    QCOMPARE(changed.count(), 2);
    // The digest is computed here independently from the file on disk and compared as lower-case
    // hex.
    QCOMPARE(first,
             QString::fromLatin1(
                 QCryptographicHash::hash(File::loadBinary(archive), QCryptographicHash::Sha3_256)
                     .toHex()));
    QVERIFY(zip.open(archive, Zip::READ));
    QCOMPARE(zip.signature(), first);
    QCOMPARE(changed.count(), 2); // same bytes, no signal

    QByteArray bytes = File::loadBinary(archive);
    // One flipped bit must change the signature. The result of the following open() is left
    // unchecked, since this test is about the hash and not about whether the altered archive still
    // opens.
    bytes[40] = char(bytes.at(40) ^ 1);
    QVERIFY(File::saveBinary(archive, bytes));
    zip.open(archive, Zip::READ);
    QVERIFY(zip.signature() != first);
    QCOMPARE(changed.count(), 3);
}

// Makes a row for each archive found in the data folder, with the expectation looked up by file
// name. An expectation whose file is absent gives no row.
void tst_ZipStorage::malformedArchives_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("opens");
    // Entry name → expected bytes; a null array means "empty, with a warning".
    QTest::addColumn<QList<QPair<QString, QByteArray>>>("reads");

    const QByteArray a = "{\"a\": " + QByteArray("1, ").repeated(200) + "1}";
    // The intact neighbour of the damaged "a.json". Reading it correctly shows that damage stays
    // confined to one entry.
    const QByteArray b = "{\"b\": 2}";
    // The bool tells whether open() succeeds. Entries are listed only for archives that open,
    // because nothing can be read from the others.
    const QMap<QString, QPair<bool, Entries>> expected {
        { "empty.zelp", { false, {} } },
        { "shorter-than-end-record.zelp", { false, {} } },
        { "text-file.zelp", { false, {} } },
        { "truncated-in-directory.zelp", { false, {} } },
        { "truncated-end-record.zelp", { false, {} } },
        { "directory-offset-past-end.zelp", { false, {} } },
        { "bad-crc.zelp", { true, { { "a.json", QByteArray() }, { "b.json", b } } } },
        { "bad-deflate-data.zelp", { true, { { "a.json", QByteArray() }, { "b.json", b } } } },
        // Beyond what reading a project may take: refused before anything is inflated.
        { "entry-declares-1.5-GiB.zelp", { false, {} } },
        { "entry-longer-than-declared.zelp",
          { true, { { "a.json", QByteArray() }, { "b.json", b } } } },
        // Sound archives whose named entry is no JSON: every entry reads as stored.
        { "broken-project-json.zelp",
          { true, { { "project.json", R"({"@type": "Project", "description": "Lost)" } } } },
        { "broken-units-json.zelp",
          { true, { { "units.json", R"({"displayUnitMap": "mbar : bar",})" } } } },
        { "broken-historymanager-json.zelp",
          { true,
            { { "historymanager.json", R"({"defaultLogInterval": 1 "logging": true})" } } } },
    };
    const QDir dir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/projectzip"));
    const QStringList files = dir.entryList({ "*.zelp" }, QDir::Files, QDir::Name);
    // An empty or wrong folder would otherwise leave no archives to test without anyone noticing.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        // A file added to the folder needs its expectation here.
        QVERIFY2(expected.contains(name), qPrintable(name));
        QTest::newRow(qPrintable(name))
            << dir.filePath(name) << expected.value(name).first << expected.value(name).second;
    }
}

void tst_ZipStorage::malformedArchives()
{
    QFETCH(QString, file);
    QFETCH(bool, opens);
    QFETCH(Entries, reads);

    Zip zip;
    // Taken from the file name: "entry-declares-1.5-GiB.zelp" has this ending, and 1.5 GiB is the
    // 1536 MiB in the warning. Another file with such an ending would have to produce the very
    // same message.
    const bool overBudget = file.endsWith(QLatin1String("-GiB.zelp"));
    if (overBudget)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Zip::open The project file .* holds the entry "
                                                "\"a.json\", which declares 1536 MiB, more than "
                                                "the limit of 256 MiB$"));
    QCOMPARE(zip.open(file, Zip::READ), opens);
    // Tells the two kinds of refusal apart: over the size limit, or not a usable archive.
    QCOMPARE(zip.overBudget(), overBudget);
    // Hashed whatever the content.
    QCOMPARE(zip.signature(),
             QString::fromLatin1(
                 QCryptographicHash::hash(File::loadBinary(file), QCryptographicHash::Sha3_256)
                     .toHex()));
    // A failed open() leaves the Zip closed with the reason in errorString(), so a read warns and
    // returns nothing.
    if (!opens) {
        QVERIFY(!zip.errorString().isEmpty());
        QTest::ignoreMessage(QtWarningMsg, "Zip::read Zip is not open");
        QCOMPARE(zip.read("a.json"), QByteArray());
        return;
    }
    // Checked before a load: a damaged entry names its problem, a sound one none; checking
    // reads nothing for the handlers, so every entry is still unread afterwards.
    for (const auto &[name, data] : reads) {
        const QString problem = zip.entryProblem(name);
        // A null array marks a damaged entry, so exactly one of the two holds: the problem text is
        // empty, or the expected data is null. For "bad-crc.zelp", "a.json" has null data and must
        // name a problem, while "b.json" has data and must not.
        QVERIFY2(problem.isEmpty() == !data.isNull(), qPrintable(name + ": " + problem));
        if (data.isNull())
            QVERIFY2(problem.startsWith(QLatin1String("is corrupt: ")), qPrintable(problem));
    }
    // An entry that is not there counts as no problem, so a caller cannot use this to test for
    // presence.
    QCOMPARE(zip.entryProblem(QStringLiteral("missing.json")), QString());
    // All entries are still unread although several were just checked. This has to come before the
    // reads below, which change the count.
    QCOMPARE(zip.unreadEntries().size(), zip.entryNames().size());
    for (const auto &[name, data] : reads) {
        // Reading a damaged entry warns and gives an empty result, while the archive stays open
        // for the entries after it.
        if (data.isNull())
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^Zip::read \"%1\" (is corrupt|"
                                                                   "declares more than 1 GiB)")
                                                        .arg(QRegularExpression::escape(name))));
        QCOMPARE(zip.read(name), data.isNull() ? QByteArray("") : data);
    }
}

void tst_ZipStorage::checkedEntriesRead_data()
{
    // What is checked and what is read, in order; "reopen" opens the second archive, whose
    // entries have the first one's names at the same places and other bytes.
    QTest::addColumn<QStringList>("steps");
    // What the read steps return, in the order they run, each under the name that was asked for.
    QTest::addColumn<Entries>("reads");

    const QByteArray a1 = "{\"first\": 1}";
    const QByteArray a2 = "{\"second\": 2}";
    const QByteArray b1 = "b of the first";
    QTest::newRow("checked, read twice")
            << QStringList { "check a.json", "read a.json", "read a.json" }
            << Entries { { "a.json", a1 }, { "a.json", a1 } };
    QTest::newRow("checked, read by a name in other case")
            << QStringList { "check a.json", "read A.JSON", "read a.json" }
            << Entries { { "A.JSON", a1 }, { "a.json", a1 } };
    QTest::newRow("checked twice, read once")
            << QStringList { "check a.json", "check a.json", "read a.json", "read b.json" }
            << Entries { { "a.json", a1 }, { "b.json", b1 } };
    // Guards against results of a check outliving their archive. Both entries of the first file
    // are checked, then the second is opened: "a.json" must now give {"second": 2}, although name
    // and position are the same as before.
    QTest::newRow("checked, another archive opened, read")
            << QStringList { "check a.json", "check b.json", "reopen", "read a.json",
                             "read b.json" }
            << Entries { { "a.json", a2 }, { "b.json", "b of the second" } };
    // The same across close(): the check belongs to a session that has ended, and the read has to
    // work without it.
    QTest::newRow("checked, closed, reopened, read")
            << QStringList { "check a.json", "close", "open", "read a.json" }
            << Entries { { "a.json", a1 } };
}

void tst_ZipStorage::checkedEntriesRead()
{
    QFETCH(QStringList, steps);
    QFETCH(Entries, reads);

    const QString first = path("first.zelp");
    const QString second = path("second.zelp");
    // Writes both archives with the same names in the same order, so that only the bytes tell them
    // apart.
    for (const auto &[file, a, b] :
         { std::tuple { first, QByteArray("{\"first\": 1}"), QByteArray("b of the first") },
           std::tuple { second, QByteArray("{\"second\": 2}"),
                        QByteArray("b of the second") } }) {
        Zip zip;
        QVERIFY(zip.open(file, Zip::WRITE));
        zip.write("a.json", a);
        zip.write("b.json", b);
        QVERIFY(zip.close());
    }

    Zip zip;
    QVERIFY(zip.open(first, Zip::READ));
    Entries got;
    for (const QString &step : steps) {
        // Everything after the first space: "check a.json" gives "a.json", and a step without a
        // space, such as "reopen", gives an empty name that is not used.
        const QString name = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("check ")))
            QCOMPARE(zip.entryProblem(name), QString());
        else if (step.startsWith(QLatin1String("read ")))
            got.append({ name, zip.read(name) });
        else if (step == QLatin1String("reopen"))
            QVERIFY(zip.open(second, Zip::READ));
        else if (step == QLatin1String("close"))
            QVERIFY(zip.close());
        else if (step == QLatin1String("open"))
            QVERIFY(zip.open(first, Zip::READ));
    }
    // Compares order and number as well as content, so a read that gives nothing the second time
    // shows up here.
    QCOMPARE(got, reads);
    // Checking alone never counts as reading: only what was read leaves the unread entries.
    QStringList unread;
    // This covers the archive open at the end. In the rows that open twice, the reads come after
    // the last open(), so they count for it.
    for (const auto &entry : zip.unreadEntries())
        unread.append(entry.first);
    // Case is ignored because a read of "A.JSON" uses up the entry stored as "a.json".
    for (const auto &[name, bytes] : reads)
        QVERIFY2(!unread.contains(name, Qt::CaseInsensitive), qPrintable(name));
}

// Walks one Zip through its states: never opened, writing, closed, reading, closed. A call that
// does not fit the state warns and does nothing, and the Zip stays usable.
void tst_ZipStorage::closedZip()
{
    Zip zip;
    QTest::ignoreMessage(QtWarningMsg, "Zip::write Zip is not open");
    zip.write("a.json", "1");
    QTest::ignoreMessage(QtWarningMsg, "Zip::read Zip is not open");
    QCOMPARE(zip.read("a.json"), QByteArray());
    // Closing a Zip that was never opened is a success, so callers need not ask first.
    QVERIFY(zip.close());

    const QString file = path("p.zelp");
    QVERIFY(zip.open(file, Zip::WRITE));
    zip.write("a.json", "1");
    QTest::ignoreMessage(QtWarningMsg, "Zip::read Zip is open for writing");
    // Refused even for the entry written just before: a Zip open for writing gives nothing back
    // until it is closed and opened for reading.
    QCOMPARE(zip.read("a.json"), QByteArray());
    QVERIFY(zip.close());
    QVERIFY(zip.close()); // harmless twice
    QTest::ignoreMessage(QtWarningMsg, "Zip::read Zip is not open");
    QCOMPARE(zip.read("a.json"), QByteArray());

    QVERIFY(zip.open(file, Zip::READ));
    QTest::ignoreMessage(QtWarningMsg, "Zip::write Zip is open for reading");
    zip.write("b.json", "2");
    zip.close();
    QTest::ignoreMessage(QtWarningMsg, "Zip::write Zip is not open");
    zip.write("b.json", "2");
    // Opened again to prove that neither of the two refused writes reached the file: "b.json" is
    // absent and reads as empty.
    QVERIFY(zip.open(file, Zip::READ));
    QCOMPARE(zip.read("a.json"), QByteArray("1"));
    QCOMPARE(zip.read("b.json"), QByteArray());
}

void tst_ZipStorage::failedOpen()
{
    // The folder in this path does not exist, and a failed open() must not create it.
    const QString missingFolder = path("no such folder/project.zelp");
    const QString text = path("notes.txt");
    const QByteArray notes = "a text file that is not an archive, long enough to parse";
    QVERIFY(File::saveBinary(text, notes));

    Zip zip;
    QVERIFY(!zip.open(missingFolder, Zip::WRITE));
    QVERIFY(!zip.errorString().isEmpty());
    QVERIFY(!zip.open(missingFolder, Zip::APPEND));
    // Unlike WRITE, APPEND does not start a new archive when the file is missing.
    QVERIFY(!zip.open(path("missing.zelp"), Zip::APPEND));
    QVERIFY(!zip.open(path("missing.zelp"), Zip::READ));
    QVERIFY(!zip.errorString().isEmpty());
    QVERIFY(!zip.open(text, Zip::APPEND));
    // A value outside the modes is refused too, and the text file must survive it.
    QVERIFY(!zip.open(text, Zip::Mode('x')));
    // A file beyond the read budget is refused before anything is read (sparse here, so it
    // costs nothing).
    const QString huge = path("huge.zelp");
    QVERIFY(File::saveBinary(huge, "PK"));
    // Resizing only sets the length. At Zip::MaxSize + 1 bytes the file is reported as 1024 MiB,
    // four times the 256 MiB limit that the message names.
    QVERIFY(QFile::resize(huge, Zip::MaxSize + 1));
    // Remembered to prove that the file was not read: hashing it would have changed the signature,
    // as happens with small files that fail to open.
    const QString signature = zip.signature();
    // APPEND has to read the existing archive as well, so the same limit applies to both modes.
    for (const Zip::Mode mode : { Zip::READ, Zip::APPEND }) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^Zip::open The project file .*huge.zelp is 1024 "
                                                "MiB, more than the limit of 256 MiB$"));
        QVERIFY(!zip.open(huge, mode));
        QVERIFY(zip.overBudget());
    }
    QCOMPARE(zip.signature(), signature);
    QCOMPARE(QFileInfo(huge).size(), Zip::MaxSize + 1);
    // Removed so that the listing at the end can expect "notes.txt" alone.
    QVERIFY(QFile::remove(huge));
    QTest::ignoreMessage(QtWarningMsg, "Zip::write Zip is not open");
    zip.write("a.json", "1");
    QVERIFY(zip.close());

    // Nothing was created or changed on the way.
    QVERIFY(!QFileInfo::exists(path("no such folder")));
    QVERIFY(!QFileInfo::exists(path("missing.zelp")));
    QCOMPARE(File::loadBinary(text), notes);
    // Hidden and system files are listed too, so a leftover temporary file would be found.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList { "notes.txt" });
}

void tst_ZipStorage::targetStaysUntilClose()
{
    // Until close() the file on disk is the previous archive, unchanged; a reopen and the
    // destructor commit what was written.
    const QString file = path("project.zelp");
    {
        // Left without close() on purpose: the end of the block runs the destructor, which has to
        // commit the entry.
        Zip zip;
        QVERIFY(zip.open(file, Zip::WRITE));
        zip.write("project.json", "old");
    }
    const QByteArray old = File::loadBinary(file);
    QVERIFY(!old.isEmpty());

    Zip zip;
    QVERIFY(zip.open(file, Zip::WRITE));
    zip.write("project.json", "new");
    // write() has returned, but the target still holds the old bytes; the new entry waits for the
    // commit.
    QCOMPARE(File::loadBinary(file), old);
    Zip reader;
    // A second Zip can read the target while the first is still writing its replacement, and it
    // sees the old content.
    QVERIFY(reader.open(file, Zip::READ));
    QCOMPARE(reader.read("project.json"), QByteArray("old"));

    QVERIFY(zip.open(path("other.zelp"), Zip::WRITE)); // commits project.zelp
    // The reader has to open the file again to see the replaced archive.
    QVERIFY(reader.open(file, Zip::READ));
    QCOMPARE(reader.read("project.json"), QByteArray("new"));
    zip.write("other.json", "other");
    QVERIFY(zip.close());
    QVERIFY(reader.open(path("other.zelp"), Zip::READ));
    QCOMPARE(reader.read("other.json"), QByteArray("other"));
    // Only the two targets remain: whatever the saves used on the way is gone, hidden files
    // included.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             (QStringList { "other.zelp", "project.zelp" }));
}

void tst_ZipStorage::qml()
{
    // Listeners written in QML receive the storage and call read and write on it; script
    // strings travel as their UTF-8 bytes.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport app.core\nQtObject {\n"
                      "    property Zip zip: Zip {}\n"
                      "    function save(file) {\n"
                      "        if (!zip.open(file, Zip.WRITE)) return false\n"
                      "        zip.write(\"title.txt\", \"Anlage \u00e4\")\n"
                      "        return zip.close()\n"
                      "    }\n"
                      "    function load(file) {\n"
                      "        if (!zip.open(file, Zip.READ)) return \"\"\n"
                      "        return zip.read(\"TITLE.txt\")\n"
                      "    }\n"
                      "}\n",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QString file = path("qml.zelp");
    QVariant saved;
    // Functions declared in QML take and return QVariant when invoked from C++, hence the wrapped
    // arguments.
    QVERIFY(QMetaObject::invokeMethod(object.get(), "save", Q_RETURN_ARG(QVariant, saved),
                                      Q_ARG(QVariant, file)));
    QCOMPARE(saved.toBool(), true);
    Zip zip;
    QVERIFY(zip.open(file, Zip::READ));
    // Read from C++ to check the stored bytes themselves: the umlaut must have arrived as its two
    // UTF-8 bytes, not as one.
    QCOMPARE(zip.read("title.txt"), QStringLiteral("Anlage \u00e4").toUtf8());
    QVariant loaded;
    QVERIFY(QMetaObject::invokeMethod(object.get(), "load", Q_RETURN_ARG(QVariant, loaded),
                                      Q_ARG(QVariant, file)));
    // The script asked for "TITLE.txt", so the tolerant name matching works from QML too.
    QCOMPARE(loaded.toByteArray(), QStringLiteral("Anlage \u00e4").toUtf8());

    // ProjectStorage cannot be instantiated from QML, unlike Zip above, so the component is
    // already in error before create() is called.
    QQmlComponent uncreatable(&engine);
    uncreatable.setData("import app.core\nProjectStorage {}\n", QUrl());
    QVERIFY(uncreatable.isError());
}

// Needs no display: a core application is enough, even for the QML engine, as no visual item is
// created.
QTEST_GUILESS_MAIN(tst_ZipStorage)
#include "tst_zipstorage.moc"
