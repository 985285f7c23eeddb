#pragma once

#include "app_main_export.h"

#include <QtGlobal>

// The crash text: what the program leaves behind when it dies. A fatal message, or a crashing
// signal, writes one "crash.txt" into the user's writable application configuration folder,
// replacing the previous one, and the same text to standard error: the fatal line (or the
// signal's line) followed by the call stack, one "Module: " line wherever the frames move to
// another file and one line per frame.
//
// Everything the report needs is kept in process-wide buffers prepared at start-up, so writing it
// allocates nothing on the signal path and little on the fatal path.
class APP_MAIN_EXPORT CallStack
{
public:
    // Returns addresses of the frames of one walk; frame 0 is the innermost.
    struct Context
    {
        static constexpr int MaxFrames = 500;
        void *frames[MaxFrames + 1];
        int count = 0;
    };

    // Computes the crash file's path from the application's organisation and name (set them
    // first), creates its folder, and warms up the stack walker so that a crash later does not
    // load anything.
    static void prepare();
    // The path prepare() computed ("" before it ran).
    static const char *crashFilePath();

    // Walks the calling thread's stack; the text stays in the static buffer.
    static const char *captureCurrentContext();
    // Names the frames of the given walk: modules, symbols and source lines from the debug
    // information; at most 500 frames.
    static const char *walkStack(const Context &context);
    // Writes the zero-terminated text and the current stack text to the crash file (when it can
    // be opened) and to standard error.
    static void writeCrashReport(const char *text);
};

// The framework message handler of the main program. Every message goes on to the handler that
// was installed before it; a fatal one writes the crash report first.
APP_MAIN_EXPORT void messageHandler(QtMsgType type, const QMessageLogContext &context,
                                    const QString &message);

// Prepares the crash file, installs messageHandler as the framework's handler (keeping the one
// before it) and the signal guard. Call once at start-up, before any thread of the program's own
// starts.
APP_MAIN_EXPORT void installCrashHandlers();

// Writes the crash text for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT, then lets the signal
// take its default course (a core dump stays possible). Installed by installCrashHandlers().
APP_MAIN_EXPORT void installSignalGuard();
