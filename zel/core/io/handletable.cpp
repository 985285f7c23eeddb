#include "zel/core/io/handletable.h"

#include <QDebug>

namespace zel {

namespace {
constexpr quint64 kHandleLimit = 0xFFFFFFFFull;
}

HandleTable::HandleTable()
{
    m_slots.push_back(nullptr); // handle 0
}

HandleTable::Handle HandleTable::add(QObject *object)
{
    if (!object)
        return 0;
    const quint64 handle = endHandle();
    if (handle >= kHandleLimit)
        return 0;
    m_slots.push_back(object);
    ++m_live;
    return Handle(handle);
}

void HandleTable::remove(Handle handle)
{
    const quint64 index = quint64(handle) - m_base;
    if (index >= m_slots.size() || !m_slots[index])
        return;
    m_slots[index] = nullptr;
    if (--m_live == 0) {
        // Release the storage but keep counting: handles are never given out twice.
        m_base = endHandle();
        m_slots.clear();
    }
}

void HandleTable::clear()
{
    m_base = endHandle();
    m_slots.clear();
    m_live = 0;
}

void HandleTable::dump() const
{
    qInfo() << "== HandleTable Dump ==";
    for (size_t i = 0; i < m_slots.size(); ++i) {
        if (m_slots[i])
            qInfo().noquote() << "\t" << (m_base + i) << m_slots[i];
    }
    qInfo() << "== Summary ==";
    qInfo() << "\tAllocated:" << allocated();
    qInfo() << "\tFreed:" << freed();
}

} // namespace zel
