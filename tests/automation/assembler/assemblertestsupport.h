#pragma once

// Compiling programs to their lines and running them against script objects that write down
// every call they receive.

#include "../programtestsupport.h"

#include "zel/automation/assembler.h"
#include "zel/automation/program.h"
#include "zel/automation/userthread.h"
#include "zel/core/script/scriptengine.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace zel;

// A compiled program as its lines (without the last line feed) and, per line, the pre-order
// index of the statement the line belongs to (-1 for none).
struct Compiled
{
    QStringList lines;
    QList<int> owners;
};

inline QJsonValue json(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    Q_ASSERT_X(error.error == QJsonParseError::NoError, "json", text.constData());
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

inline void addArgument(Program *program, const QString &name, const QString &defaultValue = {},
                        bool byReference = false)
{
    auto *argument = new ProgramArgument(nullptr, nullptr);
    argument->setName(name);
    argument->setDefaultValue(defaultValue);
    argument->setPassByReference(byReference);
    program->arguments()->append(argument);
}

// The statements of a program in the order their code is written: each statement, then its
// bodies (then, the else-ifs, else, the rest by key).
inline void walk(Sequence *sequence, QList<Statement *> *order)
{
    for (int i = 0; sequence && i < sequence->size(); ++i) {
        auto *statement = qobject_cast<Statement *>(sequence->get(i));
        if (!statement)
            continue;
        order->append(statement);
        QStringList keys = statement->parameterHash().keys();
        auto rank = [](const QString &key) {
            return key == QLatin1String("then") ? 0 : key.startsWith(QLatin1String("elseif_")) ? 1
                 : key == QLatin1String("else") ? 2 : 3;
        };
        std::sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
        });
        for (const QString &key : std::as_const(keys))
            walk(Assembler::body(statement, key), order);
    }
}

inline QList<Statement *> statementsOf(Program *program)
{
    QList<Statement *> order;
    walk(program->sequence(), &order);
    return order;
}

inline Compiled compile(Program *program)
{
    Assembler assembler(nullptr, program->processManager());
    assembler.assemble(program);
    const QList<Statement *> order = statementsOf(program);
    Compiled result;
    const QString source = assembler.source();
    result.lines = source.split(QLatin1Char('\n'));
    // The text ends with a line feed; what follows it is no line.
    if (result.lines.last().isEmpty())
        result.lines.removeLast();
    for (const QPointer<Statement> &statement : assembler.lineStatements())
        result.owners.append(statement ? int(order.indexOf(statement.data())) : -1);
    // Every line feed of the source has its entry in the line table (these sources hold no
    // other line terminator).
    Q_ASSERT(assembler.lineStatements().size() == source.count(QLatin1Char('\n')));
    return result;
}

// Stands in for the script objects of a run: every call is written down as name(arguments)
// (prefixed by the object's name but for "Automation"), a function argument as "fn=" and what
// it returns, a parameter as "P:" and its name. Automation.run answers with a fixed result, a
// table's select with the row {"A": 1, "B": 2}, a bubble-point experiment's bubblepoint()
// writes down the experiment and fills in its results.
inline const char *const kRecorder = R"JS(
(function (recorder) {
    const show = value => {
        if (typeof value === 'function')
            return 'fn=' + show(value());
        if (value !== null && typeof value === 'object' && Core.isParameter(value))
            return 'P:' + value.name;
        return JSON.stringify(value);
    };
    const record = (prefix, name, args) =>
        recorder.record(prefix + name + '(' + args.map(show).join(', ') + ')');
    const calls = (prefix, answer) => new Proxy({}, { get(target, name) {
        return (...args) => {
            record(prefix, name, args);
            return answer(name);
        };
    } });
    return {
        Automation: calls('', name => name === 'run' ? { result: 7, exception: 'none' } : 3),
        History: calls('History.', () => 3),
        $accountManager: calls('$accountManager.', () => undefined),
        $tables: new Proxy({}, { get(target, table) {
            return calls('$tables[' + JSON.stringify(table) + '].',
                         name => name === 'select' ? { A: 1, B: 2 } : undefined);
        } }),
        Bubblepoint: { newExperiment() {
            return { bubblepoint() {
                record('Bubblepoint.', 'bubblepoint', [Object.assign({}, this)]);
                this.parameters = [1, 2];
                this.bp = 42;
            } };
        } },
    };
})
)JS";

class Recorder : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void record(const QString &call) { calls.append(call); }
    QStringList calls;
};

struct RunOutcome
{
    QString exception;
    QVariant result;
    QStringList calls;
};

// Starts `program` with the recording script objects and runs it to its end.
inline RunOutcome runRecorded(Program *program)
{
    Recorder recorder;
    QObject::connect(program, &Program::started, program, [&] {
        QJSEngine *js = program->userThread()->engine()->jsEngine();
        QJSEngine::setObjectOwnership(&recorder, QJSEngine::CppOwnership);
        const QJSValue objects = js->evaluate(QString::fromLatin1(kRecorder))
                                         .call({js->newQObject(&recorder)});
        QJSValueIterator it(objects);
        while (it.hasNext()) {
            it.next();
            js->globalObject().setProperty(it.name(), it.value());
        }
    });
    QSignalSpy stopped(program, &Program::stopped);
    program->start();
    RunOutcome outcome;
    if (!stopped.wait(10000)) {
        outcome.exception = QStringLiteral("<no stop>");
    } else {
        const auto result = stopped.first().first().value<ProgramResult>();
        outcome.exception = result.exception;
        outcome.result = result.result;
    }
    outcome.calls = recorder.calls;
    return outcome;
}
