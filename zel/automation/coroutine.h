#pragma once

#include "zel_automation_export.h"

#include <cstddef>
#include <cstdint>

namespace zel {

// A small stackful coroutine primitive with a plain function interface: a coroutine is one block
// holding its stack, its record, its two saved contexts and a storage area, allocated at
// creation and freed as one. The default allocator maps the block zero-filled and lazily
// committed, with an inaccessible guard page right below the stack, so an overflow faults
// cleanly instead of overwriting memory. Every misuse writes one line to standard output and
// returns a result code; nothing throws.
//
// All coroutines of the process are created, resumed, yielded and destroyed on one thread (the
// GUI thread): the running coroutine is one process-wide variable. The body must not let an
// exception escape; a coroutine is destroyed only when dead or suspended, and destroying a
// suspended one abandons its stack without unwinding it.

enum mco_state : std::int32_t {
    MCO_DEAD = 0, // the body has returned (also reported for a null coroutine)
    MCO_NORMAL = 1, // it has resumed another coroutine and waits for that one
    MCO_RUNNING = 2, // its code is executing now
    MCO_SUSPENDED = 3, // created and not started yet, or yielded
};

enum mco_result : std::int32_t {
    MCO_SUCCESS = 0,
    MCO_GENERIC_ERROR = 1,
    MCO_INVALID_POINTER = 2,
    MCO_INVALID_COROUTINE = 3,
    MCO_NOT_SUSPENDED = 4,
    MCO_NOT_RUNNING = 5,
    MCO_MAKE_CONTEXT_ERROR = 6,
    MCO_SWITCH_CONTEXT_ERROR = 7,
    MCO_NOT_ENOUGH_SPACE = 8,
    MCO_OUT_OF_MEMORY = 9,
    MCO_INVALID_ARGUMENTS = 10,
    MCO_INVALID_OPERATION = 11,
    MCO_STACK_OVERFLOW = 12,
};

struct mco_coro;
struct mco_context;

// What mco_create builds; filled by mco_desc_init, then adjustable (user_data above all).
struct ZEL_AUTOMATION_EXPORT mco_desc
{
    void (*func)(mco_coro *co); // the body; receives its coroutine as its only argument
    void *user_data;
    void *(*alloc_cb)(std::size_t size, void *allocator_data); // zero-filled block or null
    void (*dealloc_cb)(void *block, std::size_t size, void *allocator_data);
    void *allocator_data;
    std::size_t storage_size;
    std::size_t coro_size; // the whole block: stack_size + mco_block_overhead
    std::size_t stack_size;
};

// The coroutine record. Read-only for users; the primitive owns every field.
struct ZEL_AUTOMATION_EXPORT mco_coro
{
    mco_context *context;
    mco_state state;
    void (*func)(mco_coro *co);
    mco_coro *prev_co; // the coroutine that resumed this one while it is active, else null
    void *user_data;
    std::size_t coro_size;
    void *allocator_data;
    void (*dealloc_cb)(void *block, std::size_t size, void *allocator_data);
    unsigned char *stack_base; // lowest address of the stack
    std::size_t stack_size;
    unsigned char *storage;
    std::size_t bytes_stored;
    std::size_t storage_size;
    void *block; // what alloc_cb returned; the stack comes first in it
    // The stack that resumed this coroutine and this side's saved fake stack, for
    // AddressSanitizer's fiber annotations; unused in other builds.
    const void *asan_prev_stack;
    std::size_t asan_prev_stack_size;
    void *asan_fake_stack;
    std::uint32_t valgrind_stack_id; // debug builds under Valgrind
    std::uint32_t magic_number; // mco_magic_number while the record is intact
};

inline constexpr std::uint32_t mco_magic_number = 0x7E3CB1A9;
inline constexpr std::size_t mco_default_stack_size = 57344;
inline constexpr std::size_t mco_min_stack_size = 32768;
inline constexpr std::size_t mco_default_storage_size = 1024;
// Record, context pair, storage area and alignment slack: coro_size = stack_size + this.
inline constexpr std::size_t mco_block_overhead = 1728;

// A description for `func` with a stack of `stack_size` bytes: 0 gives the default, less than
// the minimum gives the minimum, and every size is rounded up to a multiple of 16.
ZEL_AUTOMATION_EXPORT mco_desc mco_desc_init(void (*func)(mco_coro *co), std::size_t stack_size);
// Allocates and prepares a suspended coroutine; *out is null on failure.
ZEL_AUTOMATION_EXPORT mco_result mco_create(mco_coro **out, const mco_desc *desc);
// Frees a dead or suspended coroutine.
ZEL_AUTOMATION_EXPORT mco_result mco_destroy(mco_coro *co);
// Prepares a suspended coroutine in a block the caller owns, at least desc->coro_size bytes
// starting at `co`: record, contexts, storage area, then the stack. Such a block has no guard
// page below its stack.
ZEL_AUTOMATION_EXPORT mco_result mco_init(mco_coro *co, const mco_desc *desc);
// Marks a dead or suspended coroutine of mco_init dead; its block stays the caller's.
ZEL_AUTOMATION_EXPORT mco_result mco_uninit(mco_coro *co);
// Continues a suspended coroutine (the first resume starts its body); returns when it yields or
// its body returns.
ZEL_AUTOMATION_EXPORT mco_result mco_resume(mco_coro *co);
// Suspends the running coroutine `co` from inside it; returns when it is resumed.
ZEL_AUTOMATION_EXPORT mco_result mco_yield(mco_coro *co);
ZEL_AUTOMATION_EXPORT mco_state mco_status(const mco_coro *co);
ZEL_AUTOMATION_EXPORT void *mco_get_user_data(const mco_coro *co);
// The storage area, a byte stack for handing values between the resumer and the coroutine: push
// appends `len` bytes, pop takes the last `len` (a null `dst` discards them), peek copies them
// and leaves them stored.
ZEL_AUTOMATION_EXPORT mco_result mco_push(mco_coro *co, const void *src, std::size_t len);
ZEL_AUTOMATION_EXPORT mco_result mco_pop(mco_coro *co, void *dst, std::size_t len);
ZEL_AUTOMATION_EXPORT mco_result mco_peek(mco_coro *co, void *dst, std::size_t len);
ZEL_AUTOMATION_EXPORT std::size_t mco_get_bytes_stored(const mco_coro *co);
ZEL_AUTOMATION_EXPORT std::size_t mco_get_storage_size(const mco_coro *co);
// The coroutine running now, or null outside every coroutine.
ZEL_AUTOMATION_EXPORT mco_coro *mco_running();
// The text of a result code ("Unknown error" for other values).
ZEL_AUTOMATION_EXPORT const char *mco_result_description(mco_result result);

} // namespace zel
