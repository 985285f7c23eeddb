// A stand-alone Modbus TCP instrument for trying the program without hardware: the test peer
// on a loopback port of the caller's choice, serving a register image read from a JSON file.
//
//     zel_modbussim --image FILE [--port N]
//
// The port is 15020 unless given; 0 takes any free port (the line printed names it).
//
// The image is {"registers": [entry, ...]}; an entry names its "area" ("coil", "discrete",
// "input" or "holding") and "address" and holds one of:
//     "value": n                 one register or bit
//     "float": x                 a 32-bit float in two registers, high word first
//     "ramp": {"from": a, "to": b, "perSecond": r}
//                                one register that counts from a towards b at r per second
//                                since start, and starts again at a when it gets there
// Client writes change the image, except that a ramp keeps ramping. Prints "listening on
// 127.0.0.1:<port>" once it serves, and ends on SIGTERM or SIGINT, or when the process that
// started it ends (so a run that is cut short leaves no server behind on the port).

#include "modbuspeer/modbuspeer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cmath>
#include <csignal>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <cstdio>
#include <vector>

using ztest::ModbusPeer;

namespace {

struct Ramp
{
    ModbusPeer::Area area;
    int address;
    double from;
    double to;
    double perSecond;

    quint16 at(qint64 ms) const
    {
        const double span = to - from;
        const double travelled = perSecond * double(ms) / 1000.0;
        const double offset = span > 0 ? travelled - span * std::floor(travelled / span) : 0;
        return quint16(from + offset);
    }
};

bool readArea(const QString &name, ModbusPeer::Area *area)
{
    static const QStringList names { "discrete", "coil", "input", "holding" };
    const int index = int(names.indexOf(name));
    if (index < 0)
        return false;
    *area = ModbusPeer::Area(index);
    return true;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "zel_modbussim: %s\n", qPrintable(text));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QString imagePath;
    quint16 port = 15020;
    for (int i = 1; i < argc; ++i) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        if (i + 1 >= argc)
            return fail(QStringLiteral("%1 needs a value").arg(option));
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        if (option == QLatin1String("--image"))
            imagePath = value;
        else if (option == QLatin1String("--port"))
            port = value.toUShort(&ok);
        else
            ok = false;
        if (!ok)
            return fail(QStringLiteral("usage: zel_modbussim --image FILE [--port N]"));
    }
    if (imagePath.isEmpty())
        return fail(QStringLiteral("usage: zel_modbussim --image FILE [--port N]"));

    QFile file(imagePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(imagePath, file.errorString()));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject())
        return fail(QStringLiteral("%1: not a JSON object (%2)")
                            .arg(imagePath, parseError.errorString()));

    ModbusPeer peer;
    std::vector<Ramp> ramps;
    const QJsonArray entries = document.object().value(QLatin1String("registers")).toArray();
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        ModbusPeer::Area area;
        const int address = entry.value(QLatin1String("address")).toInt(-1);
        if (!readArea(entry.value(QLatin1String("area")).toString(), &area) || address < 0
            || address > 65535)
            return fail(QStringLiteral("%1: bad entry %2")
                                .arg(imagePath, QString::fromUtf8(QJsonDocument(entry).toJson(
                                                        QJsonDocument::Compact))));
        if (entry.contains(QLatin1String("float"))) {
            peer.setFloat(area, address, float(entry.value(QLatin1String("float")).toDouble()),
                          ModbusPeer::HighWordFirst);
        } else if (entry.contains(QLatin1String("ramp"))) {
            const QJsonObject ramp = entry.value(QLatin1String("ramp")).toObject();
            ramps.push_back({ area, address, ramp.value(QLatin1String("from")).toDouble(),
                              ramp.value(QLatin1String("to")).toDouble(),
                              ramp.value(QLatin1String("perSecond")).toDouble() });
            peer.setValue(area, address, ramps.back().at(0));
        } else {
            peer.setValue(area, address, quint16(entry.value(QLatin1String("value")).toInt()));
        }
    }
    // Brought up to date when a request arrives, so a reader sees the time of its request.
    peer.setRequestHook([&peer, ramps](const ModbusPeer::Request &) {
        const qint64 ms = peer.elapsedMs();
        for (const Ramp &ramp : ramps)
            peer.setValue(ramp.area, ramp.address, ramp.at(ms));
    });

    // Blocked before the server thread starts, so that only sigwait below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;

    QString error;
    if (!peer.startTcp(port, &error))
        return fail(QStringLiteral("port %1: %2").arg(port).arg(error));
    std::printf("listening on 127.0.0.1:%u\n", unsigned(peer.port()));
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    peer.stop();
    return 0;
}
