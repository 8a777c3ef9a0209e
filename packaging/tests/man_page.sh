#!/usr/bin/env bash
# The manual page: groff formats it without a single warning, its version is the program's,
# and its OPTIONS describe every option that `kelvora --help` lists.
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

# Section headings are the lines that are not indented.
described=$(awk '/^[^ ]/ { inside = ($0 == "OPTIONS") } inside' <<<"$text")
missing=()
options=$("$program" --help | grep -oE '(^|[[:space:]])--?[a-zA-Z][a-zA-Z-]*' | tr -d ' \t' |
          sort -u)
for option in $options; do
  grep -qE -- "(^|[^a-zA-Z-])$option([^a-zA-Z-]|\$)" <<<"$described" || missing+=("$option")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "kelvora --help lists options that OPTIONS of the manual page does not describe: ${missing[*]}"
  exit 1
fi
echo "manual page: no warnings, $version, all of: $(echo $options)"
