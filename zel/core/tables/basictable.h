#pragma once

#include "zel_core_export.h"

#include "zel/core/tables/basictablemodel.h"
#include "zel/core/tables/table.h"

namespace zel {

// The Table kept in a BasicTableModel, which it owns as part of itself; the model also keeps the
// table file of a persisted table. Made by its object factory (invokable constructor) or from
// project JSON. GUI thread only.
class ZEL_CORE_EXPORT BasicTable : public Table
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Tables are made by the project")
    Q_MOC_INCLUDE("zel/core/param/context.h")

public:
    Q_INVOKABLE BasicTable(QObject *parent, zel::Context *context);
    ~BasicTable() override;

    BasicTableModel *basicModel() { return &m_model; }

    QAbstractTableModel *model() override { return &m_model; }
    void insert(const QVariantList &values) override;
    void insert(const QVariantMap &row) override;
    void update(const QVariantMap &cond, const QVariantMap &data) override;
    bool remove(const QVariantMap &cond) override;
    QList<TableColumn *> tableColumns() override;
    QStringList fields() override;
    int count() override;
    QVariantMap select(const QVariantMap &cond) override;
    QVariantList column(const QString &key) override;
    QVariantMap columns() override;
    QList<QVariantList> rows() override;
    void exportCsv(const QString &path, const QVariantMap &options) override;
    void importCsv(const QString &path, const QVariantMap &options) override;
    void clear() override;

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

private:
    BasicTableModel m_model;
};

} // namespace zel
