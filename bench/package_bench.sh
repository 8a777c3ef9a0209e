#!/usr/bin/env bash
# What installing takes: `pkg install` of the Octave package (it compiles the engine) with
# make run on 1 job, on 2 (a small CI machine) and on every core, and `cpack -G DEB` of an up-to-date build tree.
# Medians of wall seconds over several runs, measured side by side.
#
#   bench/package_bench.sh [BUILD_DIR [REPEATS]]
#
# BUILD_DIR (default build) must hold a complete build with kelvora.mex and the tarball
# (cmake --build BUILD_DIR). REPEATS defaults to 3.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
repeats=${2:-3}
case $build in /*) ;; *) build=$here/$build ;; esac
tarball=$(ls "$build"/kelvora-*.tar.gz 2>/dev/null | head -1)
[ -n "$tarball" ] || { echo "package_bench: no Octave package in $build (build it first)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

seconds() { local start end; start=$(date +%s%N); "$@" >/dev/null 2>&1; end=$(date +%s%N);
            awk -v ns=$((end - start)) 'BEGIN { printf "%.2f\n", ns / 1e9 }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# pkg install into a fresh prefix; make runs with nproc("overridable") jobs, which
# OMP_NUM_THREADS sets.
pkg_install() {
  rm -rf "$scratch/pkg" && mkdir "$scratch/pkg"
  OMP_NUM_THREADS=$1 octave-cli --norc --quiet --no-history --eval "
    pkg('prefix', '$scratch/pkg/share', '$scratch/pkg/arch');
    pkg('local_list', '$scratch/pkg/local'); pkg('global_list', '$scratch/pkg/global');
    pkg('install', '-local', '$tarball');"
}
counts=(1 2 "$(nproc)")
for ((i = 0; i < repeats; i++)); do
  for n in "${counts[@]}"; do seconds pkg_install "$n" >>"$scratch/jobs$n"; done
  seconds cpack -G DEB -B "$scratch/deb" --config "$build/CPackConfig.cmake" >>"$scratch/cpack"
done
serial=$(median <"$scratch/jobs1")
for n in "${counts[@]}"; do
  t=$(median <"$scratch/jobs$n")
  awk -v n="$n" -v t="$t" -v s="$serial" -v r="$repeats" \
    'BEGIN { printf "pkg install, make on %2d jobs: %6.2f s  (%.1fx of 1 job; median of %d)\n", n, t, s / t, r }'
done
echo "cpack -G DEB, up-to-date tree: $(median <"$scratch/cpack") s"
