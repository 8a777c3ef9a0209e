#!/bin/sh
# The whole process through the command-line program: wall time, processor time and peak
# resident size of one job, as medians over several runs on one core.
#
#   bench/cli_bench.sh [BUILD_DIR [REPEATS [JOB]]]
#
# BUILD_DIR defaults to build, REPEATS to 11, JOB to examples/2afc_bootstrap.job (the
# self-test data, Weibull 2AFC, 999 runs, a fixed seed). Needs /usr/bin/time (Debian: time).
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
repeats=${2:-11}
job=${3:-$here/examples/2afc_bootstrap.job}
case $build in /*) ;; *) build=$here/$build ;; esac
program=$build/kelvora

if [ ! -x "$program" ]; then
  echo "cli_bench: no program at $program (build it first)" >&2
  exit 2
fi
if [ ! -x /usr/bin/time ]; then
  echo "cli_bench: /usr/bin/time is missing (apt-get install time)" >&2
  exit 2
fi
core=""
if command -v taskset >/dev/null 2>&1; then core="taskset -c 0"; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

i=0
while [ "$i" -lt "$repeats" ]; do
  start=$(date +%s%N)
  # %U %S: processor seconds; %M: peak resident set in KiB.
  $core /usr/bin/time -o "$scratch/usage" -f "%U %S %M" \
    "$program" -o /dev/null "$job" 2>"$scratch/console"
  end=$(date +%s%N)
  read -r user sys rss <"$scratch/usage"
  echo "$(( (end - start) / 1000 )) $user $sys $rss" >>"$scratch/runs"
  i=$((i + 1))
done

# Median of column $1 of the runs.
median() {
  sort -n -k "$1,$1" "$scratch/runs" | awk -v c="$1" '{ v[NR] = $c }
    END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "job:            $job"
echo "runs:           $repeats"
echo "wall (median):  $(median 1 | awk '{ printf "%.3f s", $1 / 1e6 }')"
echo "user (median):  $(median 2) s"
echo "sys (median):   $(median 3) s"
echo "peak RSS (median): $(median 4 | awk '{ printf "%.1f MiB", $1 / 1024 }')"
