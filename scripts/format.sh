#!/usr/bin/env bash
# Formats the C++ sources (clang-format, .clang-format) and the interface's
# sources (Prettier, ui/.prettierrc.json). With --check it changes nothing and
# fails, naming the files, when one is not formatted.
#   scripts/format.sh          format everything in place
#   scripts/format.sh --check  check only (the test command runs this)
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
mode=fix
[ "${1:-}" = "--check" ] && mode=check

CLANG_FORMAT="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}"
mapfile -t cpp_files < <(git ls-files -- 'src/*.cpp' 'src/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h')

status=0
if [ "$mode" = check ]; then
  "$CLANG_FORMAT" --dry-run --Werror "${cpp_files[@]}" || status=1
  (cd ui && npx --no-install prettier --check --log-level warn .) || status=1
  [ "$status" -eq 0 ] || echo "Not formatted: run scripts/format.sh" >&2
else
  "$CLANG_FORMAT" -i "${cpp_files[@]}"
  (cd ui && npx --no-install prettier --write --log-level warn .)
fi
exit "$status"
