#pragma once

#include "zel_core_export.h"

#include "zel/serialize/jsonserializable.h"

#include <QAbstractTableModel>
#include <QList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zel {

class Table;
class TableColumn;

// The rows and columns of a BasicTable as a flat Qt table model, edited directly by views and
// through the Table operations. Roles: "display" (0, the column's display text; writing it
// parses the text), "value" (257, the stored cell) and "tableColumn" (258, the TableColumn).
// Rows are not forced to the column count.
//
// A `persisted` table is also kept in its table file, "<config>/../ZEL/tables/<name>.json":
// every change schedules one save per pass of the event loop, and loading the table from a
// project takes rows and columns from that file when it exists. Tables whose name would lead
// out of the tables folder have no table file.
// Part of its BasicTable (the owner, also parent of the columns). GUI thread only.
class ZEL_CORE_EXPORT BasicTableModel : public QAbstractTableModel, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("Part of its table")
    Q_PROPERTY(bool persisted READ persisted WRITE setPersisted NOTIFY persistedChanged)

public:
    enum Role {
        DisplayRole = Qt::DisplayRole,
        ValueRole = Qt::UserRole + 1,
        TableColumnRole = Qt::UserRole + 2,
    };

    explicit BasicTableModel(Table *owner);
    ~BasicTableModel() override;

    bool persisted() const { return m_persisted; }
    void setPersisted(bool persisted);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Q_INVOKABLE bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                   int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Removes every row; the columns stay.
    Q_INVOKABLE void clear();

    const QList<TableColumn *> &tableColumns() const { return m_columns; }
    const QList<QVariantList> &rows() const { return m_rows; }

    // A new column of the owner table, connected to this model; the caller places it.
    TableColumn *createColumn();
    // The first column of that exact name, or -1.
    int columnIndex(const QString &name) const;
    // The first row matching the condition, or -1.
    int findRow(const QVariantMap &cond) const;
    void appendRow(const QVariantList &row);

    // The table file's path, or empty when the table has none (its name would leave the
    // tables folder). Creates the tables folder when missing.
    QString tableFilePath() const;
    // Writes the table file now when a save is pending.
    void syncNow();

    void exportCsv(const QString &path, const QVariantMap &options);
    // Takes the rows of a CSV file and, from its first line, the columns ("name [unit]"; a
    // column of the same name is kept as it is). Bare fields that read as numbers become
    // numbers, quoted fields stay text. A file that cannot be opened, or whose first line has
    // more than 16384 fields, changes nothing.
    void importCsv(const QString &path);

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void fieldsChanged();
    void persistedChanged();

public slots:
    void tableColumnUpdated();
    void syncLater();

private:
    void columnRenamed();

    Table *const m_owner;
    QList<TableColumn *> m_columns;
    QList<QVariantList> m_rows;
    bool m_persisted = false;
    bool m_savePending = false;
    // Set while the model is rebuilt from JSON, which saves nothing, and while setHeaderData
    // renames a column, which announces the rename itself.
    bool m_loading = false;
    bool m_renaming = false;
};

} // namespace zel
