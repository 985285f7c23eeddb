/*
 * Keeps a table findable by name, saves its identity and name, and wraps it for scripts and
 * reports. Script calls arrive at STable, which forwards them to the table while it exists. File
 * names from scripts first pass a resolver looked up by the table's context, and the CSV methods
 * run only when it gives a path.
 */
#include "zel/core/tables/table.h"

#include "zel/core/param/context.h"
#include <QJSEngine>
#include "zel/core/tables/tablereportobject.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"

#include <QAbstractTableModel>
#include <QDebug>
#include <QHash>
#include <QJsonObject>

namespace zel {

namespace {

    // Null when the context has no name registry; callers then skip registration.
    DefaultNameCategory *tableCategory(Context *context)
    {
        NameRegistry *registry = context->nameRegistry();
        return registry ? registry->category<Table>() : nullptr;
    }

    struct ScriptFileFolder
    {
        QPointer<QObject> owner;
        Table::ScriptFileResolver resolve;
    };

    // Keyed by context; an entry whose owner is gone resolves nothing, so a later context at the
    // same address never reaches a dead manager's folder.
    QHash<const Context *, ScriptFileFolder> &scriptFileFolders()
    {
        // One map for the whole process, made on first use and not locked.
        static QHash<const Context *, ScriptFileFolder> folders;
        return folders;
    }

} // namespace

Table::Table(QObject *parent, Context *context)
    : QObject(parent)
    , m_context(context)
{
    Q_ASSERT(context != nullptr);
}

Table::~Table()
{
    // Withdraws the name before the object is gone, so the registry keeps no pointer to a dead
    // table. The context is used here, so it must outlive its tables.
    if (DefaultNameCategory *category = tableCategory(m_context))
        category->updateName(this, m_name, QString());
}

void Table::setName(const QString &name)
{
    if (m_name == name)
        return;
    // The registry needs both names to move the entry. m_name is changed before the registry and
    // the listeners are told, so any of them that reads name() sees the new one.
    const QString oldName = m_name;
    m_name = name;
    if (DefaultNameCategory *category = tableCategory(m_context))
        category->updateName(this, oldName, name);
    emit nameChanged();
}

QJsonValue Table::toJson(JsonContext *context)
{
    QJsonObject json;
    json.insert(QStringLiteral("@id"), context->objectToId(this));
    json.insert(QStringLiteral("name"), m_name);
    return json;
}

// Going through setName keeps the registry in step. A missing or non-string name leaves the
// present one.
void Table::fromJson(const QJsonValue &json, JsonContext *)
{
    setName(json[QLatin1String("name")].toString(m_name));
}

std::shared_ptr<ReportObject> Table::createReportObject(const QVariantMap &options, QJSEngine &)
{
    return std::make_shared<TableReportObject>(this, options);
}

// Installs a resolver, replacing any earlier one for the context, or removes it when `resolver` is
// empty. Removal needs the same owner: if A installs, B replaces it and A then removes, B's entry
// stays.
void Table::setScriptFileResolver(Context *context, QObject *owner, ScriptFileResolver resolver)
{
    if (resolver) {
        scriptFileFolders().insert(context, { owner, std::move(resolver) });
        return;
    }
    const auto it = scriptFileFolders().constFind(context);
    if (it != scriptFileFolders().cend() && it->owner == owner)
        scriptFileFolders().erase(it);
}

// `refusal` must not be null, as it is written without a test when no folder is found.
QString Table::resolveScriptFile(Context *context, const QString &name, QString *refusal)
{
    const auto it = scriptFileFolders().constFind(context);
    if (it == scriptFileFolders().cend() || !it->owner) {
        // The name is not quoted: it may be anything a script made, of any length.
        *refusal = QStringLiteral("Refused table file name: there is no folder for table files");
        return QString();
    }
    return it->resolve(name, refusal);
}

QJSValue Table::toScriptValue(ScriptEngine *engine)
{
    QJSEngine *js = jsEngineOf(engine);
    // The value carries the engine, so that a refused file name can be thrown in the script that
    // gave it.
    return js->toScriptValue(STable(this, js));
}

QMetaType Table::scriptType() const
{
    return QMetaType::fromType<STable>();
}

STable::STable(Table *table, QJSEngine *engine)
    : m_table(table)
    , m_engine(engine)
{
}

// Uses m_table without a test, so callers check it first. An empty path is what marks a refusal.
QString STable::scriptFilePath(const QString &name) const
{
    QString refusal;
    const QString path = Table::resolveScriptFile(m_table->context(), name, &refusal);
    if (path.isEmpty()) {
        // Thrown like the table statements' own refusal, so that a program stops on it.
        if (m_engine)
            m_engine->throwError(refusal);
        else
            qWarning().noquote() << "[table]" << refusal;
    }
    // throwError only records the exception in the engine and C++ runs on, so callers must still
    // test for an empty path before touching a file.
    return path;
}

void STable::insert(const QJSValue &val)
{
    if (!m_table)
        return;
    // An array is also an object: it is tested first so that it always inserts values.
    if (val.isArray())
        m_table->insert(val.toVariant().toList());
    else if (val.isObject())
        m_table->insert(val.toVariant().toMap());
    else
        qWarning() << "zel::STable::insert"
                   << "Can only insert an array or map. Got" << val.toString();
}

void STable::update(const QVariantMap &cond, const QVariantMap &data)
{
    if (m_table)
        m_table->update(cond, data);
}

// Whether a row matched is not passed on: the bool from Table::remove is dropped.
void STable::remove(const QVariantMap &cond)
{
    if (m_table)
        m_table->remove(cond);
}

QStringList STable::fields()
{
    return m_table ? m_table->fields() : QStringList();
}

int STable::count()
{
    return m_table ? m_table->count() : 0;
}

QVariantMap STable::select(const QVariantMap &cond)
{
    return m_table ? m_table->select(cond) : QVariantMap();
}

void STable::clear()
{
    if (m_table)
        m_table->clear();
}

QVariantList STable::column(const QString &key)
{
    return m_table ? m_table->column(key) : QVariantList();
}

QVariantMap STable::columns()
{
    return m_table ? m_table->columns() : QVariantMap();
}

void STable::exportCsv(const QString &path, const QVariantMap &options)
{
    if (!m_table)
        return;
    // This comes after the table test because resolving the name needs the table's context.
    const QString file = scriptFilePath(path);
    if (!file.isEmpty())
        m_table->exportCsv(file, options);
}

void STable::importCsv(const QString &path, const QVariantMap &options)
{
    if (!m_table)
        return;
    const QString file = scriptFilePath(path);
    if (!file.isEmpty())
        m_table->importCsv(file, options);
}

// Lets a script that turns the value into a string get the table's name.
QString STable::toString() const
{
    return m_table ? m_table->name() : QString();
}

} // namespace zel
