/*
 * Offers helpers for paths and URLs, for loading and saving files, for thinning backups and for
 * asking the desktop to show a file. save() and saveJson() pass through saveBinary(), which like
 * secureSave() hands regular files to writeAndReplace(): the data goes to a temporary file that is
 * then renamed over the target, so a reader finds the old content or the new, not a mixture.
 * Failed loads come back as empty or null values with a debug message, whereas these saves return
 * false and log why. POSIX calls are used where mode, owner, syncing or timestamps must be
 * controlled exactly. No state is kept between calls.
 */
#include "zel/utils/file.h"

#include "zel/utils/csvwriter.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QDesktopServices>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zel {

namespace {

    // The names of the plain, visible files directly inside `path`.
    QFileInfoList plainFiles(const QString &path)
    {
        // Unsorted, because callers either do not depend on the order or sort by their own key. A
        // missing folder gives an empty list.
        return QDir(path).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    }

} // namespace

File::File(QObject *parent)
    : QObject(parent)
{
}

QString File::applicationPath()
{
    return QCoreApplication::applicationDirPath();
}

QString File::appConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString File::documentsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString File::userConfigPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::ConfigLocation);
}

QString File::readOnlyConfigLocation()
{
    // The list runs from the highest priority to the lowest, the user's own folder first, so the
    // last entry is a system-wide one: typically /etc/xdg on Linux.
    const QStringList locations =
            QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return locations.isEmpty() ? QString() : locations.last();
}

void File::dumpStandardPaths()
{
    const QMetaEnum locations = QMetaEnum::fromType<QStandardPaths::StandardLocation>();
    for (int i = 0; i < locations.keyCount(); ++i) {
        const auto location = QStandardPaths::StandardLocation(locations.value(i));
        qInfo() << locations.key(i) << QStandardPaths::standardLocations(location);
    }
}

QString File::toNativeSeparators(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString File::fromNativeSeparators(const QString &path)
{
    return QDir::fromNativeSeparators(path);
}

QString File::filePath(const QString &localPath)
{
    // On Unix this changes nothing, and a backslash stays an ordinary character of the name.
    return QDir::fromNativeSeparators(localPath);
}

QString File::fileName(const QString &localPath)
{
    return QFileInfo(filePath(localPath)).fileName();
}

QString File::fileDirectory(const QString &localPath)
{
    // Works on the text alone, so the file need not exist: "/data/a.txt" gives "/data", and a bare
    // "a.txt" gives ".".
    return QFileInfo(filePath(localPath)).path();
}

QString File::urlScheme(const QUrl &url)
{
    return url.scheme();
}

QString File::urlPath(const QUrl &url)
{
    return url.path(QUrl::FullyDecoded);
}

QString File::urlToPath(const QUrl &url)
{
    // Qt opens resources under a colon path, so "qrc:/img/a.png" becomes ":/img/a.png". Of the
    // other URLs only local files have a path here; an http URL gives an empty string.
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path(QUrl::FullyDecoded);
    return url.toLocalFile();
}

QUrl File::pathToUrl(const QString &localPath)
{
    return QUrl::fromLocalFile(filePath(localPath));
}

QUrl File::resolveUrl(const QUrl &base, const QUrl &relative)
{
    return base.resolved(relative);
}

bool File::exists(const QString &fileName)
{
    // True for folders as well; a link counts only if what it points to exists.
    return QFileInfo::exists(fileName);
}

bool File::dirExists(const QString &dirName)
{
    return QFileInfo(dirName).isDir();
}

qint64 File::fileSize(const QString &path)
{
    const QFileInfo info(path);
    // -1 stands for a missing path or a folder, which keeps them apart from an empty file with
    // size 0.
    return info.isFile() ? info.size() : -1;
}

QString File::indent(const QString &text, const QString &indent)
{
    // Every piece between line breaks gets the indent, including the empty one after a final
    // break: "a\n" indented by two spaces ends in a line of two spaces.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(indent);
    return lines.join(QLatin1Char('\n'));
}

QString File::load(const QString &path)
{
    return QString::fromUtf8(loadBinary(path));
}

// An unreadable file and an empty one both give an empty array; a caller that must tell them apart
// can use fileSize().
QByteArray File::loadBinary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().nospace() << "zel::File::loadBinary " << path << " Error: "
                           << qUtf8Printable(file.errorString());
        return QByteArray();
    }
    return file.readAll();
}

QJsonValue File::loadJson(const QString &path)
{
    const QByteArray bytes = loadBinary(path);
    // Stops here so that a file that could not be opened is not reported a second time as a parse
    // error.
    if (bytes.isEmpty())
        return QJsonValue::Null;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        qDebug().nospace() << "zel::File::loadJson " << path << " Error: "
                           << qUtf8Printable(error.errorString());
        return QJsonValue::Null;
    }
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue::Null;
}

bool File::save(const QString &path, const QString &data, bool sync_to_disk)
{
    return saveBinary(path, data.toUtf8(), sync_to_disk);
}

namespace {

    QString systemError(int code)
    {
        return QString::fromLocal8Bit(strerror(code));
    }

    // Writes `data` to `temporary` (created fresh, beside the target so that the rename stays
    // on one file system), taking over the mode and owner of the file at `target` where there
    // is one, and renames it over `target`. Messages name `shown`. A temporary file that could
    // not be written completely is removed; one that could not be renamed is kept when
    // `keepOnRenameFailure` (its content is then the only copy) and removed otherwise.
    bool writeAndReplace(const QString &target, const QString &temporary, const QByteArray &data,
                         bool syncToDisk, bool keepOnRenameFailure, const char *caller,
                         const QString &shown, const char *renameCaller)
    {
        const QByteArray targetName = QFile::encodeName(target);
        const QByteArray temporaryName = QFile::encodeName(temporary);
        // Zeroed and filled by stat; its mode and owner are used only when the target is a regular
        // file.
        struct stat old = {};
        const bool hadTarget = ::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode);
        ::unlink(temporaryName.constData());
        // The mask drops the file type and keeps the permission and set-id bits: 0100640 gives
        // 0640. A new file asks for 0666, which a umask of 022 reduces to 0644.
        const mode_t mode = hadTarget ? (old.st_mode & 07777) : 0666;
        // O_EXCL makes the call fail if something has reappeared under the temporary name since
        // the unlink, rather than writing into it.
        const int fd = ::open(temporaryName.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, mode);
        if (fd < 0) {
            qWarning() << caller << shown << "Error opening file:" << systemError(errno);
            return false;
        }
        // Takes the error code as an argument because close and unlink may overwrite errno before
        // the message is built.
        const auto failed = [&](const char *what, int code) {
            ::close(fd);
            ::unlink(temporaryName.constData());
            qWarning() << caller << shown << what << systemError(code);
            return false;
        };
        if (hadTarget) {
            // The owner first: fchown clears the set-id bits that fchmod then restores. Only
            // root may give a file away; anyone else keeps their own.
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
                return failed("Error keeping the owner:", errno);
            // The umask has already reduced the mode given to open: 0664 under a umask of 022 was
            // created as 0644, and this restores it in full.
            if (::fchmod(fd, mode) != 0)
                return failed("Error keeping the mode:", errno);
        }
        qint64 done = 0;
        // One call may accept only part of the data, so the loop continues from what was taken. An
        // interrupted call is repeated, and a call that takes nothing without setting errno is
        // reported as a full disk.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return failed("Error while writing file:", n < 0 ? errno : ENOSPC);
            done += n;
        }
        // The content must be on the device before the rename; otherwise a power cut could leave
        // the target's name on an incomplete file.
        if (syncToDisk && ::fsync(fd) != 0)
            return failed("Error while flushing", errno);
        // Some file systems report a failed write only at close. The lambda is not used here,
        // since it would close the descriptor a second time.
        if (::close(fd) != 0) {
            const int code = errno;
            ::unlink(temporaryName.constData());
            qWarning() << caller << shown << "Error while flushing" << systemError(code);
            return false;
        }
        // rename(2) replaces the target in one step; QFile::rename would refuse an existing
        // target, and removing it first leaves a moment without the file.
        if (::rename(temporaryName.constData(), targetName.constData()) != 0) {
            // Saved first, because the unlink below may change errno.
            const int code = errno;
            if (!keepOnRenameFailure)
                ::unlink(temporaryName.constData());
            qWarning() << renameCaller << target << "Failed to move newly written file:"
                       << systemError(code);
            return false;
        }
        if (syncToDisk) {
            // The rename itself reaches the disk with the folder.
            const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
            const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        return true;
    }

} // namespace

bool File::saveBinary(const QString &path, const QByteArray &data, bool sync_to_disk)
{
    // A device or a pipe is written in place: renaming over it would replace the node.
    const QFileInfo info(path);
    // Refused up front, with the message the system itself has for opening a folder to write.
    if (info.isDir()) {
        qWarning() << "zel::File::saveBinary" << path << "Error opening file:"
                   << systemError(EISDIR);
        return false;
    }
    if (info.exists() && !info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            qWarning() << "zel::File::saveBinary" << path << "Error opening file:"
                       << file.errorString();
            return false;
        }
        // QFile buffers writes, so an error may show only in the flush; both results are needed.
        if (file.write(data) != data.size() || !file.flush()) {
            qWarning() << "zel::File::saveBinary" << path << "Error while writing file:"
                       << file.errorString();
            return false;
        }
        return true;
    }
    // The temporary name depends only on the path, so two saves of the same path must not overlap.
    // The false after the sync flag has the temporary file removed if the rename fails.
    return writeAndReplace(path, path + QLatin1String(".new"), data, sync_to_disk, false,
                           "zel::File::saveBinary", path, "zel::File::saveBinary");
}

bool File::saveJson(const QString &path, const QJsonValue &json)
{
    QJsonDocument document;
    if (json.isObject()) {
        document.setObject(json.toObject());
    } else if (json.isArray()) {
        document.setArray(json.toArray());
    } else {
        // Writing an empty document would destroy what the file held.
        qCritical() << "JSON stored to" << path << "is not an object or an array";
        // Returns before the target is touched. A null from a failed loadJson() that is passed
        // back here therefore cannot wipe the file.
        return false;
    }
    return saveBinary(path, document.toJson(QJsonDocument::Indented), true);
}

bool File::secureSave(const QString &path, const QString &data)
{
    const QString temporary = path + QLatin1String(".new");
    // The second true keeps the ".new" file when the rename fails, so the new content can still be
    // recovered from it; messages about writing name that file.
    return writeAndReplace(path, temporary, data.toUtf8(), true, true, "zel::File::saveBinary",
                           temporary, "zel::File::secureSave");
}

bool File::saveCsv(const QString &path, const QVariant &data, const QVariantMap &metaData)
{
    CsvWriter writer;
    writer.setClear(true);
    writer.setFileName(QUrl::fromLocalFile(path));
    // Only an item model is exported; it must arrive as a QObject pointer inside the variant.
    const QAbstractItemModel *model = qobject_cast<QAbstractItemModel *>(data.value<QObject *>());
    if (model) {
        const QHash<int, QByteArray> roleNames = model->roleNames();
        const QVariantMap headers = metaData.value(QStringLiteral("headers")).toMap();
        QList<int> roles;
        QVariantList headings;
        // Expects role numbers to run from 0 without gaps, since it counts down from the number of
        // roles. Roles 0, 1 and 2 named a, b and c give the columns c, b, a.
        for (int role = int(roleNames.size()) - 1; role >= 0; --role) {
            roles.append(role);
            const QString name = QString::fromLatin1(roleNames.value(role));
            // The "headers" map goes from role name to column title; a role without an entry keeps
            // its own name as the title.
            const auto heading = headers.constFind(name);
            headings.append(heading != headers.constEnd() ? heading->toString() : name);
        }
        writer.writeRow(headings);
        for (int row = 0; row < model->rowCount(); ++row) {
            // Each role of column 0 becomes one field, in the same order as the headings; further
            // model columns are not read.
            const QModelIndex index = model->index(row, 0);
            QVariantList line;
            line.reserve(roles.size());
            for (int role : std::as_const(roles))
                line.append(model->data(index, role));
            writer.writeRow(line);
        }
    }
    writer.close();
    return true;
}

bool File::saveXlsx(const QString &path, const QVariant &data, const QVariantMap &metaData)
{
    Q_UNUSED(path)
    Q_UNUSED(data)
    Q_UNUSED(metaData)
    qWarning() << "zel::File::saveXlsx" << "Is deprecated in this version of LibZEL";
    return false;
}

bool File::createFolder(const QString &path)
{
    // Creates missing parents too, and succeeds when the folder is already there.
    return QDir().mkpath(path);
}

bool File::copyFile(const QString &src, const QString &dst)
{
    // QFile::copy does not overwrite: an existing destination makes this false and stays as it
    // was.
    return QFile::copy(src, dst);
}

// Copies the visible files directly inside the folder, without its subfolders. One that fails, for
// instance because the name is taken in the destination, makes the result false but does not stop
// the others.
bool File::copyPath(const QString &src, const QString &dst)
{
    if (!QFileInfo(src).isDir())
        return false;
    QDir().mkpath(dst);
    bool allCopied = true;
    const QString separator = QDir::separator();
    for (const QFileInfo &info : plainFiles(src)) {
        if (!QFile::copy(src + separator + info.fileName(), dst + separator + info.fileName()))
            allCopied = false;
    }
    return allCopied;
}

QStringList File::listFiles(const QString &path)
{
    QStringList names;
    for (const QFileInfo &info : plainFiles(path))
        names.append(info.fileName());
    // Compares by character code, so "B" comes before "a" and "log10" before "log2".
    std::sort(names.begin(), names.end());
    return names;
}

// Goes one past the highest number in use and fills no gaps: with "run-1.csv" and "run-7.csv" the
// answer is "run-8.csv". A middle part that is not a number counts as 0, so a folder without
// matches gives 1. The name is not reserved, and the caller has to create the file.
QString File::findAvailableFilename(const QString &path, const QString &prefix,
                                    const QString &suffix)
{
    qint64 highest = 0;
    for (const QFileInfo &info : plainFiles(path)) {
        const QString name = info.fileName();
        // The length check keeps prefix and suffix from sharing characters: with "aa" for both,
        // the name "aaa" matches each end but leaves a middle of length -1.
        if (name.size() < prefix.size() + suffix.size() || !name.startsWith(prefix)
            || !name.endsWith(suffix)) {
            continue;
        }
        const qint64 number =
                QStringView(name).mid(prefix.size(), name.size() - prefix.size() - suffix.size())
                        .toLongLong();
        highest = std::max(highest, number);
    }
    return path + QLatin1Char('/') + prefix + QString::number(highest + 1) + suffix;
}

void File::remove(const QString &path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link: following it would empty the folder it names.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else
        QFile::remove(path);
}

QString File::backupName(const QString &baseName, const QString &suffix, const QDateTime &time)
{
    // rotateBackups() recognises backups by exactly this shape, eight digits, an underscore and
    // six digits, so the two must change together.
    return baseName + QLatin1Char('.') + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) + suffix;
}

// Thins backups by age, judged by modification time and not by the name. Everything from the last
// day stays; beyond that, files are kept at least an hour apart, after a week a day apart and
// after 30 days a week apart. Returns how many were picked for removal.
int File::rotateBackups(const QDir &path, const QString &baseName, const QString &suffix,
                        const QDateTime &now)
{
    const QDateTime dayLimit = now.addDays(-1);
    const QDateTime weekLimit = now.addDays(-7);
    const QDateTime monthLimit = now.addDays(-30);
    const QDateTime yearLimit = now.addYears(-1);

    // Only names that backupName makes for this base: "Reactor" must not thin "Reactor.A".
    const QRegularExpression backup(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(baseName) + QStringLiteral("\\.\\d{8}_\\d{6}")
            + QRegularExpression::escape(suffix)));

    struct Backup
    {
        QString path;
        QDateTime modified;
    };
    QList<Backup> backups;
    for (const QFileInfo &info : plainFiles(path.path())) {
        if (backup.match(info.fileName()).hasMatch())
            backups.append({ info.filePath(), info.lastModified() });
    }
    std::stable_sort(backups.begin(), backups.end(), [](const Backup &a, const Backup &b) {
        return a.modified < b.modified;
    });

    int deleted = 0;
    QDateTime previous;
    for (const Backup &file : std::as_const(backups)) {
        bool remove;
        // Until a first file is kept only the one-year limit applies. Later files are no older
        // than the kept one, so the limit needs no further check.
        if (!previous.isValid()) {
            remove = file.modified < yearLimit;
        } else {
            const qint64 gap = previous.msecsTo(file.modified);
            // The gaps are a week, a day and an hour in milliseconds. The age limits overlap, so
            // the widest gap that applies decides: at 40 days old, a file two days after the last
            // kept one goes, although it passes the day and hour rules.
            remove = (file.modified < monthLimit && gap < 604800000)
                    || (file.modified < weekLimit && gap < 86400000)
                    || (file.modified < dayLimit && gap < 3600000);
        }
        if (remove) {
            QFile::remove(file.path);
            ++deleted;
        } else {
            // Only a kept file becomes the reference. Were each file measured against its direct
            // neighbour, a run of half-hourly backups would lose all but its first; this way one
            // per hour survives.
            previous = file.modified;
        }
    }
    return deleted;
}

void File::touch(const QString &filePath, const QDateTime &mtime)
{
    // Creates a missing file but does not truncate, so existing content stays.
    const int fd = ::open(QFile::encodeName(filePath).constData(), O_WRONLY | O_CREAT | O_CLOEXEC,
                          0666);
    if (fd < 0) {
        qWarning() << "zel::File::touch" << "CreateFileW" << errno << filePath;
        return;
    }
    const qint64 msecs = mtime.toMSecsSinceEpoch();
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(msecs / 1000);
    times[1].tv_nsec = long(msecs % 1000) * 1000000;
    // Times before 1970 give a negative remainder, which futimens rejects. -1500 ms starts as -1 s
    // and -500000000 ns and becomes -2 s and 500000000 ns, the same moment.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000;
    }
    if (::futimens(fd, times) != 0)
        qWarning() << "zel::File::touch" << "SetFileTime" << errno;
    ::close(fd);
}

// Runs the file at this path as a shell script and blocks the calling thread, without a time
// limit, until it ends. True only if it started, did not crash and exited with 0.
bool File::update(const QString &path)
{
    qInfo() << "Updating firmware to " << path;
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    // Passed as a single argument, so spaces in the path do not split it.
    process.setArguments({ path });
    qDebug() << "zel::File::update" << "Running "
             << (process.program() + QLatin1Char(' ') + path);
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void File::openFolderAndSelect(const QString &path)
{
    const QFileInfo info(toNativeSeparators(path));
    // Worked out first because both fallbacks open it: without a session bus, and when the file
    // manager answers with an error. The folder then opens with nothing selected.
    const QUrl folder = QUrl::fromLocalFile(info.absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) }
         << QString();
    // Asynchronous: a file manager that is slow to start must not freeze the window.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The reply arrives after this function has returned, so the folder is captured by value. The
    // watcher deletes itself through deleteLater because it is still emitting its own signal; its
    // parent, the application, covers the case where no reply comes before exit.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher *finished) {
                         if (finished->isError())
                             QDesktopServices::openUrl(folder);
                         finished->deleteLater();
                     });
}

} // namespace zel
