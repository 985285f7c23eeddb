#pragma once

#include "app/core/project/projectstorage.h"

#include <QHash>

// The SHA-256 digest of every entry a save pass writes, for the change check of the project
// manager. Alone it keeps only the digests, so that checking a project costs no copy of it;
// with a target it also passes every entry on, so that a regular save yields the digests of
// exactly what went into the file. Reads go to the target (empty without one). An entry written
// twice counts with its last bytes. Owned by whoever made it; GUI thread.
//
// What the plant moves is left out of the digests, as it is no edit of the project although a
// save keeps it: the process value ("raw") of each parameter in the entries of the plant's trees
// ("context.json", "userconfig.json"), which every reading changes, and in "dashboard.json" the
// windows of graph tiles that scroll or fit themselves to their data. In the plant's trees,
// whitespace outside strings does not count either, so that their compact text and their
// indented text give one digest.
class DigestStorage : public ProjectStorage
{
    Q_OBJECT

public:
    explicit DigestStorage(ProjectStorage *target = nullptr, QObject *parent = nullptr);

    void write(const QString &fileName, const QByteArray &data) override;
    QByteArray read(const QString &fileName) override;
    // Without a target nothing but the digests is kept.
    bool isCompact() const override { return !m_target; }

    // Entry name → its 32-byte digest.
    const QHash<QString, QByteArray> &digests() const { return m_digests; }

    // The digest of an entry as the change check compares it.
    static QByteArray digest(const QString &fileName, const QByteArray &data);

private:
    ProjectStorage *m_target = nullptr;
    QHash<QString, QByteArray> m_digests;
};
