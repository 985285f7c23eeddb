// Logs two parameters through the history manager every 10 ms into the folder given as the
// first argument, file "crash.csv", and prints the counter of each row once its write has
// returned. Runs until it is killed.

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace zel;

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    NameRegistry names;
    ObjectFactoryRegistry factories;
    PersistenceManager persistence;
    Net net;
    Units units(nullptr);
    Context context(nullptr, &names, &factories, &units, &persistence, &net);
    Parameter counter(&context);
    counter.setName(QStringLiteral("counter"));
    Parameter text(&context);
    text.setName(QStringLiteral("text"));

    HistoryManager manager(nullptr, &context);
    manager.setConfirmedFolders({ QString::fromLocal8Bit(argv[1]) });
    manager.setLoggingPath(QString::fromLocal8Bit(argv[1]));
    // The log's own timer stays out of the way; the rows come from the timer below, so that
    // each one is reported after it was written.
    manager.startLogging(false, { counter.handle(), text.handle() }, QStringLiteral("crash"),
                         3600.0);
    // Long rows make a kill in the middle of a write likely.
    const QString padding(3000, QLatin1Char('x'));
    int n = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &manager, [&] {
        ++n;
        counter.setValueInternal(n, now());
        text.setValueInternal(QStringLiteral("row %1 \"%2\"").arg(n).arg(padding), now());
        QMetaObject::invokeMethod(&manager, "pollCompleteHandler");
        std::printf("%d\n", n);
        std::fflush(stdout);
    });
    timer.start(10);
    return app.exec();
}
