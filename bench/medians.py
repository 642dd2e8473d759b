"""The medians of the runs that bench_lib.sh's measure leaves: $work/LABEL.I.ROUND.json."""

import json
import statistics


def median(work, label, i, runs):
    """The median in seconds of command I of comparison LABEL over rounds 1 to RUNS."""
    times = []
    for r in range(1, runs + 1):
        with open(f"{work}/{label}.{i}.{r}.json") as f:
            times.extend(json.load(f)["results"][0]["times"])
    return statistics.median(times)
