#include "zel/drivers/modbus/modbusbulkiomapper.h"

#include "zel/core/io/allocationcache.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/modbus/modbuscodec.h"
#include "zel/drivers/modbus/modbusnode.h"

#include <algorithm>

namespace zel {

namespace {

constexpr int MaxBlock = Modbus::MaxReadRegisters;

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
        for (const Block &block : m_plan->blocks)
            readBlock(block.start, block.count);
    } else {
        sortEntries();
        walkBlocks([this](int start, int count) { readBlock(start, count); });
    }
    --m_pending;
    finishIfDone();
}

void ModbusBulkIoMapper::readBlock(int start, int count)
{
    if (count == 0)
        return;
    ++m_pending;
    m_node->readRegistersAsync(
        m_memory, start, count,
        [this, start, count](ModbusClientMessage *message) { blockDone(message, start, count); },
        m_flags);
}

void ModbusBulkIoMapper::blockDone(ModbusClientMessage *message, int start, int count)
{
    --m_pending;
    const std::span<const Entry> entries = sortedEntries();
    const auto first
        = std::lower_bound(entries.begin(), entries.end(), start,
                           [](const Entry &e, int address) { return int(e.address) < address; });
    if (message->error.isEmpty()) {
        const int end = start + count;
        // The parameters live apart on the heap and are mostly cold by the time a reply comes:
        // asking for all of them first lets the loads overlap instead of each stalling the
        // delivery below. Only the addresses are computed here (the table holds live
        // parameters only), so this pass itself waits for none of them.
        const HandleTable &handles = m_context->parameterHandles();
        for (auto it = first; it != entries.end() && it->address < end; ++it) {
            if (const auto *parameter = static_cast<const Parameter *>(handles.at(it->handle)))
                __builtin_prefetch(&parameter->raw());
        }
        int position = start;
        auto it = first;
        while (it != entries.end() && position < end && it->address == position) {
            const Entry lead = *it;
            // Every entry at the address that spans the same registers takes the value: two
            // polled parameters on one register both update.
            for (; it != entries.end() && it->address == lead.address; ++it) {
                if (it->count != lead.count)
                    continue;
                if (auto *parameter = static_cast<Parameter *>(handles.at(it->handle))) {
                    const size_t offset = size_t(position - start);
                    if (offset + it->count <= message->registers.size()) {
                        const quint16 *registers = message->registers.data() + offset;
                        // A poll mostly brings the raw a parameter holds already: storing it
                        // again would change and signal nothing, so it is not built. A traced
                        // parameter logs every read, so it takes the whole path.
                        if (it->type != CodecType && !parameter->debug()
                            && decodesToSame(ModbusCodec::RegisterType(it->type), registers,
                                             parameter->raw()))
                            continue;
                        parameter->setRawRead(
                            it->type == CodecType
                                ? m_converter->decode(parameter, registers)
                                : decodeRegisters(ModbusCodec::RegisterType(it->type), it->count,
                                                  registers));
                    }
                }
            }
            if (lead.count == 0)
                break;
            position += lead.count;
        }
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
