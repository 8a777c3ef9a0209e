#!/usr/bin/env bash
# The manual page: groff formats it without a single warning, its version is the program's,
# and it describes every option that `kelvora --help`, `kelvora study --help`,
# `kelvora coverage --help` and `kelvora merge --help` list.
#   man_page.sh GROFF PAGE PROGRAM
set -euo pipefail
groff=$1 page=$2 program=$3

warnings=$("$groff" -man -Tutf8 -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  printf 'groff warns about %s:\n%s\n' "$page" "$warnings"
  exit 1
fi

# Wide lines without hyphenation, so that no option is broken across lines.
text=$("$groff" -man -Tascii -P-cbou -rLL=300n -rHY=0 "$page")
version=$("$program" --version)
if ! grep -qF "$version" <<<"$text"; then
  echo "the manual page is not that of \"$version\""
  exit 1
fi

# Every option that a help text lists must be described in its section of the page. Section
# headings are the lines that are not indented.
failed=0
checked=()
check_section() {
  local section=$1
  shift
  local described options missing=()
  described=$(awk -v want="$section" '/^[^ ]/ { inside = ($0 == want) } inside' <<<"$text")
  options=$("$program" "$@" --help | grep -oE '(^|[[:space:]])--?[a-zA-Z][a-zA-Z-]*' |
            tr -d ' \t' | sort -u)
  for option in $options; do
    grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|\$)" <<<"$described" || missing+=("$option")
  done
  if [ ${#missing[@]} -ne 0 ]; then
    echo "kelvora $* --help lists options that $section of the manual page does not describe: ${missing[*]}"
    failed=1
  fi
  checked+=("$section:" $options)
}
check_section OPTIONS
check_section STUDIES study
check_section "COVERAGE CHECKS" coverage
check_section "MERGING PARTS" merge
[ $failed -eq 0 ] || exit 1
echo "manual page: no warnings, $version, described: ${checked[*]}"
