#pragma once

#include "zel_utils_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The file-system toolbox: paths and URLs, whole-file reads and writes (text, bytes, JSON), a
// crash-safe save, CSV export of a list model, folder operations, timestamped backups and their
// thinning, modification times, update scripts and "show in folder". Every operation is static
// and stateless, for native callers; QML reaches the same operations through the singleton File,
// one per engine, owned by it. Failures are results (false, empty, null) and log lines; nothing
// throws. Blocking I/O on the caller's thread.
class ZEL_UTILS_EXPORT File : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE explicit File(QObject *parent = nullptr);

    // Paths and URLs
    Q_INVOKABLE static QString applicationPath();
    Q_INVOKABLE static QString appConfigPath();
    Q_INVOKABLE static QString documentsPath();
    Q_INVOKABLE static QString userConfigPath();
    // The machine-wide configuration folder: the last of the generic configuration folders.
    Q_INVOKABLE static QString readOnlyConfigLocation();
    Q_INVOKABLE static void dumpStandardPaths();
    Q_INVOKABLE static QString toNativeSeparators(const QString &path);
    Q_INVOKABLE static QString fromNativeSeparators(const QString &path);
    Q_INVOKABLE static QString filePath(const QString &localPath);
    Q_INVOKABLE static QString fileName(const QString &localPath);
    Q_INVOKABLE static QString fileDirectory(const QString &localPath);
    Q_INVOKABLE static QString urlScheme(const QUrl &url);
    Q_INVOKABLE static QString urlPath(const QUrl &url);
    // A "qrc" URL becomes a resource path (":/…"), any other its local file path.
    Q_INVOKABLE static QString urlToPath(const QUrl &url);
    Q_INVOKABLE static QUrl pathToUrl(const QString &localPath);
    Q_INVOKABLE static QUrl resolveUrl(const QUrl &base, const QUrl &relative);
    Q_INVOKABLE static bool exists(const QString &fileName);
    Q_INVOKABLE static bool dirExists(const QString &dirName);
    // The size in bytes of the plain file at `path`; -1 where there is none (a folder counts
    // as none), so that a reader can refuse a file before reading it.
    Q_INVOKABLE static qint64 fileSize(const QString &path);
    // `indent` in front of every line of `text`, empty lines and the last one included.
    Q_INVOKABLE static QString indent(const QString &text, const QString &indent);

    // Reading and writing. A save writes `path`.new beside the file and renames it over `path`,
    // so that a full disk or a crash leaves the old content, never a part of it; the new file
    // keeps the old one's mode and owner, and nothing is left behind when the write fails.
    // `sync_to_disk` puts the bytes and the rename on the disk before the save returns. Devices
    // and pipes are written in place.
    Q_INVOKABLE static QString load(const QString &path);
    Q_INVOKABLE static QByteArray loadBinary(const QString &path);
    // The top-level object or array; null for empty, unreadable or invalid files and for any
    // other document.
    Q_INVOKABLE static QJsonValue loadJson(const QString &path);
    Q_INVOKABLE static bool save(const QString &path, const QString &data, bool sync_to_disk = true);
    Q_INVOKABLE static bool saveBinary(const QString &path, const QByteArray &data,
                                       bool sync_to_disk = true);
    // An object or array as indented JSON; any other value is refused (critical line, false) and
    // leaves an existing file as it was.
    Q_INVOKABLE static bool saveJson(const QString &path, const QJsonValue &json);
    // Writes `path`.new, synced to the disk, then renames it over `path` in one step, so that a
    // crash leaves either the old or the new content at `path`, never a part or nothing. When
    // only the rename fails, the ".new" file keeps the new content.
    Q_INVOKABLE static bool secureSave(const QString &path, const QString &data);
    // The list model in `data` as CSV, highest role first, headings from metaData["headers"].
    Q_INVOKABLE static bool saveCsv(const QString &path, const QVariant &data,
                                    const QVariantMap &metaData = QVariantMap());
    // Refused: always false.
    Q_INVOKABLE static bool saveXlsx(const QString &path, const QVariant &data,
                                     const QVariantMap &metaData = QVariantMap());

    // Folders, copying, listing and removal
    Q_INVOKABLE static bool createFolder(const QString &path);
    Q_INVOKABLE static bool copyFile(const QString &src, const QString &dst);
    // The plain files directly inside `src` into `dst`, never overwriting.
    Q_INVOKABLE static bool copyPath(const QString &src, const QString &dst);
    Q_INVOKABLE static QStringList listFiles(const QString &path);
    // path/prefix<highest number found + 1>suffix
    Q_INVOKABLE static QString findAvailableFilename(const QString &path, const QString &prefix,
                                                     const QString &suffix);
    Q_INVOKABLE static void remove(const QString &path);

    // Backups and timestamps
    Q_INVOKABLE static QString backupName(const QString &baseName, const QString &suffix,
                                          const QDateTime &time);
    // Deletes backups named backupName(baseName, suffix, …) so that the kept ones thin out with
    // age; the number of deletions attempted.
    static int rotateBackups(const QDir &path, const QString &baseName, const QString &suffix,
                             const QDateTime &now);
    // Creates the file when missing and sets its modification time; the access time stays.
    Q_INVOKABLE static void touch(const QString &filePath, const QDateTime &mtime);

    // Shell
    // Runs /bin/sh with `path` as its one argument; true for exit status 0.
    Q_INVOKABLE static bool update(const QString &path);
    // Asks the desktop's file manager to show `path` selected in its folder; opens the folder
    // when no file manager answers. Returns at once.
    Q_INVOKABLE static void openFolderAndSelect(const QString &path);
};

} // namespace zel
