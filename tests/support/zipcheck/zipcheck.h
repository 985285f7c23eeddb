#pragma once

// Helpers shared by the project archive tests: archives in the layout that earlier versions of
// the program wrote, and the two independent readers (Info-ZIP's unzip and Python's zipfile)
// that judge what Zip writes.

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtEndian>

namespace ziptest {

struct Entry
{
    QByteArray name;
    QByteArray data;
};

inline quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A raw deflate stream: qCompress's zlib stream without its size prefix, header and checksum.
inline QByteArray rawDeflate(const QByteArray &data)
{
    // qCompress gives no stream at all for no data; this is the final empty fixed block.
    if (data.isEmpty())
        return QByteArray("\x03\x00", 2);
    const QByteArray zlib = qCompress(data, 6);
    return zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
}

class Bytes
{
public:
    void u16(quint16 v) { append(&v, 2); }
    void u32(quint32 v) { append(&v, 4); }
    void u64(quint64 v) { append(&v, 8); }
    void raw(const QByteArray &bytes) { m_bytes += bytes; }
    qsizetype size() const { return m_bytes.size(); }
    QByteArray bytes() const { return m_bytes; }

private:
    template<typename T> void append(T *v, int n)
    {
        const T little = qToLittleEndian(*v);
        m_bytes.append(reinterpret_cast<const char *>(&little), n);
    }
    QByteArray m_bytes;
};

// The layout written by earlier versions: local headers with flags 0x0808 and zero CRC and
// sizes, a ZIP64 extra field of data length 0, raw deflate data, 24-byte data descriptors,
// central directory records with the same empty ZIP64 field, then the ZIP64 end record, its
// locator and the end record. Names ending in "/" without data are directories.
inline QByteArray oldLayoutArchive(const QList<Entry> &entries)
{
    const quint16 dosTime = (12 << 11) | (34 << 5) | (56 / 2);
    const quint16 dosDate = ((2024 - 1980) << 9) | (5 << 5) | 17;
    Bytes out;
    struct Written
    {
        quint32 crc;
        quint64 compressed;
        quint64 size;
        quint64 offset;
    };
    QList<Written> written;
    for (const Entry &entry : entries) {
        const QByteArray packed = rawDeflate(entry.data);
        const Written w { crc32(entry.data), quint64(packed.size()), quint64(entry.data.size()),
                          quint64(out.size()) };
        written.append(w);
        out.u32(0x04034B50);
        out.u16(20);
        out.u16(0x0808);
        out.u16(8);
        out.u16(dosTime);
        out.u16(dosDate);
        out.u32(0);
        out.u32(0);
        out.u32(0);
        out.u16(quint16(entry.name.size()));
        out.u16(4);
        out.raw(entry.name);
        out.u16(0x0001);
        out.u16(0);
        out.raw(packed);
        out.u32(0x08074B50);
        out.u32(w.crc);
        out.u64(w.compressed);
        out.u64(w.size);
    }
    const quint64 directoryOffset = quint64(out.size());
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const Entry &entry = entries.at(i);
        const Written &w = written.at(i);
        out.u32(0x02014B50);
        out.u16(0x031E);
        out.u16(20);
        out.u16(0x0808);
        out.u16(8);
        out.u16(dosTime);
        out.u16(dosDate);
        out.u32(w.crc);
        out.u32(quint32(w.compressed));
        out.u32(quint32(w.size));
        out.u16(quint16(entry.name.size()));
        out.u16(4);
        out.u16(0);
        out.u16(0);
        out.u16(0);
        out.u32(entry.name.endsWith('/') && entry.data.isEmpty() ? 0x10 : 0);
        out.u32(quint32(w.offset));
        out.raw(entry.name);
        out.u16(0x0001);
        out.u16(0);
    }
    const quint64 directorySize = quint64(out.size()) - directoryOffset;
    const quint64 zip64EndOffset = quint64(out.size());
    out.u32(0x06064B50);
    out.u64(44);
    out.u16(0x031E);
    out.u16(45);
    out.u32(0);
    out.u32(0);
    out.u64(quint64(entries.size()));
    out.u64(quint64(entries.size()));
    out.u64(directorySize);
    out.u64(directoryOffset);
    out.u32(0x07064B50);
    out.u32(0);
    out.u64(zip64EndOffset);
    out.u32(1);
    out.u32(0x06054B50);
    out.u16(0);
    out.u16(0);
    out.u16(quint16(entries.size()));
    out.u16(quint16(entries.size()));
    out.u32(quint32(directorySize));
    out.u32(quint32(directoryOffset));
    out.u16(0);
    return out.bytes();
}

// Info-ZIP's integrity test of every entry; its exit code (0: no errors).
inline int unzipTest(const QString &path, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("unzip"), { QStringLiteral("-t"), path });
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Python's zipfile over the archive: {"ok": bool, "bad": first entry failing its CRC or null,
// "entries": [{"name", "dir", "method", "size", "sha256"}]}, or an empty object when Python
// could not open it.
inline QJsonObject pythonZipInfo(const QString &path)
{
    static const char script[] = R"(
import hashlib, json, sys, zipfile
try:
    with zipfile.ZipFile(sys.argv[1]) as z:
        bad = z.testzip()
        entries = [{"name": i.filename, "dir": i.is_dir(), "method": i.compress_type,
                    "size": i.file_size, "external": i.external_attr,
                    "sha256": hashlib.sha256(z.read(i)).hexdigest()} for i in z.infolist()]
        print(json.dumps({"ok": True, "bad": bad, "entries": entries}))
except Exception as e:
    print(json.dumps({"ok": False, "error": str(e)}))
)";
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  { QStringLiteral("-c"), QString::fromLatin1(script), path });
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// An archive written by Python's zipfile, deflated, the entries in the order given; false when
// Python could not write it.
inline bool pythonWriteZip(const QString &path, const QList<Entry> &entries)
{
    static const char script[] = R"(
import base64, json, sys, zipfile
entries = json.load(sys.stdin)
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for e in entries:
        z.writestr(e["name"], base64.b64decode(e["data"]))
)";
    QJsonArray list;
    for (const Entry &entry : entries)
        list.append(QJsonObject { { "name", QString::fromUtf8(entry.name) },
                                  { "data", QString::fromLatin1(entry.data.toBase64()) } });
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  { QStringLiteral("-c"), QString::fromLatin1(script), path });
    if (!process.waitForStarted(60000))
        return false;
    process.write(QJsonDocument(list).toJson(QJsonDocument::Compact));
    process.closeWriteChannel();
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
}

// One entry's bytes as Info-ZIP's unzip extracts them to its output; a null array when unzip
// failed.
inline QByteArray unzipPrint(const QString &path, const QString &name)
{
    QProcess process;
    // unzip takes the name as a pattern: names given here hold no wildcard characters.
    process.start(QStringLiteral("unzip"), { QStringLiteral("-p"), path, name });
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QByteArray();
    const QByteArray bytes = process.readAllStandardOutput();
    return bytes.isNull() ? QByteArray("") : bytes;
}

inline QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace ziptest
