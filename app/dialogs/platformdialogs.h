#pragma once

#include "app_dialogs_export.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickWindow;

// What the platform offers of its own dialogs. A desktop with a platform theme (GTK, KDE) has a
// file dialog of its own; without one, Qt Quick falls back to its in-window file dialog, which on
// Qt 6.4 cannot save under a new name, so ZelDialogs opens a save dialog of ours instead.
class APP_DIALOGS_EXPORT PlatformDialogs : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickWindow>)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool nativeFileDialog READ nativeFileDialog CONSTANT FINAL)

public:
    explicit PlatformDialogs(QObject *parent = nullptr);

    // Whether a Qt Quick FileDialog opens the platform's own file dialog.
    static bool nativeFileDialog();
    // The user's home folder, where a typed "~" leads.
    Q_INVOKABLE static QString homePath();
    // `path` without "." and ".." steps and doubled separators.
    Q_INVOKABLE static QString cleanPath(const QString &path);
    // The Qt Quick window that has the focus, where a dialog asked for by an object in no window
    // goes; null when there is none.
    Q_INVOKABLE static QQuickWindow *focusWindow();
};
