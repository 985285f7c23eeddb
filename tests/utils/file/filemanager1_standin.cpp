// A stand-in for the desktop's file manager on a private session bus: owns
// org.freedesktop.FileManager1, prints "ready" once it does, then one line per call received
// ("ShowItems <uri>… | <startup id>"), and ends when its standard input closes.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

// The exported slots are the whole service: QtDBus turns their parameter lists into D-Bus
// signatures, and the class info names the interface a caller must use.
class FileManager1 : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public slots:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        record("ShowItems", uris, startupId);
    }
    void ShowFolders(const QStringList &uris, const QString &startupId)
    {
        record("ShowFolders", uris, startupId);
    }
    void ShowItemProperties(const QStringList &uris, const QString &startupId)
    {
        record("ShowItemProperties", uris, startupId);
    }

private:
    static void record(const char *method, const QStringList &uris, const QString &startupId)
    {
        std::printf("%s %s | %s\n", method, qPrintable(uris.join(QLatin1Char(' '))),
                    qPrintable(startupId));
        // Standard output to a pipe is block buffered, so without the flush the reader would wait
        // in vain.
        std::fflush(stdout);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    FileManager1 manager;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first, so that whoever sees the name owned can already call it.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.FileManager1: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        // Zero means end of input and a negative value an error; both end the program. Other bytes
        // are read and dropped.
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "filemanager1_standin.moc"
