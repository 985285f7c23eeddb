#include "crashreport.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <elfutils/libdwfl.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FatalTextSize = 1024;
constexpr int StackTextSize = 10240;
constexpr int SymbolNameSize = 2000;
constexpr int PathSize = 4096;
constexpr int LineSize = SymbolNameSize + PathSize + 64;
constexpr size_t AltStackSize = 256 * 1024;

char s_fatalText[FatalTextSize];
char s_stackText[StackTextSize];
qint32 s_stackLength = 0;
char s_crashPath[PathSize];
char s_symbolName[SymbolNameSize + 1];
char s_line[LineSize];
CallStack::Context s_context;
QtMessageHandler s_previousHandler = nullptr;

// The first fatal message or crashing signal writes the report; the buffers are shared, so any
// later one (on another thread) only passes on.
std::atomic_flag s_reporting = ATOMIC_FLAG_INIT;
std::atomic<bool> s_reportWritten { false };

alignas(16) char s_altStack[AltStackSize];

void resetStackText()
{
    s_stackLength = 0;
    s_stackText[0] = '\0';
}

constexpr char MoreFrames[] = "\t...more frames...";
// Frame lines leave room for the marker of a cut stack, so that a full buffer still says so.
constexpr int FrameTextSize = StackTextSize - int(sizeof MoreFrames);

// A line counts only when it fits whole, so that later, shorter lines still can.
void appendLine(const char *line, int length, int limit = FrameTextSize)
{
    if (length < 0 || length >= limit - s_stackLength)
        return;
    std::memcpy(s_stackText + s_stackLength, line, size_t(length));
    s_stackLength += length;
    s_stackText[s_stackLength] = '\0';
}

__attribute__((format(printf, 1, 2))) void appendFormatted(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(s_line, sizeof s_line, format, args);
    va_end(args);
    if (length < int(sizeof s_line))
        appendLine(s_line, length);
}

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += written;
        size -= size_t(written);
    }
}

// The symbol's readable name, cut to the symbol buffer.
const char *readableName(const char *name)
{
    int status = -1;
    char *demangled = (name[0] == '_' && name[1] == 'Z')
        ? abi::__cxa_demangle(name, nullptr, nullptr, &status)
        : nullptr;
    const char *text = status == 0 && demangled ? demangled : name;
    std::strncpy(s_symbolName, text, SymbolNameSize);
    s_symbolName[SymbolNameSize] = '\0';
    std::free(demangled);
    return s_symbolName;
}

// Text building for the signal path, where printf is not safe to call.
struct SafeLine
{
    char text[LineSize];
    int length = 0;

    void add(const char *s)
    {
        while (*s && length < LineSize - 1)
            text[length++] = *s++;
    }
    void addHex(quint64 value, bool upper)
    {
        const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        char reversed[16];
        int count = 0;
        do {
            reversed[count++] = digits[value & 0xF];
            value >>= 4;
        } while (value != 0);
        while (count > 0 && length < LineSize - 1)
            text[length++] = reversed[--count];
    }
};

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    }
    return "?";
}

// The stack as far as the dynamic linker can name it: module paths and the mangled names of
// exported symbols, or a module-relative offset that addr2line resolves.
void walkStackSafely()
{
    resetStackText();
    const char *previousModule = nullptr;
    const int frames = std::min(s_context.count, int(CallStack::Context::MaxFrames));
    for (int i = 0; i < frames; ++i) {
        const quintptr pc = quintptr(s_context.frames[i]) - (i > 0 ? 1 : 0);
        Dl_info info;
        const bool found = ::dladdr(reinterpret_cast<void *>(pc), &info) != 0;
        if (found && info.dli_fname && info.dli_fname != previousModule) {
            SafeLine module;
            module.add("Module: ");
            module.add(info.dli_fname);
            module.add("\n");
            appendLine(module.text, module.length);
            previousModule = info.dli_fname;
        }
        SafeLine frame;
        frame.add("\t");
        if (found && info.dli_sname && info.dli_saddr) {
            frame.add(info.dli_sname);
            frame.add("(0x");
            frame.addHex(quintptr(info.dli_saddr), true);
        } else {
            frame.add("??" "(0x");
            frame.addHex(pc - (found ? quintptr(info.dli_fbase) : 0), true);
        }
        frame.add(")\n");
        appendLine(frame.text, frame.length);
    }
    if (s_context.count > CallStack::Context::MaxFrames) {
        appendLine(MoreFrames, int(sizeof MoreFrames - 1), StackTextSize);
    }
}

void onCrashSignal(int signal, siginfo_t *, void *)
{
    // After a written fatal report the abort that follows it must not replace the file.
    if (!s_reporting.test_and_set()) {
        SafeLine first;
        first.add("Exception 0x");
        first.addHex(quint64(signal), false);
        first.add(" occured (signal ");
        first.add(signalName(signal));
        first.add(")\n");
        first.text[first.length] = '\0';
        s_context.count = ::backtrace(s_context.frames, CallStack::Context::MaxFrames + 1);
        walkStackSafely();
        CallStack::writeCrashReport(first.text);
        s_reportWritten = true;
    }
    // SA_RESETHAND put the default action back: the signal, raised again, ends the process the
    // way it would have ended without the guard.
    ::raise(signal);
}

// A second fatal message waits for the first one's report before it ends the process.
void waitForReport()
{
    timespec pause { 0, 1000000 };
    for (int i = 0; i < 10000 && !s_reportWritten; ++i)
        ::nanosleep(&pause, nullptr);
}

} // namespace

void CallStack::prepare()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // The folder may not exist yet on a fresh account, and the first crash would be lost.
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        qWarning().noquote() << "Cannot create the folder for crash reports:" << folder;
    const QByteArray path = QFile::encodeName(folder + QLatin1String("/crash.txt"));
    if (!folder.isEmpty() && path.size() < PathSize)
        std::memcpy(s_crashPath, path.constData(), size_t(path.size()) + 1);
    // The first call loads the unwinder; a signal handler must not be the one to do that.
    void *frames[2];
    ::backtrace(frames, 2);
}

const char *CallStack::crashFilePath()
{
    return s_crashPath;
}

const char *CallStack::captureCurrentContext()
{
    s_context.count = ::backtrace(s_context.frames, Context::MaxFrames + 1);
    return walkStack(s_context);
}

const char *CallStack::walkStack(const Context &context)
{
    resetStackText();
    static char *debugInfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {
        dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, &debugInfoPath
    };
    Dwfl *dwfl = ::dwfl_begin(&callbacks);
    if (dwfl) {
        ::dwfl_report_begin(dwfl);
        const bool reported = ::dwfl_linux_proc_report(dwfl, ::getpid()) == 0
            && ::dwfl_report_end(dwfl, nullptr, nullptr) == 0;
        if (!reported) {
            ::dwfl_end(dwfl);
            dwfl = nullptr;
        }
    }

    Dwfl_Module *previousModule = nullptr;
    const int frames = std::min(context.count, int(Context::MaxFrames));
    for (int i = 0; i < frames; ++i) {
        // A return address points behind its call; the byte before it lies in the call's line.
        const Dwarf_Addr pc = Dwarf_Addr(context.frames[i]) - (i > 0 ? 1 : 0);
        Dwfl_Module *module = dwfl ? ::dwfl_addrmodule(dwfl, pc) : nullptr;
        if (module && module != previousModule) {
            const char *name = ::dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr);
            appendFormatted("Module: %s\n", name ? name : "??");
            previousModule = module;
        }
        GElf_Off offset = 0;
        GElf_Sym symbol;
        const char *name = module ? ::dwfl_module_addrinfo(module, pc, &offset, &symbol, nullptr,
                                                           nullptr, nullptr)
                                  : nullptr;
        if (!name) {
            // Offset into the module's file, so that `addr2line -e <module> <offset>` finds it.
            Dwarf_Addr bias = 0;
            if (module && !::dwfl_module_getelf(module, &bias))
                ::dwfl_module_info(module, nullptr, &bias, nullptr, nullptr, nullptr, nullptr,
                                   nullptr);
            appendFormatted("\t??" "(0x%llX)\n", static_cast<unsigned long long>(pc - bias));
            continue;
        }
        const unsigned long long start = pc - offset;
        Dwfl_Line *line = ::dwfl_module_getsrc(module, pc);
        int lineNumber = 0;
        const char *file = line ? ::dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr,
                                                  nullptr)
                                : nullptr;
        if (file) {
            appendFormatted("\t%s:%lu %s(0x%0llX)\n", file, static_cast<unsigned long>(lineNumber),
                            readableName(name), start);
        } else {
            appendFormatted("\t%s(0x%0llX)\n", readableName(name), start);
        }
    }
    if (context.count > Context::MaxFrames) {
        appendLine(MoreFrames, int(sizeof MoreFrames - 1), StackTextSize);
    }
    if (dwfl)
        ::dwfl_end(dwfl);
    return s_stackText;
}

void CallStack::writeCrashReport(const char *text)
{
    // Plain descriptors only: this also runs in a signal handler.
    const size_t textLength = std::strlen(text);
    if (s_crashPath[0] != '\0') {
        const int fd = ::open(s_crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeAll(fd, text, textLength);
            writeAll(fd, s_stackText, size_t(s_stackLength));
            ::close(fd);
        }
    }
    writeAll(STDERR_FILENO, text, textLength);
    writeAll(STDERR_FILENO, "\n", 1);
    writeAll(STDERR_FILENO, s_stackText, size_t(s_stackLength));
    writeAll(STDERR_FILENO, "\n", 1);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        if (!s_reporting.test_and_set()) {
            CallStack::captureCurrentContext();
            const QByteArray text = message.toLocal8Bit();
            std::snprintf(s_fatalText, sizeof s_fatalText, "Fatal: %s (%s:%u, %s)\n",
                          text.constData(), context.file ? context.file : "",
                          unsigned(context.line), context.function ? context.function : "");
            CallStack::writeCrashReport(s_fatalText);
            s_reportWritten = true;
        } else {
            waitForReport();
        }
    }
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

void installCrashHandlers()
{
    CallStack::prepare();
    s_previousHandler = qInstallMessageHandler(messageHandler);
    installSignalGuard();
}

void installSignalGuard()
{
    // A stack overflow leaves no stack to run the handler on.
    stack_t alternate {};
    alternate.ss_sp = s_altStack;
    alternate.ss_size = sizeof s_altStack;
    if (::sigaltstack(&alternate, nullptr) != 0)
        qWarning("Cannot set up the stack for crash reports: %s", std::strerror(errno));

    struct sigaction action {};
    action.sa_sigaction = onCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT })
        ::sigaction(signal, &action, nullptr);
}
