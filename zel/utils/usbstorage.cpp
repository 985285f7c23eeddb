#include "zel/utils/usbstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace zel {

UsbStorage::UsbStorage(QObject *parent)
    : UsbStorage(QStringLiteral("/"), &UsbStorage::mountedVolumes, parent)
{
}

UsbStorage::UsbStorage(const QString &root, VolumeSource volumes, QObject *parent)
    : QObject(parent)
    , m_root(root)
    , m_volumes(std::move(volumes))
{
    m_timer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &UsbStorage::scan);
    m_timer.start(1000);
    scan();
}

QList<UsbStorage::Volume> UsbStorage::mountedVolumes()
{
    QList<Volume> volumes;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : mounted)
        volumes.append({ QString::fromLocal8Bit(info.device()), info.rootPath() });
    return volumes;
}

bool UsbStorage::isRemovable(const QString &device) const
{
    if (!device.startsWith(QLatin1String("/dev/")))
        return false;
    // /dev/disk/by-… names are links to the kernel's own name.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    const QString name = QFileInfo(canonical.isEmpty() ? device : canonical).fileName();
    if (name.isEmpty())
        return false;
    const QDir block(m_root + QStringLiteral("/sys/block"));
    // A whole-disk file system has the disk's own name; a partition is a folder of its disk.
    QString disk;
    if (block.exists(name)) {
        disk = name;
    } else {
        const QStringList disks = block.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &candidate : disks) {
            if (QFileInfo(block.filePath(candidate + QLatin1Char('/') + name)).isDir()) {
                disk = candidate;
                break;
            }
        }
    }
    if (disk.isEmpty())
        return false;
    const auto read = [&](const QString &file) {
        QFile attribute(block.filePath(disk + QLatin1Char('/') + file));
        return attribute.open(QIODevice::ReadOnly) ? attribute.readAll().trimmed() : QByteArray();
    };
    // CD and DVD drives (SCSI type 5) are removable too, but they are no storage to write to.
    return read(QStringLiteral("removable")) == "1" && read(QStringLiteral("device/type")) != "5";
}

void UsbStorage::scan()
{
    QString candidate;
    const QList<Volume> volumes = m_volumes ? m_volumes() : QList<Volume>();
    for (const Volume &volume : volumes) {
        if (isRemovable(volume.device))
            candidate = volume.rootPath;
    }
    if (candidate == m_path)
        return;
    m_path = candidate;
    emit pathChanged();
}

} // namespace zel
