"""What the start-up scripts of bench/ share: a shim that notes a program's first swapped frame,
an X server of their own, a fresh configuration for each start of the program, and the resident
memory of a process.

The shim (built with the system's C compiler) wraps glXSwapBuffers and eglSwapBuffers; loaded
through LD_PRELOAD, it writes the CLOCK_MONOTONIC time (ns) at which the first swap returned to
the file that ZEL_BENCH_SWAPLOG names, once. time.monotonic_ns() reads the same clock.
"""

import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static void note(void)
{
    static int seen;
    if (seen++)
        return;
    const char *path = getenv("ZEL_BENCH_SWAPLOG");
    if (!path)
        return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE *out = fopen(path, "w");
    if (out) {
        fprintf(out, "%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        fclose(out);
    }
}

void glXSwapBuffers(void *display, unsigned long drawable)
{
    static void (*real)(void *, unsigned long);
    if (!real)
        real = (void (*)(void *, unsigned long))dlsym(RTLD_NEXT, "glXSwapBuffers");
    real(display, drawable);
    note();
}

unsigned int eglSwapBuffers(void *display, void *surface)
{
    static unsigned int (*real)(void *, void *);
    if (!real)
        real = (unsigned int (*)(void *, void *))dlsym(RTLD_NEXT, "eglSwapBuffers");
    unsigned int result = real(display, surface);
    note();
    return result;
}
"""


def build_shim(folder):
    """Compiles the swap shim into `folder`; returns the library's path."""
    source = os.path.join(folder, "swapshim.c")
    shim = os.path.join(folder, "swapshim.so")
    with open(source, "w") as out:
        out.write(SHIM)
    subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", shim, source, "-ldl"], check=True)
    return shim


def start_xvfb(caller):
    """Starts an X server on a free display (1920 × 1080, no TCP); returns it and its display."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                               "1920x1080x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        number = reader.readline().strip()
    if not number:
        server.kill()
        sys.exit("%s: Xvfb did not start" % caller)
    return server, ":" + number


def rss_mb(pid):
    """The process's resident memory (VmRSS) in MiB."""
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def first_swap_ns(swaplog):
    """The time the shim noted in `swaplog`, or None while nothing is noted."""
    try:
        with open(swaplog) as swap:
            text = swap.read()
    except FileNotFoundError:
        return None
    # The line is whole once it ends.
    return int(text) if text.endswith("\n") else None


def wait_for_first_swap(program, swaplog, started_ns, limit_s=300.0, each=None, log=None):
    """Polls every 2 ms until `program` (a Popen started with the shim) has swapped its first
    frame; returns the noted time. `each` runs at every poll. Raises RuntimeError when the
    program ends first or no frame comes within `limit_s`."""
    while True:
        noted = first_swap_ns(swaplog)
        if noted is not None:
            return noted
        if program.poll() is not None:
            where = ", see %s" % log if log else ""
            raise RuntimeError("%s ended (%d) before its first frame%s"
                               % (os.path.basename(program.args[0]), program.returncode, where))
        if time.monotonic_ns() - started_ns > limit_s * 1e9:
            raise RuntimeError("no frame within %.0f s" % limit_s)
        time.sleep(0.002)
        if each:
            each()


def program_home(work, archive, display, shim):
    """A fresh folder below `work` for one start of a program, with the environment that points
    the program at it: the demo's machine configuration opening a copy of the project archive
    `archive`, empty user configuration and data folders, its own Documents folder, the X
    display `display` and the swap shim `shim` writing to the folder's "swap". Returns the
    folder and the environment."""
    home = tempfile.mkdtemp(prefix="start-", dir=work)
    machine = os.path.join(home, "xdg", "machine", "Orvane Tessel", "ZEL")
    os.makedirs(machine)
    os.makedirs(os.path.join(home, "xdg", "user"))
    os.makedirs(os.path.join(home, "documents"))
    with open(os.path.join(home, "xdg", "user", "user-dirs.dirs"), "w") as dirs:
        dirs.write('XDG_DOCUMENTS_DIR="%s"\n' % os.path.join(home, "documents"))
    with open(os.path.join(ROOT, "demo", "config.json")) as source:
        config = json.load(source)
    config["projectPath"] = os.path.basename(archive)
    with open(os.path.join(machine, "config.json"), "w") as out:
        json.dump(config, out, indent=4)
    shutil.copy(archive, os.path.join(home, os.path.basename(archive)))
    env = dict(os.environ, DISPLAY=display, LD_PRELOAD=shim,
               ZEL_BENCH_SWAPLOG=os.path.join(home, "swap"),
               XDG_CONFIG_HOME=os.path.join(home, "xdg", "user"),
               XDG_CONFIG_DIRS=os.path.join(home, "xdg", "machine"),
               XDG_DATA_HOME=os.path.join(home, "xdg", "data"))
    env.pop("QT_QPA_PLATFORM", None)
    return home, env


@contextlib.contextmanager
def one_program(program_path, work, archive, display, shim, log_name):
    """Starts `program_path` in a fresh folder of `program_home` with its output in `log_name`
    there; yields the process, its environment, the monotonic time (ns) just before the start
    and the log's path. On leaving, the program is stopped and its folder removed."""
    home, env = program_home(work, archive, display, shim)
    log = open(os.path.join(home, log_name), "w")
    started = time.monotonic_ns()
    program = subprocess.Popen([program_path], cwd=home, env=env, stdout=log,
                               stderr=subprocess.STDOUT)
    try:
        yield program, env, started, log.name
    finally:
        stop(program)
        log.close()
        shutil.rmtree(home, ignore_errors=True)


def stop(program):
    """Ends a started program: SIGTERM, then SIGKILL after 30 s."""
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
        program.wait()
