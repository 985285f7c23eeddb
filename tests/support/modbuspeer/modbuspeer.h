#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ztest {

// An independent Modbus server for tests, built on Debian's libmodbus: Modbus TCP on a loopback
// port of its own (port 0, the bound port read back) or Modbus RTU on one end of a pty pair,
// answering from a sparse register image (an address without a value answers exception 02, for
// reads and writes alike; client writes change the image). Fault switches: answer every request
// with an exception, stay silent for the next N requests, close the connection at the next
// request, delay every reply. Every request is logged (unit, function, address, count, written
// values). It serves from a thread of its own and links no zel code, so what it answers is
// libmodbus's reading of the protocol, not ours. Setters and getters may be called from any
// thread while it runs.
//
// Instrument hooks, for simulating the instruments behind the drivers: floats in register pairs
// in either word order, a switch that answers only the k-th of the coming requests (an
// instrument that wakes up late), and a write hook that runs after each answered write, on the
// peer's thread, free to change the image (a zero command that offsets a reading), and a
// request hook that runs before each request is answered (a device state that changes with
// time, brought up to date when the request arrives).
class ModbusPeer
{
public:
    // The same numbering as the four Modbus data areas of the system under test.
    enum Area { DiscreteInputs = 0, Coils = 1, InputRegisters = 2, HoldingRegisters = 3 };

    struct Request
    {
        int unit = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        QList<quint16> written;
        // When the request arrived: milliseconds on the steady clock since the peer was made.
        qint64 atMs = 0;
    };

    ModbusPeer();
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer &) = delete;
    ModbusPeer &operator=(const ModbusPeer &) = delete;

    // Modbus TCP on 127.0.0.1, a free port (port()). False with the reason in `error`.
    bool startTcp(QString *error = nullptr);
    // The same on a port of the caller's choice (a program that others find at a known port).
    bool startTcp(quint16 port, QString *error);
    quint16 port() const { return m_port; }
    // Modbus RTU (115200 8N1) on the serial device `path`, answering unit `unit` only.
    bool startRtu(const QString &path, int unit = 1, QString *error = nullptr);
    void stop();
    bool isRunning() const { return m_thread.joinable(); }

    // The register image. Bits hold 0 or 1.
    void setValue(Area area, int address, quint16 value);
    void setValues(Area area, int address, const QList<quint16> &values);
    void removeValue(Area area, int address);
    void clearImage();
    std::optional<quint16> value(Area area, int address) const;

    // Fault switches. 0 turns the exception off.
    void setException(int code);
    void setSilentRequests(int count);
    void setCloseOnNextRequest(bool close);
    void setReplyDelay(int milliseconds);
    // Stays silent on the coming requests except the k-th (counted from this call); 0 turns
    // it off.
    void setAnswerOnlyRequest(int k);

    // A float in two registers from `address`: HighWordFirst puts the high 16 bits first.
    enum WordOrder { HighWordFirst, LowWordFirst };
    void setFloat(Area area, int address, float value, WordOrder order);
    std::optional<float> floatValue(Area area, int address, WordOrder order) const;

    // Called (on the peer's thread, no lock held) after each write that was answered normally.
    using WriteHook = std::function<void(const Request &request)>;
    void setWriteHook(WriteHook hook);
    // Called (on the peer's thread, no lock held) before each request that will be answered
    // (not for silenced or closing requests), free to change the image the reply is made from.
    using RequestHook = std::function<void(const Request &request)>;
    void setRequestHook(RequestHook hook);
    // Milliseconds on the steady clock since the peer was made (the clock of Request::atMs).
    qint64 elapsedMs() const;
    // A clock of the test's own in place of the steady one, for elapsedMs() and Request::atMs:
    // it starts where the steady clock stands and moves only by advanceClock(), so a test makes
    // time pass on the peer's side without waiting for it. false goes back to the steady clock.
    void useManualClock(bool manual);
    void advanceClock(qint64 ms);

    QList<Request> requests() const;
    int requestCount() const;
    void clearRequests();
    // TCP connections accepted so far.
    int connectionCount() const { return m_connections.load(); }

private:
    struct Impl;

    bool startThread(QString *error);
    void run();
    // Answers (or not) one received request; false when the connection is to be closed.
    bool handle(const quint8 *request, int length);
    bool waitOrStop(int milliseconds);

    std::unique_ptr<Impl> d;
    std::thread m_thread;
    quint16 m_port = 0;
    std::atomic<int> m_connections { 0 };
};

} // namespace ztest
