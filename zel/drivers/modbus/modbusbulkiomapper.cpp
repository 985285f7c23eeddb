#include "zel/drivers/modbus/modbusbulkiomapper.h"

#include "zel/core/io/allocationcache.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <algorithm>
#include <type_traits>

namespace zel {

namespace {

constexpr int MaxBlock = Modbus::MaxReadRegisters;

// Exceptions by which an instrument refuses the registers a request names rather than the
// request as such: a block split between its entries may then read where the whole did not.
bool refusesRegisters(int exception)
{
    return exception == Modbus::EC_ILLEGAL_DATA_ADDRESS
        || exception == Modbus::EC_ILLEGAL_DATA_VALUE;
}

template<ModbusCodec::RegisterType... Types, typename Each>
Q_ALWAYS_INLINE bool withConstantType(quint8 type, Each &each)
{
    return ((type == Types
                 ? (each(std::integral_constant<ModbusCodec::RegisterType, Types>()), true)
                 : false)
            || ...);
}

// Calls `each` with a numeric register type as a constant, so that a loop over a block of one
// type is compiled for that type, without the type's switch for every value; `other` for the
// text types and for blocks of more than one type.
template<typename Each, typename Other>
Q_ALWAYS_INLINE void withRegisterType(quint8 type, Each &&each, Other &&other)
{
    using C = ModbusCodec;
    if (!withConstantType<C::FLOAT32_BE, C::INT32_BE, C::UINT32_BE, C::INT32_REAL, C::UINT32_REAL,
                          C::INT16, C::UINT16, C::INT16_REAL, C::UINT16_REAL, C::BOOL,
                          C::FLOAT32_LE, C::PT100, C::WAGO_750_474_000_200, C::CENTI_EXTENDED,
                          C::UINT32_LE>(type, each))
        other();
}

} // namespace

ModbusBulkIoMapper::ModbusBulkIoMapper(Context *context, ModbusCodec *converter,
                                       Modbus::Memory memory)
    : m_converter(converter)
    , m_memory(memory)
    , m_context(context)
{
    Q_ASSERT_X(converter, "zel::ModbusBulkIoMapper", "a mapper needs a converter");
}

ModbusBulkIoMapper::~ModbusBulkIoMapper() = default;

void *ModbusBulkIoMapper::operator new(std::size_t size)
{
    return AllocationCache<ModbusBulkIoMapper>::allocate(size / sizeof(ModbusBulkIoMapper));
}

void ModbusBulkIoMapper::operator delete(void *p)
{
    AllocationCache<ModbusBulkIoMapper>::deallocate(p);
}

void ModbusBulkIoMapper::add(int address, Parameter *parameter, bool mergeable)
{
    append({ parameter ? parameter->handle() : 0u, quint16(address),
             parameter ? m_converter->registerCount(parameter) : quint8(0),
             quint8(mergeable ? 1 : 0), CodecType });
}

void ModbusBulkIoMapper::add(int address, Parameter *parameter, bool mergeable, int count,
                             ModbusCodec::RegisterType type)
{
    append({ parameter ? parameter->handle() : 0u, quint16(address),
             parameter ? quint8(count) : quint8(0), quint8(mergeable ? 1 : 0), quint8(type) });
}

void ModbusBulkIoMapper::sortEntries()
{
    // Stable, so that of several entries at one address the first added leads its block;
    // entries added in address order are in that order already.
    if (!m_sorted)
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry &a, const Entry &b) { return a.address < b.address; });
    m_sorted = true;
}

template<typename F> void ModbusBulkIoMapper::walkBlocks(F block) const
{
    const std::span<const Entry> entries = sortedEntries();
    int start = 0;
    int end = 0;
    bool open = false;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry e = entries[i];
        if (i > 0 && entries[i - 1].address == e.address)
            continue;
        const int a = e.address;
        const int n = e.count;
        if (e.mergeable) {
            if (open && a == end && a + n - start <= MaxBlock) {
                end = a + n;
            } else {
                if (open)
                    block(start, end - start);
                start = a;
                end = a + n;
                open = true;
            }
        } else {
            if (open)
                block(start, end - start);
            block(a, n);
            open = false;
        }
    }
    if (open)
        block(start, end - start);
}

std::shared_ptr<const ModbusBulkIoMapper::Plan> ModbusBulkIoMapper::makePlan()
{
    Q_ASSERT_X(!m_plan, "zel::ModbusBulkIoMapper::makePlan", "a mapper makes one plan");
    sortEntries();
    auto plan = std::make_shared<Plan>();
    plan->entries.assign(m_entries.begin(), m_entries.end());
    walkBlocks([&plan](int start, int count) {
        plan->blocks.push_back({ quint16(start), quint16(count) });
    });
    const std::vector<Entry> &entries = plan->entries;
    plan->runs.reserve(plan->blocks.size());
    for (const Block &block : plan->blocks) {
        const int end = block.start + block.count;
        const auto first = std::lower_bound(
            entries.begin(), entries.end(), int(block.start),
            [](const Entry &e, int address) { return int(e.address) < address; });
        auto it = first;
        int position = block.start;
        bool follow = true;
        quint8 type = first != entries.end() ? first->type : CodecType;
        for (; it != entries.end() && it->address < end; ++it) {
            if (it->address != position || it->count == 0) {
                follow = false;
                break;
            }
            if (it->type != type)
                type = CodecType;
            position += it->count;
        }
        plan->runs.push_back(
            { quint32(first - entries.begin()), follow ? quint32(it - first) : 0u, type });
    }
    m_entries.clear();
    m_plan = plan;
    return plan;
}

void ModbusBulkIoMapper::usePlan(std::shared_ptr<const Plan> plan)
{
    Q_ASSERT_X(m_entries.empty() && !m_plan, "zel::ModbusBulkIoMapper::usePlan",
               "a plan stands for all the entries");
    m_plan = std::move(plan);
}

void ModbusBulkIoMapper::run(ModbusNode *node, Zel::IoFlags flags, IoCollector *collector)
{
    m_node = node;
    m_flags = flags;
    m_collector = collector;
    m_pending = 1;
    // Block completions may run inside readBlock; the walk only reads the entries.
    if (m_plan) {
        for (size_t i = 0; i < m_plan->blocks.size(); ++i)
            readBlock(m_plan->blocks[i].start, m_plan->blocks[i].count, int(i));
    } else {
        sortEntries();
        walkBlocks([this](int start, int count) { readBlock(start, count, -1); });
    }
    --m_pending;
    finishIfDone();
}

void ModbusBulkIoMapper::readBlock(int start, int count, int run)
{
    if (count == 0)
        return;
    ++m_pending;
    // Start and count in one word, so that the target stays within std::function's own
    // storage: no heap block per request.
    const quint32 span = quint32(start) | (quint32(count) << 16);
    m_node->readRegistersAsync(
        m_memory, start, count,
        [this, span, run](ModbusClientMessage *message) {
            blockDone(message, int(span & 0xFFFF), int(span >> 16), run);
        },
        m_flags);
}

void ModbusBulkIoMapper::blockDone(ModbusClientMessage *message, int start, int count, int run)
{
    --m_pending;
    const std::span<const Entry> entries = sortedEntries();
    const Run *follow = run >= 0 && m_plan && m_plan->runs[size_t(run)].entries != 0
        ? &m_plan->runs[size_t(run)]
        : nullptr;
    const auto first = follow
        ? entries.begin() + follow->first
        : std::lower_bound(entries.begin(), entries.end(), start,
                           [](const Entry &e, int address) { return int(e.address) < address; });
    if (message->error.isEmpty()) {
        const int end = start + count;
        // The parameters live apart on the heap and are mostly cold by the time a reply comes:
        // asking for all of them first lets the loads overlap instead of each stalling the
        // delivery below. Only the addresses are computed here (the table holds live
        // parameters only), so this pass itself waits for none of them.
        const HandleTable &handles = m_context->parameterHandles();
        const auto last = follow ? first + follow->entries : entries.end();
        for (auto it = first; it != last && it->address < end; ++it) {
            if (const auto *parameter = static_cast<const Parameter *>(handles.at(it->handle)))
                __builtin_prefetch(&parameter->raw());
        }
        // The reply's registers, read once: nothing a parameter's observers can reach holds
        // this message, so they cannot change under the loop.
        const quint16 *const data = message->registers.data();
        const size_t available = message->registers.size();
        // `type` is the entry's own, or the block's as a constant, which takes the type's
        // switch out of the loop.
        const auto deliver
            = [&](const Entry &entry, size_t offset, auto type) __attribute__((always_inline))
        {
            auto *parameter = static_cast<Parameter *>(handles.at(entry.handle));
            if (!parameter || offset + entry.count > available)
                return;
            const quint16 *registers = data + offset;
            // A poll mostly brings the raw a parameter holds already: storing it again would
            // change and signal nothing, so it is not built. A traced parameter logs every
            // read, so it takes the whole path.
            if (quint8(type) != CodecType && !parameter->debug()
                && decodesToSame(ModbusCodec::RegisterType(type), registers, parameter->raw()))
                return;
            parameter->setRawRead(
                quint8(type) == CodecType
                    ? m_converter->decode(parameter, registers)
                    : decodeRegisters(ModbusCodec::RegisterType(type), entry.count, registers));
        };
        if (follow) {
            // Entries that follow one another: each where the one before ended, so the
            // general walk below would visit each once, in this order.
            const auto deliverAll = [&](auto type) __attribute__((always_inline))
            {
                for (auto it = first; it != last; ++it)
                    deliver(*it, size_t(it->address - start), type);
            };
            withRegisterType(follow->type, deliverAll, [&] {
                for (auto it = first; it != last; ++it)
                    deliver(*it, size_t(it->address - start), it->type);
            });
            finishIfDone();
            return;
        }
        const auto stop = entries.end();
        int position = start;
        auto it = first;
        while (it != stop && position < end && it->address == position) {
            const Entry lead = *it;
            const size_t offset = size_t(position - start);
            deliver(lead, offset, lead.type);
            ++it;
            // Every further entry at the address that spans the same registers takes the
            // value too: two polled parameters on one register both update.
            for (; it != stop && it->address == lead.address; ++it) {
                if (it->count == lead.count)
                    deliver(*it, offset, it->type);
            }
            if (lead.count == 0)
                break;
            position += lead.count;
        }
    } else if (m_splitRefused && m_node && refusesRegisters(message->exceptionCode)
               && readHalves(size_t(first - entries.begin()), start, count)) {
        // The halves deliver, or fail and are described, on their own.
    } else if (error.isEmpty()) {
        // Described even when its first parameter has gone: an empty name, but never silence.
        Parameter *parameter = first != entries.end() && first->address == start
            ? m_context->parameterByHandle(first->handle)
            : nullptr;
        error = QStringLiteral("Param: %1, Message: %2, Error: %3")
                    .arg(parameter ? parameter->fullName() : QString(), message->toString(),
                         message->error);
    }
    finishIfDone();
}

bool ModbusBulkIoMapper::readHalves(size_t first, int start, int count)
{
    const std::span<const Entry> entries = sortedEntries();
    const int end = start + count;
    // Where the block's values begin, found as the delivery walks them.
    boost::container::small_vector<int, 16> starts;
    int position = start;
    size_t i = first;
    while (i < entries.size() && position < end && entries[i].address == position) {
        const Entry lead = entries[i];
        starts.push_back(position);
        ++i;
        while (i < entries.size() && entries[i].address == lead.address)
            ++i;
        if (lead.count == 0)
            break;
        position += lead.count;
    }
    if (starts.size() < 2)
        return false;
    const int middle = starts[starts.size() / 2];
    // Either half may complete before its read returns: the mapper stays until both are out.
    ++m_pending;
    readBlock(start, middle - start, -1);
    readBlock(middle, end - middle, -1);
    --m_pending;
    return true;
}

void ModbusBulkIoMapper::finishIfDone()
{
    if (m_pending != 0)
        return;
    // Replies that arrive after the driver (and its node) went reach no caller: the driver has
    // finished its calls on the way out, and their collectors may be gone.
    if (m_node) {
        m_collector->complete(*this);
        if (m_errorCollector)
            m_errorCollector->complete(*this);
    }
    delete this;
}

} // namespace zel
