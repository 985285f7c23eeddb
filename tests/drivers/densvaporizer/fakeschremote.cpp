// A stand-in for the vaporizer maker's remote-control library: the ten entry points the driver
// resolves, a box that answers as the test scripts it, and a log of every call. The test reaches
// the fake_* controls by loading the same file, which gives the same instance.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Guards all the mutable state below. Each exported function that touches that state takes it once
// at the top, while the helpers in this namespace take none and rely on the caller holding it.
// std::mutex is not recursive, so locking inside a helper would deadlock.
std::mutex s_mutex;
std::string s_log;
// Holds the full exported name, such as "sr_pin_setup", not the shorter word used in the log.
// Empty means no call is refused.
std::string s_failingCall;
std::string s_lastError;
bool s_alive = true;
bool s_openFails = false;
uint8_t s_sample[8] = {};
int s_box = 0; // the address of this is the handle

void logCall(const std::string &line)
{
    s_log += line;
    s_log += '\n';
}

// 0 (failure) when the test made `name` fail.
int result(const char *name)
{
    // A refusal lasts until the test names another call or resets. The error text is set only here
    // and a later success does not clear it.
    if (s_failingCall == name) {
        s_lastError = std::string(name) + " refused by the box";
        return 0;
    }
    return 1;
}

std::string hex(const uint8_t *data, int size)
{
    std::string text;
    // Two hex digits and the terminating null. The bytes 0x0a 0xff come out as "0aff", the leading
    // zero kept by %02x.
    char byte[3];
    for (int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof byte, "%02x", data[i]);
        text += byte;
    }
    return text;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int sr_version()
{
    // Major number in the high byte, minor in the low one: 2 * 256 + 7 = 519.
    return (2 << 8) | 7;
}

__attribute__((visibility("default"))) void *sr_open_eth(const char *address, int port)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("open_eth " + std::string(address) + " " + std::to_string(port));
    // The handle only has to be non-null and stable, since no entry point looks at the one it is
    // given. A failed open is still logged but leaves the error text alone.
    return s_openFails ? nullptr : &s_box;
}

__attribute__((visibility("default"))) void sr_close(void *)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("close");
}

__attribute__((visibility("default"))) int sr_i2c_enable(void *, int bus, int bitRate)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("i2c_enable " + std::to_string(bus) + " " + std::to_string(bitRate));
    return result("sr_i2c_enable");
}

__attribute__((visibility("default"))) int sr_i2c_disable(void *, int)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("i2c_disable");
    // Succeeds even if the test names this call as the failing one.
    return 1;
}

__attribute__((visibility("default"))) int sr_i2c_read_arr(void *, int bus, uint8_t address,
                                                           uint8_t *data, uint16_t count)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("i2c_read_arr " + std::to_string(bus) + " " + std::to_string(address) + " "
            + std::to_string(count));
    // The call is logged before this check, so refused reads show up in the log too, and `data` is
    // left untouched.
    if (!result("sr_i2c_read_arr"))
        return 0;
    // Caps the copy at the sample's 8 bytes. With a count of 12, the last 4 bytes of `data` keep
    // what they held.
    std::memcpy(data, s_sample, count < 8 ? count : 8);
    return 1;
}

__attribute__((visibility("default"))) int sr_i2c_write_arr(void *, int bus, uint8_t address,
                                                            const uint8_t *data, uint16_t count)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("i2c_write_arr " + std::to_string(bus) + " " + std::to_string(address) + " "
            + hex(data, count));
    return result("sr_i2c_write_arr");
}

__attribute__((visibility("default"))) int sr_pin_setup(void *, int pin, int type)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("pin_setup " + std::to_string(pin) + " " + std::to_string(type));
    return result("sr_pin_setup");
}

__attribute__((visibility("default"))) const char *sr_error_info(void *)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    return s_lastError.c_str();
}

#ifndef FAKE_WITHOUT_NOP
// Building with FAKE_WITHOUT_NOP gives a library without this symbol, so looking it up by name
// fails.
__attribute__((visibility("default"))) int sr_nop(void *)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    logCall("nop");
    // Follows the alive flag alone. The flag affects no other call, and a 0 here sets no error
    // text.
    return s_alive ? 1 : 0;
}
#endif

// Controls for the test.

__attribute__((visibility("default"))) void fake_reset()
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_log.clear();
    s_failingCall.clear();
    s_lastError.clear();
    s_alive = true;
    s_openFails = false;
    std::memset(s_sample, 0, sizeof s_sample);
}

__attribute__((visibility("default"))) void fake_set_alive(int alive)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_alive = alive != 0;
}

__attribute__((visibility("default"))) void fake_set_open_fails(int fails)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_openFails = fails != 0;
}

__attribute__((visibility("default"))) void fake_set_failing_call(const char *name)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    s_failingCall = name;
}

__attribute__((visibility("default"))) void fake_set_sample(const uint8_t *bytes)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    // Reads 8 bytes whatever the test means to use, so `bytes` must point to at least that many.
    std::memcpy(s_sample, bytes, sizeof s_sample);
}

// Copies the call log (lines ending in '\n') into `out` and clears it.
__attribute__((visibility("default"))) int fake_take_log(char *out, int size)
{
    const std::lock_guard<std::mutex> lock(s_mutex);
    // Keeps one byte for the null, so `size` must be at least 1. A 30-character log with a size of
    // 16 yields 15 characters, and the clear below drops the other 15.
    const int n = int(s_log.size()) < size - 1 ? int(s_log.size()) : size - 1;
    std::memcpy(out, s_log.data(), size_t(n));
    out[n] = '\0';
    s_log.clear();
    return n;
}

} // extern "C"
