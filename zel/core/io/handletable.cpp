#include "zel/core/io/handletable.h"

#include <QDebug>

#include <algorithm>

namespace zel {

namespace {

constexpr quint64 kHandleLimit = 0xFFFFFFFFull;
// Freed slots the window may hold beyond its live ones before old survivors move out; keeps
// a table of a few objects from compacting on every removal.
constexpr size_t kSlack = 64;

} // namespace

HandleTable::HandleTable()
{
    m_slots.push_back(nullptr); // handle 0
    syncWindow();
}

HandleTable::Handle HandleTable::add(QObject *object)
{
    if (!object)
        return 0;
    const quint64 handle = endHandle();
    if (handle >= kHandleLimit)
        return 0;
    if (m_slots.size() == m_slots.capacity()) {
        m_slots.push_back(object);
        m_window = m_slots.data() + m_head; // moved
    } else {
        m_slots.push_back(object);
    }
    ++m_windowSize;
    ++m_windowLive;
    return Handle(handle);
}

void HandleTable::remove(Handle handle)
{
    const quint64 index = quint64(handle) - m_windowBase;
    if (index < m_windowSize && m_window[index]) {
        m_slots[m_head + index] = nullptr;
        --m_windowLive;
        if (m_windowLive == 0)
            releaseWindow();
        else if (m_windowSize - m_windowLive > m_windowLive + kSlack)
            compact();
        return;
    }
    if (m_survivors.empty())
        return;
    const auto it = m_survivors.find(handle);
    if (it == m_survivors.end())
        return;
    m_survivors.erase(it);
    // Erasing never shrinks the map by itself.
    if (m_survivors.bucket_count() > 8 * m_survivors.size() + kSlack)
        m_survivors.rehash(0);
}

void HandleTable::clear()
{
    // The window's storage stays for the objects that follow: clearing is a restart.
    m_base = endHandle();
    m_head = 0;
    m_windowLive = 0;
    m_slots.clear();
    syncWindow();
    m_survivors = {};
}

QObject *HandleTable::survivor(Handle handle) const
{
    const auto it = m_survivors.find(handle);
    return it != m_survivors.end() ? it->second : nullptr;
}

quint32 HandleTable::freed() const
{
    const bool reservedInWindow = m_windowBase == 0 && m_windowSize != 0;
    return quint32(m_windowSize) - m_windowLive + (reservedInWindow ? 0 : 1);
}

void HandleTable::syncWindow()
{
    m_windowBase = m_base + m_head;
    m_window = m_slots.data() + m_head;
    m_windowSize = m_slots.size() - m_head;
}

void HandleTable::releaseWindow()
{
    // Keep counting: handles are never given out twice.
    m_base = endHandle();
    m_head = 0;
    m_windowLive = 0;
    if (m_slots.capacity() > 4 * kSlack)
        m_slots = {};
    else
        m_slots.clear();
    syncWindow();
}

void HandleTable::compact()
{
    // Walk from the front, moving live handles out, until the rest of the window is at least
    // half full. Each step drops a freed slot or moves a handle out for good, so the work is
    // paid for by the removals and additions that came before.
    size_t freedSlots = m_windowSize - m_windowLive;
    for (; m_head < m_slots.size() && freedSlots > m_windowLive; ++m_head) {
        QObject *&slot = m_slots[m_head];
        if (slot) {
            m_survivors.insert({ Handle(m_base + m_head), slot });
            slot = nullptr;
            --m_windowLive;
        } else {
            --freedSlots;
        }
    }
    if (m_windowLive == 0) {
        releaseWindow();
        return;
    }
    if (m_head > m_slots.size() / 2) {
        m_slots.erase(m_slots.begin(), m_slots.begin() + qsizetype(m_head));
        m_base += m_head;
        m_head = 0;
        if (m_slots.capacity() > 2 * m_slots.size() + kSlack)
            m_slots.shrink_to_fit();
    }
    syncWindow();
}

void HandleTable::dump() const
{
    qInfo() << "== HandleTable Dump ==";
    std::vector<std::pair<Handle, QObject *>> live(m_survivors.begin(), m_survivors.end());
    std::sort(live.begin(), live.end());
    for (size_t i = 0; i < m_windowSize; ++i) {
        if (m_window[i])
            live.emplace_back(Handle(m_windowBase + i), m_window[i]);
    }
    for (const auto &[handle, object] : live)
        qInfo().noquote() << "\t" << handle << object;
    qInfo() << "== Summary ==";
    qInfo() << "\tAllocated:" << allocated();
    qInfo() << "\tFreed:" << freed();
}

} // namespace zel
