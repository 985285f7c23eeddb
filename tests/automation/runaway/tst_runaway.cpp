#include "../programtestsupport.h"

#include "zel/automation/coroutine.h"
#include "zel/automation/scriptcallbudget.h"
#include "zel/automation/userthread.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSManagedValue>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace zel;
using programtest::Programs;

// Programs that recurse until the script call budget stops them, along every road that passes
// native code on the way: each ends as a script error of its own run, the program marked at
// its statement, and the process lives on.

namespace {

// The script's way into native code that calls back into the script, and the measure of the
// run's stack. Given only to the runs of this test.
class Native : public QObject
{
    Q_OBJECT

public:
    explicit Native(QJSEngine *engine)
        : m_engine(engine)
    {
    }

    // Calls `fn` from C++, as an object's method that calls back into script does; an
    // exception of the callback stays pending and goes on up through the caller.
    Q_INVOKABLE QJSValue call(const QJSValue &fn)
    {
        return QJSManagedValue(fn, m_engine).call();
    }

    // Notes how deep the run's stack was ever used and how many levels the script reached.
    Q_INVOKABLE void measure(int depth)
    {
        mco_coro *co = mco_running();
        if (!co)
            return;
        s_highWater = highWater(co);
        s_stack = co->stack_size;
        s_depth = depth;
    }

    inline static std::size_t s_highWater = 0;
    inline static std::size_t s_stack = 0;
    inline static int s_depth = 0;

private:
    // The stack is mapped zero-filled: the lowest byte ever written marks the deepest use.
    __attribute__((no_sanitize_address)) static std::size_t highWater(const mco_coro *co)
    {
        const unsigned char *p = co->stack_base;
        const unsigned char *top = co->stack_base + co->stack_size;
        while (p < top && *p == 0)
            ++p;
        return std::size_t(top - p);
    }

    QJSEngine *m_engine;
};

// Gives every run of `program` the global "Native" before its first slice.
void giveNative(Program *program)
{
    QObject::connect(program, &Program::started, program, [program] {
        UserThread *thread = program->userThread();
        QJSEngine *js = thread->engine()->jsEngine();
        auto *native = new Native(js);
        native->setParent(thread);
        QJSEngine::setObjectOwnership(native, QJSEngine::CppOwnership);
        js->globalObject().setProperty(QStringLiteral("Native"), js->newQObject(native));
    });
}

ProgramResult runToEnd(Program *program)
{
    QSignalSpy stopped(program, &Program::stopped);
    program->start();
    if (!stopped.wait(60000))
        return { QStringLiteral("<no stop>"), {} };
    return stopped.first().first().value<ProgramResult>();
}

// The recursion rows, each one EVAL statement that recurses until the budget ends it. "depth"
// counts the levels it reached.
struct Recursion
{
    const char *name;
    const char *script;
};

const Recursion kRecursions[] = {
    { "plain", "function f(n) { depth = n; return f(n + 1) + 1 }\nf(1)" },
    // An object whose text is printed prints itself while it is turned into text.
    { "print-tostring",
      "var o = { toString() { ++depth; Automation.print(o); return 'o' } }; Automation.print(o)" },
    { "invokable", "function f(n) { depth = n; return Native.call(() => f(n + 1)) }\nf(1)" },
    // Half way down, a write makes a binding of the run evaluate inside the write, and the
    // recursion goes on in there; afterwards it goes on where it was.
    { "binding",
      "function f(n) { depth = Math.max(depth, n); if (n == 300) P.value = 300;"
      " return f(n + 1) + 1 }\n"
      "Automation.bind(Q, () => { const v = ValueOf(P); if (v == 300) f(301); return v }, 10)\n"
      "Automation.yield()\n"
      "f(1)" },
    // The name of the program to run is an object that runs it while it is turned into text.
    { "run-itself",
      "var o = { toString() { ++depth; Automation.run(o, true, []); return 'Self' } };"
      " Automation.run(o, true, [])" },
    // Every 50th level waits for a second program, so the run yields from deep down.
    { "run-second",
      "function f(n) { depth = n; if (n % 50 == 0) Automation.run('Second', true, []);"
      " return f(n + 1) + 1 }\nf(1)" },
    // A built-in of the engine that calls back: each level passes native code of the engine.
    { "builtin-callback",
      "function f(n) { depth = n; return [n].map(x => f(x + 1))[0] }\nf(1)" },
    { "large-arrays",
      "function f(n) { depth = n; const a = new Array(2000).fill(n); return f(n + 1) + a.length }"
      "\nf(1)" },
};

// Runs one recursion row as the program "Self" and prints how it ended:
// "exception=<text>|marked=<text>|depth=<n>|highwater=<bytes>|stack=<bytes>|after=<text>".
int childRecursion(const QByteArray &name)
{
    const Recursion *row = nullptr;
    for (const Recursion &r : kRecursions) {
        if (name == r.name)
            row = &r;
    }
    if (!row)
        return 2;
    Programs programs;
    Context *context = programs.manager->context();
    auto p = std::make_unique<Parameter>(context);
    p->setName(QStringLiteral("P"));
    p->setValueInternal(0, TimeBase::now());
    auto q = std::make_unique<Parameter>(context);
    q->setName(QStringLiteral("Q"));
    q->setValueInternal(0, TimeBase::now());
    programs.program(QStringLiteral("Second"), { QStringLiteral("return 1") });
    Program *self = programs.program(QStringLiteral("Self"));
    self->setTimeout(60000); // these rows are about the stack, not the time
    Programs::addEval(self, QStringLiteral("var depth = 0"));
    Programs::addEval(self, QStringLiteral("try {"));
    Statement *recursion = Programs::addEval(self, QString::fromUtf8(row->script));
    Programs::addEval(self, QStringLiteral("} finally { Native.measure(depth) }"));
    giveNative(self);
    const ProgramResult result = runToEnd(self);
    // The process and its programs live on: the same program runs again.
    Program *after = programs.program(QStringLiteral("After"), { QStringLiteral("return 'ok'") });
    const ProgramResult next = runToEnd(after);
    std::printf("exception=%s|marked=%s|depth=%d|highwater=%zu|stack=%zu|after=%s\n",
                qPrintable(result.exception), qPrintable(recursion->error()), Native::s_depth,
                Native::s_highWater, Native::s_stack, qPrintable(next.result.toString()));
    std::fflush(stdout);
    return 0;
}

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<ProgramResult>();
    return childRecursion(argv[2]);
}

} // namespace

class tst_Runaway : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void recursionEndsInAScriptError_data();
    void recursionEndsInAScriptError();
};

void tst_Runaway::recursionEndsInAScriptError_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<bool>("interpreter");
    for (bool interpreter : { false, true }) {
        for (const Recursion &r : kRecursions) {
            QTest::addRow("%s-%s", r.name, interpreter ? "interpreter" : "jit")
                << QByteArray(r.name) << interpreter;
        }
    }
}

// Each row in a process of its own: an overflow of the run's stack would end that process,
// not this one. The deepest use of the stack must leave the same again to spare.
void tst_Runaway::recursionEndsInAScriptError()
{
    QFETCH(QByteArray, row);
    QFETCH(bool, interpreter);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QV4_MAX_CALL_DEPTH");
    env.remove("QV4_FORCE_INTERPRETER");
    if (interpreter)
        env.insert("QV4_FORCE_INTERPRETER", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { "--child", QString::fromUtf8(row) });
    QVERIFY(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput().trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             (out + "\n" + child.readAllStandardError().right(2000)).constData());
    QMap<QByteArray, QByteArray> fields;
    for (const QByteArray &field : out.split('|')) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0)
            fields.insert(field.left(eq), field.mid(eq + 1));
    }
    const qulonglong highWater = fields.value("highwater").toULongLong();
    const qulonglong stack = fields.value("stack").toULongLong();
    const int depth = fields.value("depth").toInt();
    qInfo("%s: %d levels, %llu bytes of %llu, %llu bytes per level", row.constData(), depth,
          highWater, stack, depth > 0 ? highWater / qulonglong(depth) : 0ull);
    QCOMPARE(QString::fromUtf8(fields.value("exception")),
             QString("RangeError: Maximum call stack size exceeded."));
    QCOMPARE(fields.value("marked"), fields.value("exception"));
    QCOMPARE(fields.value("after"), QByteArray("ok"));
    QVERIFY2(depth > 250, out.constData());
    QVERIFY2(highWater > 0 && 2 * highWater <= stack, out.constData());
    // The figure the run's stack is sized from holds for every road.
    QVERIFY2(highWater <= std::size_t(scriptCallBudget()) * UserThread::NativeBytesPerScriptCall,
             out.constData());
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_Runaway test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_runaway.moc"
