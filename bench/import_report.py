#!/usr/bin/env python3
"""The tables of bench/import-bench.sh: medians of its hyperfine runs, ratios, targets, peak memory.

    import_report.py record WORK RUNS KB SIZE PYTHON    (the real record beside Python)
    import_report.py long WORK RUNS KB SIZE POINTS      (the long logging run beside `wc -l`)

WORK holds LABEL.I.ROUND.json, KB is the import's peak resident memory, SIZE the input's bytes.
Prints a Markdown table, each figure with its target and met or missed; a missed target does not
change the exit status.
"""

import sys

import table
from medians import median


def record(work, runs, kb, size, python):
    ours, py, start = (median(work, "import", i, runs) for i in range(3))
    print(f"record: sa540-820-0.1.asc, {size / 1e6:.1f} MB; {runs} runs of each command, medians; "
          f"Python is {python}, whose bare start takes {start * 1e3:.1f} ms")
    print()
    table.header()
    missed = [
        table.row("`zornikat-import RECORD --length 10 -o OUT`", ours * 1e3, "Python csv",
                  py * 1e3, "at least 20 faster", at_least_faster=20.0),
    ]
    print(f"| peak resident memory | {kb / 1024:.1f} MB | | | | none | - |")
    table.summary(missed)


def long_run(work, runs, kb, size, points):
    ours, wc = (median(work, "long", i, runs) for i in range(2))
    bound = (32 * points + 16 * 2**20) / 1024
    print(f"record: a logging run of {points} points, {size / 1e6:.1f} MB; {runs} runs of each "
          f"command, medians")
    print()
    table.header()
    missed = [
        table.row("`zornikat-import LONG --length 10 -o OUT`", ours * 1e3, "`wc -l`", wc * 1e3,
                  "at most 10", at_most=10.0),
        table.limit_row(f"peak resident memory ({kb * 1024 / points:.1f} B a point)", kb / 1024,
                        "MB", f"at most {bound / 1024:.1f} MB (32 B a point and 16 MB)",
                        kb <= bound),
    ]
    table.summary(missed)


def main():
    kind, work, runs, kb, size, last = sys.argv[1:7]
    runs, kb, size = int(runs), int(kb), int(size)
    if kind == "record":
        record(work, runs, kb, size, last)
    else:
        long_run(work, runs, kb, size, int(last))
    return 0


if __name__ == "__main__":
    sys.exit(main())
