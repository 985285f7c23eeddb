/*
 * Keeps one process-wide list of folders and answers whether a path lies in one of them or in the
 * documents folder. allows resolves the links of both the path and each folder before liesIn
 * compares them as plain text, so a link cannot make a path appear to lie elsewhere.
 */
#include "zel/utils/confirmedfolders.h"

#include "zel/utils/file.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>

#include <algorithm>

namespace zel {

ConfirmedFolders::ConfirmedFolders(QObject *parent)
    : QObject(parent)
{
}

ConfirmedFolders *ConfirmedFolders::instance()
{
    static ConfirmedFolders folders;
    return &folders;
}

ConfirmedFolders *ConfirmedFolders::create(QQmlEngine *, QJSEngine *)
{
    ConfirmedFolders *folders = instance();
    // The object is a function-local static, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(folders, QJSEngine::CppOwnership);
    return folders;
}

void ConfirmedFolders::setFolders(const QStringList &folders)
{
    if (m_folders == folders)
        return;
    m_folders = folders;
    emit foldersChanged();
}

void ConfirmedFolders::confirm(const QString &folder)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return;
    if (!m_folders.contains(folder)) {
        QStringList folders = m_folders;
        folders.append(folder);
        setFolders(folders);
    }
    // Emitted even when the folder was already listed; for a new one, foldersChanged comes first.
    emit confirmed(folder);
}

bool ConfirmedFolders::allows(const QString &path) const
{
    const QString resolved = resolvedPath(QDir::cleanPath(path));
    if (liesIn(resolved, resolvedPath(QDir::cleanPath(File::documentsPath()))))
        return true;
    return std::any_of(m_folders.cbegin(), m_folders.cend(), [&](const QString &folder) {
        return QDir::isAbsolutePath(folder)
                && liesIn(resolved, resolvedPath(QDir::cleanPath(folder)));
    });
}

// Climbs to the deepest existing part, resolves that, then appends the missing names again. With
// /docs/link leading to /data and no "a" in it, /docs/link/a/b.txt becomes /data/a/b.txt.
QString ConfirmedFolders::resolvedPath(const QString &absolute, QString *existing)
{
    QString present = absolute;
    QStringList missing;
    while (!QFileInfo::exists(present)) {
        const QString parent = QFileInfo(present).path();
        // The root is its own parent; without this stop the loop would not end.
        if (parent == present)
            break;
        missing.prepend(QFileInfo(present).fileName());
        present = parent;
    }
    if (existing)
        *existing = present;
    const QString canonical = QFileInfo(present).canonicalFilePath();
    if (canonical.isEmpty())
        return absolute;
    return missing.isEmpty() ? canonical : QDir(canonical).filePath(missing.join(QLatin1Char('/')));
}

bool ConfirmedFolders::liesIn(const QString &path, const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // The closing slash keeps /data/ab from counting as below /data/a; the root already ends in
    // one.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(prefix);
}

} // namespace zel
