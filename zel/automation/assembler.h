#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zel {

class ProcessManager;
class Program;
class Sequence;
class Statement;

// Compiles a program's statement tree into one JavaScript function expression,
// "(function (arguments) { ... })", two spaces of indentation per open block, and keeps for
// every line the statement whose code produced it. So far the frame and the EVAL statement,
// which emits its "script"; the other statements are added with their code generators.
class Assembler : public QObject
{
    Q_OBJECT

public:
    Assembler(QObject *parent, ProcessManager *pm);

    void assemble(Program *program);
    QString source() const { return m_source; }
    // Element i names the statement of line i + 1; null outside every statement.
    const QList<QPointer<Statement>> &lineStatements() const { return m_lines; }

private:
    void emitLine(const QString &text);
    void emitBlock(Sequence *sequence);
    void emitStatement(Statement *statement);

    ProcessManager *m_processManager;
    QString m_source;
    QList<QPointer<Statement>> m_lines;
    Statement *m_current = nullptr;
    int m_depth = 0;
};

} // namespace zel
