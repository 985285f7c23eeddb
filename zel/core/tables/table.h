#pragma once

#include "zel_core_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/core/tables/reportobject.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/namedobject.h"

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

QT_BEGIN_NAMESPACE
class QAbstractTableModel;
QT_END_NAMESPACE

namespace zel {

class Context;
class TableColumn;

// A named list of rows with typed, unit-aware columns (TableColumn). A row is a list of cell
// values in column order and may be shorter or longer than the column list; a missing cell
// reads as an invalid value. select/update/remove act on the first row matching a condition
// map (field name -> value, compared with QVariant equality; an empty condition, or one naming
// no column, matches nothing).
//
// Findable by name in the Table category of the Context's name registry from its first naming
// on; scripts reach it as STable. BasicTable is the implementation. Owns its columns. GUI
// thread only.
class ZEL_CORE_EXPORT Table : public QObject,
                              public NamedObject,
                              public JsonSerializable,
                              public Reportable,
                              public Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::NamedObject zel::JsonSerializable zel::Reportable zel::Scriptable)
    QML_ELEMENT
    QML_UNCREATABLE("Tables are made by the project")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QAbstractTableModel *model READ model CONSTANT)
    Q_PROPERTY(QStringList fields READ fields NOTIFY fieldsChanged)

public:
    Table(QObject *parent, Context *context);
    ~Table() override;

    Context *context() const { return m_context; }

    QString name() const override { return m_name; }
    void setName(const QString &name);

    virtual QAbstractTableModel *model() = 0;
    virtual void insert(const QVariantList &values) = 0;
    virtual void insert(const QVariantMap &row) = 0;
    virtual void update(const QVariantMap &cond, const QVariantMap &data) = 0;
    virtual bool remove(const QVariantMap &cond) = 0;
    virtual QList<TableColumn *> tableColumns() = 0;
    virtual QStringList fields() = 0;
    virtual int count() = 0;
    virtual QVariantMap select(const QVariantMap &cond) = 0;
    virtual QVariantList column(const QString &key) = 0;
    virtual QVariantMap columns() = 0;
    virtual QList<QVariantList> rows() = 0;
    virtual void exportCsv(const QString &path, const QVariantMap &options) = 0;
    virtual void importCsv(const QString &path, const QVariantMap &options) = 0;
    virtual void clear() = 0;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

    std::shared_ptr<ReportObject> createReportObject(const QVariantMap &options,
                                                     QJSEngine &engine) override;

    // Where a file name that a script hands to a table (exportCsv, importCsv) leads: a path below
    // the folder the table statements use, or empty with `refusal` saying why the name may not be
    // used. The history layer, which owns that folder, installs it per context; `owner` ends it.
    using ScriptFileResolver = std::function<QString(const QString &name, QString *refusal)>;
    static void setScriptFileResolver(Context *context, QObject *owner,
                                      ScriptFileResolver resolver);
    static QString resolveScriptFile(Context *context, const QString &name, QString *refusal);

    QJSValue toScriptValue(ScriptEngine *engine) override;
    QMetaType scriptType() const override;

signals:
    void nameChanged();
    void fieldsChanged();

private:
    Context *const m_context;
    QString m_name;
};

// The script value of a table: refers to it through a guarded pointer, so it may outlive the
// table; every method of a value whose table is gone does nothing and returns an empty result.
// A file name that the engine's script may not use is a script error thrown in that engine.
class ZEL_CORE_EXPORT STable
{
    Q_GADGET

public:
    STable() = default;
    explicit STable(Table *table, QJSEngine *engine = nullptr);

    Table *table() const { return m_table; }

    // An array inserts one row of values in column order; an object one row by field name.
    Q_INVOKABLE void insert(const QJSValue &val);
    Q_INVOKABLE void update(const QVariantMap &cond, const QVariantMap &data);
    Q_INVOKABLE void remove(const QVariantMap &cond);
    Q_INVOKABLE QStringList fields();
    Q_INVOKABLE int count();
    Q_INVOKABLE QVariantMap select(const QVariantMap &cond);
    Q_INVOKABLE void clear();
    Q_INVOKABLE QVariantList column(const QString &key);
    Q_INVOKABLE QVariantMap columns();
    Q_INVOKABLE void exportCsv(const QString &path, const QVariantMap &options);
    Q_INVOKABLE void importCsv(const QString &path, const QVariantMap &options);
    Q_INVOKABLE QString toString() const;

private:
    QString scriptFilePath(const QString &name) const;

    QPointer<Table> m_table;
    QPointer<QJSEngine> m_engine;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::STable)
