#include "zel/utils/csvwriter.h"

#include "zel/math/math_utils.h"
#include "zel/utils/filesync.h"

#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFloat16>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace zel {

namespace {

    // QVariant writes a float through double ("0.10000000149011612"); the shortest text that reads
    // back to the same float is what was meant.
    QString shortestFloat(float value)
    {
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }

} // namespace

CsvWriter::CsvWriter(QObject *parent)
    : QObject(parent)
{
    connect(this, &CsvWriter::fileNameChanged, this, [this] {
        close();
        emit localFileChanged(localFile());
    });
}

CsvWriter::~CsvWriter() = default;

void CsvWriter::setFileName(const QUrl &fileName)
{
    if (m_fileName == fileName)
        return;
    m_fileName = fileName;
    emit fileNameChanged();
}

void CsvWriter::setDelimiter(const QString &delimiter)
{
    if (m_delimiter == delimiter)
        return;
    m_delimiter = delimiter;
    emit delimiterChanged();
}

void CsvWriter::setClear(bool clear)
{
    if (m_clear == clear)
        return;
    m_clear = clear;
    emit clearChanged();
}

bool CsvWriter::open()
{
    if (m_file.isOpen())
        return true;
    const QString path = localFile();
    if (path.isEmpty()) {
        // QFile would add a warning of its own for the missing name.
        reportFailure(QStringLiteral("open"), &m_openFailing,
                      QStringLiteral("No file name specified"));
        return false;
    }
    m_file.setFileName(path);
    // Unbuffered: a row is one write, so nothing waits in memory for a flush that a kill or a
    // full disk would lose halfway.
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text
        | QIODevice::Unbuffered | (m_clear ? QIODevice::Truncate : QIODevice::Append);
    if (!m_file.open(mode)) {
        // A read-only folder refuses every row: one warning until the file opens.
        reportFailure(QStringLiteral("open"), &m_openFailing, m_file.errorString());
        return false;
    }
    m_openFailing = false;
    m_failing = false;
    m_syncFailing = false;
    m_size = m_file.size();
    if (!m_clear && m_size > 0)
        cutTornLastLine();
    qInfo("Opened log file: %s", qUtf8Printable(path));
    return true;
}

void CsvWriter::cutTornLastLine()
{
    // A row is one write, but a power loss may still leave its first part on disk. Whatever
    // follows the last line break is such a part; the next row would be glued onto it.
    QFile reader(m_file.fileName());
    if (!reader.open(QIODevice::ReadOnly)) {
        qWarning("Couldn't check the end of log file %s: %s", qUtf8Printable(localFile()),
                 qUtf8Printable(reader.errorString()));
        return;
    }
    constexpr qint64 Chunk = 4096;
    qint64 end = m_size;
    qint64 keep = 0;
    bool found = false;
    while (end > 0 && !found) {
        const qint64 start = qMax<qint64>(0, end - Chunk);
        if (!reader.seek(start))
            return;
        const QByteArray bytes = reader.read(end - start);
        if (bytes.size() != end - start)
            return;
        const qsizetype at = bytes.lastIndexOf('\n');
        if (at >= 0) {
            keep = start + at + 1;
            found = true;
        }
        end = start;
    }
    if (keep == m_size)
        return;
    const qint64 cut = m_size - keep;
    if (!m_file.resize(keep)) {
        qWarning("Couldn't cut the torn last line of log file %s: %s",
                 qUtf8Printable(localFile()), qUtf8Printable(m_file.errorString()));
        return;
    }
    m_size = keep;
    qWarning("Cut %lld bytes of a torn last line from log file %s", static_cast<long long>(cut),
             qUtf8Printable(localFile()));
}

bool CsvWriter::writeRow(const QVariantList &data)
{
    return writeLine((formatRow(data, m_delimiter) + QLatin1Char('\n')).toUtf8());
}

bool CsvWriter::writeLine(const QByteArray &line)
{
    if (!open()) {
        refuseRow();
        return false;
    }
    // Straight to the descriptor, so that a short write still tells the system's reason
    // (QFile reports "Unknown error" when the disk takes only part of the line).
    qint64 written = 0;
    int code = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(m_file.handle(), line.constData() + written,
                                  size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            code = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (written != line.size()) {
        const QString errorText = qt_error_string(code);
        // Part of the line may be on disk: cut it off, so that the next row starts a line of
        // its own instead of continuing a broken one.
        if (written > 0 || m_file.size() > m_size)
            m_file.resize(m_size);
        reportFailure(QStringLiteral("write"), &m_failing, errorText);
        refuseRow();
        return false;
    }
    m_size += written;
    m_failing = false;
    if (!m_failure.isEmpty() || m_refusedRows != 0) {
        m_refusedRows = 0;
        m_failure.clear();
        emit failureChanged();
    }
    return true;
}

void CsvWriter::refuseRow()
{
    ++m_refusedRows;
    emit failureChanged();
}

bool CsvWriter::sync()
{
    if (!m_file.isOpen())
        return true;
    QString errorText;
    if (!syncFileData(m_file.handle(), &errorText)) {
        reportFailure(QStringLiteral("sync"), &m_syncFailing, errorText);
        return false;
    }
    m_syncFailing = false;
    return true;
}

void CsvWriter::reportFailure(const QString &what, bool *failing, const QString &errorText)
{
    // A full disk fails every row; one line per episode keeps the log readable.
    const QString text = QStringLiteral("Couldn't %1 file %2: %3").arg(what, localFile(), errorText);
    if (m_failure != text) {
        m_failure = text;
        emit failureChanged();
    }
    if (*failing)
        return;
    *failing = true;
    qWarning("%s", qUtf8Printable(text));
}

void CsvWriter::close()
{
    if (m_file.isOpen())
        m_file.close();
}

void CsvWriter::viewFile()
{
    QDesktopServices::openUrl(m_fileName);
}

QString CsvWriter::formatRow(const QVariantList &data, const QString &delimiter)
{
    QString line;
    bool first = true;
    for (const QVariant &value : data) {
        if (!first)
            line += delimiter;
        first = false;
        if (!value.isValid())
            continue;
        if (value.metaType() == QMetaType::fromType<float>()) {
            line += shortestFloat(value.value<float>());
        } else if (value.metaType() == QMetaType::fromType<qfloat16>()) {
            line += shortestFloat(float(value.value<qfloat16>()));
        } else if (isNumericVariant(value)) {
            line += value.toString();
        } else if (value.metaType() == QMetaType::fromType<QDateTime>()) {
            line += value.toDateTime().toString(Qt::ISODateWithMs);
        } else {
            QString text = value.toString();
            text.replace(QLatin1Char('"'), QLatin1String("\"\""));
            line += QLatin1Char('"');
            line += text;
            line += QLatin1Char('"');
        }
    }
    return line;
}

void CsvWriter::appendField(QByteArray &out, const QVariant &value)
{
    char buffer[32];
    std::to_chars_result result { buffer, std::errc() };
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        return;
    case QMetaType::Double: {
        // The shortest text that reads back, fixed or where shorter with an exponent of at
        // least two digits: QString::number's form as well, but for what is left to QString
        // here: infinities and NaN (spelt its own way), and from 1e16 on, where fixed notation
        // shows every digit of the binary value and QString pads the shortest digits with
        // zeros.
        const double d = value.toDouble();
        if (std::abs(d) < 1e16) {
            // QString writes negative zero without its sign.
            result = std::to_chars(buffer, buffer + sizeof buffer, d + 0.0);
        }
        break;
    }
    case QMetaType::Float:
        if (std::isfinite(value.toFloat()))
            result = std::to_chars(buffer, buffer + sizeof buffer, value.toFloat());
        break;
    case QMetaType::Int:
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toInt());
        break;
    case QMetaType::UInt:
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toUInt());
        break;
    case QMetaType::LongLong:
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toLongLong());
        break;
    case QMetaType::ULongLong:
        result = std::to_chars(buffer, buffer + sizeof buffer, value.toULongLong());
        break;
    default:
        break;
    }
    if (result.ptr == buffer) {
        out.append(formatRow({ value }, QString()).toUtf8());
        return;
    }
    // Grown in place: Qt 6.4 appends a string by a general insert, several times the cost of
    // a copy into room the buffer already has.
    const qsizetype at = out.size();
    const qsizetype length = result.ptr - buffer;
    out.resize(at + length);
    std::memcpy(out.data() + at, buffer, size_t(length));
}

} // namespace zel
