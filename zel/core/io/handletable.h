#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

namespace zel {

// Hands out the small integer handles under which scripts and I/O address objects (parameters,
// devices, bindings). Handle 0 is reserved and names no object. Handles are given in increasing
// order and a freed handle is never given out again within the run, so a stale handle held by a
// script can never reach a new, unrelated object: it simply reads null. Looking a handle up is
// an index into a vector. When every handle is free the storage is released while the numbering
// goes on. Does not own the objects. GUI thread only.
class HandleTable
{
public:
    using Handle = quint32;

    HandleTable();

    // The next handle for `object`; 0 for null and when the handle range is used up.
    Handle add(QObject *object);
    // Frees the handle; ignored for 0, unknown and already freed handles.
    void remove(Handle handle);
    bool contains(Handle handle) const { return at(handle) != nullptr; }
    // Forgets every object; handles given so far stay unused.
    void clear();

    QObject *at(Handle handle) const
    {
        const quint64 index = quint64(handle) - m_base;
        return index < m_slots.size() ? m_slots[index] : nullptr;
    }

    // Live handles, and freed slots counting the reserved handle 0.
    quint32 allocated() const { return m_live; }
    quint32 freed() const { return quint32(m_slots.size()) - m_live + (m_base == 0 ? 0 : 1); }

    // The range of handles that may be live: [firstHandle(), endHandle()).
    Handle firstHandle() const { return Handle(m_base); }
    quint64 endHandle() const { return m_base + m_slots.size(); }

    // Information-level listing of the live handles and the counts.
    void dump() const;

private:
    // Handles below m_base have all been freed; m_slots[i] is handle m_base + i. While
    // m_base is 0, slot 0 is the reserved null slot.
    quint64 m_base = 0;
    std::vector<QObject *> m_slots;
    quint32 m_live = 0;
};

} // namespace zel
