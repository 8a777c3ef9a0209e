#!/usr/bin/env bash
# Every artefact names the same release and the same licence: the version set in
# engine/version.h, as CMake read it (VERSION), the command-line program's --version, the R
# package's DESCRIPTION (in the sources and as installed), the Octave package's DESCRIPTION;
# BSD-3-Clause in COPYING, the R package's DESCRIPTION and LICENSE, the Octave package and
# the Python package's metadata. (The Debian packages' version and copyright file are checked
# by deb_packages, the Python wheel's metadata by the Python suite.)
#   package_metadata.sh SOURCE_DIR VERSION PROGRAM OCTAVE_PACKAGE [R_LIB]
set -euo pipefail
source=$1 version=$2 program=$3 octave_package=$4 r_lib=${5:-}

failures=0
fail() { echo "package_metadata: $*"; failures=$((failures + 1)); }
# field FILE NAME: the value of a "Name: value" line.
field() { sed -n "s/^$2: *//p" "$1" | head -n 1; }

header=$(sed -n 's/^#define KELVORA_VERSION "\(.*\)"$/\1/p' "$source/engine/version.h")
[ "$header" = "$version" ] || fail "engine/version.h says \"$header\", CMake \"$version\""
[ "$("$program" --version)" = "kelvora $version" ] ||
  fail "kelvora --version says \"$("$program" --version)\""

description=$source/r/DESCRIPTION
[ "$(field "$description" Version)" = "$version" ] ||
  fail "r/DESCRIPTION has Version \"$(field "$description" Version)\" (scripts/set-version $version)"
[ "$(field "$description" License)" = "BSD_3_clause + file LICENSE" ] ||
  fail "r/DESCRIPTION has License \"$(field "$description" License)\""
[ "$(field "$source/r/LICENSE" "COPYRIGHT HOLDER")" = "the kelvora developers" ] ||
  fail "r/LICENSE does not name the kelvora developers as COPYRIGHT HOLDER"
if [ -n "$r_lib" ]; then
  installed=$(field "$r_lib/kelvora/DESCRIPTION" Version)
  [ "$installed" = "$version" ] || fail "the installed R package is version \"$installed\""
fi

grep -qx "Copyright (c) 2026, the kelvora developers" "$source/COPYING" ||
  fail "COPYING lacks the copyright line"
grep -qx "BSD 3-Clause License" "$source/COPYING" || fail "COPYING is not the BSD 3-Clause License"

grep -qx 'license = "BSD-3-Clause"' "$source/pyproject.toml" ||
  fail "pyproject.toml does not give the licence BSD-3-Clause"
grep -qx 'dynamic = \["version"\]' "$source/pyproject.toml" &&
  grep -qx 'input = "engine/version.h"' "$source/pyproject.toml" ||
  fail "pyproject.toml does not take its version from engine/version.h"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if tar -xzf "$octave_package" -C "$tmp"; then
  octave_dir=$tmp/kelvora-$version
  [ "$(field "$octave_dir/DESCRIPTION" Version)" = "$version" ] ||
    fail "the Octave package's DESCRIPTION has Version \"$(field "$octave_dir/DESCRIPTION" Version)\""
  [ "$(field "$octave_dir/DESCRIPTION" License)" = "BSD-3-Clause" ] ||
    fail "the Octave package's DESCRIPTION has License \"$(field "$octave_dir/DESCRIPTION" License)\""
  cmp -s "$octave_dir/COPYING" "$source/COPYING" || fail "the Octave package's COPYING differs"
else
  fail "cannot unpack the Octave package $octave_package"
fi

[ $failures -eq 0 ] || exit 1
echo "package_metadata: kelvora $version, BSD-3-Clause, in every artefact"
