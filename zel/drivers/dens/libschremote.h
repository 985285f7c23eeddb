#pragma once

#include "zel_drivers_export.h"

#include <QString>

#include <cstdint>

namespace zel {

// The entry points of the vaporizer maker's remote-control library, resolved once per process
// on first use (thread-safe) and never unloaded. The library is loaded only by absolute path:
// "libschremote.so" beside the program unless setLibraryPath() named another file, never through
// the library search path, where whatever library of that name came first would run.
struct ZEL_DRIVERS_EXPORT LibSchremote
{
    using Version = int (*)();
    using OpenEth = void *(*)(const char *address, int port);
    using Close = void (*)(void *device);
    using I2cEnable = int (*)(void *device, int bus, int bitRate);
    using I2cDisable = int (*)(void *device, int bus);
    using I2cReadArr = int (*)(void *device, int bus, uint8_t address, uint8_t *data,
                               uint16_t count);
    using I2cWriteArr = int (*)(void *device, int bus, uint8_t address, const uint8_t *data,
                                uint16_t count);
    using PinSetup = int (*)(void *device, int pin, int pinType);
    using ErrorInfo = const char *(*)(void *device);
    using Nop = int (*)(void *device);

    // The library's digital input with pull-up.
    static constexpr int PinTypeDigitalInPullUp = 2;

    Version version = nullptr;
    OpenEth openEth = nullptr;
    Close close = nullptr;
    I2cEnable i2cEnable = nullptr;
    I2cDisable i2cDisable = nullptr;
    I2cReadArr i2cReadArr = nullptr;
    I2cWriteArr i2cWriteArr = nullptr;
    PinSetup pinSetup = nullptr;
    ErrorInfo errorInfo = nullptr;
    Nop nop = nullptr;
    // True only when all ten entry points resolved.
    bool loaded = false;

    // The table, loading the library on the first call. Any thread.
    static const LibSchremote &instance();

    // The file to load; takes effect only before the first instance() call. A relative path is
    // refused when loading.
    static void setLibraryPath(const QString &path);
    static QString libraryPath();

    // The last error text of the library for `device`, empty when there is none.
    QString lastError(void *device) const;

private:
    LibSchremote();
};

} // namespace zel
