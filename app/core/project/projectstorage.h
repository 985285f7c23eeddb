#pragma once

#include "app_core_export.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The named byte entries of a project, as the load and save passes hand them to every subsystem
// with project state: write one entry, read one entry, nothing else. A missing entry reads as
// empty. Implemented by Zip (a project file) and MemoryStorage (a project travelling between
// instances). Handed out for the duration of one signal; GUI thread.
//
// Beside the two operations the handlers use, a storage remembers which of its entries a read
// found and which names were written; the project manager uses that to carry the entries that
// no handler understands from a load to the following saves.
//
// A storage that keeps only what the change check compares says so with `compact`: a handler
// may then write its JSON without indentation, as that check counts no whitespace outside
// strings. Every storage that keeps bytes takes the usual indented text.
class APP_CORE_EXPORT ProjectStorage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool compact READ isCompact CONSTANT)

public:
    using Entry = QPair<QString, QByteArray>;

    explicit ProjectStorage(QObject *parent = nullptr);

    // The names of the entries held, as stored, each once; empty for a storage being written.
    virtual QStringList entryNames() const;
    // The bytes an entry takes once read, -1 when it is missing. Asking counts as reading it:
    // whoever looks at an entry's size is the one who handles the entry.
    virtual qint64 entrySize(const QString &fileName);

    virtual bool isCompact() const { return false; }

    // The entries that no read found, in stored order, with their bytes.
    QList<Entry> unreadEntries();
    // Whether an entry of this name, ASCII letters folded, was written.
    bool wasWritten(const QString &fileName) const;

    // The name as names are compared in a project: ASCII letters folded to lower case, "\" as
    // "/".
    static QString foldedName(const QString &fileName);

public slots:
    virtual void write(const QString &fileName, const QByteArray &data) = 0;
    virtual QByteArray read(const QString &fileName) = 0;
    // Bytes beside the entries that only the change check counts, such as the values a person
    // typed into a tree whose entry's process values it leaves out. A storage that keeps
    // entries keeps none of these.
    virtual void writeCompared(const QString &name, const QByteArray &data)
    {
        Q_UNUSED(name)
        Q_UNUSED(data)
    }

protected:
    // Implementations call these with the stored name a read found, and each name written.
    void noteRead(const QString &storedName) { m_read.insert(storedName); }
    void noteWritten(const QString &fileName) { m_written.insert(foldedName(fileName)); }

private:
    QSet<QString> m_read;
    QSet<QString> m_written;
};
