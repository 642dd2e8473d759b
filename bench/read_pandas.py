#!/usr/bin/env python3
"""The yardstick a user would reach for: the fields zornikat-export reads, read with pandas.read_csv.

    read_pandas.py FILE --list        number, header line number and name of every sample
    read_pandas.py FILE --sample K    i, T, Y of the points of sample K, as CSV on standard output

Every line of the file is one row (blank lines kept, so row numbers are line numbers); the
widest line, a header, has six fields.
"""

import sys

import pandas as pd


def main():
    if len(sys.argv) < 3 or sys.argv[2] not in ("--list", "--sample"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    path, mode = sys.argv[1], sys.argv[2]
    wanted = int(sys.argv[3]) if mode == "--sample" else 0
    rows = pd.read_csv(path, header=None, names=range(6), dtype=str, skipinitialspace=True,
                       skip_blank_lines=False, encoding="latin-1", keep_default_na=False)
    tags = rows[0].str.strip().str.upper()
    headers = rows.index[tags.str.startswith("AMO")]
    if mode == "--list":
        listing = pd.DataFrame({"sample": range(1, len(headers) + 1), "line": headers + 1,
                                "name": rows[1].iloc[headers].to_numpy()})
        listing.to_csv(sys.stdout, header=False, index=False, lineterminator="\n")
        return 0
    if not 1 <= wanted <= len(headers):
        return 0
    start = headers[wanted - 1] + 1
    stop = headers[wanted] if wanted < len(headers) else len(rows)
    block = rows.iloc[start:stop]
    points = block[tags.iloc[start:stop].str.startswith("TXS")]
    out = pd.DataFrame({"i": range(1, len(points) + 1), "T": points[1].astype(float).to_numpy(),
                        "Y": points[2].astype(float).to_numpy()})
    out.to_csv(sys.stdout, header=False, index=False, lineterminator="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
