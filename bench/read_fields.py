#!/usr/bin/env python3
"""The yardstick of the benchmarks: the fields zornikat-export reads, read with Python's csv module.

    read_fields.py FILE --list        number, header line number and name of every sample
    read_fields.py FILE --sample K    i, T, Y of the points of sample K, as CSV on standard output
"""

import csv
import sys


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("--list", "--sample"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, mode = sys.argv[1], sys.argv[2]
    wanted = int(sys.argv[3]) if mode == "--sample" else 0
    out = csv.writer(sys.stdout, lineterminator="\n")
    with open(path, newline="", encoding="latin-1") as f:
        sample = 0
        point = 0
        for line, row in enumerate(csv.reader(f, skipinitialspace=True), start=1):
            tag = row[0].strip().upper() if row else ""
            if tag.startswith("AMO"):
                sample += 1
                if mode == "--list":
                    out.writerow([sample, line, row[1] if len(row) > 1 else ""])
                elif sample > wanted:
                    break
            elif mode == "--sample" and sample == wanted and tag.startswith("TXS"):
                point += 1
                out.writerow([point, float(row[1]), float(row[2])])
    return 0


if __name__ == "__main__":
    sys.exit(main())
