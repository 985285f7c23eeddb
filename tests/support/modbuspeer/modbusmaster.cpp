/*
 * Runs libmodbus calls on threads of their own and hands their outcome back as futures. One
 * connect call creates the context; after that read(), write() and raw() each start a task that
 * locks the shared mutex, makes its call and stores the return value and errno. The tasks hold a
 * reference to the shared state, so the context lives until the last of them is done.
 */
#include "modbuspeer/modbusmaster.h"

#include <modbus.h>

#include <cerrno>
#include <mutex>

namespace ztest {

struct ModbusMaster::Impl
{
    modbus_t *ctx = nullptr;
    std::mutex mutex;
    ~Impl()
    {
        // Freeing a context does not close its connection, so the close comes first.
        if (ctx) {
            modbus_close(ctx);
            modbus_free(ctx);
        }
    }
};

int ModbusMaster::Result::exception() const
{
    // libmodbus numbers exception replies upwards from MODBUS_ENOBASE: EMBXILADD is the base plus
    // 2, giving 2. Its own errors, such as a bad CRC, start above plus 11 and give 0, as do system
    // errors like ETIMEDOUT.
    if (rc >= 0 || error < int(MODBUS_ENOBASE) || error > int(MODBUS_ENOBASE) + 11)
        return 0;
    return error - int(MODBUS_ENOBASE);
}

ModbusMaster::ModbusMaster()
    : d(std::make_shared<Impl>())
{
}

ModbusMaster::~ModbusMaster() = default;

// On failure the context stays in `d` and is freed with it; `error` may be null.
bool ModbusMaster::connectTcp(quint16 port, QString *error)
{
    d->ctx = modbus_new_tcp("127.0.0.1", port);
    if (d->ctx && modbus_connect(d->ctx) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
    return false;
}

bool ModbusMaster::connectRtu(const QString &path, QString *error)
{
    d->ctx = modbus_new_rtu(path.toLocal8Bit().constData(), 115200, 'N', 8, 1);
    if (d->ctx && modbus_connect(d->ctx) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(modbus_strerror(errno));
    return false;
}

void ModbusMaster::setTimeout(int milliseconds)
{
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000. The context must exist,
    // so connect first.
    modbus_set_response_timeout(d->ctx, uint32_t(milliseconds / 1000),
                                uint32_t(milliseconds % 1000) * 1000);
}

namespace {

template<typename F> std::future<ModbusMaster::Result> spawn(F f)
{
    // Without the async policy the task could be deferred until get() and would then block the
    // caller's event loop. The destructor of such a future waits for its task, so dropping one
    // blocks until the request ends.
    return std::async(std::launch::async, std::move(f));
}

} // namespace

std::future<ModbusMaster::Result> ModbusMaster::read(int unit, int function, int address,
                                                     int count)
{
    auto d = this->d;
    return spawn([d, unit, function, address, count] {
        std::lock_guard lock(d->mutex);
        modbus_set_slave(d->ctx, unit);
        Result r;
        if (function == 1 || function == 2) {
            // There is room for nine elements even with a count of 0, so odd counts can be tried
            // with a valid buffer.
            std::vector<uint8_t> bits(size_t(qMax(count, 1)) + 8);
            r.rc = function == 1 ? modbus_read_bits(d->ctx, address, count, bits.data())
                                 : modbus_read_input_bits(d->ctx, address, count, bits.data());
            for (int i = 0; i < r.rc; ++i)
                r.values.append(bits[size_t(i)]);
        } else {
            std::vector<uint16_t> regs(size_t(qMax(count, 1)) + 8);
            r.rc = function == 3 ? modbus_read_registers(d->ctx, address, count, regs.data())
                                 : modbus_read_input_registers(d->ctx, address, count,
                                                               regs.data());
            for (int i = 0; i < r.rc; ++i)
                r.values.append(regs[size_t(i)]);
        }
        // errno belongs to the thread, so it has to be picked up here, inside the task. After a
        // failure rc is -1 and the loops above add no values.
        r.error = r.rc < 0 ? errno : 0;
        return r;
    });
}

std::future<ModbusMaster::Result> ModbusMaster::write(int unit, int function, int address,
                                                      const QList<quint16> &values)
{
    auto d = this->d;
    return spawn([d, unit, function, address, values] {
        std::lock_guard lock(d->mutex);
        modbus_set_slave(d->ctx, unit);
        Result r;
        std::vector<uint16_t> regs(values.begin(), values.end());
        // Narrowed to a byte, so 1 sets a coil but 256 becomes 0 and clears it.
        std::vector<uint8_t> bits(values.begin(), values.end());
        switch (function) {
        case 5:
            // An empty list writes 0 here, since value(0) falls back to the default.
            r.rc = modbus_write_bit(d->ctx, address, values.value(0));
            break;
        case 6:
            r.rc = modbus_write_register(d->ctx, address, values.value(0));
            break;
        case 15:
            r.rc = modbus_write_bits(d->ctx, address, int(bits.size()), bits.data());
            break;
        // Any other function number is sent as function 16.
        default:
            r.rc = modbus_write_registers(d->ctx, address, int(regs.size()), regs.data());
            break;
        }
        r.error = r.rc < 0 ? errno : 0;
        return r;
    });
}

std::future<ModbusMaster::Result> ModbusMaster::raw(int unit, const QList<quint8> &pdu)
{
    auto d = this->d;
    return spawn([d, unit, pdu] {
        std::lock_guard lock(d->mutex);
        Result r;
        std::vector<uint8_t> request;
        // The unit goes in front of the PDU, so modbus_set_slave() is not needed: unit 1 with 3,
        // 0, 0, 0, 1 makes six bytes.
        request.push_back(uint8_t(unit));
        request.insert(request.end(), pdu.begin(), pdu.end());
        r.rc = modbus_send_raw_request(d->ctx, request.data(), int(request.size()));
        if (r.rc >= 0) {
            uint8_t reply[MODBUS_MAX_ADU_LENGTH];
            // This returns the whole reply frame, header or CRC included, and does not turn an
            // exception reply into an error. exception() is then 0, and the test has to look for
            // the exception in `values`.
            r.rc = modbus_receive_confirmation(d->ctx, reply);
            for (int i = 0; i < r.rc; ++i)
                r.values.append(reply[i]);
        }
        r.error = r.rc < 0 ? errno : 0;
        return r;
    });
}

} // namespace ztest
