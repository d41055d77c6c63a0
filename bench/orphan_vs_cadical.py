#!/usr/bin/env python3
"""`morvane orphan` against the `cadical` program, box by box, in one run.

Each box is written as RLE for morvane and as the direct CNF for cadical (one
variable per generation-0 cell, per box cell one clause against each of the
512 blocks that give it the wrong next state). The two run one after the
other, the order alternating from box to box; the table shows both verdicts,
both times, their ratio and both peak memories, then the totals.

Boxes: 10x10, 12x12, 16x16, 24x24, 40x40 and 60x8 (--sizes picks some), of
three kinds: the next generation of random cells cropped to the box (these
have parents), random cells at densities 0.2 to 0.5, and a known orphan
embedded among random cells where it fits.

  bench/orphan_vs_cadical.py [--morvane build/searchapp/morvane] [--timeout S]
                             [--sizes 10x10,60x8] [--seeds N]
"""
import argparse
import os
import random
import resource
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


def cnf(box):
    h, w = len(box), len(box[0])
    g = w + 2
    lines = []
    for y in range(1, h + 1):
        for x in range(1, w + 1):
            want = box[y - 1][x - 1]
            block = [(y - 1 + k // 3) * g + x - 1 + k % 3 + 1 for k in range(9)]
            for a in range(512):
                centre = a >> 4 & 1
                live = bin(a).count("1") - centre
                if int(live == 3 or (centre and live == 2)) == want:
                    continue
                lines.append(" ".join(str(-v if a >> k & 1 else v)
                                      for k, v in enumerate(block)) + " 0")
    return "p cnf %d %d\n%s\n" % (g * (h + 2), len(lines), "\n".join(lines))


def measured(cmd, timeout):
    """Runs `cmd` in a child process of its own so its peak memory is its own."""
    r, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(r)
        start = time.monotonic()
        try:
            proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                  timeout=timeout)
            result = "%d\t%s" % (proc.returncode, proc.stdout.decode().strip())
        except subprocess.TimeoutExpired:
            result = "timeout\t"
        peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
        os.write(w, ("%f\t%f\t%s" % (time.monotonic() - start, peak, result)).encode())
        os._exit(0)
    os.close(w)
    data = b""
    while chunk := os.read(r, 4096):
        data += chunk
    os.close(r)
    os.waitpid(pid, 0)
    elapsed, peak, code, out = data.decode().split("\t", 3)
    return float(elapsed), float(peak), code, out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--morvane", default="build/searchapp/morvane")
    parser.add_argument("--cadical", default="/usr/bin/cadical")
    parser.add_argument("--timeout", type=float, default=600)
    parser.add_argument("--sizes", default="10x10,12x12,16x16,24x24,40x40,60x8")
    parser.add_argument("--seeds", type=int, default=1)
    args = parser.parse_args()
    rng = random.Random(2024)
    boxes = []
    for size in args.sizes.split(","):
        w, h = map(int, size.split("x"))
        for _ in range(args.seeds):
            boxes.append((size, "soup", soup(w, h, rng)))
            for d in (0.2, 0.3, 0.4, 0.5):
                boxes.append((size, "random %.1f" % d, random_box(w, h, d, rng)))
            box = with_orphan(w, h, rng)
            if box:
                boxes.append((size, "orphan inside", box))

    print("%-6s %-13s %-8s %-8s %9s %9s %7s %8s %8s" %
          ("box", "kind", "morvane", "cadical", "morv s", "cad s", "ratio", "morv MiB", "cad MiB"))
    total_m = total_c = 0.0
    worst = (0.0, "")
    equal = True
    with tempfile.TemporaryDirectory() as tmp:
        for i, (size, kind, box) in enumerate(boxes):
            rle_path, cnf_path = os.path.join(tmp, "box.rle"), os.path.join(tmp, "box.cnf")
            with open(rle_path, "w") as f:
                f.write(rle(box))
            with open(cnf_path, "w") as f:
                f.write(cnf(box))
            jobs = {"m": [args.morvane, "orphan", rle_path],
                    "c": [args.cadical, "-q", cnf_path]}
            results = {}
            for key in (("m", "c") if i % 2 == 0 else ("c", "m")):
                results[key] = measured(jobs[key], args.timeout)
            tm, mm, mcode, mout = results["m"]
            tc, mc, ccode, _ = results["c"]
            mv = {"orphan": "orphan", "has a predecessor": "parent"}.get(mout, "?") \
                if mcode == "0" else "timeout" if mcode == "timeout" else "error"
            cv = {"10": "parent", "20": "orphan"}.get(ccode, "timeout" if ccode == "timeout"
                                                      else "error")
            if "timeout" not in (mv, cv):
                equal &= mv == cv
                total_m += tm
                total_c += tc
                ratio = (tm - 0.1) / tc if tc > 0 else 0
                if ratio > worst[0]:
                    worst = (ratio, "%s %s" % (size, kind))
            print("%-6s %-13s %-8s %-8s %9.3f %9.3f %7.2f %8.0f %8.0f" %
                  (size, kind, mv, cv, tm, tc, tm / tc if tc else 0, mm, mc))
            sys.stdout.flush()
    print("verdicts equal: %s" % ("yes" if equal else "NO"))
    print("total: morvane %.2f s, cadical %.2f s, ratio %.2f (boxes where both answered)" %
          (total_m, total_c, total_m / total_c if total_c else 0))
    print("worst box: (morvane - 0.1 s) / cadical = %.2f on %s" % worst)


if __name__ == "__main__":
    main()
