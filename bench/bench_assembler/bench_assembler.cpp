// Cost of compiling a program to its script: programs of 1,000 and 10,000 statements, a mix of
// assignments, waits, prints, calls of another program with arguments and conditionals whose
// bodies hold statements of their own (every tenth statement opens one).
#include "zel/automation/assembler.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

using namespace zel;

namespace {

// Sets the command first, then its parameters, and appends the finished statement. The returned
// pointer lets fill() attach a nested sequence.
Statement *add(Program *program, Sequence *sequence, const QString &command,
               const QVariantMap &parameters)
{
    auto *statement = new Statement(sequence, program->history());
    statement->setCommand(command);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        statement->setParameter(it.key(), it.value());
    sequence->append(statement);
    return statement;
}

// Counts nested statements too, so i advances by exactly the number added. The total can pass
// count by one: for 1,000 the last conditional opens at i = 999 and adds two, which gives 1,001.
void fill(Program *program, int count)
{
    Sequence *top = program->sequence();
    for (int i = 0; i < count;) {
        if (i % 10 == 9) {
            Statement *branch = add(program, top, QStringLiteral("IF"),
                                    {{QStringLiteral("expr"), QStringLiteral("T1 > %1").arg(i)}});
            // The body is a sequence of its own, stored as the value of the "then" parameter; the
            // WAIT goes into it and not into the top sequence.
            auto *then = new Sequence(branch, program->history());
            branch->setParameter(QStringLiteral("then"), QVariant::fromValue(then));
            add(program, then, QStringLiteral("WAIT"), {{QStringLiteral("expr"), 1.5}});
            // Two statements were added, the IF and its WAIT. From 9 the index goes to 11, and the
            // next conditional comes at 19.
            i += 2;
            continue;
        }
        switch (i % 4) {
        case 0:
            add(program, top, QStringLiteral("SET"),
                {{QStringLiteral("param"), QStringLiteral("y")},
                 {QStringLiteral("expr"), QStringLiteral("x * %1, 2").arg(i)}});
            break;
        case 1:
            add(program, top, QStringLiteral("PRINT"),
                {{QStringLiteral("expr"), QStringLiteral("'step \"%1\"'").arg(i)},
                 {QStringLiteral("event_param"), QStringLiteral("ev")}});
            break;
        case 2:
            // The names must match what BM_Assemble sets up: a program "Fill" with an argument
            // "a", addressed here as "arg_a".
            add(program, top, QStringLiteral("CALL"),
                {{QStringLiteral("program"), QStringLiteral("Fill")},
                 {QStringLiteral("arg_a"), i},
                 {QStringLiteral("return_result"), QStringLiteral("r")}});
            break;
        default:
            add(program, top, QStringLiteral("TIMER START"),
                {{QStringLiteral("param"), QStringLiteral("t%1").arg(i)}});
            break;
        }
        ++i;
    }
}

void BM_Assemble(benchmark::State &state)
{
    QQmlEngine engine;
    QQmlComponent importer(&engine);
    // The object made from this text is deleted at once; it is created for its imports, which
    // bring in the module that the singleton below comes from.
    importer.setData("import QtQml\nimport zel.automation\nQtObject {}", QUrl());
    delete importer.create();
    auto *manager = QmlSingletonStack::get(&engine)->instance<ProcessManager>("zel.automation",
                                                                              "Programs");
    // Made before the measured program, whose CALL statements name it.
    Program *called = manager->newProgram();
    called->setName(QStringLiteral("Fill"));
    auto *argument = new ProgramArgument(nullptr, nullptr);
    argument->setName(QStringLiteral("a"));
    called->arguments()->append(argument);
    Program *program = manager->newProgram();
    program->setName(QStringLiteral("P"));
    // Filled outside the loop, so only assembling is timed.
    fill(program, int(state.range(0)));

    qsizetype lines = 0;
    for (auto _ : state) {
        // A new assembler for each iteration, so no result is carried over; making and destroying
        // it is part of the measured time.
        Assembler assembler(nullptr, manager);
        assembler.assemble(program);
        lines = assembler.lineStatements().size();
        benchmark::DoNotOptimize(lines);
    }
    // The line count of the last iteration. The program does not change between iterations, so it
    // needs no averaging, and it relates the time to the size of the script.
    state.counters["lines"] = double(lines);
}
// A tenfold step in size shows whether the cost grows in proportion.
BENCHMARK(BM_Assemble)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

} // namespace
