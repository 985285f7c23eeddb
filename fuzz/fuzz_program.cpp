// Feeds bytes to the program readers and the assembler: JSON with "programs" or "triggers" is
// read as "programs.json" into the process manager, any other object as one program, an array
// as a program's statement list, each through the core object factories as a project load does;
// every program read is compiled.
// Besides the sanitizers' findings, a broken promise aborts the run:
// - the compiled source of a program whose own texts (every text parameter of its statements,
//   as an expression or, for scripts, as a function body; a text the statement assigns to also
//   as an assignment's target, with and without parentheses) parse is JavaScript the script engine
//   parses. The check only parses (as the body of a function that is never called): nothing of
//   the input runs.

#include "fuzzsupport.h"

#include "tests/automation/programtestsupport.h"
#include "tests/core/scripttestsupport.h"
#include "zel/automation/assembler.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <memory>

namespace {

constexpr const char *Program = "fuzz_program";

programtest::Programs *s_programs = nullptr;
stest::BareScripts *s_scripts = nullptr;
std::unique_ptr<zel::ScriptEngine> s_engine;

// The compile mends still to come: until they are in, programs of the shapes they mend (a body
// left out, which compiles to a branch without a block; an else-if count beyond any program)
// are compiled but not held to the promise.
constexpr bool CompileMendsLanded = true;

bool awaitsCompileMends(zel::Sequence *sequence, int depth = 0)
{
    if (CompileMendsLanded || !sequence || depth > 64)
        return false;
    for (int i = 0; i < sequence->size(); ++i) {
        auto *statement = qobject_cast<zel::Statement *>(sequence->get(i));
        if (!statement)
            continue;
        const QString command = statement->command();
        QStringList bodies;
        if (command == QLatin1String("IF")) {
            bodies << QStringLiteral("then");
            const int count
                = zel::Assembler::integer(statement, QStringLiteral("elseif_count")).toInt();
            if (count > 1000)
                return true;
            for (int b = 0; b < count; ++b)
                bodies << QStringLiteral("elseif_%1_seq").arg(b);
        } else if (statement->parameterHash().contains(QStringLiteral("body"))
                   || command == QLatin1String("WHILE")) {
            bodies << QStringLiteral("body");
        }
        for (const QString &key : std::as_const(bodies)) {
            if (!zel::Assembler::body(statement, key))
                return true;
        }
        const QHash<QString, QVariant> &parameters = statement->parameterHash();
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            if (awaitsCompileMends(zel::Assembler::body(statement, it.key()), depth + 1))
                return true;
        }
    }
    return false;
}

// Whether the text parses as the body of a function. `new Function` parses its body as a whole
// and never runs it.
bool parses(const QString &body)
{
    QJSEngine *js = s_engine->jsEngine();
    js->globalObject().setProperty(QStringLiteral("__fuzzBody"), body);
    const QJSValue made = js->evaluate(QStringLiteral("new Function(__fuzzBody)"));
    return !made.isError();
}

enum TargetForm { NoTarget, Assigned, Declared };

// Whether the statement's generated code assigns to the text under key.
TargetForm targetForm(zel::Statement *statement, const QString &key)
{
    bool ok = false;
    const zel::Assembler::Command command = zel::Assembler::commandOf(statement, &ok);
    if (!ok)
        return NoTarget;
    if (key == QLatin1String("param")) {
        switch (command) {
        case zel::Assembler::CMD_VAR:
            return Declared;
        case zel::Assembler::CMD_SET:
        case zel::Assembler::CMD_TIMER_START:
        case zel::Assembler::CMD_BIND:
        case zel::Assembler::CMD_INPUT:
            return Assigned;
        default:
            return NoTarget;
        }
    }
    if (key == QLatin1String("result"))
        return command == zel::Assembler::CMD_RETURN ? NoTarget : Assigned;
    static const QStringList assigned = {
        QStringLiteral("return_result"), QStringLiteral("return_exception"),
        QStringLiteral("store_variable"), QStringLiteral("error"),
        QStringLiteral("model_params")};
    return assigned.contains(key) ? Assigned : NoTarget;
}

// Every text parameter of the sequence's statements, and of their bodies, parses, as an
// assignment's target where the statement assigns to it.
bool ownTextsParse(zel::Sequence *sequence, int depth = 0)
{
    if (!sequence || depth > 64)
        return true;
    for (int i = 0; i < sequence->size(); ++i) {
        auto *statement = qobject_cast<zel::Statement *>(sequence->get(i));
        if (!statement)
            continue;
        const QHash<QString, QVariant> &parameters = statement->parameterHash();
        for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
            if (zel::Sequence *body = zel::Assembler::body(statement, it.key())) {
                if (!ownTextsParse(body, depth + 1))
                    return false;
                continue;
            }
            if (it.value().typeId() != QMetaType::QString)
                continue;
            const QString text = it.value().toString();
            const bool script = it.key() == QLatin1String("script");
            if (!parses(script ? text : QStringLiteral("return (\n%1\n);").arg(text)))
                return false;
            // Without the parentheses as well: "1)+(2" parses only inside them, and is no
            // expression of its own.
            if (!script && !parses(QStringLiteral("return %1\n;").arg(text)))
                return false;
            // A text the statement assigns to is a program's own text only where it can be
            // assigned to ("9" parses, "9 = 1" does not); VAR declares it.
            const TargetForm form = targetForm(statement, it.key());
            if (form == Assigned && !parses(QStringLiteral("(\n%1\n) = 0;").arg(text)))
                return false;
            // Parentheses let the engine put off its check of the target to the run
            // ("(y = 2) = 0" parses): the target as the statement writes it must parse too, or
            // "y\n = 2" is taken for a target that the generated "y\n = 2 = x" is not.
            if (form == Assigned && !parses(QStringLiteral("%1\n = 0;").arg(text)))
                return false;
            if (form == Declared && !parses(QStringLiteral("let %1\n = 0;").arg(text)))
                return false;
        }
    }
    return true;
}

void compile(zel::Program *program)
{
    // An else-if count beyond any program compiles for as long as it counts.
    if (awaitsCompileMends(program->sequence()))
        return;
    zel::Assembler assembler(nullptr, program->processManager());
    assembler.assemble(program);
    if (!ownTextsParse(program->sequence()))
        return;
    const bool compiled = parses(QStringLiteral("return ") + assembler.source());
    if (!compiled)
        std::fprintf(stderr, "%s\n", qPrintable(assembler.source()));
    fuzz::check(compiled, Program,
                "a program whose own texts parse compiles to JavaScript that parses");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialise(argc, argv);
    qputenv("QML_IMPORT_PATH", ZEL_FUZZ_QML_DIR);
    s_programs = new programtest::Programs;
    s_scripts = new stest::BareScripts;
    s_engine = s_scripts->newEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (document.isNull())
        return 0;
    const QJsonValue json
        = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    zel::ProcessManager *manager = s_programs->manager;
    auto *factories
        = zel::QmlSingletonStack::get(&s_programs->engine)
              ->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    manager->clear();
    if (document.isArray()) {
        manager->newProgram()->sequenceFromJson(json);
    } else if (document.object().contains(QLatin1String("programs"))
               || document.object().contains(QLatin1String("triggers"))) {
        zel::JsonContext context(factories);
        context.fromJson(manager, json);
    } else {
        zel::Program *program = manager->newProgram();
        zel::JsonContext context(factories);
        context.fromJson(program, json);
    }
    zel::ObjectListModel *programs = manager->programs();
    for (int i = 0; i < programs->length(); ++i) {
        if (auto *program = qobject_cast<zel::Program *>(programs->get(i)))
            compile(program);
    }
    manager->clear();
    QCoreApplication::processEvents();
    return 0;
}
