#pragma once

// A small file system for tests of what happens when the disk fills up or turns read-only: a
// tmpfs of a given size mounted on a fresh folder. Only in a mount namespace of the test's own
// (zel_add_test's PRIVATE_MOUNTS option), so that nothing outside the test sees the mount; run
// elsewhere, isValid() is false and errorString() says why.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace ztest {

class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (QFileInfo(QStringLiteral("/proc/self/ns/mnt")).symLinkTarget()
            == QFileInfo(QStringLiteral("/proc/1/ns/mnt")).symLinkTarget()) {
            m_error = QStringLiteral("not in a mount namespace of its own (unshare -m)");
            return;
        }
        if (!m_folder.isValid()) {
            m_error = m_folder.errorString();
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0777";
        if (::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0,
                    options.constData())
            != 0) {
            m_error = QString::fromLocal8Bit(strerror(errno));
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isValid() const { return m_mounted; }
    QString errorString() const { return m_error; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Takes the last free block with dd, which ends on "No space left on device".
    bool fill()
    {
        QProcess dd;
        dd.start(QStringLiteral("dd"),
                 { QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + fillPath(),
                   QStringLiteral("bs=4096"), QStringLiteral("oflag=append"),
                   QStringLiteral("conv=notrunc") });
        if (!dd.waitForFinished(60000))
            return false;
        return QString::fromLocal8Bit(dd.readAllStandardError())
                       .contains(QLatin1String("No space left on device"))
                && freeBytes() == 0;
    }
    // Gives back what fill() took.
    bool free() { return !QFile::exists(fillPath()) || QFile::remove(fillPath()); }
    qint64 freeBytes() const
    {
        struct statvfs info = {};
        if (::statvfs(QFile::encodeName(path()).constData(), &info) != 0)
            return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }
    // Remounts read-only (EROFS for every write) or writable again.
    bool setReadOnly(bool readOnly)
    {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", QFile::encodeName(path()).constData(), "tmpfs", flags, nullptr)
                == 0;
    }

private:
    QString fillPath() const { return m_folder.filePath(QStringLiteral(".fill")); }

    QTemporaryDir m_folder;
    QString m_error;
    bool m_mounted = false;
};

} // namespace ztest
