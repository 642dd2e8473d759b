#!/usr/bin/env python3
"""The table of bench/run-bench.sh: medians of its hyperfine runs, ratios, targets, peak memory.

    report.py WORK RUNS FILE_SIZE     (WORK holds LABEL.I.ROUND.json and the file `peak`)

Prints a Markdown table and a MISSED line for each target missed; exit status 1 when any is.
"""

import sys

import medians


def main():
    work, runs, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])

    def median(label, i):
        return medians.median(work, label, i, runs)

    with open(f"{work}/peak") as f:
        peak_mb = [int(line) / 1024 for line in f.read().split()]

    list_ms, list_wc, list_csv, list_pandas = (median("list", i) * 1e3 for i in range(4))
    sample_ms, sample_wc, sample_csv, sample_pandas = (median("sample", i) * 1e3 for i in range(4))
    png_ms, png_wc = (median("png", i) * 1e3 for i in range(2))
    every_ms, every_list = (median("every", i) * 1e3 for i in range(2))

    # (what, ours in ms, yardstick, its ms, ratio as "x times", the target, met)
    rows = [
        ("`--list`", list_ms, "`wc -l`", list_wc, list_ms / list_wc, "at most 1.5", 1.5, False),
        ("`--sample 960 --csv /dev/null`", sample_ms, "`wc -l`", sample_wc, sample_ms / sample_wc,
         "at most 1.5", 1.5, False),
        ("`--sample 960 --corrected --curvature --png`", png_ms, "`wc -l`", png_wc,
         png_ms / png_wc, "at most 2", 2.0, False),
        ("every sample in turn (`zk-bench-loads`)", every_ms, "one `--list`", every_list,
         every_ms / every_list, "at most 3", 3.0, False),
        ("`--list`", list_ms, "csv script", list_csv, list_csv / list_ms, "at least 20 faster",
         20.0, True),
        ("`--list`", list_ms, "`pandas.read_csv`", list_pandas, list_pandas / list_ms,
         "at least 20 faster", 20.0, True),
        ("`--sample 960 --csv`", sample_ms, "csv script", sample_csv, sample_csv / sample_ms,
         "at least 20 faster", 20.0, True),
        ("`--sample 960 --csv`", sample_ms, "`pandas.read_csv`", sample_pandas,
         sample_pandas / sample_ms, "at least 20 faster", 20.0, True),
    ]
    missed = []
    print(f"file: 960 samples of 960 points, {size / 1e6:.1f} MB; medians of {runs} runs each")
    print()
    print("| command | time | against | its time | ratio | target | |")
    print("|---|---|---|---|---|---|---|")
    for what, ours, against, theirs, ratio, target, limit, faster in rows:
        met = ratio >= limit if faster else ratio <= limit
        shown = f"{ratio:.1f}x faster" if faster else f"{ratio:.2f}x"
        print(f"| {what} | {ours:.1f} ms | {against} | {theirs:.1f} ms | {shown} | {target} | "
              f"{'met' if met else '**missed**'} |")
        if not met:
            missed.append(f"{what} against {against}: {shown} (target {target})")
    names = ["`--list`", "`--sample 960 --csv`", "`--sample 960 ... --png`",
             "every sample in turn"]
    print()
    print("| peak resident memory | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(names))
    print("| target under 32 MB | " + " | ".join(f"{mb:.1f} MB" for mb in peak_mb) + " |")
    for name, mb in zip(names, peak_mb):
        if mb >= 32:
            missed.append(f"{name}: peak memory {mb:.1f} MB (target under 32 MB)")
    for line in missed:
        print("MISSED " + line)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
