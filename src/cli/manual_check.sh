#!/bin/sh
# Writes both manual pages and reads them with man as a user would: any
# warning from the formatter fails. Then checks that vellamir-cli(1) names
# exactly the options `vellamir-cli help` names.
#
#   manual_check.sh VELLAMIR_MANUAL VELLAMIR_CLI OUT_DIR
set -eu

manual=$1
cli=$2
out=$3
if ! command -v man >/dev/null 2>&1; then
  echo "manual check: man is not installed (scripts/setup.sh installs man-db)" >&2
  exit 1
fi
rm -rf "$out"
mkdir -p "$out"
problems=0
for page in vellamir vellamir-cli; do
  "$manual" "$page" "$out/$page.1"
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$out/$page.1" >"$out/$page.txt" 2>"$out/$page.warnings"; then
    echo "manual check: man could not show $page.1" >&2
    problems=$((problems + 1))
  fi
  if [ -s "$out/$page.warnings" ]; then
    echo "manual check: man warns about $page.1:" >&2
    cat "$out/$page.warnings" >&2
    problems=$((problems + 1))
  fi
  [ -s "$out/$page.txt" ] || { echo "manual check: $page.1 shows nothing" >&2; problems=$((problems + 1)); }
done

# The formatter may show a minus sign as U+2212; an option is typed with "-".
options() { sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g' | grep -o -- '--[a-z][a-z-]*' | sort -u; }
"$cli" help | options >"$out/help-options.txt"
options <"$out/vellamir-cli.txt" >"$out/man-options.txt"
if ! diff -u "$out/help-options.txt" "$out/man-options.txt" >"$out/options.diff"; then
  echo "manual check: the options of help and vellamir-cli(1) differ:" >&2
  cat "$out/options.diff" >&2
  problems=$((problems + 1))
fi
[ -s "$out/help-options.txt" ] || { echo "manual check: help names no option" >&2; problems=$((problems + 1)); }

if [ "$problems" -gt 0 ]; then exit 1; fi
echo "manual check: ok ($(wc -l <"$out/help-options.txt") options)"
