#pragma once

#include "zel_drivers_export.h"

#include "zel/core/io/iocollector.h"
#include "zel/core/io/zel.h"
#include "zel/drivers/modbus/modbus.h"
#include "zel/drivers/modbus/modbuscodec.h"

#include <QPointer>

#include <boost/container/small_vector.hpp>

#include <memory>
#include <span>
#include <vector>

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
class ZEL_DRIVERS_EXPORT ModbusBulkIoMapper : public IoResult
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

    // What add() records of a parameter. The handle stands for the parameter, so entries stay
    // right while it lives with the same identifiers and register layout.
    struct Entry
    {
        quint32 handle;
        quint16 address;
        quint8 count;
        quint8 mergeable;
        quint8 type;
    };
    // A block read of one request.
    struct Block
    {
        quint16 start;
        quint16 count;
    };
    // Of a block whose entries follow one another (each where the one before ends, none empty,
    // none sharing an address): its first entry and their number. Zero entries for any other
    // block, which is then delivered by the general walk. `type` is the register type all of
    // its entries share, CodecType when they do not share one.
    struct Run
    {
        quint32 first;
        quint32 entries;
        quint8 type;
    };
    // The entries in address order and the blocks run() reads them in: all that a bulk read
    // works out from its parameters. A caller that reads the same parameters again keeps it and
    // hands it to the next mapper instead of adding each parameter and walking the entries.
    struct Plan
    {
        std::vector<Entry> entries;
        std::vector<Block> blocks;
        // One per block.
        std::vector<Run> runs;
    };
    // Works the plan out of the entries added so far; this mapper then reads by it.
    std::shared_ptr<const Plan> makePlan();
    // Reads by `plan` (from makePlan() of a mapper of the same codec and memory) instead of
    // entries of its own; nothing may have been added.
    void usePlan(std::shared_ptr<const Plan> plan);
    // A block that the instrument refuses for the registers it names (exception 02, illegal
    // data address, or 03, illegal data value) is read again as two halves split between
    // entries, and so on down to single entries: one entry the instrument does not serve then
    // fails alone, described as the error, while the rest of its block still delivers. Every
    // run tries the merged blocks first, so once nothing is refused any more the bus sees one
    // request per block again. Off by default.
    void setSplitRefusedBlocks(bool split) { m_splitRefused = split; }
    // Receives the same completion right after the main collector.
    void setErrorCollector(IoCollector *collector) { m_errorCollector = collector; }
    // Issues the block reads; the mapper completes `collector` (possibly before this returns)
    // and deletes itself, so the caller must not touch it afterwards.
    void run(ModbusNode *node, Zel::IoFlags flags, IoCollector *collector);

    int entryCount() const { return int(sortedEntries().size()); }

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

    // The blocks of the entries in address order, handed to `block` one by one.
    template<typename F> void walkBlocks(F block) const;
    std::span<const Entry> sortedEntries() const
    {
        if (m_plan)
            return { m_plan->entries.data(), m_plan->entries.size() };
        return { m_entries.data(), m_entries.size() };
    }
    void sortEntries();
    // `run`: the block's index in the plan, or -1.
    void readBlock(int start, int count, int run);
    void blockDone(ModbusClientMessage *message, int start, int count, int run);
    // Reads the block from the entry at `first` as two halves; false for a block of one
    // entry, which cannot be split.
    bool readHalves(size_t first, int start, int count);
    void finishIfDone();

    IoCollector *m_collector = nullptr;
    IoCollector *m_errorCollector = nullptr;
    QPointer<ModbusNode> m_node;
    Zel::IoFlags m_flags;
    ModbusCodec *const m_converter;
    const Modbus::Memory m_memory;
    Context *const m_context;
    boost::container::small_vector<Entry, 6> m_entries;
    std::shared_ptr<const Plan> m_plan;
    int m_pending = 0;
    bool m_sorted = true;
    bool m_splitRefused = false;
};

} // namespace zel
