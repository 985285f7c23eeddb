/*
 * Runs the table view's QML cases against real BasicTable objects. Setup lets the shared tile view
 * setup prepare the engine, takes the zel context from the `fixture` object found there, and
 * offers TableSeams to QML as `seams`. Cases make tables with table(), change their columns while
 * views show them, and free them with destroyTable() or clear().
 */
#include "../tileviewfixture.h"

#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"

#include <QtQuickTest>

#include <memory>

// What the table view cases need beyond the tile view fixture: real tables whose columns are
// made, renamed and removed while views show them.
class TableSeams : public QObject
{
    Q_OBJECT

public:
    // Set by Setup before any QML case runs; table() passes it to each new table.
    zel::Context *context = nullptr;

    // A table with the columns `names`; a name "x:unit" gives a number column in that unit,
    // "x@" a time stamp column, others text columns. `rows` are inserted as they stand.
    Q_INVOKABLE QObject *table(const QStringList &names, const QVariantList &rows = {})
    {
        auto *table = new zel::BasicTable(nullptr, context);
        // A parentless object returned from an invokable method would otherwise belong to the
        // JavaScript engine, which could collect it while a view or m_made still refers to it.
        QQmlEngine::setObjectOwnership(table, QQmlEngine::CppOwnership);
        m_made.append(table);
        // The counter is not reset by clear(), so table names never repeat within a run.
        table->setName(QStringLiteral("ViewTable%1").arg(++m_tables));
        // Columns come first, then their names and types, then the rows, so that the values land
        // in columns already described.
        table->basicModel()->insertColumns(0, int(names.size()));
        for (int c = 0; c < names.size(); ++c)
            describe(table->tableColumns().at(c), names.at(c));
        for (const QVariant &row : rows)
            table->insert(row.toList());
        return table;
    }

    // `count` rows of `columns` numbered texts each.
    Q_INVOKABLE void fill(QObject *table, int count, int columns)
    {
        auto *t = qobject_cast<zel::BasicTable *>(table);
        // Row 2, column 1 holds "r2c1", so a cell's text tells where it came from.
        for (int r = 0; r < count; ++r) {
            QVariantList row;
            for (int c = 0; c < columns; ++c)
                row.append(QStringLiteral("r%1c%2").arg(r).arg(c));
            t->insert(row);
        }
    }

    Q_INVOKABLE void addColumn(QObject *table, int at, const QString &name)
    {
        auto *t = qobject_cast<zel::BasicTable *>(table);
        // The column has to exist before describe() can name it; columns from `at` on move one to
        // the right.
        t->basicModel()->insertColumns(at, 1);
        describe(t->tableColumns().at(at), name);
    }
    Q_INVOKABLE void removeColumn(QObject *table, int at)
    {
        qobject_cast<zel::BasicTable *>(table)->basicModel()->removeColumns(at, 1);
    }
    Q_INVOKABLE void renameColumn(QObject *table, int at, const QString &name)
    {
        qobject_cast<zel::BasicTable *>(table)->tableColumns().at(at)->setName(name);
    }
    Q_INVOKABLE QString headerText(QObject *table, int column) const
    {
        return qobject_cast<zel::BasicTable *>(table)->tableColumns().at(column)->headerText();
    }
    Q_INVOKABLE QString displayUnit(QObject *table, int column) const
    {
        return qobject_cast<zel::BasicTable *>(table)->tableColumns().at(column)->displayUnit();
    }

    Q_INVOKABLE void destroyTable(QObject *table)
    {
        // Removed before the delete: afterwards the stored pointer would be null and no longer
        // match `table`.
        m_made.removeAll(table);
        delete table;
    }

    Q_INVOKABLE void clear()
    {
        // Works on a copy with m_made already empty, so nothing triggered by a deletion meets a
        // half-cleared list. Entries whose table is already gone are null, and deleting null does
        // nothing.
        const QList<QPointer<QObject>> made(m_made.cbegin(), m_made.cend());
        m_made.clear();
        for (const QPointer<QObject> &object : made)
            delete object.data();
    }

private:
    static void describe(zel::TableColumn *column, const QString &text)
    {
        // The first colon decides, before "@" is looked at: "Level:bar" is a number column "Level"
        // in "bar", "t@" a time stamp column "t", and "a:b@" a number column in "b@".
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            column->setName(text.left(colon));
            column->setType(zel::DataType::Number);
            column->setUnit(text.mid(colon + 1));
        } else if (text.endsWith(QLatin1Char('@'))) {
            column->setName(text.chopped(1));
            column->setType(zel::DataType::Timestamp);
        } else {
            column->setName(text);
            column->setType(zel::DataType::String);
        }
    }

    QList<QPointer<QObject>> m_made;
    int m_tables = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Must come first, because the `fixture` property read below is dereferenced without a
        // check.
        m_tiles.qmlEngineAvailable(engine);
        m_seams.context = engine->rootContext()->contextProperty(QStringLiteral("fixture"))
                                  .value<TileViewFixture *>()->context;
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    TileViewSetup m_tiles;
    TableSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_table_view, Setup)

#include "tst_table_view.moc"
