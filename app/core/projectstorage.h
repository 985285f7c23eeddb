#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The named byte entries of a project, as the load and save passes hand them to every subsystem
// with project state: write one entry, read one entry, nothing else. A missing entry reads as
// empty. Implemented by Zip (a project file) and MemoryStorage (a project travelling between
// instances). Handed out for the duration of one signal; GUI thread.
class ProjectStorage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    explicit ProjectStorage(QObject *parent = nullptr);

public slots:
    virtual void write(const QString &fileName, const QByteArray &data) = 0;
    virtual QByteArray read(const QString &fileName) = 0;
};
