// Hostile and damaged project archives against the budget of what reading a project may take:
// each is refused before its entries are inflated, the project that was open stays, and the
// process never comes near the memory the archives declare.

#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "app/core/project/zipstorage.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <zlib.h>

#include <memory>

namespace {

// Far below what inflating any of these archives would take. The address sanitizer's shadow
// memory and freed-block quarantine add to the resident size of everything the test does.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 PeakLimit = 900ll * 1024 * 1024;
#else
constexpr qint64 PeakLimit = 400ll * 1024 * 1024;
#endif

// Keeps the stored bytes apart from the size the headers will claim, so a caller can change
// declaredSize alone and leave data and crc describing the real content.
struct RawEntry
{
    QByteArray name;
    QByteArray data; // as stored: deflated when `deflated`
    bool deflated = false;
    // Taken over the inflated bytes, not over data as stored.
    quint32 crc = 0;
    quint64 declaredSize = 0;
};

// Appends the value's bytes in little-endian order, as ZIP fields require, whatever the byte order
// of the host.
void put16(QByteArray &out, quint16 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 2);
}

void put32(QByteArray &out, quint32 v)
{
    v = qToLittleEndian(v);
    out.append(reinterpret_cast<const char *>(&v), 4);
}

// A plain ZIP archive (no data descriptors, no ZIP64) whose headers declare what the entries say.
QByteArray archive(const QList<RawEntry> &entries)
{
    QByteArray out;
    // Start of each local header, in entry order; the central directory below points back to them
    // by the same index.
    QList<quint32> offsets;
    for (const RawEntry &e : entries) {
        offsets.append(quint32(out.size()));
        put32(out, 0x04034B50);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, e.deflated ? 8 : 0);
        put16(out, 0);
        put16(out, 0x5A21);
        put32(out, e.crc);
        put32(out, quint32(e.data.size()));
        // The same declared size goes into the local header here and into the central directory
        // below, so a reader is told the same figure by either one.
        put32(out, quint32(e.declaredSize));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        out += e.name;
        out += e.data;
    }
    // Must be taken after the last entry's data and before the first directory record: it is both
    // the directory's offset and the base from which directorySize is measured.
    const quint32 directory = quint32(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RawEntry &e = entries.at(i);
        put32(out, 0x02014B50);
        put16(out, 0x031E);
        put16(out, 20);
        put16(out, 0x0800);
        put16(out, e.deflated ? 8 : 0);
        put16(out, 0);
        put16(out, 0x5A21);
        put32(out, e.crc);
        put32(out, quint32(e.data.size()));
        put32(out, quint32(e.declaredSize));
        put16(out, quint16(e.name.size()));
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, 0);
        put32(out, offsets.at(i));
        out += e.name;
    }
    const quint32 directorySize = quint32(out.size()) - directory;
    // The end record has 16 bits for the count. For 100,000 entries it holds 65535, which sends
    // the reader to the ZIP64 record for the real number.
    const quint16 count = quint16(qMin<qsizetype>(entries.size(), 0xFFFF));
    if (entries.size() >= 0xFFFF) {
        // More entries than the end record can count: the ZIP64 end record and its locator.
        const quint32 zip64End = quint32(out.size());
        put32(out, 0x06064B50);
        // Bytes that follow this 64-bit size field: two 16-bit fields, two 32-bit fields and four
        // 64-bit ones, 4 + 8 + 32 = 44. Each 64-bit value is written as its low half and then a
        // zero high half.
        put32(out, 44);
        put32(out, 0);
        put16(out, 0x031E);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put32(out, quint32(entries.size()));
        put32(out, 0);
        put32(out, quint32(entries.size()));
        put32(out, 0);
        put32(out, directorySize);
        put32(out, 0);
        put32(out, directory);
        put32(out, 0);
        put32(out, 0x07064B50);
        put32(out, 0);
        // The locator gives the offset of the ZIP64 end record, which is why that position was
        // noted before the record was written.
        put32(out, zip64End);
        put32(out, 0);
        put32(out, 1);
    }
    put32(out, 0x06054B50);
    put16(out, 0);
    put16(out, 0);
    put16(out, count);
    put16(out, count);
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0);
    return out;
}

// `size` zero bytes deflated (raw stream) and their CRC, made a block at a time: the test never
// holds what the entry inflates to.
RawEntry zeros(const QByteArray &name, qint64 size)
{
    constexpr qint64 Block = 1 << 20;
    const QByteArray block(Block, '\0');
    // The declared size starts out honest; callers that want a false one overwrite it afterwards.
    RawEntry e { name, QByteArray(), true, 0, quint64(size) };
    // Computed once, because each full block is identical and its checksum can be combined instead
    // of hashing the same megabyte again.
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef *>(block.constData()), Block);
    uLong crc = crc32(0, nullptr, 0);
    z_stream z {};
    // Negative window bits give a raw deflate stream without the zlib header and trailer, which is
    // the form a ZIP entry stores.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(1 << 16, Qt::Uninitialized);
    for (qint64 done = 0; done < size;) {
        const qint64 n = qMin(Block, size - done);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(block.constData()));
        z.avail_in = uInt(n);
        done += n;
        // done already includes this block, so the last one gets Z_FINISH. The stream is ended
        // only inside this loop, so size must be above zero.
        const int flush = done >= size ? Z_FINISH : Z_NO_FLUSH;
        crc = n == Block ? crc32_combine(crc, blockCrc, Block)
                         : crc32(crc, reinterpret_cast<const Bytef *>(block.constData()), uInt(n));
        int status = Z_OK;
        // A full output buffer may mean that more output is pending, so deflate is called again;
        // after Z_FINISH the loop runs until the stream's end has been written.
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            status = deflate(&z, flush);
            e.data.append(out.constData(), out.size() - qsizetype(z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    e.crc = quint32(crc);
    return e;
}

RawEntry stored(const QByteArray &name, const QByteArray &data)
{
    return { name, data, false,
             quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()),
                           uInt(data.size()))),
             quint64(data.size()) };
}

// The peak resident memory of this process so far, in bytes.
qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmHWM:\\s+(\\d+) kB"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    // The kernel's figure is a high-water mark that does not fall when memory is freed, so a late
    // check also covers earlier rows. Without a figure the result is -1, which passes a plain
    // upper-limit check; cleanupTestCase therefore also requires a positive value.
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

} // namespace

class tst_ProjectBudget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refusedBeforeInflating_data();
    void refusedBeforeInflating();
    void sizeThatLiesIsNotBelieved();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_ProjectBudget::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before any test creates a ProjectManager, so that lookups of the home folder through
    // HOME land in the temporary directory.
    qputenv("HOME", m_dir->path().toUtf8());
}

void tst_ProjectBudget::cleanupTestCase()
{
    // Archives that declare gigabytes went through every row; the process stayed small.
    const qint64 peak = peakResidentBytes();
    QVERIFY(peak > 0);
    QVERIFY2(peak < PeakLimit, qPrintable(QString::number(peak)));
}

void tst_ProjectBudget::refusedBeforeInflating_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray state = "state.txt";
    // Takes the entry by value and changes only the claim: here 1024 real bytes are declared as 2
    // GiB, which still fits the 32-bit size field.
    const auto lying = [](RawEntry e, quint64 declared) {
        e.declaredSize = declared;
        return e;
    };
    QTest::newRow("an entry that declares 2 GiB")
            << archive({ stored(state, "s"), lying(zeros("image.png", 1024), quint64(2) << 30) })
            << "The project file %1 holds the entry \"image.png\", which declares 2048 MiB, more "
               "than the limit of 256 MiB";
    // 100,000 is above 65535, so this row also takes the ZIP64 branch of archive().
    QList<RawEntry> tiny;
    for (int i = 0; i < 100000; ++i)
        tiny.append(stored("e" + QByteArray::number(i), "x"));
    QTest::newRow("100,000 tiny entries")
            << archive(tiny)
            << "The project file %1 holds 100000 entries, more than the limit of 10000";
    QTest::newRow("one 300 MiB image")
            << archive({ stored(state, "s"), zeros("image.png", qint64(300) << 20) })
            << "The project file %1 holds the entry \"image.png\", which declares 300 MiB, more "
               "than the limit of 256 MiB";
    QTest::newRow("deflate bomb")
            << archive({ zeros("bomb.json", qint64(1) << 30) })
            << "The project file %1 holds the entry \"bomb.json\", which declares 1024 MiB, more "
               "than the limit of 256 MiB";
    // Each image of 60 MiB is below the limit for one entry; only the sum, 5 × 60 = 300 MiB,
    // exceeds 256 MiB.
    QList<RawEntry> five;
    for (int i = 0; i < 5; ++i)
        five.append(zeros("image" + QByteArray::number(i) + ".png", qint64(60) << 20));
    QTest::newRow("entries that add up")
            << archive(five)
            << "The project file %1 declares more than 256 MiB of entries, the limit of what a "
               "project may take";
}

void tst_ProjectBudget::refusedBeforeInflating()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    const QString open = m_dir->filePath(QStringLiteral("Open.zelp"));
    {
        Zip zip;
        QVERIFY(zip.open(open, Zip::WRITE));
        zip.write("state.txt", "open");
        // Nothing connected in this test reads this entry, so the manager reports it as unread and
        // keeps it; the kept count is checked again after the refusal.
        zip.write("future.json", "kept");
        QVERIFY(zip.close());
    }
    const QString hostile = m_dir->filePath(QStringLiteral("Hostile.zelp"));
    QVERIFY(zel::File::saveBinary(hostile, bytes));
    // Small on disk: only what it declares is large.
    QVERIFY(bytes.size() < (16 << 20));

    ProjectManager manager;
    QByteArray loaded;
    QStringList events;
    // Stays connected for both loads: if the refused archive got as far as this signal, loaded
    // would no longer be "open".
    connect(&manager, &ProjectManager::loadFromZip, this,
            [&loaded](ProjectStorage *s) { loaded = s->read("state.txt"); });
    connect(&manager, &ProjectManager::clear, this, [&events] { events << "clear"; });
    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: future.json");
    QCOMPARE(manager.loadProjectFromZip(open), ProjectManager::LoadOk);
    // Marks the open project as changed after its load, so the check at the end can tell whether
    // the refusal reset the flag.
    manager.setShouldSave();
    // Drops whatever the first load emitted; from here on, a recorded clear could only come from
    // the refused load.
    events.clear();

    const QString expected = reason.arg(QDir::toNativeSeparators(hostile));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Zip::open " + expected));
    QCOMPARE(manager.loadProjectFromZip(hostile), ProjectManager::LoadTooLarge);
    QCOMPARE(manager.loadErrorString(), expected);
    QCOMPARE(events, QStringList());
    QCOMPARE(loaded, QByteArray("open"));
    QCOMPARE(manager.activeProjectPath(), open);
    QVERIFY(manager.shouldSave());
    QCOMPARE(manager.keptEntries().size(), 1);
    QVERIFY(peakResidentBytes() < PeakLimit);
}

// An entry that declares 1 KiB but inflates to far more: the read stops past what it declared,
// the entry reads as empty with a warning, and nothing more is inflated.
void tst_ProjectBudget::sizeThatLiesIsNotBelieved()
{
    // 512 MiB is more than the 400 MiB limit of a build without the sanitizer, so holding the
    // whole inflated entry in memory would fail the last check.
    RawEntry bomb = zeros("state.txt", qint64(512) << 20);
    bomb.declaredSize = 1024;
    const QString file = m_dir->filePath(QStringLiteral("Liar.zelp"));
    QVERIFY(zel::File::saveBinary(file, archive({ bomb })));
    Zip zip;
    // Opening succeeds because the declared 1 KiB is within the budget; the mismatch shows only
    // when the entry is read.
    QVERIFY(zip.open(file, Zip::READ));
    QCOMPARE(zip.entrySize("state.txt"), 1024);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Zip::read \"state.txt\" is corrupt: "));
    QCOMPARE(zip.read("state.txt"), QByteArray());
    QVERIFY(peakResidentBytes() < PeakLimit);
}

QTEST_GUILESS_MAIN(tst_ProjectBudget)
#include "tst_projectbudget.moc"
