#!/usr/bin/env python3
"""Starts the real program on the demo project and the anchor window (bench/startup_anchor: a
plain Qt Quick Controls window of 1280 × 800 with a tool bar, three buttons and a list of 100
rows) alternately under Xvfb, and measures each start:

  - the time from the program's start to its first swapped frame. The start is the moment just
    before the script forks the program (time.monotonic_ns() before subprocess.Popen, which
    forks and then execs it), so the time holds the exec, the dynamic loader's work, everything
    before main and the first frame itself; the frame is the first return of glXSwapBuffers,
    noted by a shim loaded through LD_PRELOAD, on the same clock;
  - its resident memory (VmRSS) at that frame.

It prints each start as a JSON line, then the medians and the ratios program/anchor.

The program runs as scripts/run starts it: in a folder of its own with the demo's machine
configuration opening the demo project, fresh user configuration and data folders, and the
demo's Modbus instrument served by the instrument simulator (zel_modbussim) on a free loopback
port, which the script's copy of the demo project names in place of the demo's fixed port.
Nothing but loopback is reached.

    bench/startup_firstframe.py [BUILD] [--runs 10]

BUILD is the build folder (default build-release: `cmake --preset release`; build/ is the Debug
build). It needs zel, zel_modbussim, zel_demozip, the demo and startup_anchor built there
(`cmake --build BUILD --target zel zel_modbussim demo startup_anchor`), Xvfb and a C compiler.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

from firstframe import (ROOT, build_shim, one_program, rss_mb, start_xvfb, stop,
                        wait_for_first_swap)

# The instrument's connection as the demo's hardware tree names it.
DEMO_PEER = '"host": "127.0.0.1", "port": 15020'


def start_simulator(modbussim, image):
    """Starts the instrument simulator on a free loopback port; returns it and the port."""
    simulator = subprocess.Popen([modbussim, "--image", image, "--port", "0"],
                                 stdout=subprocess.PIPE, text=True)
    line = simulator.stdout.readline().strip()
    prefix = "listening on 127.0.0.1:"
    if not line.startswith(prefix):
        stop(simulator)
        sys.exit("startup_firstframe: the instrument simulator did not start (%r)" % line)
    return simulator, int(line[len(prefix):])


def demo_on_port(demo_archive, demozip, folder, port):
    """The demo project as the build packed it, with its instrument on `port`, packed again with
    the program's archive tool; every other entry stays as it is."""
    entries = os.path.join(folder, "entries")
    os.makedirs(entries)
    paths = []
    with zipfile.ZipFile(demo_archive) as archive:
        for name in archive.namelist():
            data = archive.read(name).decode("utf-8")
            if name == "context.json":
                if data.count(DEMO_PEER) != 1:
                    sys.exit("startup_firstframe: the demo's context.json does not name its "
                             "instrument once as %s" % DEMO_PEER)
                data = data.replace(DEMO_PEER, '"host": "127.0.0.1", "port": %d' % port)
            path = os.path.join(entries, name)
            with open(path, "w", encoding="utf-8") as out:
                out.write(data)
            paths.append(path)
    target = os.path.join(folder, "Demo")
    subprocess.run([demozip, target] + paths, check=True)
    return target


def one_start(name, program_path, work, archive, display, shim):
    with one_program(program_path, work, archive, display, shim, name + ".log") as (
            program, env, started, log):
        swapped = wait_for_first_swap(program, env["ZEL_BENCH_SWAPLOG"], started, log=log)
        return {"program": name, "first_frame_ms": (swapped - started) / 1e6,
                "rss_first_frame_mb": rss_mb(program.pid)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", nargs="?", default=os.path.join(ROOT, "build-release"),
                        help="the build folder (default build-release)")
    parser.add_argument("--runs", type=int, default=10, help="starts of each program")
    arguments = parser.parse_args()
    build = os.path.abspath(arguments.build)
    programs = {"zel": os.path.join(build, "bin", "zel"),
                "anchor": os.path.join(build, "bench", "startup_anchor")}
    modbussim = os.path.join(build, "bin", "zel_modbussim")
    demozip = os.path.join(build, "bin", "zel_demozip")
    demo = os.path.join(build, "demo")
    for path in list(programs.values()) + [modbussim, demozip]:
        if not os.access(path, os.X_OK):
            sys.exit("startup_firstframe: %s is not built" % path)
    for path in (os.path.join(demo, "Demo"), os.path.join(demo, "simulator.json")):
        if not os.path.isfile(path):
            sys.exit("startup_firstframe: %s is missing (build the target demo)" % path)

    work = tempfile.mkdtemp(prefix="zel-firstframe-")
    server = simulator = None
    results = {name: [] for name in programs}
    try:
        shim = build_shim(work)
        simulator, port = start_simulator(modbussim, os.path.join(demo, "simulator.json"))
        archive = demo_on_port(os.path.join(demo, "Demo"), demozip, work, port)
        server, display = start_xvfb("startup_firstframe")
        print("build %s, load average %s" % (build, " ".join("%.2f" % v for v in os.getloadavg())),
              flush=True)
        for run in range(arguments.runs):
            order = ("zel", "anchor") if run % 2 == 0 else ("anchor", "zel")
            for name in order:
                result = one_start(name, programs[name], work, archive, display, shim)
                result["run"] = run + 1
                result["loadavg"] = os.getloadavg()[0]
                results[name].append(result)
                print(json.dumps(result), flush=True)
    finally:
        if server:
            server.terminate()
            server.wait()
        if simulator:
            stop(simulator)
        shutil.rmtree(work, ignore_errors=True)

    print("load average at the end %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    medians = {}
    for name, runs in results.items():
        medians[name] = {key: statistics.median(r[key] for r in runs)
                         for key in ("first_frame_ms", "rss_first_frame_mb")}
        print("median %-6s first frame %7.1f ms, RSS at the frame %6.1f MB (%d runs)"
              % (name, medians[name]["first_frame_ms"], medians[name]["rss_first_frame_mb"],
                 len(runs)))
    print("zel/anchor: first frame %.2f, RSS at the frame %.2f"
          % (medians["zel"]["first_frame_ms"] / medians["anchor"]["first_frame_ms"],
             medians["zel"]["rss_first_frame_mb"] / medians["anchor"]["rss_first_frame_mb"]))


if __name__ == "__main__":
    main()
