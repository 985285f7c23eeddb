/*
 * Keeps an account's user settings in a JSON file that is read on construction and written on
 * destruction. In between, each setter compares, assigns, signals and asks for a save, and the
 * saves of one burst are merged into a single queued one. Loading goes through the same setters,
 * with m_loading held true so that reading the file does not cause it to be written. toJson and
 * fromJson define the file's form and must change together.
 */
#include "app/core/settings/osusersettings.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlEngine>
#include <QStandardPaths>

// Declared at global scope because create passes its address to importModule.
void qml_register_types_zel_serialize();

namespace {

const zel::JsonTypeRegistration<OsUserSettings> s_type(QStringLiteral("OsUserSettings"));

// These names are the file's format: renaming one makes values already saved under the old name
// unread.
const QString KeyTemplateProject = QStringLiteral("templateProject");
const QString KeyLastUserName = QStringLiteral("lastUserName");
const QString KeyLastProjectPath = QStringLiteral("lastProjectPath");
const QString KeyBottomPanelTabIndex = QStringLiteral("bottomPanelTabIndex");
const QString KeyRecentProjects = QStringLiteral("recentProjects");
const QString KeyLastPasswordIsEmpty = QStringLiteral("lastPasswordIsEmpty");
const QString KeyConfirmedFolders = QStringLiteral("confirmedFolders");

} // namespace

OsUserSettings::OsUserSettings(QObject *parent, zel::ObjectFactoryRegistry *registry)
    : QObject(parent)
    , m_registry(registry)
{
    // Needs m_registry to be set. The registry must also outlive this object, as the save in the
    // destructor builds a context on it again.
    load();
}

OsUserSettings::~OsUserSettings()
{
    // Saves directly, because a queued save is discarded together with its receiver and a last
    // change would be lost.
    save();
}

OsUserSettings *OsUserSettings::create(QQmlEngine *engine, QJSEngine *)
{
    // The file is read through a JSON context over the application's factory registry, which
    // lives in zel.serialize; the importing QML need not have loaded it.
    zel::QmlSingletonStack::importModule(engine, "zel.serialize", "ObjectFactoryRegistry",
                                         &qml_register_types_zel_serialize);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    // Fetched before the settings are created, since their constructor already loads through it.
    auto *registry = stack->instance<zel::ObjectFactoryRegistry>("zel.serialize",
                                                                 "ObjectFactoryRegistry");
    auto *settings = new OsUserSettings(nullptr, registry);
    stack->push(settings);
    return settings;
}

QString OsUserSettings::filePath()
{
    // The application's own folder: ConfigLocation is shared by every program of the account.
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QLatin1String("/settings.json");
}

void OsUserSettings::load()
{
    zel::JsonContext context(m_registry);
    const QJsonValue json = zel::File::loadJson(filePath());
    // fromJson ends in setters that call scheduleSave; the flag makes those calls return at once.
    m_loading = true;
    context.fromJson(this, json);
    m_loading = false;
}

void OsUserSettings::save()
{
    // Cleared first, so that a queued call still on its way finds nothing to do and a change from
    // here on can schedule a new save.
    m_savePending = false;
    zel::JsonContext context(m_registry);
    const QJsonValue json = context.toJson(this);
    const QString path = filePath();
    // The folder may not exist yet on a first run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text = QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    zel::File::secureSave(path, QString::fromUtf8(text));
}

void OsUserSettings::scheduleSave()
{
    // Three settings changed in one handler queue one save, which writes the final state of all
    // three.
    if (m_loading || m_savePending)
        return;
    m_savePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct save in the meantime has cleared the flag, and the file is not written
            // twice.
            if (m_savePending)
                save();
        },
        Qt::QueuedConnection);
}

void OsUserSettings::setBottomPanelTabIndex(int index)
{
    // An unchanged value neither signals nor saves, which also ends loops between two-way
    // bindings. The other setters follow the same pattern and assign before they signal, so
    // listeners read the new value.
    if (m_bottomPanelTabIndex == index)
        return;
    m_bottomPanelTabIndex = index;
    emit bottomPanelTabIndexChanged();
    scheduleSave();
}

void OsUserSettings::setRecentProjects(const QStringList &projects)
{
    // The order counts: the same paths in another order are a change.
    if (m_recentProjects == projects)
        return;
    m_recentProjects = projects;
    emit recentProjectsChanged();
    scheduleSave();
}

void OsUserSettings::setTemplateProject(const QString &path)
{
    if (m_templateProject == path)
        return;
    m_templateProject = path;
    emit templateProjectChanged();
    scheduleSave();
}

void OsUserSettings::setLastUserName(const QString &name)
{
    if (m_lastUserName == name)
        return;
    m_lastUserName = name;
    emit lastUserNameChanged();
    scheduleSave();
}

void OsUserSettings::setLastProjectPath(const QString &path)
{
    if (m_lastProjectPath == path)
        return;
    m_lastProjectPath = path;
    emit lastProjectPathChanged();
    scheduleSave();
}

void OsUserSettings::setLastPasswordIsEmpty(bool empty)
{
    if (m_lastPasswordIsEmpty == empty)
        return;
    m_lastPasswordIsEmpty = empty;
    emit lastPasswordIsEmptyChanged();
    scheduleSave();
}

QVariantMap OsUserSettings::confirmedFolders() const
{
    // Builds a copy, so changing the returned map has no effect on the settings; confirmFolder is
    // the way to add an entry.
    QVariantMap map;
    for (auto it = m_confirmedFolders.cbegin(); it != m_confirmedFolders.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

void OsUserSettings::confirmFolder(const QString &project, const QString &folder)
{
    // Creates an empty list for a project not seen before; the folder is then appended, so no
    // empty entry remains.
    QStringList &folders = m_confirmedFolders[project];
    if (folders.contains(folder))
        return;
    folders.append(folder);
    emit confirmedFoldersChanged();
    scheduleSave();
}

void OsUserSettings::carryConfirmedFolders(const QString &from, const QString &to)
{
    if (from == to || !m_confirmedFolders.contains(from))
        return;
    // A copy, because the next line may insert into the same map.
    const QStringList folders = m_confirmedFolders.value(from);
    QStringList &target = m_confirmedFolders[to];
    bool changed = false;
    for (const QString &folder : folders) {
        // Adds what is missing and keeps the order: with [a, b] under from and [b, c] under to,
        // the target becomes [b, c, a]. The entry under from stays.
        if (!target.contains(folder)) {
            target.append(folder);
            changed = true;
        }
    }
    if (!changed)
        return;
    emit confirmedFoldersChanged();
    scheduleSave();
}

QJsonValue OsUserSettings::toJson(zel::JsonContext *)
{
    // Nested as project path to array of folders, the shape fromJson expects.
    QJsonObject confirmed;
    for (auto it = m_confirmedFolders.cbegin(); it != m_confirmedFolders.cend(); ++it)
        confirmed.insert(it.key(), QJsonArray::fromStringList(it.value()));
    return QJsonObject {
        { KeyTemplateProject, m_templateProject },
        { KeyLastUserName, m_lastUserName },
        { KeyLastProjectPath, m_lastProjectPath },
        { KeyBottomPanelTabIndex, m_bottomPanelTabIndex },
        { KeyRecentProjects, QJsonArray::fromStringList(m_recentProjects) },
        { KeyLastPasswordIsEmpty, m_lastPasswordIsEmpty },
        { KeyConfirmedFolders, confirmed },
    };
}

void OsUserSettings::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    // A value that is no object leaves all settings as they are.
    if (!json.isObject())
        return;
    const QJsonObject object = json.toObject();
    // A missing key or a wrong type keeps the present value instead of resetting it.
    if (const QJsonValue value = object.value(KeyTemplateProject); value.isString())
        setTemplateProject(value.toString());
    if (const QJsonValue value = object.value(KeyLastUserName); value.isString())
        setLastUserName(value.toString());
    if (const QJsonValue value = object.value(KeyLastProjectPath); value.isString())
        setLastProjectPath(value.toString());
    // JSON numbers are doubles; one that is no whole int, such as 2.5, is read as 0.
    if (const QJsonValue value = object.value(KeyBottomPanelTabIndex); value.isDouble())
        setBottomPanelTabIndex(value.toInt());
    // Unlike the fields around it, a missing or non-array value here sets an empty list, and an
    // element that is no string becomes an empty one.
    QStringList recent;
    for (const QJsonValue element : object.value(KeyRecentProjects).toArray())
        recent.append(element.toString());
    setRecentProjects(recent);
    if (const QJsonValue value = object.value(KeyLastPasswordIsEmpty); value.isBool())
        setLastPasswordIsEmpty(value.toBool());
    if (const QJsonValue value = object.value(KeyConfirmedFolders); value.isObject()) {
        // Only folder names are taken: anything else confirms nothing.
        QMap<QString, QStringList> confirmed;
        const QJsonObject projects = value.toObject();
        for (auto it = projects.begin(); it != projects.end(); ++it) {
            QStringList folders;
            for (const QJsonValue folder : it.value().toArray()) {
                if (folder.isString() && !folder.toString().isEmpty())
                    folders.append(folder.toString());
            }
            // Projects left without a folder are skipped: {"p": ["a", "", 5], "q": "x"} gives only
            // p with [a].
            if (!folders.isEmpty())
                confirmed.insert(it.key(), folders);
        }
        // The map is replaced as a whole, not merged, and signals only if it differs.
        if (confirmed != m_confirmedFolders) {
            m_confirmedFolders = confirmed;
            emit confirmedFoldersChanged();
            scheduleSave();
        }
    }
}
