/*
 * Reads and writes a project as a zip archive held in memory: libzip works on buffers, not on the
 * project file. Opening for reading loads the file, hashes it, checks the declared sizes against
 * the budget and keeps the archive open for reads, which look a name up, inflate the entry and
 * verify it. Opening for writing creates a QSaveFile and an empty in-memory archive; writes only
 * queue data, and close has it compressed, reads the result back and commits it to disk. A failure
 * before that commit leaves the target as it was.
 */
#include "app/core/project/zipstorage.h"

#include "zel/utils/file.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What an archive without entries consists of: the end-of-central-directory record alone.
// libzip removes the target instead of writing it, and a project file must never vanish.
const QByteArray emptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');

// Compares UTF-8 bytes and folds only A to Z, so "Data/A.json" equals "data/a.json", while names
// that differ in the case of an accented letter stay different. The bytes of a multi-byte
// character all lie outside the ASCII range and are never altered.
bool equalsAsciiFolded(const char *stored, const QByteArray &name)
{
    const qsizetype length = qsizetype(std::strlen(stored));
    if (length != name.size())
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        char a = stored[i];
        char b = name.at(i);
        if (a >= 'A' && a <= 'Z')
            a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = char(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

QString libzipError(zip_error_t *error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

// Wraps a bare code, such as zip_fclose returns, in a temporary error object. The text is copied
// into the QString before zip_error_fini releases what the object holds.
QString libzipError(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = libzipError(&error);
    zip_error_fini(&error);
    return text;
}

// One decimal is shown only below 10 MiB and only for a size that is no whole number of MiB:
// 1572864 bytes give "1.5", 2097152 bytes give "2", and larger sizes are rounded to whole MiB.
QString mebibytes(qint64 bytes)
{
    const double value = double(bytes) / double(1 << 20);
    return QString::number(value, 'f', value < 10 && bytes % (1 << 20) != 0 ? 1 : 0);
}

// The rename of a committed file lasts only once its folder's entry is on disk too.
bool syncFolder(const QString &fileName)
{
    // The path is made absolute first, so that a bare file name also yields a folder that can be
    // opened.
    const QByteArray folder
        = QFile::encodeName(zel::File::fileDirectory(QFileInfo(fileName).absoluteFilePath()));
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

} // namespace

Zip::Zip(QObject *parent)
    : ProjectStorage(parent)
{
}

Zip::~Zip()
{
    close();
}

bool Zip::open(const QString &fileName, Zip::Mode mode)
{
    // An archive still open for writing is committed to its own target here, before anything of
    // the new one is set up. The error text is cleared after that, so errorString speaks for this
    // open alone.
    close();
    m_content.clear();
    m_errorString.clear();
    m_overBudget = false;
    switch (mode) {
    case READ:
        return openRead(fileName);
    case WRITE:
    case APPEND:
        return openWrite(fileName, mode);
    }
    m_errorString = QStringLiteral("Unknown mode %1").arg(int(mode));
    return false;
}

bool Zip::loadFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errorString = file.errorString();
        return false;
    }
    // The size is tested before readAll, so a file over the budget is refused without being
    // brought into memory.
    if (file.size() > m_readBudget) {
        refuseOverBudget(QStringLiteral("The project file %1 is %2 MiB, more than the limit of "
                                        "%3 MiB")
                                 .arg(QDir::toNativeSeparators(fileName),
                                      mebibytes(file.size()), mebibytes(m_readBudget)));
        return false;
    }
    m_content = file.readAll();
    // readAll returns whatever it got before a failure, so only the file's error state tells a
    // complete read from a partial one.
    if (file.error() != QFileDevice::NoError) {
        m_errorString = file.errorString();
        m_content.clear();
        return false;
    }
    return true;
}

void Zip::refuseOverBudget(const QString &text)
{
    // The flag separates a refusal for size from a damaged or unreadable file, as open returns
    // false for both.
    m_overBudget = true;
    m_errorString = text;
    qWarning().noquote() << "Zip::open" << text;
}

bool Zip::checkBudget(zip *archive, const QString &fileName)
{
    // Only what the central directory declares is looked at: nothing is inflated, and a read
    // never inflates more than its entry declares.
    const QString path = QDir::toNativeSeparators(fileName);
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // The count has a limit of its own, since any number of empty entries would pass the size
    // total.
    if (count > MaxEntries) {
        refuseOverBudget(QStringLiteral("The project file %1 holds %2 entries, more than the "
                                        "limit of %3")
                                 .arg(path)
                                 .arg(count)
                                 .arg(MaxEntries));
        return false;
    }
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // An entry whose size is unknown is passed over and adds nothing to the total; inflate
        // refuses it later, as it needs the same flag.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &stat) != 0
            || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        const QString name = (stat.valid & ZIP_STAT_NAME) && stat.name
                ? QString::fromUtf8(stat.name)
                : QString::number(i);
        // The single size is tested as an unsigned number before it is added, because one above
        // INT64_MAX would turn negative in the cast and lower the total. The sum has a test of its
        // own: with a budget of 256 MiB, entries of 200 and 100 MiB each pass here, but their
        // total of 300 is refused.
        if (stat.size > zip_uint64_t(m_readBudget)) {
            refuseOverBudget(QStringLiteral("The project file %1 holds the entry \"%2\", which "
                                            "declares %3 MiB, more than the limit of %4 MiB")
                                     .arg(path, name,
                                          mebibytes(qint64(qMin<zip_uint64_t>(
                                                  stat.size, zip_uint64_t(INT64_MAX)))),
                                          mebibytes(m_readBudget)));
            return false;
        }
        total += qint64(stat.size);
        if (total > m_readBudget) {
            refuseOverBudget(QStringLiteral("The project file %1 declares more than %2 MiB of "
                                            "entries, the limit of what a project may take")
                                     .arg(path, mebibytes(m_readBudget)));
            return false;
        }
    }
    return true;
}

zip *Zip::openBuffer()
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 after the size tells libzip not to free the bytes, and it does not copy them either.
    // m_content must therefore stay unchanged while the archive is open.
    zip_source_t *source = zip_source_buffer_create(m_content.constData(),
                                                    zip_uint64_t(m_content.size()), 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        m_errorString = libzipError(&error);
        // zip_open_from_source takes the source over only when it succeeds; after a failure it
        // still belongs to this method. zip_file_add follows the same rule in copyEntries and
        // write.
        if (source)
            zip_source_free(source);
    }
    zip_error_fini(&error);
    return archive;
}

bool Zip::openRead(const QString &fileName)
{
    if (!loadFile(fileName))
        return false;
    // Hashed before parsing: a file that is no archive still has its signature.
    setSignature(QString::fromLatin1(
        QCryptographicHash::hash(m_content, QCryptographicHash::Sha3_256).toHex()));
    // The shortest archive is the end record alone, 4 bytes of signature and 18 of fields, so a
    // file under 22 bytes, an empty one included, is refused without asking libzip.
    if (m_content.size() < emptyArchive.size()) {
        m_errorString = QStringLiteral("Not a zip archive");
        m_content.clear();
        return false;
    }
    zip_t *archive = openBuffer();
    if (!archive) {
        m_content.clear();
        return false;
    }
    if (!checkBudget(archive, fileName)) {
        zip_discard(archive);
        m_content.clear();
        return false;
    }
    // Set only after every check has passed, so that a refused file leaves nothing open and reads
    // return empty. The signature is already that of the refused file by then.
    m_archive = archive;
    m_mode = READ;
    return true;
}

bool Zip::openWrite(const QString &fileName, Mode mode)
{
    // For APPEND the old archive stays open beside the new one, and its entries are copied before
    // the caller can write. A later write under an existing name is then refused as a duplicate,
    // so the old entry stays.
    if (mode == APPEND) {
        if (!loadFile(fileName))
            return false;
        if (m_content.size() < emptyArchive.size()) {
            m_errorString = QStringLiteral("Not a zip archive");
            m_content.clear();
            return false;
        }
        m_appendFrom = openBuffer();
        if (!m_appendFrom || !checkBudget(m_appendFrom, fileName)) {
            discard();
            return false;
        }
    }
    // Opened now, so that a target that cannot be created fails here and not at the end.
    const bool replacing = QFileInfo::exists(fileName);
    m_saveFile = std::make_unique<QSaveFile>(fileName);
    if (!m_saveFile->open(QIODevice::WriteOnly)) {
        m_errorString = m_saveFile->errorString();
        discard();
        return false;
    }
    // A project holds password hashes and connection secrets: a new archive is its owner's
    // alone. One that is replaced keeps the old file's mode, which QSaveFile takes over, so a
    // project the user chose to share stays shared.
    if (!replacing && !m_saveFile->setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
        m_errorString = m_saveFile->errorString();
        discard();
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *source = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t *archive = source ? zip_open_from_source(source, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        m_errorString = libzipError(&error);
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        discard();
        return false;
    }
    zip_error_fini(&error);
    // zip_close gives up the archive's reference to the source, yet commit must read the finished
    // bytes from it afterwards. This extra reference keeps it alive until discard releases it.
    zip_source_keep(source);
    m_source = source;
    m_archive = archive;
    m_mode = mode;
    if (m_appendFrom && !copyEntries()) {
        discard();
        return false;
    }
    return true;
}

bool Zip::copyEntries()
{
    // The new archive takes the old entries' compressed data as it is, under headers of its
    // own: whatever layout the old file had, the result is written the way WRITE writes.
    const zip_int64_t count = zip_get_num_entries(m_appendFrom, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(m_appendFrom, zip_uint64_t(i), 0, &stat) != 0 || !stat.name) {
            m_errorString = QString::fromUtf8(zip_strerror(m_appendFrom));
            return false;
        }
        const QByteArray name(stat.name);
        zip_int64_t index = -1;
        // A name that ends in a slash and has no data is a folder. Its Unix mode goes into the
        // upper 16 bits of the attributes: octal 040755 is 0x41ED, so the value becomes 0x41ED0010
        // with the MS-DOS folder bit.
        if (name.endsWith('/') && stat.size == 0) {
            index = zip_dir_add(m_archive, name.constData(), ZIP_FL_ENC_UTF_8);
            if (index >= 0)
                zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                                 (040755u << 16) | 0x10u);
        } else {
            // Start 0 and length -1 ask for the whole entry. The data is fetched only when
            // zip_close runs on the new archive, so m_appendFrom and the m_content behind it have
            // to stay until then.
            zip_source_t *source
                = zip_source_zip(m_archive, m_appendFrom, zip_uint64_t(i), 0, 0, -1);
            if (source) {
                index = zip_file_add(m_archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
                if (index < 0)
                    zip_source_free(source);
            }
        }
        if (index < 0) {
            // An old archive may hold one name twice; readers only ever saw the first.
            if (zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_EXISTS) {
                zip_error_clear(m_archive);
                continue;
            }
            m_errorString = QString::fromUtf8(zip_strerror(m_archive));
            return false;
        }
        if (stat.valid & ZIP_STAT_MTIME)
            zip_file_set_mtime(m_archive, zip_uint64_t(index), stat.mtime, 0);
    }
    return true;
}

// False means that a commit was tried and failed. Closing a storage that is not open, or one
// opened for reading, counts as success.
bool Zip::close()
{
    if (!m_archive) {
        discard();
        return true;
    }
    if (m_mode == READ) {
        discard();
        return true;
    }
    // Taken now because discard destroys the save file, and the warning below still needs the
    // name.
    const QString fileName = m_saveFile->fileName();
    const bool committed = commit();
    discard();
    if (!committed)
        qWarning() << "Zip::close" << fileName << "was not saved:" << m_errorString;
    return committed;
}

bool Zip::commit()
{
    zip_t *archive = m_archive;
    // Cleared first because a successful zip_close frees the handle. After a failed one the handle
    // is still valid and is discarded right here, so discard must not find it again.
    m_archive = nullptr;
    if (zip_close(archive) != 0) {
        m_errorString = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        return false;
    }

    QByteArray bytes;
    // libzip marks the source as deleted when the closed archive has no entries. There is nothing
    // to read back then, and the 22 bytes of the empty archive are written instead.
    if (zip_source_is_deleted(m_source)) {
        bytes = emptyArchive;
    } else {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(m_source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || zip_source_open(m_source) != 0) {
            m_errorString = libzipError(zip_source_error(m_source));
            return false;
        }
        // Nothing could open it again.
        if (stat.size > zip_uint64_t(MaxSize)) {
            zip_source_close(m_source);
            m_errorString = QStringLiteral("The archive would be larger than 1 GiB");
            return false;
        }
        bytes.resize(qsizetype(stat.size));
        qsizetype done = 0;
        // A source may return fewer bytes than asked for, so the loop goes on from where it
        // stopped. An early end or an error leaves done short of the size, and the check after the
        // loop keeps such a partial archive from reaching the disk.
        while (done < bytes.size()) {
            const zip_int64_t n
                = zip_source_read(m_source, bytes.data() + done, zip_uint64_t(bytes.size() - done));
            if (n <= 0)
                break;
            done += qsizetype(n);
        }
        zip_source_close(m_source);
        if (done != bytes.size()) {
            m_errorString = QStringLiteral("The archive could not be read back from memory");
            return false;
        }
    }
    // The entries' bytes are no longer needed; with large projects, free them before the write.
    m_pending.clear();

    // QSaveFile loses the reason of a failed write (it reports "Unknown error"); errno keeps it.
    errno = 0;
    const qint64 written = m_saveFile->write(bytes);
    if (written != bytes.size() || !m_saveFile->flush()) {
        m_errorString
            = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : m_saveFile->errorString();
        return false;
    }
    // The bytes must be on disk before commit renames the temporary file over the target;
    // otherwise a power loss could leave the project's name on incomplete data. The flush above
    // comes first because fsync does not see what Qt still buffers.
    if (::fsync(m_saveFile->handle()) != 0) {
        m_errorString = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!m_saveFile->commit()) {
        m_errorString = m_saveFile->errorString();
        return false;
    }
    // The rename has already happened and the target holds the new archive, so a failure here is
    // only logged and the save still counts.
    if (!syncFolder(m_saveFile->fileName()))
        qWarning() << "Zip::close" << m_saveFile->fileName() << "Could not sync its folder";
    return true;
}

// Each pointer is tested and cleared, so calling this again does no harm. The order matters: the
// new archive goes before m_appendFrom, from which its copied entries take their data, and both go
// before m_pending and m_content, whose bytes libzip uses without a copy.
void Zip::discard()
{
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    if (m_source) {
        zip_source_free(m_source);
        m_source = nullptr;
    }
    if (m_appendFrom) {
        zip_discard(m_appendFrom);
        m_appendFrom = nullptr;
    }
    // Destroying an uncommitted QSaveFile removes its temporary file; the target stays.
    m_saveFile.reset();
    m_pending.clear();
    m_checked.clear();
    m_content.clear();
}

QString Zip::errorString() const
{
    return m_errorString;
}

void Zip::write(const QString &fileName, const QByteArray &data)
{
    if (!m_archive) {
        qWarning() << "Zip::write"
                   << "Zip is not open";
        return;
    }
    if (m_mode == READ) {
        qWarning() << "Zip::write"
                   << "Zip is open for reading";
        return;
    }
    QString name = fileName;
    // Names are stored with forward slashes, so "a\b.json" becomes "a/b.json". The methods that
    // look an entry up make the same replacement before they search.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty()) {
        qWarning() << "Zip::write"
                   << "Refused an entry without a name";
        return;
    }
    const QByteArray utf8 = name.toUtf8();
    zip_int64_t index = -1;
    if (utf8.endsWith('/') && data.isEmpty()) {
        index = zip_dir_add(m_archive, utf8.constData(), ZIP_FL_ENC_UTF_8);
    } else {
        // The last argument 0 means that libzip neither copies nor frees the bytes, and it reads
        // them only in zip_close. The array put into m_pending shares the caller's buffer by
        // reference count, so the pointer stays valid after the caller lets go of its own or
        // changes it.
        zip_source_t *source
            = zip_source_buffer(m_archive, data.constData(), zip_uint64_t(data.size()), 0);
        if (source) {
            index = zip_file_add(m_archive, utf8.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(source);
            else
                m_pending.push_back(data);
        }
    }
    if (index < 0) {
        // libzip refuses a second entry of one name; readers find the first one anyway.
        if (zip_error_code_zip(zip_get_error(m_archive)) == ZIP_ER_EXISTS)
            qWarning() << "Zip::write" << name << "is already in the archive; the first is kept";
        else
            qWarning() << "Zip::write" << name << zip_strerror(m_archive);
        // The archive keeps its last error until it is cleared, and a refused entry should not
        // show up as the reason of something later.
        zip_error_clear(m_archive);
        return;
    }
    // Noted only once libzip has accepted the entry, so a failed write by itself never makes
    // wasWritten true.
    noteWritten(name);
    if (utf8.endsWith('/') && data.isEmpty()) {
        // Unix folder mode with the MS-DOS folder bit, which Windows readers look at.
        zip_file_set_external_attributes(m_archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                         (040755u << 16) | 0x10u);
    } else {
        // This only records the method and level; the compression itself happens in zip_close.
        zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    zip_file_set_mtime(m_archive, zip_uint64_t(index), std::time(nullptr), 0);
}

// The exact name goes first, so where both "A.json" and "a.json" are stored, each is found by its
// own spelling. Otherwise the first entry in stored order that matches with ASCII case folded
// wins; "a.JSON" would get whichever of the two comes first.
qint64 Zip::locate(const QByteArray &name) const
{
    const zip_int64_t exact = zip_name_locate(m_archive, name.constData(), 0);
    if (exact >= 0)
        return exact;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *stored = zip_get_name(m_archive, zip_uint64_t(i), 0);
        if (stored && equalsAsciiFolded(stored, name))
            return i;
    }
    return -1;
}

QByteArray Zip::read(const QString &fileName)
{
    if (!m_archive) {
        qWarning() << "Zip::read"
                   << "Zip is not open";
        return QByteArray();
    }
    if (m_mode != READ) {
        qWarning() << "Zip::read"
                   << "Zip is open for writing";
        return QByteArray();
    }
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return QByteArray();
    const qint64 index = locate(name.toUtf8());
    if (index < 0)
        return QByteArray();
    // The stored spelling is noted, not the requested one, because unreadEntries compares with
    // entryNames: a request for "Data.json" that finds "data.json" marks the latter. It happens
    // before inflating, so a corrupt entry counts as read too.
    if (const char *stored = zip_get_name(m_archive, zip_uint64_t(index), 0))
        noteRead(QString::fromUtf8(stored));
    // Bytes that entryProblem left are handed out once and dropped from the map, so they do not
    // stay in memory twice over a load. A second read of the entry inflates it again.
    const auto checked = m_checked.constFind(index);
    if (checked != m_checked.cend()) {
        const QByteArray bytes = checked.value();
        m_checked.erase(checked);
        return bytes;
    }
    QString problem;
    const QByteArray bytes = inflate(index, &problem);
    if (!problem.isEmpty())
        qWarning() << "Zip::read" << name << qPrintable(problem);
    return bytes;
}

// An empty text means that the entry inflated without error, but also that it does not exist or
// that nothing is open for reading. No read is noted, so an entry that was only checked still
// counts as unread.
QString Zip::entryProblem(const QString &fileName)
{
    if (!m_archive || m_mode != READ)
        return QString();
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qint64 index = name.isEmpty() ? -1 : locate(name.toUtf8());
    if (index < 0)
        return QString();
    QString problem;
    if (m_checked.contains(index))
        return problem;
    QByteArray bytes = inflate(index, &problem);
    // A load checks every entry before the handlers read them: the checked bytes wait for that
    // read instead of being inflated twice. The read budget already counts every entry whole.
    if (problem.isEmpty())
        m_checked.insert(index, std::move(bytes));
    return problem;
}

QByteArray Zip::inflate(qint64 index, QString *problem)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE)) {
        *problem = QStringLiteral("is corrupt: ") + QString::fromUtf8(zip_strerror(m_archive));
        return QByteArray();
    }
    // A folder entry yields no bytes and no problem, whatever size it declares.
    if ((stat.valid & ZIP_STAT_NAME) && stat.name && *stat.name
        && stat.name[std::strlen(stat.name) - 1] == '/')
        return QByteArray();
    // Open checked the sizes against the budget; this is for a budget raised since.
    if (stat.size > zip_uint64_t(MaxSize)) {
        *problem = QStringLiteral("declares more than 1 GiB");
        return QByteArray();
    }

    zip_file_t *file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file) {
        *problem = QStringLiteral("is corrupt: ") + QString::fromUtf8(zip_strerror(m_archive));
        return QByteArray();
    }
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    QString corrupt;
    qsizetype done = 0;
    // The buffer starts uninitialized, so it may be returned only when filled to the declared
    // size. An entry that ends early makes zip_fread return 0 and is reported as corrupt instead.
    while (done < bytes.size()) {
        const zip_int64_t n
            = zip_fread(file, bytes.data() + done, zip_uint64_t(bytes.size() - done));
        if (n < 0) {
            corrupt = QString::fromUtf8(zip_file_strerror(file));
            break;
        }
        if (n == 0) {
            corrupt = QStringLiteral("shorter than declared");
            break;
        }
        done += qsizetype(n);
    }
    if (corrupt.isEmpty()) {
        // The CRC is checked when the entry's end is reached, so read past the declared size.
        char probe;
        // For an entry that declares 100 bytes, the loop stops at 100 and this read must return 0.
        // One more byte means that the declared size was too small, and a negative result brings
        // errors found at the end, such as a wrong CRC.
        const zip_int64_t n = zip_fread(file, &probe, 1);
        if (n < 0)
            corrupt = QString::fromUtf8(zip_file_strerror(file));
        else if (n > 0)
            corrupt = QStringLiteral("longer than declared");
    }
    const int closed = zip_fclose(file);
    // The error of closing is used only when nothing failed before it, so the first cause is the
    // one reported.
    if (corrupt.isEmpty() && closed != 0)
        corrupt = libzipError(closed);
    if (!corrupt.isEmpty()) {
        *problem = QStringLiteral("is corrupt: ") + corrupt;
        return QByteArray();
    }
    return bytes;
}

QStringList Zip::entryNames() const
{
    QStringList names;
    if (!m_archive || m_mode != READ)
        return names;
    // Only exact repeats are dropped. Names that differ in letter case are listed separately, as
    // the exact search in locate can reach each of them.
    QSet<QString> seen;
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *stored = zip_get_name(m_archive, zip_uint64_t(i), 0);
        if (!stored || !*stored)
            continue;
        const QString name = QString::fromUtf8(stored);
        // A name stored twice is one entry: reads only ever find the first.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    return names;
}

// Answers from the archive's directory without inflating, so it is cheap for a large entry but
// does not tell whether the data is intact.
qint64 Zip::entrySize(const QString &fileName)
{
    if (!m_archive || m_mode != READ)
        return -1;
    QString name = fileName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty())
        return -1;
    const qint64 index = locate(name.toUtf8());
    if (index < 0)
        return -1;
    if (const char *stored = zip_get_name(m_archive, zip_uint64_t(index), 0))
        noteRead(QString::fromUtf8(stored));
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0
        || !(stat.valid & ZIP_STAT_SIZE))
        return -1;
    // The cap keeps a huge unsigned size from turning negative in the cast, where it could pass
    // for the -1 of a missing entry.
    return qint64(qMin<zip_uint64_t>(stat.size, zip_uint64_t(MaxSize) * 1024));
}

QString Zip::signature() const
{
    return m_signature;
}

void Zip::setSignature(const QString &signature)
{
    // Opening a file with the same content again emits nothing. Opening for writing does not come
    // through here, so the signature stays that of the last file opened for reading.
    if (m_signature == signature)
        return;
    m_signature = signature;
    emit signatureChanged();
}
