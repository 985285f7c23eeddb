#pragma once

// The demo tests run their own copy of the demo project, with its Modbus instrument on the free
// port that their simulator took: a running demo (scripts/run) keeps the demo's own port.

#include "app/core/project/zipstorage.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

namespace demotest {

// The port of the simulator's first line, "listening on 127.0.0.1:<port>"; 0 for another line.
inline quint16 simulatorPort(const QByteArray &line)
{
    static const QRegularExpression pattern(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(line.trimmed()));
    return match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
}

// The instrument port the demo's project names (scripts/run's simulator); tests put a free port
// in its place.
inline constexpr char kDemoPeerPort[] = "15020";

// Writes the demo's project archive `source` to `target` with the instrument's connection on
// `port`; every other entry stays byte for byte. Empty, or what went wrong.
inline QString copyDemoProject(const QString &source, const QString &target, quint16 port)
{
    const QByteArray demoPeer = QByteArray(R"("host": "127.0.0.1", "port": )") + kDemoPeerPort;
    Zip from;
    if (!from.open(source, Zip::READ))
        return source + QStringLiteral(": ") + from.errorString();
    Zip to;
    if (!to.open(target, Zip::WRITE))
        return target + QStringLiteral(": ") + to.errorString();
    for (const QString &name : from.entryNames()) {
        QByteArray data = from.read(name);
        if (name == QLatin1String("context.json")) {
            if (data.count(demoPeer) != 1)
                return QStringLiteral("context.json does not name the instrument's peer once");
            data.replace(demoPeer, R"("host": "127.0.0.1", "port": )" + QByteArray::number(port));
        }
        to.write(name, data);
    }
    if (!to.close())
        return target + QStringLiteral(": ") + to.errorString();
    return {};
}

} // namespace demotest
