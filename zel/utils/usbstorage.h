#pragma once

#include "zel_utils_export.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace zel {

// The mount folder of the last mounted removable drive (a USB stick), empty without one; looked
// up at construction and once a second after. A drive is removable when the kernel says so of its
// disk (sysfs "removable") and it is no CD or DVD drive. Nothing here ejects a drive. Used from
// native code; GUI thread.
class ZEL_UTILS_EXPORT UsbStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)

public:
    // A mounted file system: its device ("/dev/sdb1") and the folder it is mounted on.
    struct Volume
    {
        QString device;
        QString rootPath;
    };
    using VolumeSource = std::function<QList<Volume>()>;

    explicit UsbStorage(QObject *parent = nullptr);
    // Reads sysfs below `root` ("/" in use) and takes the mounted volumes from `volumes`.
    UsbStorage(const QString &root, VolumeSource volumes, QObject *parent = nullptr);

    QString path() const { return m_path; }

    // The mounted volumes as the system lists them.
    static QList<Volume> mountedVolumes();

signals:
    void pathChanged();

private slots:
    void scan();

private:
    bool isRemovable(const QString &device) const;

    QString m_root;
    VolumeSource m_volumes;
    QString m_path;
    QTimer m_timer;
};

} // namespace zel
