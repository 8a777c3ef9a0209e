#!/usr/bin/env python3
"""Share of a job's time inside the objective and the shape functions, from perf samples.

    perf record -e cpu-clock -F 1000 --call-graph dwarf,8192 -o job.perf \\
      taskset -c 0 build/kelvora_bench --benchmark_filter='Job/runs:999/blocks:0' \\
      --benchmark_min_time=3
    bench/perf_share.py job.perf

Counts the samples whose call chain passes mexFunction; of those, the ones with the
objective (kelvora::NegLogPosterior, or kelvora::SearchObjective where the compiler inlined
it there) in the chain are the objective's, the others with a shape function (Vek...) in it
the shapes'. The rest are listed by the function they were taken in.
"""
import collections
import subprocess
import sys

OBJECTIVE = ("kelvora::NegLogPosterior", "kelvora::SearchObjective")


def stacks(path):
    text = subprocess.run(["perf", "script", "-i", path, "-F", "ip,sym"],
                          capture_output=True, text=True, check=True).stdout
    frames = []
    for line in text.split("\n"):
        if not line.strip():
            if frames:
                yield frames
            frames = []
            continue
        parts = line.strip().split(None, 1)
        frames.append(parts[1] if len(parts) > 1 else "?")
    if frames:
        yield frames


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: perf_share.py PERF_DATA")
    total = objective = shapes = 0
    rest = collections.Counter()
    for frames in stacks(sys.argv[1]):
        if not any("mexFunction" in f for f in frames):
            continue
        total += 1
        if any(f.startswith(OBJECTIVE) for f in frames):
            objective += 1
        elif any(f.startswith("kelvora::Vek") for f in frames):
            shapes += 1
        else:
            rest[frames[0]] += 1
    if total == 0:
        sys.exit("no samples under mexFunction")
    print("samples in mexFunction: %d" % total)
    print("objective:              %.1f%%" % (100.0 * objective / total))
    print("shapes outside it:      %.1f%%" % (100.0 * shapes / total))
    print("together:               %.1f%%" % (100.0 * (objective + shapes) / total))
    print("the rest, by function:")
    for name, count in rest.most_common(12):
        print("  %5.1f%%  %s" % (100.0 * count / total, name[:100]))


if __name__ == "__main__":
    main()
