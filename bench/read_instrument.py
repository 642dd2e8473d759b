#!/usr/bin/env python3
"""The yardstick of the import benchmark: the columns zornikat-import reads, read with Python's
csv module, from a blank-separated instrument export.

    read_instrument.py FILE TEMPERATURE-COLUMN CHANGE-COLUMN

Prints the number of data lines and the range of each column. Lines that are not all numbers
(the path and title lines at the top) are passed over, as the importer passes over them.
"""

import csv
import sys


def main():
    if len(sys.argv) != 4:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path = sys.argv[1]
    t_col, c_col = int(sys.argv[2]) - 1, int(sys.argv[3]) - 1
    temperature, change = [], []
    with open(path, newline="", encoding="latin-1") as f:
        for row in csv.reader(f, delimiter=" ", skipinitialspace=True):
            fields = [field for field in row if field]
            try:
                values = [float(field) for field in fields]
            except ValueError:
                continue
            if len(values) > max(t_col, c_col):
                temperature.append(values[t_col])
                change.append(values[c_col])
    print(len(temperature), min(temperature), max(temperature), min(change), max(change))
    return 0


if __name__ == "__main__":
    sys.exit(main())
