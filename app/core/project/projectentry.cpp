/*
 * Moves one named project entry between a ProjectStorage and the object m_part, as JSON.
 * componentComplete() fetches the JSON context and registers with the project manager; load()
 * fills the part and save() writes it, with signals for handlers along the way. When an entry
 * cannot be read, its bytes are kept together with a snapshot of the part, and save() writes those
 * bytes back as long as the part still matches the snapshot. clear() drops what was kept, which
 * load() does not do itself.
 */
#include "app/core/project/projectentry.h"

#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QJSEngine>
#include <QJsonObject>
#include <QQmlEngine>

namespace {

// Every save sets it, so it tells nothing of a change.
const QString FileFormatVersionKey = QStringLiteral("fileFormatVersion");

} // namespace

ProjectEntry::ProjectEntry(QObject *parent)
    : QObject(parent)
{
}

ProjectEntry::~ProjectEntry() = default;

void ProjectEntry::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    emit nameChanged();
}

void ProjectEntry::setPart(QObject *part)
{
    if (m_part == part)
        return;
    m_part = part;
    emit partChanged();
}

void ProjectEntry::setLogTag(const QString &tag)
{
    if (m_logTag == tag)
        return;
    m_logTag = tag;
    emit logTagChanged();
}

void ProjectEntry::setUnreadText(const QString &text)
{
    if (m_unreadText == text)
        return;
    m_unreadText = text;
    emit unreadTextChanged();
}

// componentComplete() sets the manager, so a pass changed after that draws a warning; it is stored
// and signalled all the same.
void ProjectEntry::setPass(Pass pass)
{
    if (m_pass == pass)
        return;
    if (m_manager)
        qWarning().noquote() << tag() << "the load pass of" << m_name
                             << "is set once it takes part in the passes";
    m_pass = pass;
    emit passChanged();
}

void ProjectEntry::setFormat(Format format)
{
    if (m_format == format)
        return;
    m_format = format;
    emit formatChanged();
}

void ProjectEntry::setRequired(bool required)
{
    if (m_required == required)
        return;
    m_required = required;
    emit requiredChanged();
}

void ProjectEntry::setObjectOnly(bool objectOnly)
{
    if (m_objectOnly == objectOnly)
        return;
    m_objectOnly = objectOnly;
    emit objectOnlyChanged();
}

// QML calls this once the initial properties are set, so the manager is handed an entry that
// already has its name and pass.
void ProjectEntry::componentComplete()
{
    QQmlEngine *engine = qmlEngine(this);
    if (!engine) {
        qWarning().noquote() << tag() << m_name << "is no part of a QML engine: never read";
        return;
    }
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    m_context = stack->instance<zel::JsonContext>("zel.serialize", "JsonContext");
    m_manager = stack->instance<ProjectManager>("app.core", "ProjectManager");
    if (m_manager)
        m_manager->registerEntry(this);
}

QString ProjectEntry::tag() const
{
    return QLatin1Char('[') + m_logTag + QLatin1Char(']');
}

void ProjectEntry::clear()
{
    forgetUnread();
    emit cleared();
}

// An empty entry that is not required ends in missing(); an empty required one goes on to the
// parser and ends in unreadable().
void ProjectEntry::load(ProjectStorage *storage)
{
    qDebug().noquote() << tag() << "load project";
    const QByteArray data = storage->read(m_name);
    if (data.isEmpty() && !m_required) {
        emit missing(storage);
        return;
    }
    QString problem;
    if (!readJson(m_part, data, &problem)) {
        // An absent entry is no JSON either; there are no bytes of it to keep.
        keepUnread(m_name, data);
        if (!m_unreadText.isEmpty())
            qWarning().noquote() << QStringLiteral("%1 \"%2\" %3 (%4); %5")
                                            .arg(tag(), m_name,
                                                 m_objectOnly
                                                         ? QStringLiteral("could not be read")
                                                         : QStringLiteral("is not valid JSON"),
                                                 problem, m_unreadText);
        emit unreadable(problem);
        // Taken after the handlers of unreadable() have run, so that whatever they put into the
        // part does not count as an edit.
        if (keepsUnread())
            m_unreadState = state();
        return;
    }
    // The bytes are held only while loaded() is emitted, for a handler that calls keepAsRead().
    m_lastRead = data;
    m_inLoaded = true;
    emit loaded();
    m_inLoaded = false;
    m_lastRead.clear();
}

// Reads another entry into `target`. On failure that entry's name and bytes become the kept ones,
// in place of any kept before, while the snapshot is still one of m_part.
bool ProjectEntry::readOther(ProjectStorage *storage, const QString &fileName, QObject *target)
{
    if (!storage || !target)
        return false;
    const QByteArray data = storage->read(fileName);
    if (data.isEmpty())
        return false;
    QString problem;
    if (readJson(target, data, &problem))
        return true;
    keepUnread(fileName, data);
    if (!m_unreadText.isEmpty())
        qWarning().noquote() << QStringLiteral("%1 \"%2\" is not valid JSON (%3); %4")
                                        .arg(tag(), fileName, problem, m_unreadText);
    emit unreadable(problem);
    m_unreadState = state();
    return false;
}

// Lets a handler of loaded() treat an entry that did parse as unread. The snapshot is of the
// moment of the call: a change to the part after it counts as an edit, and save() then writes the
// part.
void ProjectEntry::keepAsRead()
{
    if (!m_inLoaded) {
        qWarning().noquote() << tag() << "keepAsRead() of" << m_name
                             << "outside a finished read does nothing";
        return;
    }
    keepUnread(m_name, m_lastRead);
    m_unreadState = state();
}

void ProjectEntry::save(ProjectStorage *storage)
{
    qDebug().noquote() << tag() << "save project";
    // Checked before the part is: with no part at either time both snapshots are null and equal,
    // so the kept bytes still go back. This way writes only m_unreadName and emits neither
    // aboutToWrite() nor written().
    if (keepsUnread() && state() == m_unreadState) {
        qWarning().noquote() << QStringLiteral("%1 \"%2\" is kept as it was: it could not be read")
                                        .arg(tag(), m_unreadName);
        storage->write(m_unreadName, m_unreadData);
        return;
    }
    if (!m_part || !m_context)
        return;
    emit aboutToWrite(storage);
    QByteArray text;
    switch (m_format) {
    case Indented:
        text = m_context->toScriptJsonText(m_part, 2);
        break;
    case Compact:
        text = m_context->toScriptJsonText(m_part, 0);
        break;
    case Sorted:
        // A pass that only compares the text takes it without indentation.
        text = storage->isCompact() ? m_context->toCompactJson(m_part)
                                    : m_context->toIndentedJson(m_part);
        break;
    }
    storage->write(m_name, text);
    emit written(storage);
}

bool ProjectEntry::readJson(QObject *target, const QByteArray &data, QString *problem)
{
    if (!target || !m_context) {
        *problem = QStringLiteral("nothing to read it into");
        return false;
    }
    if (m_objectOnly ? m_context->fromJsonObjectText(target, data)
                     : m_context->fromJsonText(target, data))
        return true;
    // What C++ leaves to the script: JSON.parse reads it, or names what is wrong with it.
    QJSEngine *engine = qjsEngine(this);
    if (!engine) {
        *problem = QStringLiteral("no script engine");
        return false;
    }
    QJSValue parse = engine->globalObject().property(QStringLiteral("JSON")).property(
            QStringLiteral("parse"));
    // A text that JSON.parse rejects comes back from call() as the thrown error object, whose
    // message becomes the problem.
    const QJSValue json = parse.call({ QJSValue(QString::fromUtf8(data)) });
    if (json.isError()) {
        *problem = json.property(QStringLiteral("message")).toString();
        return false;
    }
    // To a script an array is an object too, so "[1,2]" needs the second test; "5" and "null"
    // already fail the first.
    if (m_objectOnly && (!json.isObject() || json.isArray())) {
        *problem = QStringLiteral("the document is no JSON object");
        return false;
    }
    m_context->fromJson(target, engine->fromScriptValue<QJsonValue>(json));
    return true;
}

// Holds one document at a time: a later one replaces the earlier, and the change is signalled only
// when nothing was kept before.
void ProjectEntry::keepUnread(const QString &fileName, const QByteArray &data)
{
    if (data.isEmpty())
        return;
    const bool was = keepsUnread();
    m_unreadName = fileName;
    m_unreadData = data;
    if (!was)
        emit keepsUnreadChanged();
}

void ProjectEntry::forgetUnread()
{
    if (!keepsUnread())
        return;
    m_unreadData = QByteArray();
    m_unreadName.clear();
    m_unreadState = QJsonValue();
    emit keepsUnreadChanged();
}

// The part as save() compares it, not as it is written: {"fileFormatVersion":3,"a":1} gives
// {"a":1}, so a new version number alone is no edit.
QJsonValue ProjectEntry::state() const
{
    if (!m_part || !m_context)
        return {};
    zel::JsonContext context(m_context->factoryRegistry());
    QJsonValue json = context.toJson(m_part);
    if (json.isObject()) {
        QJsonObject object = json.toObject();
        // Giving up this second reference to the shared data lets remove() work in place instead
        // of on a copy.
        json = QJsonValue();
        object.remove(FileFormatVersionKey);
        return object;
    }
    return json;
}
