#pragma once

#include <QtGlobal>

#include <cstddef>
#include <new>

namespace zel {

// Recycles the memory of short-lived objects of one type that are made and dropped at a high
// rate (the bulk-read collectors of every poll cycle). Freed blocks wait on a singly linked free
// list threaded through their first word; every hundredth block given back is released to the
// heap instead, so a burst does not pin its peak forever. A class uses it from its own
// operator new and operator delete. One object per call; GUI thread only (not locked).
template<typename T> class AllocationCache
{
public:
    static void *allocate(std::size_t count)
    {
        Q_ASSERT_X(count == 1, "zel::AllocationCache::allocate", "count == 1");
        Q_UNUSED(count)
        if (FreeBlock *block = s_free) {
            s_free = block->next;
            return block;
        }
        return ::operator new(blockSize());
    }

    static void deallocate(void *p)
    {
        if (!p)
            return;
        if (++s_returned >= ReleaseEvery) {
            s_returned = 0;
            ++s_released;
            ::operator delete(p);
            return;
        }
        auto *block = static_cast<FreeBlock *>(p);
        block->next = s_free;
        s_free = block;
    }

    // Blocks waiting for reuse (for tests and benchmarks).
    static int cachedBlocks()
    {
        int n = 0;
        for (FreeBlock *block = s_free; block; block = block->next)
            ++n;
        return n;
    }

    // Blocks given back to the heap so far (every hundredth return), for tests and benchmarks:
    // with cachedBlocks() it accounts for every deallocation.
    static qint64 releasedBlocks() { return s_released; }

    AllocationCache() = delete;

private:
    static constexpr int ReleaseEvery = 100;

    struct FreeBlock
    {
        FreeBlock *next;
    };

    static constexpr std::size_t blockSize()
    {
        return sizeof(T) < sizeof(FreeBlock) ? sizeof(FreeBlock) : sizeof(T);
    }

    static inline FreeBlock *s_free = nullptr;
    static inline int s_returned = 0;
    static inline qint64 s_released = 0;
};

} // namespace zel
