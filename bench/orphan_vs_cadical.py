#!/usr/bin/env python3
"""`morvane orphan` against the `cadical` program, box by box, in one run.

Each box is written as RLE for morvane and as a CNF for cadical: one variable
per generation-0 cell of the box and its one-cell ring, numbered row by row,
and per box cell the clauses of its 3 x 3 block that rule out the wrong next
state, cell by cell in row order, each clause's literals by variable. These
are as few prime implicates of the cell rule as cover the rule (84 for a cell
that must be OFF, 106 for ON), derived here from the rule's truth table, not
taken from morvane. `--direct` writes instead one clause
against each of the 512 blocks that give a cell the wrong next state.

The two programs run one after the other, the order alternating from box to
box. Times are processor times (user and system) of the child process, its
start-up included; the start-up of each program, the median of a few runs on a
1 x 1 box, is measured first and shown, and the summary gives each ratio with
and without it.

Boxes: squares 8 to 48 and long boxes 400 cells long and 9 to 12 high (--sizes
picks some, written WIDTHxHEIGHT), of three kinds: the next generation of
random cells cropped to the box (these have parents), random cells at
densities 0.2 to 0.5, and a known orphan embedded among random cells where it
fits. Each size and seed has boxes of its own, so that --sizes changes no box.

  bench/orphan_vs_cadical.py [--morvane build/searchapp/morvane] [--timeout S]
                             [--sizes 8x8,400x12] [--seeds N] [--direct]
"""
import argparse
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time

# Orphans found by the hunts, rows top to bottom ('o' live).
ORPHANS = [
    ["ooooobooobooboo", "bobooobobobooob", "obobbooobboooob", "boobooobooobobo",
     "oboooboobooobob", "bobooobooobbobb", "boooboooboboboo", "ooboooboooobobb"],
    ["oooooobobooobobooooooboooo", "obobobooobooobobobobooobob",
     "booobobbooobooobooobboooob", "obbooobooobooobooobooobboo",
     "bobobooobobobobobobooobbob", "obooobooobooobooobooobooob"],
]

SIZES = "8x8,12x12,16x16,20x20,24x24,32x32,40x40,48x48,400x9,400x10,400x11,400x12"
DENSITIES = (0.2, 0.3, 0.4, 0.5)
KINDS = ("next generation", "random", "orphan inside")


def step(cells, w, h):
    out = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            live = sum(cells[y + dy][x + dx] for dy in (-1, 0, 1) for dx in (-1, 0, 1)
                       if (dy or dx) and 0 <= y + dy < h and 0 <= x + dx < w)
            out[y][x] = 1 if live == 3 or (cells[y][x] and live == 2) else 0
    return out


def soup(w, h, rng):
    big = [[rng.randrange(2) for _ in range(w + 8)] for _ in range(h + 8)]
    return [row[4:4 + w] for row in step(big, w + 8, h + 8)[4:4 + h]]


def random_box(w, h, density, rng):
    return [[1 if rng.random() < density else 0 for _ in range(w)] for _ in range(h)]


def with_orphan(w, h, rng):
    for rows in ORPHANS:
        oh, ow = len(rows), len(rows[0])
        for tall in (False, True):
            cells = [[rows[c][r] for c in range(oh)] for r in range(ow)] if tall else rows
            ch, cw = len(cells), len(cells[0])
            if ch <= h and cw <= w:
                box = random_box(w, h, 0.4, rng)
                top, left = rng.randrange(h - ch + 1), rng.randrange(w - cw + 1)
                for y in range(ch):
                    for x in range(cw):
                        box[top + y][left + x] = 1 if cells[y][x] == "o" else 0
                return box
    return None


def rle(box):
    h, w = len(box), len(box[0])
    rows = ["".join("o" if v else "b" for v in row) for row in box]
    return "x = %d, y = %d, rule = B3/S23\n%s!\n" % (w, h, "$".join(rows))


def next_state(block):
    """B3/S23 on a block of 9 bits, row by row, bit 4 the centre."""
    centre = block >> 4 & 1
    live = bin(block).count("1") - centre
    return int(live == 3 or (centre and live == 2))


def prime_implicates(value):
    """The clauses over the 9 block cells that rule out the blocks giving the
    other value: its prime implicants (a cube is a pair of masks, the bits it
    fixes and their values), merged from single blocks as far as they go, then
    as few of them as cover every such block, the widest first. Each is a list
    of (bit, live) literals; a cell fixed live in the cube appears negated."""
    wrong = [b for b in range(512) if next_state(b) != value]
    cubes = {(511, b) for b in wrong}
    primes = set()
    while cubes:
        merged, used = set(), set()
        for care, bits in cubes:
            for k in range(9):
                if care >> k & 1 and (care, bits ^ (1 << k)) in cubes:
                    merged.add((care & ~(1 << k), bits & ~(1 << k)))
                    used.add((care, bits))
        primes |= cubes - used
        cubes = merged
    covers = {c: {b for b in wrong if b & c[0] == c[1]} for c in primes}
    left, chosen = set(wrong), []
    while left:
        best = max(sorted(primes), key=lambda c: len(covers[c] & left))
        chosen.append(best)
        left -= covers[best]
    return sorted([[(k, not (bits >> k & 1)) for k in range(9) if care >> k & 1]
                   for care, bits in chosen])


def direct_clauses(value):
    return [[(k, not (b >> k & 1)) for k in range(9)] for b in range(512)
            if next_state(b) != value]


def cnf(box, clauses_of):
    h, w = len(box), len(box[0])
    g = w + 2
    lines = []
    for y in range(1, h + 1):
        for x in range(1, w + 1):
            block = [(y - 1 + k // 3) * g + x - 1 + k % 3 + 1 for k in range(9)]
            for clause in clauses_of[box[y - 1][x - 1]]:
                lines.append(" ".join(str(block[k] if live else -block[k])
                                      for k, live in clause) + " 0")
    return "p cnf %d %d\n%s\n" % (g * (h + 2), len(lines), "\n".join(lines))


def measured(cmd, timeout):
    """Runs `cmd` in a child process of its own, so that the processor time
    and peak memory read are its own: (cpu s, peak MiB, exit code, output)."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        try:
            proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
            result = "%d\t%s" % (proc.returncode, proc.stdout.decode().strip())
        except subprocess.TimeoutExpired:
            result = "timeout\t"
        usage = resource.getrusage(resource.RUSAGE_CHILDREN)
        os.write(w, ("%f\t%f\t%s" % (usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024,
                                     result)).encode())
        os._exit(0)
    os.close(w)
    data = b""
    while chunk := os.read(r, 4096):
        data += chunk
    os.close(r)
    os.waitpid(pid, 0)
    cpu, peak, code, out = data.decode().split("\t", 3)
    return float(cpu), float(peak), code, out


def boxes_of(sizes, seeds):
    boxes = []
    for size in sizes.split(","):
        w, h = map(int, size.split("x"))
        for seed in range(seeds):
            rng = random.Random("%s-%d" % (size, seed))
            boxes.append((size, "next generation", soup(w, h, rng)))
            for d in DENSITIES:
                boxes.append((size, "random", random_box(w, h, d, rng)))
            box = with_orphan(w, h, rng)
            if box:
                boxes.append((size, "orphan inside", box))
    return boxes


def startup(jobs, runs=9):
    """The median processor time of each job on a 1 x 1 box."""
    return {key: statistics.median(measured(cmd, 60)[0] for _ in range(runs))
            for key, cmd in jobs.items()}


def summary(rows, start):
    """Median and largest ratio per size and kind, with and without start-up."""
    def ratio(m, c, less):
        return (m - start["m"] * less) / max(c - start["c"] * less, 1e-4)

    print("\n%-8s %-16s %5s %9s %9s %9s %9s %11s" %
          ("box", "kind", "boxes", "morv s", "cad s", "median", "worst", "median -su"))
    sizes = list(dict.fromkeys(r[0] for r in rows))
    for size in sizes:
        for kind in KINDS + ("all",):
            sel = [r for r in rows if r[0] == size and (kind == "all" or r[1] == kind)]
            if not sel:
                continue
            full = [ratio(m, c, 0) for _, _, m, c in sel]
            bare = [ratio(m, c, 1) for _, _, m, c in sel]
            print("%-8s %-16s %5d %9.3f %9.3f %9.2f %9.2f %11.2f" %
                  (size, kind, len(sel), sum(r[2] for r in sel), sum(r[3] for r in sel),
                   statistics.median(full), max(full), statistics.median(bare)))
    if rows:
        worst = max(rows, key=lambda r: ratio(r[2], r[3], 0))
        print("worst box: %.2f on %s %s (%.3f s against %.3f s)" %
              (ratio(worst[2], worst[3], 0), worst[0], worst[1], worst[2], worst[3]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvane", default="build/searchapp/morvane")
    parser.add_argument("--cadical", default="/usr/bin/cadical")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--sizes", default=SIZES)
    parser.add_argument("--seeds", type=int, default=1)
    parser.add_argument("--direct", action="store_true",
                        help="give cadical the direct CNF instead of the prime implicates")
    args = parser.parse_args()
    clauses_of = [direct_clauses(v) if args.direct else prime_implicates(v) for v in (0, 1)]
    boxes = boxes_of(args.sizes, args.seeds)
    print("load average at the start: %.2f %.2f %.2f" % os.getloadavg())

    rows = []
    equal = True
    with tempfile.TemporaryDirectory() as tmp:
        rle_path, cnf_path = os.path.join(tmp, "box.rle"), os.path.join(tmp, "box.cnf")

        def jobs():
            return {"m": [args.morvane, "orphan", rle_path], "c": [args.cadical, "-q", cnf_path]}

        with open(rle_path, "w") as f:
            f.write(rle([[0]]))
        with open(cnf_path, "w") as f:
            f.write(cnf([[0]], clauses_of))
        start = startup(jobs())
        print("start-up on a 1 x 1 box: morvane %.4f s, cadical %.4f s" % (start["m"], start["c"]))
        print("%-8s %-16s %-8s %-8s %9s %9s %7s %8s %8s" %
              ("box", "kind", "morvane", "cadical", "morv s", "cad s", "ratio", "morv MiB",
               "cad MiB"))
        for i, (size, kind, box) in enumerate(boxes):
            with open(rle_path, "w") as f:
                f.write(rle(box))
            with open(cnf_path, "w") as f:
                f.write(cnf(box, clauses_of))
            results = {}
            for key in (("m", "c") if i % 2 == 0 else ("c", "m")):
                results[key] = measured(jobs()[key], args.timeout)
            tm, mm, mcode, mout = results["m"]
            tc, mc, ccode, _ = results["c"]
            mv = {"orphan": "orphan", "has a predecessor": "parent"}.get(mout, "?") \
                if mcode == "0" else "timeout" if mcode == "timeout" else "error"
            cv = {"10": "parent", "20": "orphan"}.get(ccode, "timeout" if ccode == "timeout"
                                                      else "error")
            if "timeout" not in (mv, cv):
                equal &= mv == cv
                rows.append((size, kind, tm, tc))
            print("%-8s %-16s %-8s %-8s %9.3f %9.3f %7.2f %8.0f %8.0f" %
                  (size, kind, mv, cv, tm, tc, tm / tc if tc else 0, mm, mc))
            sys.stdout.flush()
    print("verdicts equal: %s" % ("yes" if equal else "NO"))
    print("load average at the end: %.2f %.2f %.2f" % os.getloadavg())
    summary(rows, start)


if __name__ == "__main__":
    main()
