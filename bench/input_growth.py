#!/usr/bin/env python3
"""How the core's time grows with hostile input sizes, through `vellamir-cli rpc`.

Each row runs one input at a size N and at 10 N and prints both times and
their ratio. Linear work gives a ratio near 10; work that compares every item
with every other gives about 100. Times are whole-process wall times of the
real program, less the time of the same program answering one trivial
request (its start and end), best of --runs.

Rows:
  request keys     one request whose `args` has N keys
  repeated keys    one request whose `args` repeats each of N/2 keys
  scope folders    one scan whose scope lists N folders (two small folders)
  settings keys    prepare_settings and store.load of a settings.json of N keys

Usage: bench/input_growth.py [--cli PATH] [--size N] [--runs R]
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import time


def run_rpc(cli, lines, env=None):
    text = "".join(json.dumps(line) + "\n" if not isinstance(line, str) else line + "\n" for line in lines)
    started = time.perf_counter()
    done = subprocess.run([cli, "rpc"], input=text.encode(), capture_output=True, env=env, check=True)
    elapsed = time.perf_counter() - started
    answers = [json.loads(l) for l in done.stdout.decode().splitlines()]
    return elapsed, answers


def best_of(runs, measure):
    best = None
    for _ in range(runs):
        elapsed, answers = measure()
        for a in answers:
            if "id" in a and "err" in a:
                sys.exit(f"unexpected error answer: {a['err']}")
        best = elapsed if best is None else min(best, elapsed)
    return best


def keys_request(n, repeated=False):
    half = max(n // 2, 1)
    names = [f"k{i % half}" if repeated else f"k{i}" for i in range(n)]
    body = ",".join(f'"{k}":{i}' for i, k in enumerate(names))
    return '{"id":1,"cmd":"default_scope","args":{' + body + "}}"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", default="build-bench/src/cli/vellamir-cli")
    parser.add_argument("--size", type=int, default=10000, help="N; each row also runs 10 N")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)

    with tempfile.TemporaryDirectory(prefix="vellamir-growth-") as work:
        source = os.path.join(work, "source")
        os.makedirs(os.path.join(source, "Assets"))
        target = os.path.join(work, "target")
        config = os.path.join(work, "config")
        settings_folder = os.path.join(config, "de.corvatek.vellamir")
        os.makedirs(settings_folder)
        env = dict(os.environ, XDG_CONFIG_HOME=config)

        def baseline():
            return best_of(args.runs, lambda: run_rpc(cli, ['{"id":1,"cmd":"default_scope"}']))

        def net(measure):
            # The start and end of the program measured right beside the
            # input, so that a change in the machine's load affects both.
            return max(best_of(args.runs, measure) - baseline(), 1e-4)

        def scan_of(n):
            scope = {"includeRootFiles": True, "folders": [f"Folder{i}" for i in range(n)]}
            return {"id": 1, "cmd": "scan",
                    "args": {"source": source, "target": target, "scope": scope, "opId": 1, "threads": 1}}

        def settings_of(n):
            path = os.path.join(settings_folder, "settings.json")
            with open(path, "w") as f:
                json.dump({f"k{i}": {"v": i} for i in range(n)}, f)
            return lambda: run_rpc(cli, [{"id": 1, "cmd": "prepare_settings"},
                                         {"id": 2, "cmd": "store.load", "args": {"path": "settings.json"}}], env)

        rows = [
            ("request keys", lambda n: (lambda: run_rpc(cli, [keys_request(n)]))),
            ("repeated keys", lambda n: (lambda: run_rpc(cli, [keys_request(n, repeated=True)]))),
            ("scope folders", lambda n: (lambda: run_rpc(cli, [scan_of(n)]))),
            ("settings keys", settings_of),
        ]
        print(f"program start, one answer and end: {baseline() * 1000:.1f} ms; the times below are less that")
        print(f"{'input':<16}{'N':>9}{'time':>11}{'10 N':>11}{'time':>11}{'ratio':>8}")
        for name, make in rows:
            small = net(make(args.size))
            large = net(make(args.size * 10))
            print(f"{name:<16}{args.size:>9}{small * 1000:>9.1f}ms{args.size * 10:>11}{large * 1000:>9.1f}ms"
                  f"{large / small:>8.1f}")


if __name__ == "__main__":
    main()
