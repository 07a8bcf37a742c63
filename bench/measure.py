#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs one command under GNU time and samples the CPU time of each of its threads.

Usage: bench/measure.py TIMES_FILE THREADS_FILE COMMAND [ARG...]

TIMES_FILE gets GNU time's line "%e %M %U %S" (wall s, peak resident KB, user s, system s) of
the command: /usr/bin/time starts it, so its peak memory is its own (a process forked from
this Python interpreter would count the interpreter's pages before its exec), and this
process's polling is not counted. THREADS_FILE gets one line "TID CPU_S" per thread of the
command's process, in the order the threads were first seen (the first is the main thread),
from /proc/PID/task/TID/stat read every 50 ms while it runs: a thread's last 50 ms before it
ends can be missed, and a thread that lives shorter than that may not be seen at all. The exit
status is the command's, as GNU time returns it.
"""

import os
import subprocess
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")


def sample(pid, seen):
    """Adds the current CPU time of each thread of pid to seen (tid -> seconds)."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        # after "pid (comm)": state is field 3, utime 14, stime 15
        cpu = (int(fields[11]) + int(fields[12])) / TICKS
        seen[int(tid)] = max(cpu, seen.get(int(tid), 0.0))


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    times_file, threads_file, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    seen = {}
    timer = subprocess.Popen(["/usr/bin/time", "-f", "%e %M %U %S", "-o", times_file] + command)
    measured = None
    while timer.poll() is None:
        if measured is None:
            # the command is GNU time's only child
            try:
                with open(f"/proc/{timer.pid}/task/{timer.pid}/children") as f:
                    measured = int(f.read().split()[0])
            except (OSError, IndexError, ValueError):
                pass
        if measured is not None:
            sample(measured, seen)
        time.sleep(0.05)
    with open(threads_file, "w") as f:
        for tid, cpu in seen.items():
            f.write(f"{tid} {cpu:.2f}\n")
    return timer.returncode


if __name__ == "__main__":
    sys.exit(main())
