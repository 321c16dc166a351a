#!/usr/bin/env python3
"""Where the program's memory goes beside the plain window's: starts both start-up probes
alternately, each copying /proc/self/smaps at idle, and prints the median resident size of each
mapping (a library, the executable, the heap, anonymous memory) for both, largest difference
first, with the peak memory of each.

    bench/compare-smaps.py BUILD_DIR [--rounds N] [--top N] [--pages]

Without DISPLAY it runs itself on a private display (bench/on-private-display.sh).
--pages also lists, for the mappings that differ most, the resident part of each mapping's
pieces (code, read-only data, relocated data, writable data) by their permissions.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
PROBES = [("plain window", "bench-startup-plain"), ("zenovaris-chargen", "bench-startup-form1")]


def parse_smaps(path, executable):
    """Resident KiB by mapping name, and by (name, permissions) for the pieces of each, and the
    part of each mapping that the process wrote (private dirty: heap, relocated data); the probe's
    own executable is named "[executable]", so that the two probes' rows meet."""
    by_name, by_piece, dirty = {}, {}, {}
    name = perms = None
    with open(path) as smaps:
        for line in smaps:
            fields = line.split()
            if not fields:
                continue
            if "-" in fields[0] and not fields[0].endswith(":"):
                perms = fields[1]
                name = fields[5] if len(fields) > 5 else "[anonymous]"
                if name.startswith("/"):
                    name = "[executable]" if os.path.basename(name) == executable else os.path.basename(name)
                if name.startswith("[stack"):
                    name = "[stack]"
            elif fields[0] == "Rss:":
                kib = int(fields[1])
                by_name[name] = by_name.get(name, 0) + kib
                by_piece[(name, perms)] = by_piece.get((name, perms), 0) + kib
            elif fields[0] == "Private_Dirty:":
                dirty[name] = dirty.get(name, 0) + int(fields[1])
    return by_name, by_piece, dirty


def run(build, probe, scratch):
    report = os.path.join(scratch, probe + ".report")
    smaps = os.path.join(scratch, probe + ".smaps")
    subprocess.run([os.path.join(build, "bin", probe), "--report", report, "--smaps", smaps], check=True,
                   stderr=subprocess.DEVNULL)
    with open(report) as f:
        peak_idle_kib = int(f.read().split()[-1])
    by_name, by_piece, dirty = parse_smaps(smaps, probe)
    return peak_idle_kib, by_name, by_piece, dirty


def median_of(samples, key):
    return statistics.median(s.get(key, 0) for s in samples)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=20)
    parser.add_argument("--top", type=int, default=25)
    parser.add_argument("--pages", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    if not os.environ.get("DISPLAY"):
        os.execv(os.path.join(HERE, "on-private-display.sh"),
                 [os.path.join(HERE, "on-private-display.sh"), sys.executable, os.path.abspath(__file__)] + sys.argv[1:])

    peaks = {probe: [] for _, probe in PROBES}
    names = {probe: [] for _, probe in PROBES}
    pieces = {probe: [] for _, probe in PROBES}
    dirty = {probe: [] for _, probe in PROBES}
    with tempfile.TemporaryDirectory() as scratch:
        for _, probe in PROBES:  # one start each first, for the page cache
            run(build, probe, scratch)
        for round_ in range(args.rounds):
            order = PROBES if round_ % 2 == 0 else PROBES[::-1]
            for _, probe in order:
                peak, by_name, by_piece, written = run(build, probe, scratch)
                peaks[probe].append(peak)
                names[probe].append(by_name)
                pieces[probe].append(by_piece)
                dirty[probe].append(written)

    plain, program = PROBES[0][1], PROBES[1][1]
    all_names = set().union(*(s.keys() for s in names[plain] + names[program]))
    rows = [(n, median_of(names[plain], n), median_of(names[program], n)) for n in all_names]
    rows.sort(key=lambda r: -abs(r[2] - r[1]))
    total = [statistics.median(sum(s.values()) for s in names[p]) for p in (plain, program)]
    peak = [statistics.median(peaks[p]) for p in (plain, program)]

    print(f"Resident KiB at idle, medians of {args.rounds} alternating starts each")
    print("(extra written: the part of the extra that is the process's own writing, private dirty)")
    print(f"{'mapping':44} {'plain':>8} {'program':>8} {'extra':>8} {'written':>8}")
    for name, a, b in rows[:args.top]:
        written = median_of(dirty[program], name) - median_of(dirty[plain], name)
        print(f"{name[:44]:44} {a:8.0f} {b:8.0f} {b - a:+8.0f} {written:+8.0f}")
    written = [statistics.median(sum(s.values()) for s in dirty[p]) for p in (plain, program)]
    print(f"{'all mappings (resident at idle)':44} {total[0]:8.0f} {total[1]:8.0f} {total[1] - total[0]:+8.0f}"
          f" {written[1] - written[0]:+8.0f}")
    print(f"{'peak (ru_maxrss at idle)':44} {peak[0]:8.0f} {peak[1]:8.0f} {peak[1] - peak[0]:+8.0f}"
          f"   ratio {peak[1] / peak[0]:.3f}")
    only = sorted(n for n in all_names if median_of(names[plain], n) == 0 and median_of(names[program], n) > 0)
    if only:
        print("mapped by the program only:", ", ".join(only))

    if args.pages:
        print("\nPieces of the mappings that differ most (resident KiB by permissions):")
        for name, _, _ in rows[:8]:
            keys = sorted({k for s in pieces[plain] + pieces[program] for k in s if k[0] == name})
            for key in keys:
                a, b = median_of(pieces[plain], key), median_of(pieces[program], key)
                if a or b:
                    print(f"  {name[:36]:36} {key[1]:5} {a:8.0f} {b:8.0f} {b - a:+8.0f}")


if __name__ == "__main__":
    main()
