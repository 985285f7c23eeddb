#pragma once

#include "app_core_export.h"

#include "app/core/project/projectstorage.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class QSaveFile;
struct zip;
struct zip_source;

// A project file: a ZIP archive whose entries are the project's named byte entries. READ reads
// the whole file once, hashes it (`signature`, SHA3-256) and serves entries from memory; WRITE
// and APPEND build the new archive in memory and put it in place of the file only at close(),
// written in one go, synced and renamed over the target, so the file on disk is always the old
// archive or the new one, whole. Names are UTF-8 with "/" separators. Owned by its creator (or
// QML); GUI thread.
class APP_CORE_EXPORT Zip : public ProjectStorage
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString signature READ signature NOTIFY signatureChanged FINAL)

public:
    // The character codes of the mode letters.
    enum Mode {
        WRITE = 119,
        READ = 114,
        APPEND = 97,
    };
    Q_ENUM(Mode)

    // Archives written above this size are refused: nothing could open them again.
    static constexpr qint64 MaxSize = qint64(1) << 30;
    // What reading an archive may take by default: the file and its entries inflated.
    static constexpr qint64 DefaultReadBudget = qint64(256) << 20;
    // More entries than this are refused whatever their size: a project holds a few dozen.
    static constexpr qint64 MaxEntries = 10000;

    explicit Zip(QObject *parent = nullptr);
    ~Zip() override;

    // Closes (and so commits) an open archive first. True when an archive is open afterwards.
    Q_INVOKABLE bool open(const QString &fileName, Zip::Mode mode);
    // True when nothing was to be written or the new archive is in place; false leaves the
    // previous file as it was, errorString() says why. Harmless when already closed.
    Q_INVOKABLE bool close();
    Q_INVOKABLE QString errorString() const;

    // What READ (and APPEND) may take in memory: the file, and the sizes its entries declare,
    // together. An archive beyond it is refused at open, before anything is inflated; a damaged
    // or hostile archive must not make the program allocate without bound. Whole bytes.
    qint64 readBudget() const { return m_readBudget; }
    void setReadBudget(qint64 bytes) { m_readBudget = bytes; }
    // Whether the last open failed on the budget (errorString() names the file and the limit).
    bool overBudget() const { return m_overBudget; }

    QStringList entryNames() const override;
    qint64 entrySize(const QString &fileName) override;

    void write(const QString &fileName, const QByteArray &data) override;
    QByteArray read(const QString &fileName) override;
    // Why an entry cannot be read whole ("is corrupt: CRC error", ...); empty when it can, or
    // when there is no such entry. Checking does not count as reading the entry; a sound
    // entry's bytes stay for its first read, which then inflates nothing.
    QString entryProblem(const QString &fileName);

    QString signature() const;

signals:
    void signatureChanged();

private:
    bool openRead(const QString &fileName);
    bool openWrite(const QString &fileName, Mode mode);
    bool loadFile(const QString &fileName);
    zip *openBuffer();
    bool checkBudget(zip *archive, const QString &fileName);
    void refuseOverBudget(const QString &text);
    bool copyEntries();
    bool commit();
    void discard();
    void setSignature(const QString &signature);
    qint64 locate(const QByteArray &name) const;
    // The bytes of the entry at `index`; empty, with `problem` set, when it cannot be read whole.
    QByteArray inflate(qint64 index, QString *problem);

    QByteArray m_content;
    zip *m_archive = nullptr;
    // The in-memory archive being written; kept alive past zip_close to take the bytes out.
    zip_source *m_source = nullptr;
    // APPEND: the existing archive over m_content, whose entries the new one copies.
    zip *m_appendFrom = nullptr;
    std::unique_ptr<QSaveFile> m_saveFile;
    // The written entries' bytes, which libzip reads only when the archive is closed.
    std::vector<QByteArray> m_pending;
    // READ: entries checked whole and not read since, by index.
    QHash<qint64, QByteArray> m_checked;
    Mode m_mode = READ;
    qint64 m_readBudget = DefaultReadBudget;
    bool m_overBudget = false;
    QString m_signature;
    QString m_errorString;
};
