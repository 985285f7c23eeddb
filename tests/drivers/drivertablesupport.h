#pragma once

// The write and auto-detection tables that the Watlow, Eurotherm and Emotron tests share: the
// columns, the rows every checked write refuses and every detection run meets, and the test
// bodies that run one row against the simulator.

#include "autodetecttestsupport.h"

#include <cmath>
#include <limits>

namespace itest {

// Columns: the parameter, the raw value written, the start of the outcome ("" for success)
// and the simulator's log.
inline void addWriteColumns()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("raw");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QStringList>("log");
}

inline void addWriteRow(const char *row, const char *name, const QVariant &raw, const char *result,
                        const QStringList &log)
{
    QTest::newRow(row) << QString::fromLatin1(name) << raw << QString::fromLatin1(result) << log;
}

// What no checked write sends: a text, NaN and infinity.
inline void addRefusedWriteRows(const char *name, const char *text)
{
    addWriteRow("text", name, QVariant(QString::fromLatin1(text)), "write refused", {});
    addWriteRow("NaN", name, QVariant(std::nan("")), "write refused", {});
    addWriteRow("infinity", name, QVariant(std::numeric_limits<double>::infinity()),
                "write refused", {});
}

// Writes the row's value to the connected driver and checks the outcome and what was sent.
template<typename Driver> void checkWrite(ModbusPeer &peer)
{
    QFETCH(QString, name);
    QFETCH(QVariant, raw);
    QFETCH(QString, result);
    QFETCH(QStringList, log);
    Rig<Driver> rig(peer);
    QVERIFY(rig.connect());
    const QString outcome = writeNow(&rig.device, rig.device.parm(name, false), raw);
    QVERIFY2(result.isEmpty() ? outcome.isEmpty() : outcome.startsWith(result),
             qPrintable(outcome));
    QCoreApplication::processEvents();
    QCOMPARE(requestLog(peer), log);
}

// Columns: which probes the simulator answers (setProbeAnswers), the probes sent and the
// result; rows: the first probe answered, only the last one, none.
inline void addAutoDetectRows()
{
    QTest::addColumn<QString>("answers");
    QTest::addColumn<int>("probes");
    QTest::addColumn<bool>("detected");
    QTest::newRow("first probe answered") << "all" << 1 << true;
    // The fifth probe's answer counts like any other.
    QTest::newRow("only the fifth answered") << "5" << 5 << true;
    QTest::newRow("never answers") << "never" << 5 << false;
}

// Runs one detection on a connected driver; every probe is the read `probe` ("3@1+1").
template<typename Driver> void checkAutoDetect(Rig<Driver> &rig, const QString &probe)
{
    QFETCH(QString, answers);
    QFETCH(int, probes);
    QFETCH(bool, detected);
    QVERIFY(rig.connect());
    setProbeAnswers(rig.peer, answers);
    QCOMPARE(runAutoDetect(rig), QList<bool> { detected });
    QCOMPARE(rig.device.autoDetected(), detected);
    QCOMPARE(requestLog(rig.peer), QStringList(probes, probe));
}

} // namespace itest
