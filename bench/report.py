#!/usr/bin/env python3
"""The table of bench/run-bench.sh: medians of its hyperfine runs, ratios, targets, peak memory.

    report.py WORK RUNS FILE_SIZE     (WORK holds LABEL.I.ROUND.json and the file `peak`)

Prints a Markdown table, each figure with its target and met or missed, and a MISSED line for
each target missed; a missed target does not change the exit status.
"""

import sys

import medians
import table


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

    print(f"file: 960 samples of 960 points, {size / 1e6:.1f} MB; medians of {runs} runs each")
    print()
    table.header()
    missed = [
        table.row("`--list`", list_ms, "`wc -l`", list_wc, "at most 1.5", at_most=1.5),
        table.row("`--sample 960 --csv /dev/null`", sample_ms, "`wc -l`", sample_wc,
                  "at most 1.5", at_most=1.5),
        table.row("`--sample 960 --corrected --curvature --png`", png_ms, "`wc -l`", png_wc,
                  "at most 2", at_most=2.0),
        table.row("every sample in turn (`zk-bench-loads`)", every_ms, "one `--list`", every_list,
                  "at most 3", at_most=3.0),
        table.row("`--list`", list_ms, "csv script", list_csv, "at least 20 faster",
                  at_least_faster=20.0),
        table.row("`--list`", list_ms, "`pandas.read_csv`", list_pandas, "at least 20 faster",
                  at_least_faster=20.0),
        table.row("`--sample 960 --csv`", sample_ms, "csv script", sample_csv,
                  "at least 20 faster", at_least_faster=20.0),
        table.row("`--sample 960 --csv`", sample_ms, "`pandas.read_csv`", sample_pandas,
                  "at least 20 faster", at_least_faster=20.0),
    ]
    names = ["`--list`", "`--sample 960 --csv`", "`--sample 960 ... --png`",
             "every sample in turn"]
    for name, mb in zip(names, peak_mb):
        missed.append(table.limit_row(f"peak resident memory, {name}", mb, "MB", "under 32 MB",
                                      mb < 32))
    table.summary(missed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
