#pragma once

#include "zel_utils_export.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {

// The folders outside the user's documents folder that the person took for the open project on
// this machine; the application keeps them per project file in the user's settings and sets
// them here. A project is a document that people exchange: a file it names outside the
// documents folder is opened only in one of these. QML singleton "ConfirmedFolders" of
// zel.utils, the same object as instance(). GUI thread.
class ZEL_UTILS_EXPORT ConfirmedFolders : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList folders READ folders WRITE setFolders NOTIFY foldersChanged)

public:
    static ConfirmedFolders *instance();
    static ConfirmedFolders *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Absolute folders; relative ones confirm nothing.
    QStringList folders() const { return m_folders; }
    void setFolders(const QStringList &folders);
    // The person takes `folder` for this project: it joins the folders, and `confirmed` tells
    // the application to remember it.
    Q_INVOKABLE void confirm(const QString &folder);

    // Whether the absolute `path` lies, links followed, in the documents folder or in one of the
    // folders.
    bool allows(const QString &path) const;

    // `absolute` with the links of its existing part followed: a folder inside the documents
    // folder that links elsewhere lies where it leads. `existing` receives the deepest part
    // that exists.
    static QString resolvedPath(const QString &absolute, QString *existing = nullptr);
    // Whether `path` is `folder` or lies below it (both clean and absolute).
    static bool liesIn(const QString &path, const QString &folder);

signals:
    void foldersChanged();
    void confirmed(const QString &folder);

private:
    explicit ConfirmedFolders(QObject *parent = nullptr);

    QStringList m_folders;
};

} // namespace zel
