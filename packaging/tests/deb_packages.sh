#!/usr/bin/env bash
# The Debian packages as cpack makes them from this build: their names, versions and computed
# dependencies, exactly the expected files, and the programs they install, extracted into a
# temporary root: the packaged command-line program gives the build's results on an
# installed example, and the packaged Octave module the same bits as the packaged program.
#   deb_packages.sh CPACK BUILD_DIR SOURCE_DIR VERSION PROGRAM [OCTAVE_CLI]
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4 program=$5 octave=${6:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "deb_packages: $*"; exit 1; }

if ! "$cpack" -G DEB -B "$tmp/out" --config "$build/CPackConfig.cmake" >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  fail "cpack -G DEB failed"
fi
arch=$(dpkg --print-architecture)

# check_package NAME DEPENDENCY FILE...: the package exists with this version, its
# dependencies name DEPENDENCY and libc6 (found by dpkg-shlibdeps), and it holds exactly FILE...
# (regular files, and links as "PATH -> TARGET").
check_package() {
  local name=$1 dependency=$2
  shift 2
  local deb=$tmp/out/${name}_${version}_${arch}.deb
  [ -f "$deb" ] || fail "$deb was not made (made: $(ls "$tmp/out"))"
  [ "$(dpkg-deb -f "$deb" Package)" = "$name" ] || fail "$deb: wrong Package field"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$deb: Version is not $version"
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for d in "$dependency" libc6; do
    grep -qE "(^|, )$d( |,|\$)" <<<"$depends" || fail "$name: Depends \"$depends\" lacks $d"
  done
  local listed expected
  listed=$(dpkg-deb -c "$deb" |
           awk '$1 ~ /^-/ { print $NF } $1 ~ /^l/ { print $(NF - 2), "->", $NF }' | sort)
  expected=$(printf '%s\n' "$@" | sort)
  if [ "$listed" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$listed") || true
    fail "$name: the files differ from the expected ones (< expected, > packaged)"
  fi
  dpkg -x "$deb" "$tmp/root"
  check_copyright "$tmp/root/usr/share/doc/$name/copyright"
}

# Debian's copyright file, in its machine-readable form: every file under BSD-3-Clause,
# the licence's text given in full.
check_copyright() {
  local file=$1
  [ -f "$file" ] || fail "$file is missing"
  grep -qx "Files: \*" "$file" || fail "$file: no \"Files: *\" paragraph"
  grep -qx "Copyright: 2026 the kelvora developers" "$file" || fail "$file: wrong Copyright"
  [ "$(grep -c '^License: BSD-3-Clause$' "$file")" = 2 ] ||
    fail "$file: the files' licence and its text are not both BSD-3-Clause"
  grep -q "Neither the name of the copyright holder" "$file" || fail "$file: no licence text"
}

examples=()
while IFS= read -r f; do
  examples+=("./usr/share/kelvora/examples/$f")
done < <(cd "$source/examples" && find . -type f -printf '%P\n')
docs=(./usr/share/doc/kelvora/README.md ./usr/share/doc/kelvora/COPYING
      ./usr/share/doc/kelvora/copyright)
for f in "$source"/docs/*.md; do docs+=("./usr/share/doc/kelvora/${f##*/}"); done
check_package kelvora libstdc\\+\\+6 ./usr/bin/kelvora ./usr/share/man/man1/kelvora.1 \
  "${examples[@]}" "${docs[@]}"

# The installed program on an installed example: the build's results to the last bit, and
# the estimate of the engine's self-test reference fit.
job=$tmp/root/usr/share/kelvora/examples/2afc_bootstrap.job
bits=(-e '#write_format %.17g' -e '#verbose false')
"$tmp/root/usr/bin/kelvora" "${bits[@]}" -o "$tmp/packaged.txt" "$job" ||
  fail "the packaged kelvora failed on $job"
"$program" "${bits[@]}" -o "$tmp/built.txt" "$source/examples/2afc_bootstrap.job"
cmp -s "$tmp/packaged.txt" "$tmp/built.txt" ||
  fail "the packaged kelvora gives other results than the build's on 2afc_bootstrap.job"
est=$(awk '/^#est$/ { getline; printf "%.6g %.6g %.6g %.6g", $1, $2, $3, $4 }' "$tmp/packaged.txt")
[ "$est" = "3.06939 4.01242 0.5 0" ] || fail "packaged kelvora: est is \"$est\""
grep -qF "/usr/share/kelvora/examples/2afc_bootstrap.job" "$tmp/root/usr/share/man/man1/kelvora.1" ||
  fail "the packaged manual page does not name the installed examples"

if [ -n "$octave" ]; then
  scripts=()
  for f in "$source"/mex/*.m; do scripts+=("./usr/share/kelvora/octave/${f##*/}"); done
  for f in "$source"/mex/private/*.m; do scripts+=("./usr/share/kelvora/octave/private/${f##*/}"); done
  check_package kelvora-octave octave ./usr/share/kelvora/octave/kelvora.mex \
    ./usr/share/kelvora/octave/kelvora_study_mex.mex "${scripts[@]}" \
    ./usr/share/doc/kelvora-octave/copyright \
    "./usr/share/octave/site/m/kelvora -> ../../../kelvora/octave"
  # Through the link in Octave's site folder, as Octave finds it when it starts.
  KELVORA_OCTAVE_DIR=$tmp/root/usr/share/octave/site/m/kelvora KELVORA_JOB=$job \
  KELVORA_RESULTS=$tmp/packaged.txt KELVORA_TESTS=$source/mex/tests \
    "$octave" --norc --quiet --no-history --eval '
      folder = getenv("KELVORA_OCTAVE_DIR");
      addpath(folder);
      addpath(getenv("KELVORA_TESTS"));
      where = which("kelvora");
      if isempty(where) || ! strcmp(where, canonicalize_file_name(fullfile(folder, "kelvora.mex")))
        error("kelvora resolves to \"%s\"", where);
      end
      prefs = [fileread(getenv("KELVORA_JOB")) sprintf("\n#write_format %%.17g\n#verbose false")];
      got = kv_results(prefs);
      want = kv_parse_results(fileread(getenv("KELVORA_RESULTS")));
      if ! isequal(sort(keys(got)), sort(keys(want)))
        error("results {%s}, expected {%s}", strjoin(sort(keys(got)), ", "), ...
              strjoin(sort(keys(want)), ", "));
      end
      names = keys(want);
      for k = 1:numel(names)
        kv_assert_bits(["packaged kelvora.mex: " names{k}], got(names{k}), want(names{k}));
      end' || fail "the packaged Octave module does not give the packaged program's results"
fi
echo "deb_packages: kelvora${octave:+ and kelvora-octave} $version ($arch) made, listed and run"
