#!/usr/bin/env python3
"""Patterns per second: one `morvane orphan` (or `count`) for many patterns
against one process per pattern, in one run.

The patterns are W x H boxes (8 x 8 by default) of two kinds, half each: the
next generation of random cells cropped to the box (these have parents) and
random cells at half density. They are answered three ways: one process per
pattern file, one process given every file, and one process reading them all
as a stream on standard input. Every way must give each pattern the same
answer; the table shows the processor time (user + system of the processes)
and the time from start to end of each way, as patterns per second, and their
ratio to one process per pattern.

  bench/patterns_per_process.py [--morvane build/searchapp/morvane] [--patterns N]
                                [--box 8x8] [--seed S] [--command orphan|count]
"""
import argparse
import os
import random
import resource
import subprocess
import sys
import tempfile
import time

# The boxes and their RLE as the side-by-side bench with the cadical program
# makes them.
from orphan_vs_cadical import random_box, rle, soup


def box(w, h, kind, rng):
    return soup(w, h, rng) if kind == 0 else random_box(w, h, 0.5, rng)


def timed(run):
    """Runs `run`, returns its output and the processor and wall seconds of
    the processes it started."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    out = run()
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return out, cpu, wall


def answers(text, names):
    """The answer of each name in lines 'NAME: answer'."""
    got = {}
    for line in text.splitlines():
        name, _, answer = line.partition(": ")
        got[name] = answer
    return [got.get(n) for n in names]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--morvane", default="build/searchapp/morvane")
    parser.add_argument("--patterns", type=int, default=1000)
    parser.add_argument("--box", default="8x8")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--command", choices=["orphan", "count"], default="orphan")
    args = parser.parse_args()
    w, h = (int(v) for v in args.box.split("x"))
    rng = random.Random(args.seed)
    texts = [rle(box(w, h, i % 2, rng)) for i in range(args.patterns)]
    morvane, command = os.path.abspath(args.morvane), args.command

    with tempfile.TemporaryDirectory() as d:
        files = []
        for i, t in enumerate(texts):
            files.append(os.path.join(d, "p%05d.rle" % i))
            with open(files[-1], "w") as f:
                f.write(t)
        stream = "".join(texts)

        def one_each():
            return [subprocess.run([morvane, command, f], capture_output=True, text=True,
                                   check=True).stdout.strip() for f in files]

        def all_files():
            return answers(subprocess.run([morvane, command] + files, capture_output=True,
                                          text=True, check=True).stdout, files)

        def all_stream():
            names = ["standard input, pattern %d" % (i + 1) for i in range(len(texts))]
            return answers(subprocess.run([morvane, command, "-"], input=stream,
                                          capture_output=True, text=True, check=True).stdout,
                           names)

        ways = [("one process per pattern", one_each), ("one process, every FILE", all_files),
                ("one process, a stream on -", all_stream)]
        results = [(name,) + timed(run) for name, run in ways]

    reference = results[0][1]
    for name, out, _, _ in results[1:]:
        if out != reference:
            sys.exit("%s: the answers differ from one process per pattern" % name)
    kinds = {a: reference.count(a) for a in set(reference)}
    told = (", ".join("%d %s" % (n, a) for a, n in sorted(kinds.items())) if len(kinds) <= 4
            else "%d different answers" % len(kinds))
    print("%d patterns of %dx%d, seed %d, `morvane %s`: %s" %
          (len(texts), w, h, args.seed, command, told))
    print("| way | CPU s | patterns/s (CPU) | ratio | wall s | patterns/s (wall) | ratio |")
    print("|---|---|---|---|---|---|---|")
    _, _, cpu0, wall0 = results[0]
    n = len(texts)
    for name, _, cpu, wall in results:
        print("| %s | %.3f | %.0f | %.1f | %.3f | %.0f | %.1f |" %
              (name, cpu, n / cpu, cpu0 / cpu, wall, n / wall, wall0 / wall))


if __name__ == "__main__":
    main()
