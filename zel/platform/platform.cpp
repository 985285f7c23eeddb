/*
 * Hands out the installed test platform, otherwise one PlatformLinux built on first need.
 */
#include "zel/platform/platform.h"

#include "zel/platform/platformlinux.h"

#include <atomic>

namespace zel {

namespace {
std::atomic<Platform *> s_testInstance { nullptr };
}

Platform::~Platform() = default;

Platform *Platform::instance()
{
    if (Platform *test = s_testInstance.load(std::memory_order_acquire))
        return test;
    static PlatformLinux platform;
    return &platform;
}

void Platform::setTestInstance(Platform *platform)
{
    // Pairs with the acquire load, so other threads see the object fully built.
    s_testInstance.store(platform, std::memory_order_release);
}

} // namespace zel
