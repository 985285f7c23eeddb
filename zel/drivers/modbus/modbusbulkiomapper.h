#pragma once

#include "zel/core/io/iocollector.h"
#include "zel/core/io/zel.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbuscodec.h"

#include <QPointer>

#include <boost/container/small_vector.hpp>

#include <span>

namespace zel {

class Context;
class ModbusClientMessage;
class ModbusNode;
class Parameter;

// One bulk read of a Modbus driver: the parameters of one read with their register addresses,
// read in as few requests as the bus allows. run() sorts the entries and reads them in blocks
// without holes (an entry joins a block only where the block ends, and a merged block spans at
// most 125 registers), decodes each block with the driver's codec into every parameter at its
// addresses (parameters deleted meanwhile are skipped; they are held by handle), and completes
// the collector once, with itself as the result: empty error text, or the first failed block
// described as "Param: %1, Message: %2, Error: %3". A node that is gone before the last reply
// went with its driver, which ended its calls itself: the mapper then completes nothing. Taken from
// its AllocationCache by the driver, it returns itself there when it has finished. One bulk read
// per mapper; GUI thread only.
class ModbusBulkIoMapper : public IoResult
{
public:
    // `converter` must not be null.
    ModbusBulkIoMapper(Context *context, ModbusCodec *converter, Modbus::Memory memory);
    ~ModbusBulkIoMapper() override;
    ModbusBulkIoMapper(const ModbusBulkIoMapper &) = delete;
    ModbusBulkIoMapper &operator=(const ModbusBulkIoMapper &) = delete;

    // Entries may come in any order (in address order they need no sort); a non-mergeable one
    // is read by a request of its own.
    void add(int address, Parameter *parameter, bool mergeable);
    // The same for a caller that knows the parameter's register count and type: the entry is
    // decoded by decodeRegisters, without asking the codec.
    void add(int address, Parameter *parameter, bool mergeable, int count,
             ModbusCodec::RegisterType type);
    void reserve(qsizetype entries) { m_entries.reserve(size_t(entries)); }

    // What add() records of a parameter. A caller that reads the same parameters again can keep
    // the entries of one mapper and hand them to the next instead of adding each parameter: the
    // handle stands for the parameter, so the entries stay right while it lives with the same
    // identifiers and register layout.
    struct Entry
    {
        quint32 handle;
        quint16 address;
        quint8 count;
        quint8 mergeable;
        quint8 type;
    };
    std::span<const Entry> entries() const { return { m_entries.data(), m_entries.size() }; }
    // Whether the entries came in address order.
    bool inOrder() const { return m_sorted; }
    // The same as adding the parameters the entries were recorded from, in that order;
    // `inOrder` as entries' mapper reported it.
    void addEntries(std::span<const Entry> entries, bool inOrder)
    {
        if (entries.empty())
            return;
        if (!inOrder || (!m_entries.empty() && entries.front().address < m_entries.back().address))
            m_sorted = false;
        m_entries.insert(m_entries.end(), entries.begin(), entries.end());
    }
    // Receives the same completion right after the main collector.
    void setErrorCollector(IoCollector *collector) { m_errorCollector = collector; }
    // Issues the block reads; the mapper completes `collector` (possibly before this returns)
    // and deletes itself, so the caller must not touch it afterwards.
    void run(ModbusNode *node, Zel::IoFlags flags, IoCollector *collector);

    int entryCount() const { return int(m_entries.size()); }

    static void *operator new(std::size_t size);
    static void operator delete(void *p);

private:
    // The type of an entry whose codec decodes it.
    static constexpr quint8 CodecType = 0xFF;
    static_assert(ModbusCodec::LastRegisterType < CodecType);

    void append(const Entry &entry)
    {
        if (!m_entries.empty() && entry.address < m_entries.back().address)
            m_sorted = false;
        m_entries.push_back(entry);
    }

    void readBlock(int start, int count);
    void blockDone(ModbusClientMessage *message, int start, int count);
    void finishIfDone();

    IoCollector *m_collector = nullptr;
    IoCollector *m_errorCollector = nullptr;
    QPointer<ModbusNode> m_node;
    Zel::IoFlags m_flags;
    ModbusCodec *const m_converter;
    const Modbus::Memory m_memory;
    Context *const m_context;
    boost::container::small_vector<Entry, 6> m_entries;
    int m_pending = 0;
    bool m_sorted = true;
};

} // namespace zel
