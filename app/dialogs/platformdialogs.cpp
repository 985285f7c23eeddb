/*
 * Answers questions about native dialogs, paths and the focused window by asking Qt directly,
 * without keeping any state. The dialog test relies on Qt's private headers, which carry no
 * compatibility promise between Qt versions.
 */
#include "app/dialogs/platformdialogs.h"

#include <QDir>
#include <QGuiApplication>
#include <QQuickWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

PlatformDialogs::PlatformDialogs(QObject *parent)
    : QObject(parent)
{
}

bool PlatformDialogs::nativeFileDialog()
{
    // The same test Qt Quick Dialogs makes before it falls back to its own dialog.
    if (QCoreApplication::testAttribute(Qt::AA_DontUseNativeDialogs))
        return false;
    const QPlatformTheme *theme = QGuiApplicationPrivate::platformTheme();
    // With no platform theme the answer is false.
    return theme && theme->usePlatformNativeDialog(QPlatformTheme::FileDialog);
}

QString PlatformDialogs::homePath()
{
    return QDir::homePath();
}

QString PlatformDialogs::cleanPath(const QString &path)
{
    return QDir::cleanPath(path);
}

QQuickWindow *PlatformDialogs::focusWindow()
{
    // A focused window that is not a Qt Quick window also gives null.
    return qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow());
}
