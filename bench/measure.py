#!/usr/bin/env python3
"""Runs one command and prints "SECONDS MAX_RSS_KB CPU_SECONDS" on stdout.

    measure.py [--out FILE] [--err FILE] -- COMMAND...

The command's own output goes to the given files (default /dev/null). The wall
time is taken around the child; the peak memory is the child's maximum
resident set as the kernel reports it for that child, and the CPU
time is the child's user + system time (all its threads and its own children).
On a busy machine the CPU time is the steadier figure. Exits with the command's
exit status.
"""

import os
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    out = err = "/dev/null"
    while args and args[0] != "--":
        if args[0] == "--out" and len(args) > 1:
            out, args = args[1], args[2:]
        elif args[0] == "--err" and len(args) > 1:
            err, args = args[1], args[2:]
        else:
            sys.exit("usage: measure.py [--out FILE] [--err FILE] -- COMMAND...")
    command = args[1:]
    if not command:
        sys.exit("usage: measure.py [--out FILE] [--err FILE] -- COMMAND...")
    with open(out, "wb") as o, open(err, "wb") as e:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=o, stderr=e)
        # wait4 gives this child's own usage; RUSAGE_CHILDREN would also count
        # whatever this interpreter's launcher ran before it.
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    print(f"{seconds:.3f} {usage.ru_maxrss} {usage.ru_utime + usage.ru_stime:.3f}")
    sys.exit(child.returncode if child.returncode >= 0 else 128 - child.returncode)


if __name__ == "__main__":
    main()
