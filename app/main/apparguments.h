#pragma once

#include "app_shell_export.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the main window reads of the program itself: the product's title and version, and the
// command line's positional arguments (the first one names the project to open). The start-up
// fills in the arguments before the main window is loaded, so the properties never change.
class APP_SHELL_EXPORT AppArguments : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString productName READ productName CONSTANT FINAL)
    Q_PROPERTY(QString productVersion READ productVersion CONSTANT FINAL)
    Q_PROPERTY(QStringList positionalArguments READ positionalArguments CONSTANT FINAL)

public:
    explicit AppArguments(QObject *parent = nullptr);

    static QString productName();
    static QString productVersion();

    QStringList positionalArguments() const;
    // Replaces the stored list only when `arguments` differs from it; emits nothing.
    void setPositionalArguments(const QStringList &arguments);

private:
    QStringList m_positionalArguments;
};
