#include "zel/platform/userfiles.h"

#include "zel/platform/platformlinux.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStringList>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zel {

namespace {

// More than a path of system links needs; a loop of root's links ends here.
constexpr int MaxLinksFollowed = 40;

class Descriptor
{
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    ~Descriptor() { reset(); }

    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

mode_t modeOf(QFileDevice::Permissions permissions)
{
    const uint bits = uint(permissions);
    return mode_t(((bits >> 12) & 7) << 6 | ((bits >> 4) & 7) << 3 | (bits & 7));
}

struct Owner
{
    bool known = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Owner invokingOwner()
{
    Owner owner;
    uint uid = 0;
    uint gid = 0;
    if (PlatformLinux::invokingUserIds(&uid, &gid)) {
        owner.known = true;
        owner.uid = uid_t(uid);
        owner.gid = gid_t(gid);
    }
    return owner;
}

// Sets owner and mode on what `fd` refers to: a folder or file just made here.
bool handOver(int fd, mode_t mode, const Owner &owner)
{
    if (owner.known && ::fchown(fd, owner.uid, owner.gid) != 0)
        return false;
    return ::fchmod(fd, mode) == 0;
}

QString withReason(const QString &path, int error)
{
    return QStringLiteral("%1: %2").arg(path, qt_error_string(error));
}

QString linkRefusal(const QString &path, const char *verb)
{
    return QStringLiteral("%1 is a symbolic link; not %2").arg(path, QString::fromLatin1(verb));
}

// False, with the error of the plain file operation on `path`.
bool failed(const QString &path, const QFileDevice &file, QString *error)
{
    *error = QStringLiteral("%1: %2").arg(path, file.errorString());
    return false;
}

// Whether only root can add, rename or remove entries of the folder: a link it holds was put
// there by root and stays where root put it.
bool onlyRootChanges(int folder)
{
    struct stat info = {};
    if (::fstat(folder, &info) != 0 || info.st_uid != 0)
        return false;
    return !(info.st_mode & (S_IWGRP | S_IWOTH)) || (info.st_mode & S_ISVTX);
}

// The folder `path` (absolute), opened without following a link that anyone but root could
// have made. With `create`, missing folders are made and handed to the invoking user, the last
// one with `lastMode`, the others with 0755.
int openFolder(const QString &path, bool create, mode_t lastMode, const char *verb, QString *error,
               int *failure = nullptr)
{
    int ignored = 0;
    int &code = failure ? *failure : ignored;
    code = 0;
    if (!QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("%1 is not an absolute path; not %2")
                     .arg(path, QString::fromLatin1(verb));
        return -1;
    }
    QStringList pending = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Descriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) {
        *error = withReason(QStringLiteral("/"), errno);
        return -1;
    }
    const Owner owner = create ? invokingOwner() : Owner();
    QString walked;
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QString name = pending.takeFirst();
        if (name == QLatin1String("."))
            continue;
        const QString here = walked + QLatin1Char('/') + name;
        const QByteArray encoded = QFile::encodeName(name);
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder.get(), encoded.constData(), flags);
        if (next < 0 && errno == ENOENT && create) {
            const bool last = pending.isEmpty();
            // Root's alone until it is handed over below.
            const bool made = ::mkdirat(folder.get(), encoded.constData(), 0700) == 0;
            if (!made && errno != EEXIST) {
                code = errno;
                *error = withReason(here, code);
                return -1;
            }
            next = ::openat(folder.get(), encoded.constData(), flags);
            if (next >= 0 && made && !handOver(next, last ? lastMode : 0755, owner)) {
                code = errno;
                *error = withReason(here, code);
                ::close(next);
                return -1;
            }
        }
        if (next < 0 && (errno == ELOOP || errno == ENOTDIR)) {
            struct stat info = {};
            if (::fstatat(folder.get(), encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                code = errno;
                *error = withReason(here, code);
                return -1;
            }
            if (!S_ISLNK(info.st_mode)) {
                *error = QStringLiteral("%1 is not a folder; not %2")
                             .arg(here, QString::fromLatin1(verb));
                return -1;
            }
            if (info.st_uid != 0 || !onlyRootChanges(folder.get())
                || ++linksFollowed > MaxLinksFollowed) {
                *error = linkRefusal(here, verb);
                return -1;
            }
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlinkat(folder.get(), encoded.constData(), target.data(),
                                                size_t(target.size()));
            if (length <= 0 || length >= target.size()) {
                *error = withReason(here, length < 0 ? errno : ENAMETOOLONG);
                return -1;
            }
            target.truncate(length);
            const QString resolved = QFile::decodeName(target);
            if (resolved.startsWith(QLatin1Char('/'))) {
                folder.reset(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                walked.clear();
            }
            pending = resolved.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
            continue;
        }
        if (next < 0) {
            code = errno;
            *error = withReason(here, code);
            return -1;
        }
        folder.reset(next);
        walked = here;
    }
    return folder.release();
}

// The folder of `path`, opened as openFolder opens it, and the file's name in it.
int openParent(const QString &path, const char *verb, QByteArray *name, QString *error,
               int *failure = nullptr)
{
    const QFileInfo info(path);
    *name = QFile::encodeName(info.fileName());
    return openFolder(info.absolutePath(), false, 0, verb, error, failure);
}

// Whether what stands at `name` in `folder` may stay or be replaced by a file: nothing, or a
// file. A link, or anything else, is refused.
bool replaceable(int folder, const QByteArray &name, const QString &path, QString *error)
{
    struct stat existing = {};
    if (::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return true;
        *error = withReason(path, errno);
        return false;
    }
    if (S_ISLNK(existing.st_mode)) {
        *error = linkRefusal(path, "written");
        return false;
    }
    if (!S_ISREG(existing.st_mode)) {
        *error = QStringLiteral("%1 is not a file; not written").arg(path);
        return false;
    }
    return true;
}

} // namespace

bool UserFiles::guarded()
{
    if (::geteuid() != 0)
        return false;
    bool ok = false;
    const uint uid = qEnvironmentVariable("PKEXEC_UID").toUInt(&ok);
    return ok && uid != 0;
}

bool UserFiles::makeFolder(const QString &path, QFileDevice::Permissions mode, QString *error)
{
    if (!guarded()) {
        // Every folder made here gets `mode` from the start, the missing ones above too: a
        // folder made with the umask's mode and narrowed afterwards could be entered meanwhile.
        QStringList missing;
        for (QString folder = QFileInfo(path).absoluteFilePath(); !QFileInfo(folder).isDir();
             folder = QFileInfo(folder).absolutePath()) {
            if (!missing.isEmpty() && missing.last() == folder)
                break;
            missing.append(folder);
        }
        while (!missing.isEmpty()) {
            const QString folder = missing.takeLast();
            if (!QDir().mkdir(folder, mode) && !QFileInfo(folder).isDir()) {
                *error = QStringLiteral("%1: could not make the folder").arg(path);
                return false;
            }
        }
        return true;
    }
    const int folder = openFolder(path, true, modeOf(mode), "written", error);
    if (folder < 0)
        return false;
    ::close(folder);
    return true;
}

bool UserFiles::createEmpty(const QString &path, QFileDevice::Permissions mode, QString *error)
{
    if (!guarded()) {
        if (QFileInfo::exists(path))
            return true;
        QFile file(path);
        // The mode at creation: a file made first and narrowed afterwards could be opened by
        // anyone in between.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, mode))
            return QFileInfo::exists(path) || failed(path, file, error);
        return true;
    }
    QByteArray name;
    Descriptor folder(openParent(path, "written", &name, error));
    if (!folder.valid())
        return false;
    Descriptor file(::openat(folder.get(), name.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.valid()) {
        if (handOver(file.get(), modeOf(mode), invokingOwner()))
            return true;
        *error = withReason(path, errno);
        return false;
    }
    if (errno != EEXIST) {
        *error = withReason(path, errno);
        return false;
    }
    return replaceable(folder.get(), name, path, error);
}

bool UserFiles::write(const QString &path, const QByteArray &data, QFileDevice::Permissions mode,
                      QString *error)
{
    if (!guarded()) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return failed(path, file, error);
        file.setPermissions(mode);
        file.write(data);
        if (!file.commit())
            return failed(path, file, error);
        return true;
    }
    QByteArray name;
    Descriptor folder(openParent(path, "written", &name, error));
    if (!folder.valid())
        return false;
    if (!replaceable(folder.get(), name, path, error))
        return false;
    // A fresh name that nothing can be planted on beforehand (O_EXCL), renamed into place only
    // once it is whole, the user's, and has its mode: rename replaces a name, it follows nothing.
    QByteArray temporary;
    Descriptor file;
    for (int attempt = 0; attempt < 16 && !file.valid(); ++attempt) {
        temporary
            = '.' + name + '.' + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        file.reset(::openat(folder.get(), temporary.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.valid() && errno != EEXIST)
            break;
    }
    if (!file.valid()) {
        *error = withReason(path, errno);
        return false;
    }
    const auto fail = [&](int reason) {
        ::unlinkat(folder.get(), temporary.constData(), 0);
        *error = withReason(path, reason);
        return false;
    };
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t written
            = ::write(file.get(), data.constData() + done, size_t(data.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : EIO);
        done += written;
    }
    if (::fsync(file.get()) != 0 || !handOver(file.get(), modeOf(mode), invokingOwner()))
        return fail(errno);
    file.reset();
    if (::renameat(folder.get(), temporary.constData(), folder.get(), name.constData()) != 0)
        return fail(errno);
    ::fsync(folder.get());
    return true;
}

bool UserFiles::restrictFolder(const QString &path, QFileDevice::Permissions removed,
                               QString *error)
{
    if (!guarded()) {
        const QFileDevice::Permissions current = QFile::permissions(path);
        if (!(current & removed))
            return true;
        if (QFile::setPermissions(path, current & ~removed))
            return true;
        *error = QStringLiteral("%1: could not change its permissions").arg(path);
        return false;
    }
    Descriptor folder(openFolder(path, false, 0, "changed", error));
    if (!folder.valid())
        return false;
    struct stat info = {};
    if (::fstat(folder.get(), &info) != 0) {
        *error = withReason(path, errno);
        return false;
    }
    const mode_t kept = (info.st_mode & 07777) & ~modeOf(removed);
    if (kept != (info.st_mode & 07777) && ::fchmod(folder.get(), kept) != 0) {
        *error = withReason(path, errno);
        return false;
    }
    return true;
}

bool UserFiles::read(const QString &path, QByteArray *data, QString *error)
{
    error->clear();
    data->clear();
    if (!guarded()) {
        QFile file(path);
        if (!file.exists())
            return false;
        if (!file.open(QIODevice::ReadOnly))
            return failed(path, file, error);
        *data = file.readAll();
        return true;
    }
    QByteArray name;
    int failure = 0;
    Descriptor folder(openParent(path, "read", &name, error, &failure));
    if (!folder.valid()) {
        // No folder, no file.
        if (failure == ENOENT)
            error->clear();
        return false;
    }
    // Not blocked by a pipe planted in the file's place.
    Descriptor file(
        ::openat(folder.get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        if (errno == ELOOP)
            *error = linkRefusal(path, "read");
        else if (errno != ENOENT)
            *error = withReason(path, errno);
        return false;
    }
    struct stat opened = {};
    if (::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        *error = QStringLiteral("%1 is not a file; not read").arg(path);
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error = withReason(path, errno);
            data->clear();
            return false;
        }
        if (got == 0)
            return true;
        data->append(buffer, got);
    }
}

void UserFiles::actAsInvokingUserOnThisThread()
{
    if (!guarded())
        return;
    Owner owner = invokingOwner();
    if (!owner.known) {
        // A uid that names no user still gets no more than that uid may reach, in no group.
        owner.uid = uid_t(qEnvironmentVariable("PKEXEC_UID").toUInt());
        owner.gid = gid_t(65534);
    }
    // The raw calls change this thread alone; glibc's wrappers of setgroups would change every
    // thread of the process.
    ::syscall(SYS_setgroups, 0, nullptr);
    ::setfsgid(owner.gid);
    ::setfsuid(owner.uid);
}

} // namespace zel
