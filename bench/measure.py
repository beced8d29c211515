#!/usr/bin/env python3
"""Times shell commands as whole processes and prints medians and ratios.

  measure.py --title TITLE --runs 5 --warmup 1 \
      --cmd 'label=command' [--prep 'label=command'] ... \
      [--ratio 'a/b'] ... [--cost 'a/b'] ... [--results FILE]

Each command runs once per round, all commands in turn (A B C, A B C, ...),
so a drift of the machine's speed touches them alike. A --prep command of
the same label runs before every run of that command and is not timed
(emptying a target, touching files, dropping the page cache). The first
--warmup rounds are not counted. For each command it prints the median,
minimum and maximum wall time, the median processor time (user plus
system, all threads and child processes: on a busy shared machine it moves
far less than the wall time), the median user time alone (the program's
own work, without its system calls), and the peak resident memory of the
largest process in its tree (as /usr/bin/time reports it). The load
average is printed before and after each case: figures taken under load
are not comparable with quiet ones.

A ratio 'a/b' prints median(b) / median(a): how many times faster a is
than b. A cost 'a/b' prints it the other way round, median(a) / median(b)
of the wall time and of the user time: what a costs over b when b is the
floor a stands on. --results appends one JSON line per command to FILE.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(command, log):
    """Runs one shell command; returns (seconds, cpu seconds, user seconds, peak KiB, exit code).

    The peak comes from /usr/bin/time, a small C program: a child forked
    from this Python process would carry Python's own resident size into
    the figure (the kernel keeps the high-water mark across exec)."""
    with tempfile.NamedTemporaryFile("r") as peak_file:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-q", "-f", "%M %x %U %S", "-o", peak_file.name,
                               "bash", "-c", command], stdout=subprocess.DEVNULL, stderr=log)
        seconds = time.perf_counter() - start
        fields = peak_file.read().split()
    if len(fields) < 4:
        return seconds, 0.0, 0.0, 0, proc.returncode or 1
    return seconds, float(fields[2]) + float(fields[3]), float(fields[2]), int(fields[0]), int(fields[1])


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def labelled(items, what):
    out = {}
    for item in items:
        label, sep, command = item.partition("=")
        if not sep or not label:
            sys.exit("--%s needs 'label=command', got %r" % (what, item))
        out[label] = command
    return out


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--title", default="")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--warmup", type=int, default=1)
    p.add_argument("--cmd", action="append", default=[])
    p.add_argument("--prep", action="append", default=[])
    p.add_argument("--ratio", action="append", default=[])
    p.add_argument("--cost", action="append", default=[])
    p.add_argument("--results")
    p.add_argument("--log", default="/dev/null", help="where the commands' error output goes")
    args = p.parse_args()
    commands = labelled(args.cmd, "cmd")
    preps = labelled(args.prep, "prep")
    for label in preps:
        if label not in commands:
            sys.exit("--prep for unknown command %r" % label)

    times = {label: [] for label in commands}
    cpu = {label: [] for label in commands}
    user = {label: [] for label in commands}
    peaks = {label: 0 for label in commands}
    failures = {label: 0 for label in commands}
    load_before = load_average()
    with open(args.log, "a") as log:
        for round_index in range(args.warmup + args.runs):
            for label, command in commands.items():
                if label in preps:
                    subprocess.run(["bash", "-c", preps[label]], check=True, stdout=subprocess.DEVNULL)
                seconds, cpu_seconds, user_seconds, peak_kib, code = run(command, log)
                if code != 0:
                    failures[label] += 1
                if round_index >= args.warmup:
                    times[label].append(seconds)
                    cpu[label].append(cpu_seconds)
                    user[label].append(user_seconds)
                    peaks[label] = max(peaks[label], peak_kib)

    load_after = load_average()
    if args.title:
        print("\n== %s (median of %d, %d warm-up) ==" % (args.title, args.runs, args.warmup))
    print("load average %s before, %s after" % (load_before, load_after))
    width = max(len(label) for label in commands)
    print("%-*s  %9s  %9s  %9s  %9s  %9s  %9s" % (width, "command", "median s", "min s", "max s", "cpu s",
                                                  "user s", "peak MB"))
    medians = {}
    for label in commands:
        t = times[label]
        medians[label] = statistics.median(t)
        note = "  (exit status not 0 in %d runs)" % failures[label] if failures[label] else ""
        print("%-*s  %9.3f  %9.3f  %9.3f  %9.3f  %9.3f  %9.1f%s" % (
            width, label, medians[label], min(t), max(t), statistics.median(cpu[label]),
            statistics.median(user[label]), peaks[label] / 1024, note))
    for ratio in args.ratio:
        a, _, b = ratio.partition("/")
        if a in medians and b in medians and medians[a] > 0:
            print("ratio %s vs %s: %.2fx" % (a, b, medians[b] / medians[a]))
    for cost in args.cost:
        a, _, b = cost.partition("/")
        if a in medians and b in medians and medians[b] > 0:
            user_a, user_b = statistics.median(user[a]), statistics.median(user[b])
            user_text = "%.2fx" % (user_a / user_b) if user_b > 0 else "n/a"
            print("cost %s over %s: wall %.2fx, user time %s" % (a, b, medians[a] / medians[b], user_text))
    if args.results:
        with open(args.results, "a") as out:
            for label in commands:
                out.write(json.dumps({"title": args.title, "command": label, "median_s": medians[label],
                                      "min_s": min(times[label]), "max_s": max(times[label]),
                                      "cpu_s": statistics.median(cpu[label]),
                                      "user_s": statistics.median(user[label]),
                                      "load_before": load_before, "load_after": load_after,
                                      "peak_mb": peaks[label] / 1024, "runs": args.runs,
                                      "failed_runs": failures[label]}) + "\n")


if __name__ == "__main__":
    main()
