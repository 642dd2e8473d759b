"""The one table shape every benchmark script prints: a figure, its yardstick, the ratio, the
target and whether it is met. A missed target is a finding, not a failure: the scripts exit 0
with it, and non-zero only when a command fails.
"""

HEADER = ("| command | time | against | its time | ratio | target | |\n"
          "|---|---|---|---|---|---|---|")


def header():
    print(HEADER)


def verdict(met):
    return "met" if met else "**missed**"


def row(what, ours_ms, against, theirs_ms, target, at_most=None, at_least_faster=None,
        met=None):
    """One line of the table; returns the verdict line for the summary when the target is missed.

    at_most: the target as "ours at most this many times the yardstick"; at_least_faster: as
    "the yardstick at least this many times ours"; met: a target of another kind (a time of its
    own), already judged. With none of them, the row has no target.
    """
    if at_least_faster is not None:
        ratio = theirs_ms / ours_ms
        met = ratio >= at_least_faster
        shown = f"{ratio:.1f}x faster"
    else:
        ratio = ours_ms / theirs_ms
        shown = f"{ratio:.2f}x"
        if met is None:
            met = at_most is None or ratio <= at_most
    has_target = target not in ("", "none")
    print(f"| {what} | {ours_ms:.1f} ms | {against} | {theirs_ms:.1f} ms | {shown} | {target} | "
          f"{verdict(met) if has_target else '-'} |")
    return None if met else f"{what}: {ours_ms:.1f} ms, {shown} against {against} (target {target})"


def limit_row(what, value, unit, target, met):
    """A figure with a bound of its own rather than a yardstick (a peak memory, a time)."""
    print(f"| {what} | {value:.1f} {unit} | | | | {target} | {verdict(met)} |")
    return None if met else f"{what}: {value:.1f} {unit} (target {target})"


def summary(missed):
    """The missed targets, one MISSED line each, after the table."""
    print()
    for line in missed:
        if line:
            print("MISSED " + line)
    if any(missed):
        print()
