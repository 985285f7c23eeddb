// A serving (--listen [--switch]) or connecting (--connect <url>) instance of the network layer
// over the fixture model (with --switch also its boolean parameter Pump), for tests that need
// the two ends in separate processes (the object registry is process-wide). Reports on stdout,
// one line each: "port <n>" (the free port it serves on) and "listening", "connected",
// "loaded", "value <name> <json>" for every value change, "program <name> <running> <paused>".
// Reads commands on stdin: "set <name> <json value>" assigns a value, "quit" (or the end of
// stdin) ends the program.

#include "nethost.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

QString compact(const QJsonValue &value)
{
    const QByteArray array = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

void watch(ztest::NetHost &host)
{
    for (zel::Parameter *parameter : host.parameters()) {
        QObject::connect(parameter, &zel::Parameter::valueChanged, parameter, [parameter] {
            say(QStringLiteral("value %1 %2")
                        .arg(parameter->name(), compact(QJsonValue::fromVariant(parameter->value()))));
        });
    }
    if (zel::Program *program = host.program(QStringLiteral("Dosing"))) {
        auto report = [program] {
            say(QStringLiteral("program %1 %2 %3")
                        .arg(program->name())
                        .arg(int(program->running()))
                        .arg(int(program->paused())));
        };
        QObject::connect(program, &zel::Program::runningChanged, program, report);
        QObject::connect(program, &zel::Program::pausedChanged, program, report);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZEL"));
    QCoreApplication::setApplicationVersion(QStringLiteral("0.0-nethost"));
    QLoggingCategory::setFilterRules(QStringLiteral("zel.net.debug=false"));

    ztest::NetHost host;
    const QStringList args = app.arguments();
    host.buildFixture(args.contains(QLatin1String("--switch")));
    watch(host);
    QObject::connect(&host, &ztest::NetHost::modelLoaded, &host, [&host] {
        watch(host);
        say(QStringLiteral("loaded"));
    });

    if (args.size() >= 2 && args.at(1) == QLatin1String("--listen")) {
        // A free port, never the instance port that a running program may hold.
        zel::Net::setTestServerPort(0);
        host.net.startServer();
        if (!host.net.serverRunning())
            return 2;
        say(QStringLiteral("port %1").arg(host.net.serverPort()));
        say(QStringLiteral("listening"));
    } else if (args.size() >= 3 && args.at(1) == QLatin1String("--connect")) {
        QObject::connect(&host.net, &zel::Net::connectedToHostChanged, &host, [&host] {
            say(host.net.connectedToHost() ? QStringLiteral("connected")
                                           : QStringLiteral("disconnected"));
        });
        host.net.connectToHost(QUrl(args.at(2)));
    } else {
        std::fputs("usage: nethost --listen [--switch] | --connect <url>\n", stderr);
        return 1;
    }

    QByteArray input;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier.setEnabled(false);
            app.quit();
            return;
        }
        input.append(buffer, n);
        qsizetype end;
        while ((end = input.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(input.left(end)).trimmed();
            input.remove(0, end + 1);
            const QStringList words = line.split(QLatin1Char(' '));
            if (words.value(0) == QLatin1String("quit")) {
                app.quit();
            } else if (words.value(0) == QLatin1String("set") && words.size() >= 3) {
                const QString json = QStringLiteral("[%1]").arg(words.mid(2).join(QLatin1Char(' ')));
                const QJsonValue value = QJsonDocument::fromJson(json.toUtf8()).array().at(0);
                if (zel::Parameter *parameter = host.parameter(words.at(1)))
                    parameter->assignValue(value.toVariant());
            }
        }
    });
    return app.exec();
}
