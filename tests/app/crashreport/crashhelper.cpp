// Crashes in the way its first argument names, with the main program's crash handlers
// installed. Run by tst_crashreport.

#include "app/main/crashreport.h"

#include <QCoreApplication>
#include <QMessageLogger>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

// Out of line and exported, so that every report can name them.
extern "C++" {

Q_NEVER_INLINE void fatalFromHelper()
{
    qFatal("Boom %d", 42);
}

Q_NEVER_INLINE void fatalWithoutContext()
{
    QMessageLogger(nullptr, 0, nullptr).fatal("Bare");
}

Q_NEVER_INLINE void fatalWithLongMessage()
{
    qFatal("%s", QByteArray(2000, 'x').constData());
}

volatile bool s_fatalAtBottom = true;

Q_NEVER_INLINE int recurseThenFatal(int depth)
{
    if (depth == 0) {
        if (s_fatalAtBottom)
            qFatal("Deep");
        return 0;
    }
    return recurseThenFatal(depth - 1) + 1;
}

// The sanitizers would catch these first and abort; the test wants the signal itself.
__attribute__((no_sanitize("address", "undefined"))) Q_NEVER_INLINE void segvFromHelper()
{
    *static_cast<volatile int *>(nullptr) = 1;
}

// Read at run time, so that the compiler can neither fold nor rewrite the division.
volatile int s_dividend = 1;
volatile int s_divisor = 0;

__attribute__((no_sanitize("undefined"))) Q_NEVER_INLINE int fpeFromHelper()
{
    return s_dividend / s_divisor;
}

Q_NEVER_INLINE void abortFromHelper()
{
    std::abort();
}

Q_NEVER_INLINE void fatalOnTwoThreads()
{
    std::thread other([] { qFatal("From the other thread"); });
    qFatal("From the main thread");
}

} // extern "C++"

int main(int argc, char **argv)
{
    // The crashes are wanted; their core files are not.
    const rlimit noCore { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &noCore);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Orvane Tessel"));
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    installCrashHandlers();

    const QString kind = app.arguments().value(1);
    if (kind == QLatin1String("fatal"))
        fatalFromHelper();
    else if (kind == QLatin1String("bare"))
        fatalWithoutContext();
    else if (kind == QLatin1String("long"))
        fatalWithLongMessage();
    else if (kind == QLatin1String("deep"))
        return recurseThenFatal(600);
    else if (kind == QLatin1String("segv"))
        segvFromHelper();
    else if (kind == QLatin1String("fpe"))
        return fpeFromHelper();
    else if (kind == QLatin1String("abort"))
        abortFromHelper();
    else if (kind == QLatin1String("threads"))
        fatalOnTwoThreads();
    else if (kind == QLatin1String("messages")) {
        qDebug("a debug line");
        qInfo("an info line");
        qWarning("a warning line");
        qCritical("a critical line");
    }
    return 0;
}
