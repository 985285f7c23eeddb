#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <future>
#include <memory>

namespace ztest {

// An independent Modbus client (master) for tests of the system's servers, built on Debian's
// libmodbus: Modbus TCP to a loopback port, or Modbus RTU (115200 8N1) on one end of a pty
// pair. Every request runs on a thread of its own, so the server under test keeps answering
// from the test's event loop; the test waits for the future (QTRY_VERIFY on isReady). Requests
// of one master are serialised. It links no zel code.
class ModbusMaster
{
public:
    struct Result
    {
        // libmodbus's return value (-1 on failure) and its errno: EMBXILADD etc. for
        // exception replies, ETIMEDOUT for a missing reply.
        int rc = -1;
        int error = 0;
        QList<quint16> values;
        // The exception code of an exception reply, or 0.
        int exception() const;
    };

    ModbusMaster();
    ~ModbusMaster();
    ModbusMaster(const ModbusMaster &) = delete;
    ModbusMaster &operator=(const ModbusMaster &) = delete;

    bool connectTcp(quint16 port, QString *error = nullptr);
    bool connectRtu(const QString &path, QString *error = nullptr);
    void setTimeout(int milliseconds);

    // function 1, 2, 3 or 4; 5, 6, 15 or 16 with one value per register or coil.
    std::future<Result> read(int unit, int function, int address, int count);
    std::future<Result> write(int unit, int function, int address, const QList<quint16> &values);
    // Sends raw bytes (libmodbus adds header or CRC) and reads the confirmation.
    std::future<Result> raw(int unit, const QList<quint8> &pdu);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace ztest
