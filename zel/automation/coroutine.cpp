#include "coroutine.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZEL_CORO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEL_CORO_ASAN 1
#endif
#endif

#ifdef ZEL_CORO_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

#if !defined(NDEBUG) && __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define ZEL_CORO_VALGRIND 1
#endif

namespace zel {

// One side of a switch as coroutineswitch_x86_64.S saves it. The buffer keeps the size of the
// widest convention's context (272 bytes) so that the block overhead stays the same everywhere;
// System V needs only the first 72 bytes.
struct mco_ctxbuf
{
    void *rip;
    void *rsp;
    void *rbp;
    void *rbx;
    void *r12;
    void *r13;
    void *r14;
    void *r15;
    std::uint32_t mxcsr;
    std::uint16_t x87cw;
    std::uint16_t unused1;
    unsigned char unused2[200];
};
static_assert(sizeof(mco_ctxbuf) == 272);
static_assert(offsetof(mco_ctxbuf, rsp) == 8 && offsetof(mco_ctxbuf, r15) == 56);
static_assert(offsetof(mco_ctxbuf, mxcsr) == 64 && offsetof(mco_ctxbuf, x87cw) == 68);

// The coroutine's own context (its state while suspended) and the back context (the resumer's
// state while the coroutine runs).
struct mco_context
{
    mco_ctxbuf ctx;
    mco_ctxbuf back_ctx;
};

} // namespace zel

extern "C" {
void zel_coro_switch(zel::mco_ctxbuf *from, const zel::mco_ctxbuf *to);
void zel_coro_entry();
}

namespace zel {

namespace {

constexpr std::size_t align16(std::size_t n)
{
    return (n + 15) & ~std::size_t(15);
}

static_assert(align16(sizeof(mco_coro)) + align16(sizeof(mco_context))
                      + align16(mco_default_storage_size) + 16
                  == mco_block_overhead,
              "the block overhead is part of the coroutine's documented sizes");

// Process-wide on purpose: coroutines live on the GUI thread only.
mco_coro *s_current = nullptr;

void report(const char *text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::size_t pageSize()
{
    static const std::size_t size = std::size_t(sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t mappedLength(std::size_t size)
{
    const std::size_t page = pageSize();
    return (size + page - 1) / page * page + page;
}

// The stack comes first in the block; the mapping puts an inaccessible page right below it.
// Anonymous mappings are zero-filled and committed page by page as the stack grows.
void *defaultAlloc(std::size_t size, void *)
{
    const std::size_t length = mappedLength(size);
    void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (base == MAP_FAILED)
        return nullptr;
    if (mprotect(base, pageSize(), PROT_NONE) != 0) {
        munmap(base, length);
        return nullptr;
    }
    return static_cast<unsigned char *>(base) + pageSize();
}

void defaultDealloc(void *block, std::size_t size, void *)
{
    munmap(static_cast<unsigned char *>(block) - pageSize(), mappedLength(size));
}

// The bytes a description needs beyond its stack, or 0 when the sizes cannot be represented.
std::size_t requiredSize(const mco_desc &desc)
{
    constexpr std::size_t limit = std::numeric_limits<std::size_t>::max() / 4;
    if (desc.stack_size > limit || desc.storage_size > limit)
        return 0;
    return align16(desc.stack_size) + align16(sizeof(mco_coro)) + align16(sizeof(mco_context))
        + align16(desc.storage_size) + 16;
}

const char *validate(const mco_desc &desc)
{
    if (!desc.func)
        return "coroutine function in invalid";
    if (desc.stack_size < mco_min_stack_size)
        return "coroutine stack size is too small";
    const std::size_t required = requiredSize(desc);
    if (required == 0 || desc.coro_size < required)
        return "coroutine size is invalid";
    return nullptr;
}

[[noreturn]] void mainRoutine(mco_coro *co) noexcept;

// The resumer's side: continue `co` and come back when it yields or ends.
void jumpIn(mco_coro *co)
{
    co->state = MCO_RUNNING;
    co->prev_co = s_current;
    if (s_current)
        s_current->state = MCO_NORMAL;
    s_current = co;
#ifdef ZEL_CORO_ASAN
    void *fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, co->stack_base, co->stack_size);
#endif
    zel_coro_switch(&co->context->back_ctx, &co->context->ctx);
#ifdef ZEL_CORO_ASAN
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
}

// The coroutine's side: hand control back to the resumer. Returns when resumed again, never
// once the coroutine is dead.
void jumpOut(mco_coro *co)
{
    mco_coro *prev = co->prev_co;
    co->prev_co = nullptr;
    if (prev)
        prev->state = MCO_RUNNING;
    s_current = prev;
#ifdef ZEL_CORO_ASAN
    // A finished coroutine never comes back: its fake stack goes with it.
    __sanitizer_start_switch_fiber(co->state == MCO_DEAD ? nullptr : &co->asan_fake_stack,
                                   co->asan_prev_stack, co->asan_prev_stack_size);
#endif
    zel_coro_switch(&co->context->ctx, &co->context->back_ctx);
#ifdef ZEL_CORO_ASAN
    __sanitizer_finish_switch_fiber(co->asan_fake_stack, &co->asan_prev_stack,
                                    &co->asan_prev_stack_size);
#endif
}

// Entered through zel_coro_entry on the first resume, on the coroutine's own stack.
[[noreturn]] void mainRoutine(mco_coro *co) noexcept
{
#ifdef ZEL_CORO_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &co->asan_prev_stack, &co->asan_prev_stack_size);
#endif
    co->func(co);
    co->state = MCO_DEAD;
    jumpOut(co);
    __builtin_unreachable();
}

void prepareContext(mco_coro *co)
{
    mco_ctxbuf &ctx = co->context->ctx;
    // System V has no home area above the return address: the stack starts at its end, where
    // a zero return address ends every frame chain. Function entry sees rsp = 16n - 8.
    unsigned char *top = co->stack_base + (co->stack_size & ~std::size_t(15));
    unsigned char *sp = top - 8;
    std::memset(sp, 0, 8);
    ctx.rip = reinterpret_cast<void *>(&zel_coro_entry);
    ctx.rsp = sp;
    ctx.r12 = reinterpret_cast<void *>(&mainRoutine);
    ctx.r13 = co;
    // The body starts with the floating-point modes of the code that created it; zeros would
    // unmask every floating-point exception.
    ctx.mxcsr = __builtin_ia32_stmxcsr();
    std::uint16_t cw = 0;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    ctx.x87cw = cw;
}

unsigned char *alignUp(unsigned char *p)
{
    return p + (-reinterpret_cast<std::uintptr_t>(p) & 15);
}

// Fills the record of a validated description; the caller has placed the parts of the block.
void setUp(mco_coro *co, const mco_desc &desc, void *block, mco_context *context,
           unsigned char *storage, unsigned char *stackBase)
{
#ifdef ZEL_CORO_ASAN
    // A block may hold the frames of an earlier coroutine that never returned.
    ASAN_UNPOISON_MEMORY_REGION(block, desc.coro_size);
#endif
    std::memset(co, 0, sizeof(mco_coro));
    std::memset(context, 0, sizeof(mco_context));
    co->context = context;
    co->func = desc.func;
    co->user_data = desc.user_data;
    co->coro_size = desc.coro_size;
    co->allocator_data = desc.allocator_data;
    co->dealloc_cb = desc.dealloc_cb;
    co->stack_base = stackBase;
    co->stack_size = desc.stack_size;
    co->storage = storage;
    co->storage_size = desc.storage_size;
    co->block = block;
    prepareContext(co);
#ifdef ZEL_CORO_VALGRIND
    co->valgrind_stack_id = VALGRIND_STACK_REGISTER(stackBase, stackBase + desc.stack_size);
#endif
    co->magic_number = mco_magic_number;
    co->state = MCO_SUSPENDED;
}

// What uninitialising and destroying share: only a coroutine that is not active may end.
mco_result retire(mco_coro *co)
{
    if (co->state != MCO_SUSPENDED && co->state != MCO_DEAD) {
        report("attempt to uninitialize a coroutine that is not dead or suspended");
        return MCO_INVALID_OPERATION;
    }
    co->state = MCO_DEAD;
#ifdef ZEL_CORO_VALGRIND
    if (co->valgrind_stack_id != 0)
        VALGRIND_STACK_DEREGISTER(co->valgrind_stack_id);
    co->valgrind_stack_id = 0;
#endif
#ifdef ZEL_CORO_ASAN
    // The frames of an abandoned (suspended) stack stay poisoned; the memory may be reused.
    ASAN_UNPOISON_MEMORY_REGION(co->stack_base, co->stack_size);
#endif
    return MCO_SUCCESS;
}

} // namespace

mco_desc mco_desc_init(void (*func)(mco_coro *co), std::size_t stack_size)
{
    if (stack_size == 0)
        stack_size = mco_default_stack_size;
    else if (stack_size < mco_min_stack_size)
        stack_size = mco_min_stack_size;
    else
        stack_size = align16(stack_size);
    mco_desc desc {};
    desc.func = func;
    desc.alloc_cb = &defaultAlloc;
    desc.dealloc_cb = &defaultDealloc;
    desc.storage_size = mco_default_storage_size;
    desc.stack_size = stack_size;
    desc.coro_size = requiredSize(desc);
    return desc;
}

mco_result mco_create(mco_coro **out, const mco_desc *desc)
{
    if (!out) {
        report("coroutine output pointer is NULL");
        return MCO_INVALID_POINTER;
    }
    *out = nullptr;
    if (!desc || !desc->alloc_cb || !desc->dealloc_cb) {
        report("coroutine allocator description is not set");
        return MCO_INVALID_ARGUMENTS;
    }
    // Checked before allocating: where the record lies in the block depends on the stack size.
    if (const char *error = validate(*desc)) {
        report(error);
        return MCO_INVALID_ARGUMENTS;
    }
    void *block = desc->alloc_cb(desc->coro_size, desc->allocator_data);
    if (!block) {
        report("coroutine allocation failed");
        return MCO_OUT_OF_MEMORY;
    }
    auto *bytes = static_cast<unsigned char *>(block);
    unsigned char *stackBase = bytes + (-reinterpret_cast<std::uintptr_t>(bytes) & 15);
    auto *co = reinterpret_cast<mco_coro *>(stackBase + align16(desc->stack_size));
    auto *context = reinterpret_cast<mco_context *>(reinterpret_cast<unsigned char *>(co)
                                                    + align16(sizeof(mco_coro)));
    unsigned char *storage
        = reinterpret_cast<unsigned char *>(context) + align16(sizeof(mco_context));
    setUp(co, *desc, block, context, storage, stackBase);
    *out = co;
    return MCO_SUCCESS;
}

mco_result mco_init(mco_coro *co, const mco_desc *desc)
{
    if (!co) {
        report("attempt to initialize an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    std::memset(co, 0, sizeof(mco_coro));
    if (!desc) {
        report("coroutine description is NULL");
        return MCO_INVALID_ARGUMENTS;
    }
    if (const char *error = validate(*desc)) {
        report(error);
        return MCO_INVALID_ARGUMENTS;
    }
    // The record leads the caller's block; the 16 spare bytes cover a record that is not
    // 16-byte aligned.
    auto *bytes = reinterpret_cast<unsigned char *>(co);
    auto *context = reinterpret_cast<mco_context *>(alignUp(bytes + sizeof(mco_coro)));
    unsigned char *storage = alignUp(reinterpret_cast<unsigned char *>(context + 1));
    unsigned char *stackBase = alignUp(storage + desc->storage_size);
    setUp(co, *desc, co, context, storage, stackBase);
    return MCO_SUCCESS;
}

mco_result mco_uninit(mco_coro *co)
{
    if (!co) {
        report("attempt to uninitialize an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    return retire(co);
}

mco_result mco_destroy(mco_coro *co)
{
    if (!co) {
        report("attempt to destroy an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    if (const mco_result result = retire(co); result != MCO_SUCCESS)
        return result;
    if (!co->dealloc_cb) {
        report("attempt destroy a coroutine that has no free callback");
        return MCO_INVALID_POINTER;
    }
    co->magic_number = 0;
    co->dealloc_cb(co->block, co->coro_size, co->allocator_data);
    return MCO_SUCCESS;
}

mco_result mco_resume(mco_coro *co)
{
    if (!co) {
        report("attempt to resume an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    if (co->state != MCO_SUSPENDED) {
        report("attempt to resume a coroutine that is not suspended");
        return MCO_NOT_SUSPENDED;
    }
    jumpIn(co);
    return MCO_SUCCESS;
}

mco_result mco_yield(mco_coro *co)
{
    if (!co) {
        report("attempt to yield an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    // The frame address, not a local's: under AddressSanitizer locals may live on a fake stack.
    // This also refuses a yield made from any stack but the coroutine's own.
    const auto *position = static_cast<const unsigned char *>(__builtin_frame_address(0));
    if (co->magic_number != mco_magic_number || position < co->stack_base
        || position > co->stack_base + co->stack_size) {
        report("coroutine stack overflow, try increasing the stack size");
        return MCO_STACK_OVERFLOW;
    }
    if (co->state != MCO_RUNNING) {
        report("attempt to yield a coroutine that is not running");
        return MCO_NOT_RUNNING;
    }
    co->state = MCO_SUSPENDED;
    jumpOut(co);
    return MCO_SUCCESS;
}

mco_state mco_status(const mco_coro *co)
{
    return co ? co->state : MCO_DEAD;
}

void *mco_get_user_data(const mco_coro *co)
{
    return co ? co->user_data : nullptr;
}

mco_result mco_push(mco_coro *co, const void *src, std::size_t len)
{
    if (!co) {
        report("attempt to use an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    if (len == 0)
        return MCO_SUCCESS;
    if (len > co->storage_size - co->bytes_stored) {
        report("attempt to push too many bytes into coroutine storage");
        return MCO_NOT_ENOUGH_SPACE;
    }
    if (!src) {
        report("attempt push a null pointer into coroutine storage");
        return MCO_INVALID_POINTER;
    }
    std::memcpy(co->storage + co->bytes_stored, src, len);
    co->bytes_stored += len;
    return MCO_SUCCESS;
}

mco_result mco_pop(mco_coro *co, void *dst, std::size_t len)
{
    if (!co) {
        report("attempt to use an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    if (len == 0)
        return MCO_SUCCESS;
    if (len > co->bytes_stored) {
        report("attempt to pop too many bytes from coroutine storage");
        return MCO_NOT_ENOUGH_SPACE;
    }
    co->bytes_stored -= len;
    if (dst)
        std::memcpy(dst, co->storage + co->bytes_stored, len);
    return MCO_SUCCESS;
}

mco_result mco_peek(mco_coro *co, void *dst, std::size_t len)
{
    if (!co) {
        report("attempt to use an invalid coroutine");
        return MCO_INVALID_COROUTINE;
    }
    if (len == 0)
        return MCO_SUCCESS;
    if (len > co->bytes_stored) {
        report("attempt to peek too many bytes from coroutine storage");
        return MCO_NOT_ENOUGH_SPACE;
    }
    if (!dst) {
        report("attempt peek into a null pointer");
        return MCO_INVALID_POINTER;
    }
    std::memcpy(dst, co->storage + co->bytes_stored - len, len);
    return MCO_SUCCESS;
}

std::size_t mco_get_bytes_stored(const mco_coro *co)
{
    return co ? co->bytes_stored : 0;
}

std::size_t mco_get_storage_size(const mco_coro *co)
{
    return co ? co->storage_size : 0;
}

mco_coro *mco_running()
{
    return s_current;
}

const char *mco_result_description(mco_result result)
{
    switch (result) {
    case MCO_SUCCESS:
        return "No error";
    case MCO_GENERIC_ERROR:
        return "Generic error";
    case MCO_INVALID_POINTER:
        return "Invalid pointer";
    case MCO_INVALID_COROUTINE:
        return "Invalid coroutine";
    case MCO_NOT_SUSPENDED:
        return "Coroutine not suspended";
    case MCO_NOT_RUNNING:
        return "Coroutine not running";
    case MCO_MAKE_CONTEXT_ERROR:
        return "Make context error";
    case MCO_SWITCH_CONTEXT_ERROR:
        return "Switch context error";
    case MCO_NOT_ENOUGH_SPACE:
        return "Not enough space";
    case MCO_OUT_OF_MEMORY:
        return "Out of memory";
    case MCO_INVALID_ARGUMENTS:
        return "Invalid arguments";
    case MCO_INVALID_OPERATION:
        return "Invalid operation";
    case MCO_STACK_OVERFLOW:
        return "Stack overflow";
    }
    return "Unknown error";
}

} // namespace zel
