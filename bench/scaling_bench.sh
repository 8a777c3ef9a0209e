#!/bin/bash
# Threads against processes, side by side in each round: the 9999-run example job with
# #threads 8, eight one-thread copies of it at once, and one copy alone; medians of wall
# seconds, the throughput of the threads as a share of the processes' (8 jobs in the time of
# the eight copies against 1 job in the time of the threads), and the speed-up over one
# thread. Compare two builds by running it on each in turn.
#
#   bench/scaling_bench.sh [BUILD_DIR [ROUNDS [THREADS]]]
#
# BUILD_DIR defaults to build, ROUNDS to 7, THREADS to 8.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
rounds=${2:-7}
threads=${3:-8}
case $build in /*) ;; *) build=$here/$build ;; esac
program=$build/kelvora
job=$here/examples/2afc_bootstrap.job
if [ ! -x "$program" ]; then
  echo "scaling_bench: no program at $program (build it first)" >&2
  exit 2
fi

now() { date +%s%N; }
run() { "$program" -e '#runs 9999' -e "#threads $1" -o /dev/null "$job" 2>/dev/null; }

for _ in $(seq "$rounds"); do
  start=$(now); run "$threads"; echo "threads $(( $(now) - start ))"
  start=$(now)
  for _ in $(seq "$threads"); do run 1 & done
  wait
  echo "processes $(( $(now) - start ))"
  start=$(now); run 1; echo "one $(( $(now) - start ))"
done | THREADS=$threads python3 -c '
import collections, os, statistics, sys
times = collections.defaultdict(list)
for line in sys.stdin:
    kind, ns = line.split()
    times[kind].append(int(ns) / 1e9)
m = {kind: statistics.median(v) for kind, v in times.items()}
n = int(os.environ["THREADS"])
print("#threads %d: %.3f s; %d processes at once: %.3f s; one thread: %.3f s" %
      (n, m["threads"], n, m["processes"], m["one"]))
print("throughput of the threads / of the processes: %.3f; speed-up over one thread: %.2f" %
      (m["processes"] / (n * m["threads"]), m["one"] / m["threads"]))'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
