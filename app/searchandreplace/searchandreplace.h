#pragma once

#include "app_shell_export.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zel {
class CommandFactory;
}

// The program-wide text search: walks a tree of QObject children from a root and logs, at info
// level, every object whose name contains the text and every binding expression, program
// argument default value and textual statement parameter that contains it. It only reports.
// The values of statement parameters that the statement catalogue marks secret are shown masked.
// One per QML engine (the engine owns it); stateless between calls; GUI thread only.
class APP_SHELL_EXPORT SearchAndReplace : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    Q_INVOKABLE explicit SearchAndReplace(QObject *parent = nullptr);

    // The catalogue that marks secret statement parameters. Without one, the engine's
    // CommandFactory is asked at the first search that meets a statement.
    void setCatalogue(zel::CommandFactory *catalogue);

    // Case-sensitive substring search below `root` (null: nothing). Synchronous.
    Q_INVOKABLE void search(const QString &string, QObject *root);

    // The non-empty names on `path`, root first, joined with "/".
    static QString pathText(const QList<const QObject *> &path);

private:
    void searchObject(const QString &string, QObject *object, QList<const QObject *> &path);
    bool isSecret(const QString &command, const QString &parameter);

    QPointer<zel::CommandFactory> m_catalogue;
};
