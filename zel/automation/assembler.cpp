#include "zel/automation/assembler.h"

#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"

namespace zel {

Assembler::Assembler(QObject *parent, ProcessManager *pm)
    : QObject(parent)
    , m_processManager(pm)
{
}

void Assembler::assemble(Program *program)
{
    m_source.clear();
    m_lines.clear();
    m_current = nullptr;
    m_depth = 0;
    QStringList names;
    for (QObject *object : program->arguments()->objects()) {
        if (auto *argument = qobject_cast<ProgramArgument *>(object))
            names.append(argument->name());
    }
    emitLine(QStringLiteral("(function (%1)").arg(names.join(QLatin1Char(','))));
    emitBlock(program->sequence());
    emitLine(QStringLiteral(")"));
}

void Assembler::emitLine(const QString &text)
{
    m_source += QString(2 * m_depth, QLatin1Char(' ')) + text + QLatin1Char('\n');
    m_lines.append(QPointer<Statement>(m_current));
}

void Assembler::emitBlock(Sequence *sequence)
{
    emitLine(QStringLiteral("{"));
    ++m_depth;
    for (int i = 0; sequence && i < sequence->size(); ++i) {
        if (auto *statement = qobject_cast<Statement *>(sequence->get(i)))
            emitStatement(statement);
    }
    --m_depth;
    emitLine(QStringLiteral("}"));
}

void Assembler::emitStatement(Statement *statement)
{
    m_current = statement;
    if (statement->command() == QLatin1String("EVAL")) {
        const QString script = statement->parameter(QStringLiteral("script")).toString();
        for (const QString &line : script.split(QLatin1Char('\n')))
            emitLine(line);
    }
}

} // namespace zel
