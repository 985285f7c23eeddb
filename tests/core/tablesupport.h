#pragma once

// Shared fixtures of the table tests: a context with a real unit system, and tables built from
// a field list and rows.

#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/tables/basictable.h"
#include "zel/core/tables/tablecolumn.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QCoreApplication>
#include <QList>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace ztest {

// Lets queued single shots (column updates, table saves) run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Everything a table reaches through its Context. Tables made by makeTable must be destroyed
// before the fixture.
struct TableFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };

    // A table named `name` with one column per field ("name" or "name [unit]") and the rows.
    std::unique_ptr<zel::BasicTable> makeTable(const QString &name, const QStringList &fields,
                                               const QList<QVariantList> &rows = {})
    {
        auto table = std::make_unique<zel::BasicTable>(nullptr, &context);
        table->setName(name);
        zel::BasicTableModel *model = table->basicModel();
        if (!fields.isEmpty())
            model->insertColumns(0, int(fields.size()));
        for (int i = 0; i < fields.size(); ++i) {
            QString field = fields.at(i);
            zel::TableColumn *column = table->tableColumns().at(i);
            const qsizetype bracket = field.indexOf(QLatin1String(" ["));
            if (bracket >= 0 && field.endsWith(QLatin1Char(']'))) {
                column->setUnit(field.mid(bracket + 2, field.size() - bracket - 3));
                field.truncate(bracket);
            }
            column->setName(field);
        }
        for (const QVariantList &row : rows)
            table->insert(row);
        return table;
    }
};

} // namespace ztest
