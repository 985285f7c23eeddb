// A search that finds nothing, over the project's two large roots: 10,000 parameters, each with
// a binding, in groups of 100, and the process manager with 500 programs of 50 statements each.

#include "app/searchandreplace/searchandreplace.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/binding.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

namespace {

void BM_SearchNoHit(benchmark::State &state)
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
    // Declared after the context and the objects behind it, so the plant, with the groups it owns,
    // is destroyed while they still exist.
    QObject plant;
    plant.setObjectName(QStringLiteral("Context"));
    for (int g = 0; g < 100; ++g) {
        auto *group = new QObject(&plant);
        group->setObjectName(QStringLiteral("Group%1").arg(g));
        for (int i = 0; i < 100; ++i) {
            auto *parameter = new zel::Parameter(group, &context);
            parameter->setName(QStringLiteral("P_%1_%2").arg(g).arg(i));
            auto *binding = qobject_cast<zel::Binding *>(
                    parameter->createComponent(zel::Parameter::CID_Binding));
            // Each expression names the next parameter of its group, and the last wraps round to
            // the first: P_0_0 reads P_0_1, P_0_99 reads P_0_0. When an expression is set, the
            // parameter it names mostly does not exist yet.
            binding->setExpression(QStringLiteral("P_%1_%2 * 2 + 1").arg(g).arg((i + 1) % 100));
        }
    }

    QQmlEngine engine;
    QQmlComponent importer(&engine);
    importer.setData("import QtQml\nimport zel.automation\nQtObject {}", QUrl());
    // The object itself is of no use and is deleted at once. Creating it makes the engine load the
    // import of zel.automation, the module from which the manager is fetched next.
    delete importer.create();
    auto *manager = zel::QmlSingletonStack::get(&engine)->instance<zel::ProcessManager>(
            "zel.automation", "Programs");
    for (int p = 0; p < 500; ++p) {
        zel::Program *program = manager->newProgram();
        program->setName(QStringLiteral("Program_%1").arg(p));
        for (int s = 0; s < 50; ++s) {
            auto *statement = new zel::Statement(program->sequence(), program->history());
            statement->setCommand(QStringLiteral("SET"));
            // The names point at parameters of the plant: statement 7 of program 137 gets P_37_7.
            // With 500 programs over 100 groups, the first 50 parameters of each group are named
            // by five programs.
            statement->setParameter(QStringLiteral("param"), QStringLiteral("P_%1_%2").arg(p % 100).arg(s));
            statement->setParameter(QStringLiteral("expr"), QStringLiteral("%1 + NOW").arg(s));
            program->sequence()->append(statement);
        }
    }

    SearchAndReplace search;
    // The text occurs in none of the names, expressions or statement parameters set above, so no
    // match cuts a comparison short or adds results to collect.
    const QString text = QStringLiteral("nothing-matches-this");
    for (auto _ : state) {
        // One pass covers both roots, so the reported time is the sum of a search over 10,000
        // parameters with their bindings and one over 25,000 statements.
        search.search(text, &plant);
        search.search(text, manager);
    }
}
BENCHMARK(BM_SearchNoHit)->Unit(benchmark::kMillisecond);

} // namespace
