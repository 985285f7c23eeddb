/*
 * Tests the mco_ coroutine functions on x86-64: stack sizes, switching, misuse codes, the storage
 * area, saved registers, and scripts running on coroutine stacks. Tests that need captured state
 * wrap a lambda in a Body, which creates the coroutine, hands it its own address as user data and
 * destroys it, and then drive it with mco_resume and mco_yield. Stack overflow and deep scripts
 * run in a child process: the test starts this same program with --child and a mode, main() hands
 * over to runChild(), and the exit code and one printed line carry the outcome back.
 */
#include <zel/automation/coroutine.h>
#include <zel/automation/scriptcallbudget.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QProcess>
#include <QTemporaryFile>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <execinfo.h>
#include <unistd.h>
#include <xmmintrin.h>

using namespace zel;

// calleeSavedStateSurvivesSuspension() passes six register patterns as in, has fn(arg) called
// under them, and expects to find the same values in out afterwards.
extern "C" void zel_probe_call(void (*fn)(void *), void *arg, const quint64 in[6], quint64 out[6]);

namespace {

// Runs `code` with standard output sent to a file; returns what it wrote.
QByteArray captureStdout(const std::function<void()> &code)
{
    QTemporaryFile file;
    if (!file.open())
        qFatal("no temporary file");
    // Writes out text that is already buffered, which would otherwise land in the file once that
    // takes the place of standard output.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file.handle(), STDOUT_FILENO);
    code();
    // What the code printed may still sit in the stdio buffer; it has to reach the file before the
    // descriptor is switched back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    // The duplicated descriptor shares its offset with the file, so the writes have left it at the
    // end and readAll() would find nothing there.
    file.seek(0);
    return file.readAll();
}

// A coroutine whose body is a std::function, for tests that need captured state.
struct Body
{
    std::function<void(mco_coro *)> run;
    mco_coro *co = nullptr;

    explicit Body(std::function<void(mco_coro *)> code, std::size_t stackSize = 0)
        : run(std::move(code))
    {
        // The coroutine keeps this object's address, so a Body has to stay in place for as long as
        // its coroutine can be resumed. A stackSize of 0 selects the default of 57344 bytes.
        mco_desc desc = mco_desc_init(&Body::entry, stackSize);
        desc.user_data = this;
        if (mco_create(&co, &desc) != MCO_SUCCESS)
            qFatal("mco_create failed");
    }
    ~Body()
    {
        // mco_destroy refuses a running or normal coroutine and prints a message, so such a one is
        // left as it is. A suspended one is destroyed although its body never finished.
        if (co && mco_status(co) != MCO_RUNNING && mco_status(co) != MCO_NORMAL)
            mco_destroy(co);
    }
    static void entry(mco_coro *co) { static_cast<Body *>(mco_get_user_data(co))->run(co); }
};

quint16 x87ControlWord()
{
    quint16 cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void setX87ControlWord(quint16 cw)
{
    __asm__ volatile("fldcw %0" : : "m"(cw));
}

// MXCSR without its sticky exception flags.
quint32 mxcsrControl()
{
    // Ordinary floating-point work may set the six flag bits, 0x3F, at any time, so with them
    // included two equal modes could compare as different.
    return _mm_getcsr() & ~0x3Fu;
}

// The deepest point the coroutine's zero-filled stack was ever written to, in bytes from its top.
// Reads frames the sanitizer may still consider poisoned.
__attribute__((no_sanitize_address)) std::size_t stackHighWater(const mco_coro *co)
{
    // Scans upwards from the lowest byte to the first one that is not zero. In a stack of 32768
    // bytes whose lowest nonzero byte is at offset 30000 the result is 2768. Zeros written further
    // down do not count, and a stack that holds nothing but zeros gives 0.
    const unsigned char *p = co->stack_base;
    const unsigned char *top = co->stack_base + co->stack_size;
    while (p < top && *p == 0)
        ++p;
    return std::size_t(top - p);
}

// Child modes, started by the tests as this program with "--child <mode>".

volatile char *s_guardPage = nullptr;

// Returning from here would repeat the faulting instruction, so the handler ends the process and
// reports through its exit code.
void onSegv(int, siginfo_t *info, void *)
{
    const auto *address = static_cast<volatile char *>(info->si_addr);
    const long page = sysconf(_SC_PAGESIZE);
    // 42: the fault hit the guard page below the stack; 43: something else faulted.
    _exit(address >= s_guardPage && address < s_guardPage + page ? 42 : 43);
}

__attribute__((noinline)) int recurse(int n)
{
    // Each level takes at least 256 bytes, far less than a page, so the descent cannot step over
    // the guard page. A default stack of 57344 bytes holds fewer than 224 levels.
    volatile char frame[256];
    frame[0] = char(n);
    if (n < 0) // never: keeps the compiler from calling the recursion infinite
        return 0;
    // The addition after the call, with its volatile operand, keeps this from turning into a tail
    // call that would use one frame over and over.
    return recurse(n + 1) + frame[0];
}

int childGuardPage()
{
    Body body([](mco_coro *) { std::printf("%d\n", recurse(0)); });
    // The page directly below the lowest byte of the stack. It has to be set before the resume, as
    // onSegv() compares the fault address with it.
    s_guardPage = reinterpret_cast<volatile char *>(body.co->stack_base) - sysconf(_SC_PAGESIZE);
    // The handler needs a stack of its own, because the coroutine's is used up when the fault
    // comes. It is static, since it has to stay valid for as long as it is registered.
    static char altStack[64 * 1024];
    stack_t ss {};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction action
    {
    };
    action.sa_sigaction = &onSegv;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(SIGSEGV, &action, nullptr);
    mco_resume(body.co);
    return 0; // not reached: the recursion never ends
}

// Runs one deep script case on a program run's stack and prints what happened:
// "budget=<n> depth=<n> highwater=<bytes> result=<text>".
int childScriptStack(const QByteArray &mode)
{
    QJSEngine engine;
    // Each source returns a text that starts with a number and a space. The number becomes the
    // depth field of the printed line and the rest becomes the result field.
    QString source;
    if (mode == "recursion") {
        source = QStringLiteral("(function () { var depth = 0;"
                                " function f(n) { depth = n; return f(n + 1) + 1; }"
                                " try { f(1); } catch (e) { return depth + ' ' + e; }"
                                " return depth + ' no error'; })");
    } else if (mode == "recursion10000") {
        // Deep but finite, as a script walking a long list recursively would go.
        source = QStringLiteral("(function () { var depth = 0;"
                                " function f(n) { depth = n; return n >= 10000 ? 0 : f(n + 1); }"
                                " try { f(1); } catch (e) { return depth + ' ' + e; }"
                                " return depth + ' no error'; })");
    } else if (mode.startsWith("nested")) {
        // Compiled inside the coroutine through eval, as a script may do at run time.
        const int levels = mode.mid(6).toInt();
        QString expression = QStringLiteral("1");
        // Two levels give (1+(1+1)), which evaluates to 3, so nested2000 reports a depth of 2001.
        for (int i = 0; i < levels; ++i)
            expression = QStringLiteral("(1+") + expression;
        expression += QString(levels, QLatin1Char(')'));
        // The text travels as a global property and is compiled when the function reaches eval,
        // which is on the coroutine's stack.
        engine.globalObject().setProperty(QStringLiteral("nested"), expression);
        source = QStringLiteral("(function () { try { return eval(nested) + ' ok'; }"
                                " catch (e) { return '0 ' + e; } })");
    } else {
        return 2;
    }
    // Programs compile on the GUI thread's stack and only call inside the coroutine.
    const QJSValue function = engine.evaluate(source);
    // Exit code 3 marks a source that did not compile and 2 an unknown mode; the tests that run
    // scripts accept 0 alone.
    if (!function.isCallable()) {
        std::printf("compile error: %s\n", qPrintable(function.toString()));
        return 3;
    }
    QString result;
    Body body(
        [&](mco_coro *) {
            // Repeated, so that the JIT (when on) compiles the functions and runs them.
            for (int i = 0; i < 4; ++i)
                result = function.call().toString();
        },
        2000003);
    // The body never yields, so one resume runs all four calls to the end, and the text of the
    // last call is the one that stands.
    mco_resume(body.co);
    const QString depth = result.section(QLatin1Char(' '), 0, 0);
    // The result goes last because its text may contain spaces, and the reader takes everything
    // after result= as one field. The high-water mark is read here while the coroutine still
    // exists, as its stack goes away with the Body.
    std::printf("budget=%d depth=%s highwater=%zu stack=%zu result=%s\n", scriptCallBudget(),
                qPrintable(depth), stackHighWater(body.co), body.co->stack_size,
                qPrintable(result.section(QLatin1Char(' '), 1)));
    return 0;
}

int runChild(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QByteArray mode = argv[2];
    if (mode == "guard-page")
        return childGuardPage();
    return childScriptStack(mode);
}

} // namespace

class tst_Coroutine : public QObject
{
    Q_OBJECT

private slots:
    void descriptionSizes_data();
    void descriptionSizes();
    void bodyReceivesItsHandle_data();
    void bodyReceivesItsHandle();
    void nestedCoroutines();
    void unwindingEndsAtCoroutineEntry();
    void exceptionsInsideCoroutine();
    void stackOfDestroyedCoroutineIsReused();
    void misuseResults_data();
    void misuseResults();
    void createRefusesBadDescriptions_data();
    void createRefusesBadDescriptions();
    void resultDescriptions_data();
    void resultDescriptions();
    void storageRoundTrip();
    void storageMisuse_data();
    void storageMisuse();
    void initInCallersBlock();
    void initAndUninitRefuseMisuse_data();
    void initAndUninitRefuseMisuse();
    void calleeSavedStateSurvivesSuspension();
    void scriptEngineRunsAcrossYields();
    void guardPageStopsOverflow();
    void scriptCallBudget();
    void scriptStackHighWater_data();
    void scriptStackHighWater();
};

void tst_Coroutine::descriptionSizes_data()
{
    // Sizes round up to a multiple of 16: 32769 becomes 2049 * 16 = 32784 and 2000003 becomes
    // 125001 * 16 = 2000016. Requests of 1 and 32767 are raised to the minimum of 32768, while 0
    // does not mean the minimum but the default of 57344.
    QTest::addColumn<qulonglong>("requested");
    QTest::addColumn<qulonglong>("stack");
    QTest::newRow("zero-default") << 0ull << 57344ull;
    QTest::newRow("one-minimum") << 1ull << 32768ull;
    QTest::newRow("below-minimum") << 32767ull << 32768ull;
    QTest::newRow("just-above-minimum") << 32769ull << 32784ull;
    QTest::newRow("multiple-of-16") << 40000ull << 40000ull;
    QTest::newRow("program-run") << 2000003ull << 2000016ull;
}

void tst_Coroutine::descriptionSizes()
{
    QFETCH(qulonglong, requested);
    QFETCH(qulonglong, stack);
    const mco_desc desc = mco_desc_init(&Body::entry, requested);
    QCOMPARE(desc.stack_size, stack);
    // A block takes 1728 bytes beyond its stack, the storage area included, so the default stack
    // of 57344 makes a block of 59072.
    QCOMPARE(desc.coro_size, stack + 1728);
    QCOMPARE(desc.storage_size, 1024u);
    QVERIFY(desc.func == &Body::entry);
    QVERIFY(!desc.user_data);
    QVERIFY(!desc.allocator_data);

    // The stack lies wholly inside a block that starts zero-filled, right above the guard page.
    mco_coro *co = nullptr;
    QCOMPARE(mco_create(&co, &desc), MCO_SUCCESS);
    QCOMPARE(co->stack_size, stack);
    // Memory protection works in whole pages, so the stack has to start on a page boundary for the
    // guard page to touch its lowest byte.
    QCOMPARE(reinterpret_cast<quintptr>(co->stack_base) % sysconf(_SC_PAGESIZE), 0u);
    QCOMPARE(co->storage_size, 1024u);
    QCOMPARE(co->bytes_stored, 0u);
    // In a block made by mco_create the record lies above the stack, the reverse of the order that
    // initInCallersBlock() expects.
    QVERIFY(co->stack_base + co->stack_size <= reinterpret_cast<unsigned char *>(co));
    QVERIFY(co->storage + co->storage_size
            <= static_cast<unsigned char *>(co->block) + co->coro_size);
    QCOMPARE(stackHighWater(co), 0u); // nothing but the zero return address yet
    QCOMPARE(mco_destroy(co), MCO_SUCCESS);
}

void tst_Coroutine::bodyReceivesItsHandle_data()
{
    QTest::addColumn<int>("yields");
    QTest::newRow("returns-at-once") << 0;
    QTest::newRow("one-yield") << 1;
    QTest::newRow("three-yields") << 3;
}

void tst_Coroutine::bodyReceivesItsHandle()
{
    QFETCH(int, yields);
    QList<int> trace;
    mco_coro *received = nullptr;
    // A failed check inside the lambda returns from the lambda alone: the failure is recorded, the
    // body ends early and the code after the resume goes on.
    Body body([&](mco_coro *co) {
        received = co;
        QCOMPARE(mco_running(), co);
        QCOMPARE(mco_status(co), MCO_RUNNING);
        for (int i = 0; i < yields; ++i) {
            trace.append(i);
            QCOMPARE(mco_yield(co), MCO_SUCCESS);
            QCOMPARE(mco_running(), co);
        }
        trace.append(-1);
    });
    QVERIFY(!mco_running());
    QCOMPARE(mco_status(body.co), MCO_SUSPENDED);
    // A body with n yields takes n + 1 resumes. With three yields the trace is 0, 1, 2 after this
    // loop, and the last resume adds the -1.
    for (int i = 0; i < yields; ++i) {
        QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
        QCOMPARE(mco_status(body.co), MCO_SUSPENDED);
        QCOMPARE(trace.size(), i + 1);
        QVERIFY(!mco_running());
    }
    QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
    QCOMPARE(received, body.co);
    QCOMPARE(trace.last(), -1);
    QCOMPARE(trace.size(), yields + 1);
    QCOMPARE(mco_status(body.co), MCO_DEAD);
    QVERIFY(!mco_running());
    // A null handle counts as dead and is no error here.
    QCOMPARE(mco_status(nullptr), MCO_DEAD);
}

void tst_Coroutine::nestedCoroutines()
{
    QStringList trace;
    // The inner body is built first but needs the outer handle, so it captures this variable by
    // reference; it has to be filled in before the first resume.
    mco_coro *outerCo = nullptr;
    Body inner([&](mco_coro *co) {
        trace << QStringLiteral("inner start");
        QCOMPARE(mco_status(outerCo), MCO_NORMAL);
        QCOMPARE(co->prev_co, outerCo);
        // Goes back to the outer body, which resumed this one, and not to the test function.
        mco_yield(co);
        trace << QStringLiteral("inner end");
    });
    Body outer([&](mco_coro *co) {
        trace << QStringLiteral("outer start");
        QCOMPARE(mco_resume(inner.co), MCO_SUCCESS);
        QCOMPARE(mco_running(), co);
        QCOMPARE(mco_status(co), MCO_RUNNING);
        trace << QStringLiteral("outer after inner yield");
        mco_yield(co);
        QCOMPARE(mco_resume(inner.co), MCO_SUCCESS);
        trace << QStringLiteral("outer end");
    });
    outerCo = outer.co;
    QCOMPARE(mco_resume(outer.co), MCO_SUCCESS);
    QCOMPARE(mco_status(inner.co), MCO_SUSPENDED);
    // The yield has cleared the link to the resumer, which was set while the inner coroutine ran.
    QVERIFY(!inner.co->prev_co);
    QCOMPARE(mco_resume(outer.co), MCO_SUCCESS);
    QCOMPARE(mco_status(inner.co), MCO_DEAD);
    QCOMPARE(mco_status(outer.co), MCO_DEAD);
    QCOMPARE(trace,
             QStringList({ "outer start", "inner start", "outer after inner yield", "inner end",
                           "outer end" }));
}

// A stack walk inside a coroutine (crash reports, sanitizers) stops at its first frame instead
// of running into whatever lies above the stack.
void tst_Coroutine::unwindingEndsAtCoroutineEntry()
{
    int frames = -1;
    Body body([&](mco_coro *) {
        // Room for 64 addresses, well above the 15 accepted below, so a walk that runs on past the
        // entry shows up as too many frames and is not cut down to a passing count.
        void *addresses[64];
        frames = backtrace(addresses, 64);
    });
    QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
    // The body's lambda, std::function's call operators, Body::entry and the main routine.
    QVERIFY2(frames > 2 && frames < 16, QByteArray::number(frames).constData());
}

namespace {

__attribute__((noinline)) void throwFromDeepFrame(int depth)
{
    // A depth of 20 stacks 21 frames of at least 512 bytes, 10752 bytes or more, which still fits
    // into the default stack.
    volatile char frame[512];
    frame[0] = char(depth);
    if (depth == 0)
        throw std::runtime_error("deep");
    throwFromDeepFrame(depth - 1);
    // Work left to do after the call rules out a tail call, so the frames really pile up.
    frame[1] = frame[0];
}

__attribute__((noinline)) int fillLargeFrame()
{
    // One frame of 16 KiB, large enough to reach over memory that the smaller frames used before.
    // Its bytes are all 1 and add up to 16384, so the sum in a test tells how many times this ran.
    char frame[16384];
    std::memset(frame, 1, sizeof frame);
    int sum = 0;
    for (char c : frame)
        sum += c;
    return sum;
}

} // namespace

// An exception thrown and caught on a coroutine's stack, across a yield. Unwinding skips the
// thrown-through frames' epilogues; under AddressSanitizer the stack is unpoisoned only when the
// sanitizer knows that it runs on the coroutine's stack, else the next large frame on that memory
// is reported as an overflow.
void tst_Coroutine::exceptionsInsideCoroutine()
{
    QStringList caught;
    int sum = 0;
    Body body([&](mco_coro *co) {
        for (int round = 0; round < 2; ++round) {
            try {
                throwFromDeepFrame(20);
            } catch (const std::runtime_error &error) {
                caught << QString::fromLatin1(error.what());
            }
            sum += fillLargeFrame();
            mco_yield(co);
        }
    });
    // This makes three resumes: two come back at a yield and the third lets the body finish. The
    // body fills its large frame twice and the resumer three times, which gives the 5 in the final
    // sum.
    while (mco_status(body.co) == MCO_SUSPENDED) {
        mco_resume(body.co);
        try {
            // The resumer throws as well, between two rounds of the body, so unwinding on one
            // stack follows directly on unwinding on the other.
            throwFromDeepFrame(5);
        } catch (const std::runtime_error &) {
            sum += fillLargeFrame();
        }
    }
    QCOMPARE(caught, QStringList({ "deep", "deep" }));
    QCOMPARE(sum, 5 * 16384);
}

namespace {

__attribute__((noinline)) void yieldInsideFrame(mco_coro *co)
{
    volatile char frame[64];
    frame[0] = 1;
    // Leaves this frame unfinished when the coroutine is destroyed; the write after the yield
    // makes the compiler keep the frame until then.
    mco_yield(co);
    frame[1] = frame[0];
}

} // namespace

// Destroying a suspended coroutine abandons frames that never returned; the next coroutine that
// gets the same memory must be able to use it freely (under AddressSanitizer those frames'
// guard zones must not stay poisoned).
void tst_Coroutine::stackOfDestroyedCoroutineIsReused()
{
    int sum = 0;
    for (int round = 0; round < 3; ++round) {
        {
            // The inner block ends before the next Body is made, so the abandoned stack has been
            // released by then and its memory can be handed out again.
            Body abandoned([](mco_coro *co) { yieldInsideFrame(co); });
            QCOMPARE(mco_resume(abandoned.co), MCO_SUCCESS);
            QCOMPARE(mco_status(abandoned.co), MCO_SUSPENDED);
        } // destroyed while suspended
        Body next([&](mco_coro *) { sum += fillLargeFrame(); });
        QCOMPARE(mco_resume(next.co), MCO_SUCCESS);
    }
    QCOMPARE(sum, 3 * 16384);
}

// Each row misuses a coroutine in one state; the operation must fail with its code and text and
// leave the state as it was.
void tst_Coroutine::misuseResults_data()
{
    // The results are written as plain numbers, so a change in the numbering of mco_result breaks
    // these rows.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    const QString notSuspended = "attempt to resume a coroutine that is not suspended";
    const QString notDeadOrSuspended
        = "attempt to uninitialize a coroutine that is not dead or suspended";
    const QString overflow = "coroutine stack overflow, try increasing the stack size";
    QTest::newRow("resume-running") << "resume"
                                    << "running" << 4 << notSuspended;
    QTest::newRow("resume-normal") << "resume"
                                   << "normal" << 4 << notSuspended;
    QTest::newRow("resume-dead") << "resume"
                                 << "dead" << 4 << notSuspended;
    QTest::newRow("resume-null") << "resume"
                                 << "null" << 3 << "attempt to resume an invalid coroutine";
    // In this row and the next but one the yield is called from a stack other than the target's.
    // It is expected to report a stack overflow, code 12, and not code 5, which stands for a
    // coroutine that is not running.
    QTest::newRow("yield-suspended-from-resumer") << "yield"
                                                  << "suspended" << 12 << overflow;
    QTest::newRow("yield-normal-from-inner") << "yield"
                                             << "normal" << 12 << overflow;
    QTest::newRow("yield-null") << "yield"
                                << "null" << 3 << "attempt to yield an invalid coroutine";
    QTest::newRow("destroy-running") << "destroy"
                                     << "running" << 11 << notDeadOrSuspended;
    QTest::newRow("destroy-normal") << "destroy"
                                    << "normal" << 11 << notDeadOrSuspended;
    QTest::newRow("destroy-null") << "destroy"
                                  << "null" << 3 << "attempt to destroy an invalid coroutine";
}

void tst_Coroutine::misuseResults()
{
    QFETCH(QString, operation);
    QFETCH(QString, where);
    QFETCH(int, result);
    QFETCH(QString, text);

    // Only the call itself is captured. The comparisons come after it, so that the report of a
    // failure reaches the real standard output.
    auto apply = [&](mco_coro *target) {
        mco_result r = MCO_SUCCESS;
        const mco_state before = mco_status(target);
        const QByteArray out = captureStdout([&] {
            if (operation == "resume")
                r = mco_resume(target);
            else if (operation == "yield")
                r = mco_yield(target);
            else
                r = mco_destroy(target);
        });
        QCOMPARE(int(r), result);
        QCOMPARE(QString::fromUtf8(out), text + "\n");
        QCOMPARE(mco_status(target), before);
    };

    // Catches a row whose state matches no branch below, and a body that never got as far as its
    // call.
    bool applied = false;
    mco_coro *outerCo = nullptr;
    // The inner body misuses its resumer, which is then MCO_NORMAL.
    Body inner([&](mco_coro *) {
        apply(outerCo);
        applied = true;
    });
    Body outer([&](mco_coro *co) {
        if (where == "running") {
            apply(co);
            applied = true;
        } else if (where == "normal") {
            // While inner runs, outer has resumed another coroutine and is neither running nor
            // suspended.
            mco_resume(inner.co);
        }
    });
    outerCo = outer.co;

    // Null and suspended targets are misused from the test's own stack, and no coroutine is
    // resumed for them.
    if (where == "null") {
        apply(nullptr);
        applied = true;
    } else if (where == "suspended") {
        apply(outer.co);
        applied = true;
    } else {
        // Runs outer to its end. The running and normal rows act inside this resume, the dead row
        // after it.
        QCOMPARE(mco_resume(outer.co), MCO_SUCCESS);
        if (where == "dead") {
            apply(outer.co);
            applied = true;
        }
    }
    QVERIFY(applied);
    // Nothing is left half-switched: the coroutines ran to their end.
    if (where != "suspended" && where != "null")
        QCOMPARE(mco_status(outer.co), MCO_DEAD);
    QVERIFY(!mco_running());
}

void tst_Coroutine::createRefusesBadDescriptions_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("no-output") << "out" << 2 << "coroutine output pointer is NULL";
    QTest::newRow("no-description") << "desc" << 10 << "coroutine allocator description is not set";
    QTest::newRow("no-allocator") << "alloc" << 10 << "coroutine allocator description is not set";
    QTest::newRow("no-release") << "dealloc" << 10 << "coroutine allocator description is not set";
    QTest::newRow("no-function") << "func" << 10 << "coroutine function in invalid";
    QTest::newRow("stack-too-small") << "stack" << 10 << "coroutine stack size is too small";
    QTest::newRow("block-too-small") << "size" << 10 << "coroutine size is invalid";
    QTest::newRow("allocation-fails") << "nomemory" << 9 << "coroutine allocation failed";
}

void tst_Coroutine::createRefusesBadDescriptions()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(QString, text);
    // Starts from a valid description, of which each row then spoils one part.
    mco_desc desc = mco_desc_init(&Body::entry, 0);
    int allocations = 0;
    desc.allocator_data = &allocations;
    // Counts its calls and returns null, as an allocator does that has no memory left. The other
    // rows put the default one back.
    desc.alloc_cb = [](std::size_t, void *data) -> void * {
        ++*static_cast<int *>(data);
        return nullptr;
    };
    if (fault != "nomemory")
        desc.alloc_cb = mco_desc_init(&Body::entry, 0).alloc_cb;
    if (fault == "alloc")
        desc.alloc_cb = nullptr;
    if (fault == "dealloc")
        desc.dealloc_cb = nullptr;
    if (fault == "func")
        desc.func = nullptr;
    // 32752 is 32768 - 16, one rounding step below the smallest stack.
    if (fault == "stack")
        desc.stack_size = 32752;
    // One 16-byte step less than the stack and the other parts of the block need.
    if (fault == "size")
        desc.coro_size -= 16;

    mco_coro *co = reinterpret_cast<mco_coro *>(&desc); // must be overwritten with null
    mco_result r = MCO_SUCCESS;
    const QByteArray out = captureStdout(
        [&] { r = mco_create(fault == "out" ? nullptr : &co, fault == "desc" ? nullptr : &desc); });
    QCOMPARE(int(r), result);
    QCOMPARE(QString::fromUtf8(out), text + "\n");
    // Without an output pointer the call never learns of co, which then keeps its starting value.
    if (fault != "out")
        QVERIFY(!co);
    // A failed allocation is reported at once and not tried a second time.
    QCOMPARE(allocations, fault == "nomemory" ? 1 : 0);
}

void tst_Coroutine::resultDescriptions_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // The position in the array is the code: 0 is "No error" and 12 is "Stack overflow". Numbers
    // on either side of that range get the fallback text.
    const char *texts[]
        = { "No error",           "Generic error",           "Invalid pointer",
            "Invalid coroutine",  "Coroutine not suspended", "Coroutine not running",
            "Make context error", "Switch context error",    "Not enough space",
            "Out of memory",      "Invalid arguments",       "Invalid operation",
            "Stack overflow" };
    for (int i = 0; i < 13; ++i)
        QTest::addRow("%d", i) << i << QString::fromLatin1(texts[i]);
    QTest::newRow("13") << 13 << "Unknown error";
    QTest::newRow("-1") << -1 << "Unknown error";
}

void tst_Coroutine::resultDescriptions()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString::fromLatin1(mco_result_description(mco_result(code))), text);
}

// Values handed between resumer and coroutine come back last in, first out, byte for byte; the
// whole area can be filled and a pop with no destination just drops bytes.
void tst_Coroutine::storageRoundTrip()
{
    Body body([](mco_coro *co) {
        quint32 fromResumer = 0;
        // Takes the 4 bytes that were pushed last and leaves the 2-byte marker below them. The
        // 8-byte answer then goes on top of the marker, which makes the 10 stored bytes checked
        // after the resume.
        QCOMPARE(mco_pop(co, &fromResumer, sizeof fromResumer), MCO_SUCCESS);
        const quint64 answer = quint64(fromResumer) * 3;
        QCOMPARE(mco_push(co, &answer, sizeof answer), MCO_SUCCESS);
        mco_yield(co);
    });
    QCOMPARE(mco_get_storage_size(body.co), 1024u);
    const quint16 marker = 0xBEEF;
    const quint32 value = 0x01020304;
    QCOMPARE(mco_push(body.co, &marker, sizeof marker), MCO_SUCCESS);
    QCOMPARE(mco_push(body.co, &value, sizeof value), MCO_SUCCESS);
    QCOMPARE(mco_get_bytes_stored(body.co), 6u);
    QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
    quint64 answer = 0;
    // A peek copies the top bytes without removing them, so the count still includes these 8 and
    // the pop below returns them once more.
    QCOMPARE(mco_peek(body.co, &answer, sizeof answer), MCO_SUCCESS);
    QCOMPARE(answer, 3ull * 0x01020304);
    QCOMPARE(mco_get_bytes_stored(body.co), 10u);
    answer = 0;
    QCOMPARE(mco_pop(body.co, &answer, sizeof answer), MCO_SUCCESS);
    QCOMPARE(answer, 3ull * 0x01020304);
    quint16 back = 0;
    QCOMPARE(mco_pop(body.co, &back, sizeof back), MCO_SUCCESS);
    QCOMPARE(back, marker);
    QCOMPARE(mco_get_bytes_stored(body.co), 0u);

    QByteArray full(1024, '\0');
    // As 7 is odd, any 256 bytes in a row all differ, so data that comes back shifted by a few
    // positions would be noticed.
    for (int i = 0; i < full.size(); ++i)
        full[i] = char(i * 7);
    QCOMPARE(mco_push(body.co, full.constData(), 1000), MCO_SUCCESS);
    // Fills the area to its last byte, 1000 + 24 = 1024. The first pop then drops these 24, and
    // what is left has to be the first 1000 in their old order.
    QCOMPARE(mco_push(body.co, full.constData() + 1000, 24), MCO_SUCCESS);
    QCOMPARE(mco_get_bytes_stored(body.co), 1024u);
    QCOMPARE(mco_pop(body.co, nullptr, 24), MCO_SUCCESS);
    QByteArray out(1000, '\0');
    QCOMPARE(mco_pop(body.co, out.data(), 1000), MCO_SUCCESS);
    QCOMPARE(out, full.left(1000));
    QCOMPARE(mco_get_bytes_stored(nullptr), 0u);
    QCOMPARE(mco_get_storage_size(nullptr), 0u);
}

// Each row starts from `stored` bytes in the area and makes one call; a failed call leaves the
// stored bytes and the buffer as they were.
void tst_Coroutine::storageMisuse_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("stored");
    QTest::addColumn<qulonglong>("length");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    const QString invalid = "attempt to use an invalid coroutine";
    // 1000 + 25 is one byte more than the 1024 that the area holds.
    QTest::newRow("push-past-size") << "push" << 1000 << 25ull << "" << 8
                                    << "attempt to push too many bytes into coroutine storage";
    // 8 plus the largest 64-bit value wraps around to 7, so a check on the sum of the two would
    // accept this length. It has to be compared with the space that is left.
    QTest::newRow("push-huge") << "push" << 8 << ~0ull << "" << 8
                               << "attempt to push too many bytes into coroutine storage";
    QTest::newRow("push-null-source") << "push" << 0 << 4ull << "buffer" << 2
                                      << "attempt push a null pointer into coroutine storage";
    QTest::newRow("push-null-coroutine") << "push" << 0 << 4ull << "coroutine" << 3 << invalid;
    // A length of 0 succeeds without a message, even with a null source and a full area.
    QTest::newRow("push-nothing-from-null") << "push" << 1024 << 0ull << "buffer" << 0 << "";
    QTest::newRow("pop-too-many") << "pop" << 4 << 5ull << "" << 8
                                  << "attempt to pop too many bytes from coroutine storage";
    QTest::newRow("pop-from-empty") << "pop" << 0 << 1ull << "" << 8
                                    << "attempt to pop too many bytes from coroutine storage";
    QTest::newRow("pop-null-coroutine") << "pop" << 0 << 4ull << "coroutine" << 3 << invalid;
    QTest::newRow("pop-nothing") << "pop" << 0 << 0ull << "" << 0 << "";
    QTest::newRow("peek-too-many") << "peek" << 4 << 5ull << "" << 8
                                   << "attempt to peek too many bytes from coroutine storage";
    QTest::newRow("peek-null-destination") << "peek" << 4 << 4ull << "buffer" << 2
                                           << "attempt peek into a null pointer";
    QTest::newRow("peek-null-coroutine") << "peek" << 4 << 4ull << "coroutine" << 3 << invalid;
}

void tst_Coroutine::storageMisuse()
{
    QFETCH(QString, operation);
    QFETCH(int, stored);
    QFETCH(qulonglong, length);
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(QString, text);
    Body body([](mco_coro *) { });
    const QByteArray fill(stored, 'x');
    QCOMPARE(mco_push(body.co, fill.constData(), fill.size()), MCO_SUCCESS);
    // Covers each length in the table but the huge one, which has to be refused before a byte of
    // the buffer is read.
    QByteArray buffer(64, 'b');
    mco_coro *co = fault == "coroutine" ? nullptr : body.co;
    void *bytes = fault == "buffer" ? nullptr : buffer.data();
    // Starts out as an error, so a row that expects 0 proves that the call did set a result.
    mco_result r = MCO_GENERIC_ERROR;
    const QByteArray out = captureStdout([&] {
        if (operation == "push")
            r = mco_push(co, bytes, length);
        else if (operation == "pop")
            r = mco_pop(co, bytes, length);
        else
            r = mco_peek(co, bytes, length);
    });
    QCOMPARE(int(r), result);
    QCOMPARE(QString::fromUtf8(out), text.isEmpty() ? text : text + "\n");
    QCOMPARE(mco_get_bytes_stored(body.co), std::size_t(stored));
    QCOMPARE(buffer, QByteArray(64, 'b'));
}

// A block the caller owns: the record leads it, and the coroutine runs, yields and keeps its
// storage there as one made by mco_create does; uninitialising leaves the block alone.
void tst_Coroutine::initInCallersBlock()
{
    mco_desc desc = mco_desc_init(&Body::entry, 0);
    int steps = 0;
    // Only the function of this Body is put to use. Its own coroutine is never resumed; the one in
    // the caller's block finds the function through user_data.
    Body owner([&](mco_coro *co) {
        ++steps;
        int value = 0;
        mco_pop(co, &value, sizeof value);
        value += 1;
        mco_push(co, &value, sizeof value);
        QCOMPARE(mco_yield(co), MCO_SUCCESS);
        ++steps;
    });
    desc.user_data = &owner;
    // Misaligned on purpose: the parts must still land on 16-byte boundaries inside the block.
    std::vector<unsigned char> block(desc.coro_size + 8, 0xCD);
    auto *co = reinterpret_cast<mco_coro *>(block.data() + 8);
    QCOMPARE(mco_init(co, &desc), MCO_SUCCESS);
    QCOMPARE(mco_status(co), MCO_SUSPENDED);
    QCOMPARE(reinterpret_cast<quintptr>(co->stack_base) % 16, 0u);
    QCOMPARE(reinterpret_cast<quintptr>(co->storage) % 16, 0u);
    // The order inside a caller's block is record, contexts, storage, stack, with at least 2 * 272
    // = 544 bytes from the start of the contexts to the storage.
    QVERIFY(reinterpret_cast<unsigned char *>(co->context) >= block.data() + 8 + sizeof(mco_coro));
    QVERIFY(co->storage >= reinterpret_cast<unsigned char *>(co->context) + 2 * 272);
    QVERIFY(co->stack_base >= co->storage + co->storage_size);
    QVERIFY(co->stack_base + co->stack_size <= block.data() + block.size());
    QCOMPARE(mco_get_user_data(co), &owner);

    const int start = 41;
    // The body pops this 41 during the first resume, adds 1 and leaves 42 in the storage at its
    // yield.
    QCOMPARE(mco_push(co, &start, sizeof start), MCO_SUCCESS);
    QCOMPARE(mco_resume(co), MCO_SUCCESS);
    int value = 0;
    QCOMPARE(mco_pop(co, &value, sizeof value), MCO_SUCCESS);
    QCOMPARE(value, 42);
    QCOMPARE(mco_resume(co), MCO_SUCCESS);
    QCOMPARE(steps, 2);
    QCOMPARE(mco_status(co), MCO_DEAD);
    QCOMPARE(mco_uninit(co), MCO_SUCCESS);
    // The block still belongs to the vector, so the record may be read after mco_uninit and says
    // that it is dead.
    QCOMPARE(mco_status(co), MCO_DEAD);
    QCOMPARE(block.back(), 0xCD); // the 8 spare bytes past the end stay untouched
}

void tst_Coroutine::initAndUninitRefuseMisuse_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("init-null") << "null" << 3 << "attempt to initialize an invalid coroutine";
    QTest::newRow("init-no-description") << "desc" << 10 << "coroutine description is NULL";
    QTest::newRow("init-no-function") << "func" << 10 << "coroutine function in invalid";
    QTest::newRow("init-stack-too-small") << "stack" << 10 << "coroutine stack size is too small";
    QTest::newRow("init-block-too-small") << "size" << 10 << "coroutine size is invalid";
    QTest::newRow("uninit-null") << "uninit-null" << 3
                                 << "attempt to uninitialize an invalid coroutine";
    QTest::newRow("uninit-running")
        << "uninit-running" << 11
        << "attempt to uninitialize a coroutine that is not dead or suspended";
}

void tst_Coroutine::initAndUninitRefuseMisuse()
{
    QFETCH(QString, fault);
    QFETCH(int, result);
    QFETCH(QString, text);
    mco_desc desc = mco_desc_init(&Body::entry, 0);
    if (fault == "func")
        desc.func = nullptr;
    if (fault == "stack")
        desc.stack_size = 32752;
    if (fault == "size")
        desc.coro_size -= 16;
    // The fill plays the part of old memory contents: a record that reads as dead with a
    // magic_number of 0 afterwards must have been cleared by the refused call.
    std::vector<unsigned char> block(desc.coro_size + 16, 0xCD);
    auto *co = reinterpret_cast<mco_coro *>(block.data());
    mco_result r = MCO_SUCCESS;
    QByteArray out;
    if (fault == "uninit-null") {
        out = captureStdout([&] { r = mco_uninit(nullptr); });
    } else if (fault == "uninit-running") {
        // The running coroutine has to make the call on itself, so the capture takes place inside
        // the body and not around the resume.
        Body body([&](mco_coro *self) { out = captureStdout([&] { r = mco_uninit(self); }); });
        QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
        QCOMPARE(mco_status(body.co), MCO_DEAD); // the refused call changed nothing
    } else {
        out = captureStdout([&] {
            r = mco_init(fault == "null" ? nullptr : co, fault == "desc" ? nullptr : &desc);
        });
        // A refused description leaves a cleared, dead record behind.
        if (fault != "null") {
            QCOMPARE(mco_status(co), MCO_DEAD);
            QCOMPARE(co->magic_number, 0u);
        }
    }
    QCOMPARE(int(r), result);
    QCOMPARE(QString::fromUtf8(out), text + "\n");
}

// The switch must restore rbx, rbp, r12-r15, the MXCSR modes and the x87 control word on both
// sides: the coroutine's after it is resumed, the resumer's after the coroutine yields. Each side
// holds its own patterns, so a register the switch forgets shows the other side's value.
void tst_Coroutine::calleeSavedStateSurvivesSuspension()
{
    static const quint64 inside[6] = { 0x1111111111111111, 0x2222222222222222, 0x3333333333333333,
                                       0x4444444444444444, 0x5555555555555555, 0x6666666666666666 };
    static const quint64 outside[6]
        = { 0xA1A1A1A1A1A1A1A1, 0xB2B2B2B2B2B2B2B2, 0xC3C3C3C3C3C3C3C3,
            0xD4D4D4D4D4D4D4D4, 0xE5E5E5E5E5E5E5E5, 0xF6F6F6F6F6F6F6F6 };
    quint64 insideAfter[6] = {};
    quint64 outsideAfter[6] = {};
    const quint32 mxcsrOutside = mxcsrControl();
    const quint16 x87Outside = x87ControlWord();
    quint32 mxcsrInside = 0;
    quint16 x87Inside = 0;

    // Lambdas without captures convert to the plain function pointer that zel_probe_call takes, so
    // the coroutine has to come in through the argument.
    auto yieldThunk = [](void *co) { mco_yield(static_cast<mco_coro *>(co)); };
    auto resumeThunk = [](void *co) { mco_resume(static_cast<mco_coro *>(co)); };
    Body body([&](mco_coro *co) {
        // Round toward zero in both units; x87 precision stays extended, which is all that
        // Valgrind can emulate.
        _mm_setcsr((_mm_getcsr() & ~0x6000u) | 0x6000u);
        // 0x0F7F is the usual 0x037F with both rounding bits, 0x0C00, set as well.
        setX87ControlWord(0x0F7F);
        // This call spans both resumes: it starts in the first, yields inside the thunk, and
        // returns in the second. Until then insideAfter holds its zeros.
        zel_probe_call(yieldThunk, co, inside, insideAfter);
        mxcsrInside = mxcsrControl();
        x87Inside = x87ControlWord();
    });
    zel_probe_call(resumeThunk, body.co, outside, outsideAfter); // runs to the yield
    // The body has changed its own modes and yielded, and the resumer must have its old ones back
    // at this point.
    QCOMPARE(mxcsrControl(), mxcsrOutside);
    QCOMPARE(x87ControlWord(), x87Outside);
    zel_probe_call(resumeThunk, body.co, outside, outsideAfter); // runs to the end
    QCOMPARE(mco_status(body.co), MCO_DEAD);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(insideAfter[i], inside[i]);
        QCOMPARE(outsideAfter[i], outside[i]);
    }
    // The body read these after its yield, when the resumer had been running with other modes in
    // between.
    QCOMPARE(mxcsrInside, (mxcsrOutside & ~0x6000u) | 0x6000u);
    QCOMPARE(x87Inside, quint16(0x0F7F));
    // The body ended without putting its modes back, so the switch out of a finished coroutine has
    // to restore those of the resumer too.
    QCOMPARE(mxcsrControl(), mxcsrOutside);
    QCOMPARE(x87ControlWord(), x87Outside);
}

class Pauser : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void pause()
    {
        // A script has no handle to pass on, so the current coroutine is looked up. Outside a
        // coroutine the check fails and returns before the yield.
        QVERIFY(mco_running());
        mco_yield(mco_running());
    }
};

// A script suspended in the middle of its call chain continues with its state intact.
void tst_Coroutine::scriptEngineRunsAcrossYields()
{
    QJSEngine engine;
    Pauser pauser;
    // newQObject() may hand an object without a parent over to the engine, whose garbage collector
    // would then delete it, and this one lives on the C++ stack.
    QJSEngine::setObjectOwnership(&pauser, QJSEngine::CppOwnership);
    engine.globalObject().setProperty("host", engine.newQObject(&pauser));
    const QJSValue function = engine.evaluate(
        "(function (n) { var sum = 0; function step(i) { host.pause(); return i * i; }"
        " for (var i = 1; i <= n; ++i) sum += step(i); return sum; })");
    QVERIFY(function.isCallable());
    QJSValue result;
    // With n = 5 the script pauses five times, so it takes six resumes to finish, and the sum is 1
    // + 4 + 9 + 16 + 25 = 55.
    Body body([&](mco_coro *) { result = function.call({ 5 }); }, 2000003);
    int resumes = 0;
    while (mco_status(body.co) == MCO_SUSPENDED) {
        QCOMPARE(mco_resume(body.co), MCO_SUCCESS);
        ++resumes;
        // The engine is usable from the resumer while the script is suspended.
        QCOMPARE(engine.evaluate("6 * 7").toInt(), 42);
    }
    QCOMPARE(resumes, 6);
    QCOMPARE(result.toInt(), 55);
}

// A runaway recursion must end on the guard page below the stack, never in the memory below it.
void tst_Coroutine::guardPageStopsOverflow()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child handles the fault itself.
    const QString asan = env.value("ASAN_OPTIONS");
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "handle_segv=0");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { "--child", "guard-page" });
    QVERIFY(child.waitForFinished(60000));
    // A normal exit with 42 can come from onSegv() alone; a fault that nobody handled would count
    // as a crash.
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 42);
}

void tst_Coroutine::scriptCallBudget()
{
    // Loading the library set it before any engine existed.
    QCOMPARE(qgetenv("QV4_MAX_CALL_DEPTH"), QByteArray("600"));
    QCOMPARE(zel::scriptCallBudget(), 600);

    // A budget already named in the environment stays.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QV4_MAX_CALL_DEPTH", "300");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { "--child", "recursion" });
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QByteArray out = child.readAllStandardOutput();
    QVERIFY2(out.startsWith("budget=300 "), out.constData());
    // The second field reads depth=<n>, and mid(6) cuts off its name. The depth counts the calls
    // of f alone, while the function around f is a call too, so the value may lie a little below
    // 300.
    const int depth = out.split(' ').at(1).mid(6).toInt();
    QVERIFY2(depth > 250 && depth <= 300, out.constData());
}

// Every deep script case on a program run's stack ends in the engine's own error or its result,
// with room to spare, JIT or interpreter alike: recursion up to the call budget, and nesting
// compiled inside the coroutine (eval) up to and past the compiler's own depth limit.
void tst_Coroutine::scriptStackHighWater_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("interpreter");
    QTest::addColumn<int>("minDepth");
    QTest::addColumn<QString>("result");
    // A minimum of 590 leaves ten of the 600 calls for anything other than f. The nested rows
    // report the value of the expression, 2001 for 2000 levels, or 0 when the compiler refuses it.
    for (bool interpreter : { false, true }) {
        const char *engine = interpreter ? "interpreter" : "jit";
        QTest::addRow("recursion-%s", engine)
            << "recursion" << interpreter << 590 << "RangeError: Maximum call stack size exceeded.";
        QTest::addRow("recursion-10000-%s", engine)
            << "recursion10000" << interpreter << 590
            << "RangeError: Maximum call stack size exceeded.";
        QTest::addRow("nested-2000-%s", engine) << "nested2000" << interpreter << 2001 << "ok";
        QTest::addRow("nested-4000-%s", engine)
            << "nested4000" << interpreter << 0
            << "SyntaxError: Maximum statement or expression depth exceeded";
    }
}

void tst_Coroutine::scriptStackHighWater()
{
    QFETCH(QString, mode);
    QFETCH(bool, interpreter);
    QFETCH(int, minDepth);
    QFETCH(QString, result);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Loading the library has set this variable in the test's own process, and the child would
    // inherit it; with it gone the child has to set the budget itself. Removing the other one
    // keeps an outside setting from turning the jit rows into interpreter rows.
    env.remove("QV4_MAX_CALL_DEPTH");
    env.remove("QV4_FORCE_INTERPRETER");
    if (interpreter)
        env.insert("QV4_FORCE_INTERPRETER", "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), { "--child", mode });
    QVERIFY(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput().trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             (out + child.readAllStandardError()).constData());
    qInfo("%s", out.constData());
    QMap<QByteArray, QByteArray> fields;
    // Splitting at spaces cuts the result off after its first word, which is why that field is
    // taken again from the whole line below.
    for (const QByteArray &field : out.split(' ')) {
        const qsizetype eq = field.indexOf('=');
        if (eq > 0)
            fields.insert(field.left(eq), field.mid(eq + 1));
    }
    fields["result"] = out.mid(out.indexOf("result=") + 7);
    QCOMPARE(fields.value("budget"), QByteArray("600"));
    QVERIFY2(fields.value("depth").toInt() >= minDepth, out.constData());
    QCOMPARE(QString::fromUtf8(fields.value("result")), result);
    const qulonglong stack = fields.value("stack").toULongLong();
    const qulonglong highWater = fields.value("highwater").toULongLong();
    QCOMPARE(stack, 2000016ull);
    // At least 256 KiB have to stay unused: 2000016 - 262144 = 1737872, and the mark must lie
    // below that. A mark above 0 shows that the script did run on this stack.
    QVERIFY2(highWater > 0 && highWater + 256 * 1024 < stack, out.constData());
}

int main(int argc, char **argv)
{
    // A child has to branch off before the application object below is made, because runChild()
    // creates one of its own.
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    QCoreApplication app(argc, argv);
    tst_Coroutine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_coroutine.moc"
