#!/usr/bin/env python3
"""Starts the real program under Xvfb on a project of 10,000 parameters, once in 20 sections of
500 and once without sections, and measures each start:

  - the time from the program's start to its first swapped frame (a glXSwapBuffers shim loaded
    through LD_PRELOAD notes the first swap),
  - its resident memory at that frame and once the load has settled (the GUI thread quiet for a
    second),
  - the GUI thread over the following idle period: its CPU share (the scheduler's run time in
    /proc/<pid>/task/<tid>/schedstat) and its longest stretch without sleeping (its state in
    /proc/<pid>/task/<tid>/stat, sampled every 2 ms), which is how long it kept its event loop
    from turning; the same longest stretch from the start to the settled load beside it.

The projects are archives made with the program's own archive tool (zel_demozip), as the demo
project is. Rounds alternate the two projects.

    bench/startup_bigproject.py [--build build-release] [--rounds 3] [--idle 10]

Needs zel and zel_demozip built in the build folder, Xvfb and a C compiler.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from firstframe import build_shim, one_program, rss_mb, start_xvfb, wait_for_first_swap

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PARAMETERS = 10000
SECTIONS = 20

def parameter(index, section):
    entry = {
        "@type": "zel::Parameter",
        "name": "P%05d" % index,
        "raw": index % 100,
        "persisted": False,
        "components": {
            "CID_Gui": {"unit": "bar", "displayDecimals": 2,
                        "description": "Parameter %d of the large plant" % index},
        },
    }
    if section:
        entry["section"] = section
    return entry


def make_project(folder, archive, with_sections, demozip):
    """Writes the project's entries and packs them with the program's archive tool."""
    entries = os.path.join(folder, "entries-" + os.path.basename(archive))
    os.makedirs(entries, exist_ok=True)
    per_section = PARAMETERS // SECTIONS
    tree = []
    for s in range(SECTIONS):
        name = "Section %02d" % (s + 1) if with_sections else None
        tree.append({
            "@type": "zel::ContextGroup",
            "name": "Group %02d" % (s + 1),
            "deviceTree": [parameter(s * per_section + i, name) for i in range(per_section)],
        })
    documents = {
        "project.json": {
            "@type": "Project", "version": 11, "description": "10,000 parameters",
            "fileFormatVersion": 11, "programVersion": "1.14.21", "projectVersion": "1",
            "abortEnabled": True, "stopEnabled": True, "highlight": False,
            "fullScreen": False, "bigButtons": False,
        },
        "units.json": {"displayUnitMap": "", "numberFormat": ""},
        "historymanager.json": {"defaultLogInterval": 1},
        "context.json": {"@type": "zel::DeviceTree", "version": 11, "name": "Hardware",
                         "deviceTree": tree},
        "userconfig.json": {"@type": "UserConfiguration", "version": 11,
                            "name": "Calculations", "parameters": []},
    }
    paths = []
    for name, content in documents.items():
        path = os.path.join(entries, name)
        with open(path, "w", encoding="utf-8") as out:
            json.dump(content, out, indent=1)
        paths.append(path)
    subprocess.run([demozip, archive] + paths, check=True)


def run_time_ns(pid):
    with open("/proc/%d/task/%d/schedstat" % (pid, pid)) as stat:
        return int(stat.read().split()[0])


def running(pid):
    """Whether the GUI thread is running or waiting for a processor (or for the disk), not
    sleeping in its event loop's poll."""
    with open("/proc/%d/task/%d/stat" % (pid, pid)) as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] in ("R", "D")


class Stretches:
    """The GUI thread's longest stretch without sleeping between the samples it is given: as long
    as the thread does not sleep, its event loop does not turn. (The scheduler's run time is
    brought up to date only at its ticks, too coarse to tell a stretch apart.)"""

    def __init__(self, pid):
        self.pid = pid
        self.wall = time.monotonic()
        self.run = run_time_ns(pid)
        self.stretch = self.longest = 0.0

    def sample(self):
        wall = time.monotonic()
        busy = running(self.pid)
        if busy:
            self.stretch += wall - self.wall
            self.longest = max(self.longest, self.stretch)
        else:
            self.stretch = 0.0
        self.wall, self.run = wall, run_time_ns(self.pid)
        return wall


def process_cpu_s(pid):
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def watch(pid, seconds, interval=0.002):
    """The GUI thread over `seconds`: its CPU share, its longest unbroken run, and the whole
    process's CPU share beside it."""
    stretches = Stretches(pid)
    start_wall, start_run, start_process = stretches.wall, stretches.run, process_cpu_s(pid)
    while True:
        time.sleep(interval)
        if stretches.sample() - start_wall >= seconds:
            break
    wall = stretches.wall - start_wall
    return (100.0 * (stretches.run - start_run) / 1e9 / wall, stretches.longest * 1000.0,
            100.0 * (process_cpu_s(pid) - start_process) / wall)


def settle(stretches, limit=120.0):
    """Waits until the GUI thread has been below a tenth busy for a whole second."""
    start = time.monotonic()
    window_wall, window_run = stretches.wall, stretches.run
    while stretches.wall - start < limit:
        time.sleep(0.002)
        stretches.sample()
        if stretches.wall - window_wall >= 1.0:
            if stretches.run - window_run < 0.1e9 * (stretches.wall - window_wall):
                return stretches.wall - start
            window_wall, window_run = stretches.wall, stretches.run
    return None


def one_start(zel, shim, display, work, archive_name, idle):
    result = {"project": archive_name}
    with one_program(zel, work, os.path.join(work, archive_name), display, shim, "zel.log") as (
            program, env, started, log):
        stretches = Stretches(program.pid)
        swapped = wait_for_first_swap(program, env["ZEL_BENCH_SWAPLOG"], started,
                                      each=stretches.sample, log=log)
        result["rss_first_frame_mb"] = rss_mb(program.pid)
        result["first_frame_s"] = (swapped - started) / 1e9
        result["settled_after_frame_s"] = settle(stretches)
        result["start_longest_ms"] = stretches.longest * 1000.0
        result["rss_loaded_mb"] = rss_mb(program.pid)
        (result["idle_cpu_percent"], result["idle_longest_ms"],
         result["idle_process_cpu_percent"]) = watch(program.pid, idle)
        result["rss_idle_end_mb"] = rss_mb(program.pid)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-release"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--idle", type=float, default=10.0, help="seconds of idle to watch")
    arguments = parser.parse_args()
    # The program starts in a folder of its own: a relative build folder would not name it there.
    build = os.path.abspath(arguments.build)
    zel = os.path.join(build, "bin", "zel")
    demozip = os.path.join(build, "bin", "zel_demozip")
    for program in (zel, demozip):
        if not os.access(program, os.X_OK):
            sys.exit("startup_bigproject: %s is not built" % program)

    work = tempfile.mkdtemp(prefix="zel-bigproject-")
    server = None
    try:
        shim = build_shim(work)
        make_project(work, os.path.join(work, "Sections"), True, demozip)
        make_project(work, os.path.join(work, "Flat"), False, demozip)
        server, display = start_xvfb("startup_bigproject")
        print("load average %s" % " ".join("%.2f" % v for v in os.getloadavg()), flush=True)
        for round_index in range(arguments.rounds):
            order = ("Sections", "Flat") if round_index % 2 == 0 else ("Flat", "Sections")
            for name in order:
                result = one_start(zel, shim, display, work, name, arguments.idle)
                result["round"] = round_index + 1
                result["loadavg"] = os.getloadavg()[0]
                print(json.dumps(result), flush=True)
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
