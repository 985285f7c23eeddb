#pragma once

#include "zel_core_export.h"

#include <QObject>

#include <tsl/robin_map.h>

#include <cstdint>
#include <vector>

namespace zel {

// Hands out the small integer handles under which scripts and I/O address objects (parameters,
// devices, bindings). Handle 0 is reserved and names no object. Handles are given in increasing
// order and a freed handle is never given out again within the run, so a stale handle held by a
// script can never reach a new, unrelated object: it simply reads null.
//
// The recent handles sit in a window of slots indexed by handle, so looking one up is an index
// into a vector. When freed slots outnumber the live ones in the window by more than a few, the
// live handles at its front move to a hash map of old survivors and the window starts behind
// them, so a long-lived handle among many short-lived ones does not keep a slot for every handle
// issued after it: the memory held stays within a small multiple of the live handles. When
// every handle is free the storage is released while the numbering goes on. Does not own the
// objects. GUI thread only.
class ZEL_CORE_EXPORT HandleTable
{
public:
    using Handle = quint32;

    HandleTable();
    Q_DISABLE_COPY_MOVE(HandleTable)

    // The next handle for `object`; 0 for null and when the handle range is used up.
    Handle add(QObject *object);
    // Frees the handle; ignored for 0, unknown and already freed handles.
    void remove(Handle handle);
    bool contains(Handle handle) const { return at(handle) != nullptr; }
    // Forgets every object; handles given so far stay unused.
    void clear();

    QObject *at(Handle handle) const
    {
        const quint64 index = quint64(handle) - m_windowBase;
        if (index < m_windowSize)
            return m_window[index];
        return m_survivors.empty() ? nullptr : survivor(handle);
    }

    // Live handles; freed slots the window still holds, the reserved handle 0 counted as one.
    quint32 allocated() const { return m_windowLive + quint32(m_survivors.size()); }
    quint32 freed() const;
    // Slots the table holds memory for: the window's capacity and the survivors' buckets.
    quint64 slotCapacity() const { return m_slots.capacity() + m_survivors.bucket_count(); }

    // The handle that add() gives next; every handle below it has been given out or reserved.
    quint64 endHandle() const { return m_windowBase + m_windowSize; }

    // Calls `function(handle, object)` for every live handle, in no particular order.
    template<typename Function> void forEach(Function &&function) const
    {
        for (const auto &entry : m_survivors)
            function(entry.first, entry.second);
        for (size_t i = 0; i < m_windowSize; ++i) {
            if (QObject *object = m_window[i])
                function(Handle(m_windowBase + i), object);
        }
    }

    // Information-level listing of the live handles and the counts.
    void dump() const;

private:
    QObject *survivor(Handle handle) const;
    void syncWindow();
    void releaseWindow();
    void compact();

    // m_slots[i] is handle m_base + i. Slots before m_head hold no object: their handles were
    // freed or moved to m_survivors, and that prefix is dropped once it is half the vector.
    // The window proper starts at m_head; lookups read it through the copies below, one
    // comparison and one load. While m_base and m_head are 0, slot 0 is the reserved null slot.
    quint64 m_base = 0;
    size_t m_head = 0;
    std::vector<QObject *> m_slots;
    quint64 m_windowBase = 0;
    QObject *const *m_window = nullptr;
    size_t m_windowSize = 0;
    quint32 m_windowLive = 0;
    tsl::robin_map<Handle, QObject *> m_survivors;
};

} // namespace zel
