/*
 * Serves Modbus requests through libmodbus on a thread of its own. A start function opens the
 * listening socket or the serial line and then a pipe, and run() polls these together with the
 * accepted clients and passes each frame to handle(). That logs the request, applies the fault
 * switches, runs the request hook, replies from the register image and then runs the write hook.
 * Tests and hooks share the image, the log and the switches with that thread under one mutex,
 * which is not held while a hook runs. stop() ends the thread through the pipe before it closes
 * anything.
 */
#include "modbuspeer/modbuspeer.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ztest {

namespace {

constexpr int AreaSize = 65536;

// Modbus sends the high byte first: the bytes 0x12 0x34 give 0x1234.
quint16 get16(const quint8 *p)
{
    return quint16((p[0] << 8) | p[1]);
}

// The default covers functions 3, 6 and 16. handle() refuses unknown functions before it asks for
// an area, so they do not end up there.
int areaOfFunction(int function)
{
    switch (function) {
    case 2:
        return ModbusPeer::DiscreteInputs;
    case 1:
    case 5:
    case 15:
        return ModbusPeer::Coils;
    case 4:
        return ModbusPeer::InputRegisters;
    default:
        return ModbusPeer::HoldingRegisters;
    }
}

} // namespace

struct ModbusPeer::Impl
{
    modbus_t *ctx = nullptr;
    modbus_mapping_t *map = nullptr;
    // One flag per address, indexed by Area: whether the address has a value. The libmodbus tables
    // cannot tell an unset address from a zero.
    std::vector<bool> present[4];
    bool rtu = false;
    int listenFd = -1;
    // run() and waitOrStop() poll the read end [0]; stop() writes to [1].
    int wake[2] = { -1, -1 };
    std::vector<int> clients;

    // Guards the contents of map, the present flags and the fields from log to requestHook. The
    // context and the descriptors need no lock: the peer's thread uses them while it runs, and
    // stop() releases them after the join.
    mutable std::mutex mutex;
    QList<Request> log;
    int exception = 0;
    int silent = 0;
    bool closeOnNext = false;
    int delayMs = 0;
    int answerOnly = 0;
    int answerSeen = 0;
    WriteHook writeHook;
    RequestHook requestHook;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    // The test's clock in ms, or -1 while the steady clock counts.
    std::atomic<qint64> manualMs { -1 };

    quint16 *words(int area) const
    {
        return area == InputRegisters ? map->tab_input_registers : map->tab_registers;
    }
    quint8 *bits(int area) const
    {
        return area == DiscreteInputs ? map->tab_input_bits : map->tab_bits;
    }
};

ModbusPeer::ModbusPeer()
    : d(std::make_unique<Impl>())
{
    // Each table spans the full 16-bit address range, so a Modbus address is the index itself.
    d->map = modbus_mapping_new(AreaSize, AreaSize, AreaSize, AreaSize);
    for (auto &p : d->present)
        p.assign(AreaSize, false);
}

ModbusPeer::~ModbusPeer()
{
    stop();
    modbus_mapping_free(d->map);
}

bool ModbusPeer::startTcp(QString *error)
{
    return startTcp(0, error);
}

bool ModbusPeer::startTcp(quint16 port, QString *error)
{
    // Ends an earlier run first, so a peer can be started again, in either mode. Image, log and
    // switches survive that.
    stop();
    d->rtu = false;
    d->ctx = modbus_new_tcp("127.0.0.1", port);
    if (!d->ctx) {
        if (error)
            *error
                = QStringLiteral("modbus_new_tcp: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    d->listenFd = modbus_tcp_listen(d->ctx, 8);
    if (d->listenFd < 0) {
        if (error)
            *error = QStringLiteral("modbus_tcp_listen: %1")
                         .arg(QString::fromLocal8Bit(modbus_strerror(errno)));
        modbus_free(d->ctx);
        d->ctx = nullptr;
        return false;
    }
    // A connection that is reset between the poll and the accept leaves nothing to accept: a
    // blocking accept would then wait for the next one and never see stop()'s wake-up.
    fcntl(d->listenFd, F_SETFL, fcntl(d->listenFd, F_GETFL) | O_NONBLOCK);
    // With port 0 the system picks the port, so the real one has to be read back from the socket.
    sockaddr_in address {};
    socklen_t size = sizeof address;
    getsockname(d->listenFd, reinterpret_cast<sockaddr *>(&address), &size);
    m_port = ntohs(address.sin_port);
    return startThread(error);
}

bool ModbusPeer::startRtu(const QString &path, int unit, QString *error)
{
    stop();
    d->rtu = true;
    d->ctx = modbus_new_rtu(path.toLocal8Bit().constData(), 115200, 'N', 8, 1);
    // The chain ends at the first call that fails, and errno is read before modbus_free() could
    // change it.
    if (!d->ctx || modbus_set_slave(d->ctx, unit) != 0 || modbus_connect(d->ctx) != 0) {
        if (error)
            *error = QStringLiteral("libmodbus RTU on %1: %2")
                         .arg(path, QString::fromLocal8Bit(modbus_strerror(errno)));
        if (d->ctx)
            modbus_free(d->ctx);
        d->ctx = nullptr;
        return false;
    }
    return startThread(error);
}

bool ModbusPeer::startThread(QString *error)
{
    // The pipe must exist before the thread, whose first poll already uses it. If it fails, the
    // context and the listening socket stay open until the next stop(), which a new start and the
    // destructor both call.
    if (pipe(d->wake) != 0) {
        if (error)
            *error = QStringLiteral("pipe failed");
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void ModbusPeer::stop()
{
    // Join before closing: run() uses the client list and the context without a lock. Without a
    // running thread this step is skipped, so a repeated stop() does no harm.
    if (m_thread.joinable()) {
        const char byte = 'x';
        [[maybe_unused]] const ssize_t n = write(d->wake[1], &byte, 1);
        m_thread.join();
    }
    for (int fd : d->clients)
        close(fd);
    d->clients.clear();
    if (d->listenFd >= 0)
        close(d->listenFd);
    d->listenFd = -1;
    for (int &fd : d->wake) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    if (d->ctx) {
        // In TCP mode the context's socket is one of the client descriptors, which are closed
        // already; closing through the context is for the serial line.
        if (d->rtu)
            modbus_close(d->ctx);
        modbus_free(d->ctx);
        d->ctx = nullptr;
    }
}

// Sleeps for the given time, but returns true at once when stop() has written its byte. The byte
// is left in the pipe, so the next poll in run() sees it too and ends the thread.
bool ModbusPeer::waitOrStop(int milliseconds)
{
    pollfd fd { d->wake[0], POLLIN, 0 };
    return poll(&fd, 1, milliseconds) > 0;
}

void ModbusPeer::run()
{
    std::vector<quint8> request(MODBUS_MAX_ADU_LENGTH);
    for (;;) {
        // Built anew each round because clients come and go. Index 0 is the wake pipe, 1 the
        // listener or the serial line, and clients start at 2.
        std::vector<pollfd> fds;
        fds.push_back({ d->wake[0], POLLIN, 0 });
        if (d->rtu) {
            fds.push_back({ modbus_get_socket(d->ctx), POLLIN, 0 });
        } else {
            fds.push_back({ d->listenFd, POLLIN, 0 });
            for (int fd : d->clients)
                fds.push_back({ fd, POLLIN, 0 });
        }
        if (poll(fds.data(), nfds_t(fds.size()), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (d->rtu) {
            if (!fds[1].revents)
                continue;
            // A length of 0 is a frame for another unit and -1 a failed receive; the serial line
            // stays open after both. handle() returns false here just when stop() interrupted a
            // reply delay.
            const int length = modbus_receive(d->ctx, request.data());
            if (length > 0 && !handle(request.data(), length))
                return;
            continue;
        }
        // A client accepted now is not in fds yet; the next round polls it.
        if (fds[1].revents & POLLIN) {
            const int fd = accept(d->listenFd, nullptr, nullptr);
            if (fd >= 0) {
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                d->clients.push_back(fd);
                ++m_connections;
            }
        }
        // Walks the fds snapshot, not d->clients, so erasing a closed client inside the loop is
        // fine.
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            // One context serves all connections. modbus_receive() and the reply in handle() use
            // whichever socket is set, so it is set before each request.
            modbus_set_socket(d->ctx, fd);
            const int length = modbus_receive(d->ctx, request.data());
            bool keep = length >= 0;
            if (length > 0)
                keep = handle(request.data(), length);
            if (!keep) {
                close(fd);
                std::erase(d->clients, fd);
            }
        }
    }
}

bool ModbusPeer::handle(const quint8 *req, int length)
{
    // The header length includes the unit byte as its last: 7 for TCP, so the unit is req[6] and
    // the function req[7]; 1 for RTU. A frame too short to hold a function is dropped without a
    // log entry.
    const int header = modbus_get_header_length(d->ctx);
    if (length < header + 1)
        return true;
    Request entry;
    entry.unit = req[header - 1];
    entry.function = req[header];
    const quint8 *pdu = req + header;
    const int f = entry.function;
    if (length >= header + 5) {
        entry.address = get16(pdu + 1);
        // Functions 5 and 6 carry a value where the others carry a count: 06 00 10 00 2A is
        // address 16, count 1, written 42.
        if (f == 5) {
            entry.count = 1;
            entry.written.append(get16(pdu + 3) ? 1 : 0);
        } else if (f == 6) {
            entry.count = 1;
            entry.written.append(get16(pdu + 3));
        } else {
            entry.count = get16(pdu + 3);
        }
        // pdu[5] is the byte count, so data starts at pdu[6]. Coils are packed lowest bit first:
        // coil 9 is bit 1 of pdu[7]. Register 1 of function 16 is pdu[8] and pdu[9]. The length
        // checks keep a count larger than the data from reading past the frame.
        if (f == 15) {
            for (int i = 0; i < entry.count && header + 6 + i / 8 < length; ++i)
                entry.written.append((pdu[6 + i / 8] >> (i % 8)) & 1);
        } else if (f == 16) {
            for (int i = 0; i < entry.count && header + 7 + 2 * i < length; ++i)
                entry.written.append(get16(pdu + 6 + 2 * i));
        }
    }

    // Taken before any reply delay, so atMs is the arrival and not the answer.
    entry.atMs = elapsedMs();
    int exception = 0;
    int delay = 0;
    RequestHook before;
    {
        // Copies the switches and releases the lock, so that setters need not wait out a delay and
        // the hook can call setValue(), which takes this same mutex. Logging comes first, so
        // silenced and closing requests are logged too.
        std::lock_guard lock(d->mutex);
        d->log.append(entry);
        if (d->closeOnNext) {
            d->closeOnNext = false;
            return d->rtu; // a serial line cannot be closed by its far end: it just stays silent
        }
        if (d->silent > 0) {
            --d->silent;
            return true;
        }
        // With k = 3 the count goes 1, 2 (silent), 3 (answered), 4 and on (silent) until the
        // switch is set again. Requests swallowed by the silent counter above are not counted.
        if (d->answerOnly > 0 && ++d->answerSeen != d->answerOnly)
            return true;
        exception = d->exception;
        delay = d->delayMs;
        before = d->requestHook;
    }
    // The wait holds up the peer's one thread, so other clients wait as well.
    if (delay > 0 && waitOrStop(delay))
        return false;
    if (before)
        before(entry);

    WriteHook hook;
    {
        // Held over both the check and the reply, so the image cannot change in between.
        // modbus_reply() also carries out the client's write on the map.
        std::lock_guard lock(d->mutex);
        const bool known = (f >= 1 && f <= 6) || f == 15 || f == 16;
        if (exception == 0 && !known)
            exception = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
        if (exception == 0) {
            const std::vector<bool> &present = d->present[areaOfFunction(f)];
            // One address without a value refuses the whole request. The loop stops at the table's
            // end: for address 65535 and count 2 it checks 65535 alone, and modbus_reply() refuses
            // the overrun itself.
            for (int a = entry.address; a < entry.address + entry.count && a < AreaSize; ++a) {
                if (!present[size_t(a)]) {
                    exception = MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
                    break;
                }
            }
        }
        if (exception != 0)
            modbus_reply_exception(d->ctx, req, unsigned(exception));
        else
            modbus_reply(d->ctx, req, length, d->map);
        if (exception == 0 && (f == 5 || f == 6 || f == 15 || f == 16))
            hook = d->writeHook;
    }
    // Runs after the reply is sent but before the next request is read, so a client's next request
    // sees the hook's changes.
    if (hook)
        hook(entry);
    return true;
}

// Also marks the address as present, which makes it answerable. The address is used as an index
// unchecked and must lie in 0 to 65535.
void ModbusPeer::setValue(Area area, int address, quint16 value)
{
    std::lock_guard lock(d->mutex);
    if (area == DiscreteInputs || area == Coils)
        d->bits(area)[address] = value ? 1 : 0;
    else
        d->words(area)[address] = value;
    d->present[area][size_t(address)] = true;
}

// Locks once per value, so a reply can fall between two values set from another thread. Inside a
// hook it cannot, as hooks run on the thread that replies.
void ModbusPeer::setValues(Area area, int address, const QList<quint16> &values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        setValue(area, address + int(i), values[i]);
}

// Drops the flag alone. The old number stays in the table, but requests and value() no longer
// reach it until setValue() replaces it.
void ModbusPeer::removeValue(Area area, int address)
{
    std::lock_guard lock(d->mutex);
    d->present[area][size_t(address)] = false;
}

void ModbusPeer::clearImage()
{
    std::lock_guard lock(d->mutex);
    for (auto &p : d->present)
        std::fill(p.begin(), p.end(), false);
}

std::optional<quint16> ModbusPeer::value(Area area, int address) const
{
    std::lock_guard lock(d->mutex);
    if (!d->present[area][size_t(address)])
        return std::nullopt;
    if (area == DiscreteInputs || area == Coils)
        return d->bits(area)[address];
    return d->words(area)[address];
}

void ModbusPeer::setException(int code)
{
    std::lock_guard lock(d->mutex);
    d->exception = code;
}

void ModbusPeer::setSilentRequests(int count)
{
    std::lock_guard lock(d->mutex);
    d->silent = count;
}

void ModbusPeer::setCloseOnNextRequest(bool close)
{
    std::lock_guard lock(d->mutex);
    d->closeOnNext = close;
}

void ModbusPeer::setReplyDelay(int milliseconds)
{
    std::lock_guard lock(d->mutex);
    d->delayMs = milliseconds;
}

void ModbusPeer::setAnswerOnlyRequest(int k)
{
    std::lock_guard lock(d->mutex);
    d->answerOnly = k;
    d->answerSeen = 0;
}

// Splits the float's bit pattern: 1.0 is 0x3F800000, so high is 0x3F80 and low is 0.
void ModbusPeer::setFloat(Area area, int address, float value, WordOrder order)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const quint16 high = quint16(bits >> 16);
    const quint16 low = quint16(bits & 0xFFFF);
    setValues(area, address,
              order == HighWordFirst ? QList<quint16> { high, low } : QList<quint16> { low, high });
}

std::optional<float> ModbusPeer::floatValue(Area area, int address, WordOrder order) const
{
    const std::optional<quint16> first = value(area, address);
    const std::optional<quint16> second = value(area, address + 1);
    if (!first || !second)
        return std::nullopt;
    // Widened before the shift: a quint16 would be promoted to int, where a high word from 0x8000
    // up does not fit after shifting by 16.
    const quint32 bits = order == HighWordFirst ? (quint32(*first) << 16) | *second
                                                : (quint32(*second) << 16) | *first;
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

void ModbusPeer::setWriteHook(WriteHook hook)
{
    std::lock_guard lock(d->mutex);
    d->writeHook = std::move(hook);
}

void ModbusPeer::setRequestHook(RequestHook hook)
{
    std::lock_guard lock(d->mutex);
    d->requestHook = std::move(hook);
}

qint64 ModbusPeer::elapsedMs() const
{
    if (const qint64 manual = d->manualMs.load(); manual >= 0)
        return manual;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                 - d->start)
            .count();
}

void ModbusPeer::useManualClock(bool manual)
{
    if (!manual) {
        d->manualMs.store(-1);
        return;
    }
    // Goes through elapsedMs(), so time continues without a jump, and a second call with true
    // leaves a manual clock where it stands.
    const qint64 now = elapsedMs();
    d->manualMs.store(now);
}

void ModbusPeer::advanceClock(qint64 ms)
{
    qint64 now = d->manualMs.load();
    // A plain add would turn the -1 that marks the steady clock into a manual time. The loop adds
    // just while the value is 0 or more, and retries with the fresh value if another thread
    // changed it.
    while (now >= 0 && !d->manualMs.compare_exchange_weak(now, now + ms)) { }
}

QList<ModbusPeer::Request> ModbusPeer::requests() const
{
    std::lock_guard lock(d->mutex);
    return d->log;
}

int ModbusPeer::requestCount() const
{
    std::lock_guard lock(d->mutex);
    return int(d->log.size());
}

void ModbusPeer::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

} // namespace ztest
