#pragma once

#include "app_core_export.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

class ProjectManager;
class ProjectStorage;
namespace zel {
class JsonContext;
}

Q_MOC_INCLUDE("app/core/project/projectstorage.h")

// One JSON entry of the project file and the part of the program it holds (the history
// settings, the device tree, the dashboards, ...): emptied when the project is cleared, read
// in a load pass, written in every save pass. Registered with the project manager when it is
// complete, it takes part in the manager's passes in the order of registration.
//
// The entry is read straight from its bytes when JSON.parse would read them alike, else
// through JSON.parse, whose message names what is wrong with an entry it cannot read. Bytes
// that could not be read are kept: every save writes them back as they were, under the name
// they were read from, for as long as the part is unchanged, that is while its JSON (but for
// the file format version, which every save sets) is what it was right after the failed read.
// Once the part differs, a save writes the part; the kept bytes go at the next clear.
//
// Made in QML by the part's owner, who says what a clear, a failed read or a finished one
// means for its part through the signals. Needs the engine's JsonContext and ProjectManager
// singletons; GUI thread only.
class APP_CORE_EXPORT ProjectEntry : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // The entry's file name in the archive.
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged FINAL)
    // The object read from the entry and written to it.
    Q_PROPERTY(QObject *part READ part WRITE setPart NOTIFY partChanged FINAL)
    // The log lines' tag, without brackets.
    Q_PROPERTY(QString logTag READ logTag WRITE setLogTag NOTIFY logTagChanged FINAL)
    // What the warning about an unreadable entry says of the part; empty: no warning (the
    // owner tells of it on `unreadable`).
    Q_PROPERTY(QString unreadText READ unreadText WRITE setUnreadText NOTIFY unreadTextChanged
                   FINAL)
    Q_PROPERTY(Pass pass READ pass WRITE setPass NOTIFY passChanged FINAL)
    Q_PROPERTY(Format format READ format WRITE setFormat NOTIFY formatChanged FINAL)
    // A missing or empty entry cannot be read either (with a warning; there are no bytes to
    // keep). Otherwise the part stays as the clear left it, and `missing` is emitted.
    Q_PROPERTY(bool required READ required WRITE setRequired NOTIFY requiredChanged FINAL)
    // Only a JSON object can be read: any other document cannot.
    Q_PROPERTY(bool objectOnly READ objectOnly WRITE setObjectOnly NOTIFY objectOnlyChanged FINAL)
    // Whether bytes that could not be read are held to be written back.
    Q_PROPERTY(bool keepsUnread READ keepsUnread NOTIFY keepsUnreadChanged FINAL)

public:
    enum Pass {
        // loadFromZip, where most parts are read.
        Regular = 0,
        // loadFromZipFirst, for what the other parts' reading needs.
        First = 1,
    };
    Q_ENUM(Pass)

    enum Format {
        // As JSON.stringify(json, null, 2) writes it, keys in the part's order.
        Indented = 0,
        // As JSON.stringify(json) writes it.
        Compact = 1,
        // Keys sorted, indented by 2 spaces; without any whitespace for a storage that only
        // compares (the trees of the plant, whose entries are large).
        Sorted = 2,
    };
    Q_ENUM(Format)

    explicit ProjectEntry(QObject *parent = nullptr);
    ~ProjectEntry() override;

    QString name() const { return m_name; }
    void setName(const QString &name);
    QObject *part() const { return m_part; }
    void setPart(QObject *part);
    QString logTag() const { return m_logTag; }
    void setLogTag(const QString &tag);
    QString unreadText() const { return m_unreadText; }
    void setUnreadText(const QString &text);
    Pass pass() const { return m_pass; }
    void setPass(Pass pass);
    Format format() const { return m_format; }
    void setFormat(Format format);
    bool required() const { return m_required; }
    void setRequired(bool required);
    bool objectOnly() const { return m_objectOnly; }
    void setObjectOnly(bool objectOnly);
    bool keepsUnread() const { return !m_unreadData.isNull(); }

    // The bytes kept, and the name they were read from; null when none are kept.
    QByteArray unreadData() const { return m_unreadData; }
    QString unreadName() const { return m_unreadName; }

    // Reads entry `fileName` of `storage` into `target` as the entry's own bytes are read (for
    // an older entry that stands in for this one): bytes that cannot be read are kept under
    // `fileName`. A missing or empty entry leaves `target` untouched. True when it was read.
    Q_INVOKABLE bool readOther(ProjectStorage *storage, const QString &fileName, QObject *target);
    // During `loaded`: the bytes just read hold nothing the part could use (written by a later
    // or a foreign version), so they are kept as if they could not be read.
    Q_INVOKABLE void keepAsRead();

    // The passes, as the project manager calls them.
    void clear();
    void load(ProjectStorage *storage);
    void save(ProjectStorage *storage);

    void classBegin() override { }
    void componentComplete() override;

signals:
    // The project is being cleared: the owner empties the part.
    void cleared();
    // The entry is missing or empty, and not required.
    void missing(ProjectStorage *storage);
    // The entry's bytes could not be read; `problem` says why. The part is then set as it
    // stands for the unreadable entry, and its JSON taken as the unchanged state.
    void unreadable(const QString &problem);
    // The entry's own bytes were read into the part.
    void loaded();
    // A save writes the part next (not the kept bytes).
    void aboutToWrite(ProjectStorage *storage);
    // A save wrote the part.
    void written(ProjectStorage *storage);

    void nameChanged();
    void partChanged();
    void logTagChanged();
    void unreadTextChanged();
    void passChanged();
    void formatChanged();
    void requiredChanged();
    void objectOnlyChanged();
    void keepsUnreadChanged();

private:
    // Reads `data` into `target`: false, with `problem` set, when it cannot be read.
    bool readJson(QObject *target, const QByteArray &data, QString *problem);
    void keepUnread(const QString &fileName, const QByteArray &data);
    void forgetUnread();
    // The part's JSON as the unchanged state compares it; a context of its own numbers no
    // objects in the one the passes use.
    QJsonValue state() const;
    QString tag() const;

    QString m_name;
    QPointer<QObject> m_part;
    QString m_logTag;
    QString m_unreadText;
    Pass m_pass = Regular;
    Format m_format = Indented;
    bool m_required = false;
    bool m_objectOnly = false;

    QByteArray m_unreadData;
    QString m_unreadName;
    QJsonValue m_unreadState;
    // The bytes of the read that `loaded` reports, for keepAsRead.
    QByteArray m_lastRead;
    bool m_inLoaded = false;

    zel::JsonContext *m_context = nullptr;
    QPointer<ProjectManager> m_manager;
};
