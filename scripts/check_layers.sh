#!/usr/bin/env bash
# Checks the layer rules of the C++ sources (the test suite runs it):
#  - a file under src/ includes only its own folder and the folders of lower
#    layers, in the order listed between the "layers" marks of
#    docs/architecture.md; src/testing only from tests;
#  - only the platform layer (src/fsutil), the window shell (src/shell) and
#    the tests' own platform helpers (src/testing) include system headers or
#    name errno and its codes; everything else asks OsError for a kind.
# Prints every offending line and fails when there is one.
#   scripts/check_layers.sh [ROOT]
set -euo pipefail

ROOT="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$ROOT"

# Layer ranks from the architecture notes: 1 for the top layer.
declare -A rank=()
n=0
while IFS= read -r line; do
  n=$((n + 1))
  for folder in $(grep -o '`src/[a-z_]*`' <<<"$line" | tr -d '`'); do
    rank[${folder#src/}]=$n
  done
done < <(sed -n '/<!-- layers -->/,/<!-- \/layers -->/p' docs/architecture.md | grep '`src/')
if [ "${#rank[@]}" -eq 0 ]; then
  echo "check_layers: no layer list between <!-- layers --> and <!-- /layers --> in docs/architecture.md" >&2
  exit 2
fi

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

mapfile -t files < <(git ls-files --cached --others --exclude-standard -- 'src/*.cpp' 'src/*.h' 'src/*.h.in')
for folder in $(printf '%s\n' "${files[@]}" | cut -d/ -f2 | sort -u); do
  if [ "$folder" != testing ] && [ -z "${rank[$folder]:-}" ]; then
    fail "src/$folder: not in the layer list of docs/architecture.md"
  fi
done

for file in "${files[@]}"; do
  folder=$(cut -d/ -f2 <<<"$file")
  is_test=false
  case "$file" in *_test.cpp | *_test_util.h | src/testing/*) is_test=true ;; esac
  while IFS=: read -r number included; do
    [ -n "$included" ] || continue
    target=${included%%/*}
    [ "$target" = "$folder" ] && continue
    if [ "$target" = testing ]; then
      $is_test || fail "$file:$number: includes $included; src/testing is for tests only"
      continue
    fi
    [ -n "${rank[$target]:-}" ] || continue
    own=${rank[$folder]:-}
    [ "$folder" = testing ] && own=$((rank[fsutil] - 1))
    [ -n "$own" ] || continue  # a folder outside the list, reported above
    if [ "${rank[$target]}" -le "$own" ]; then
      fail "$file:$number: includes $included, which is not below src/$folder"
    fi
  done < <(grep -n '^#include "[a-z_]*/' "$file" | sed 's/^\([0-9]*\):#include "\([^"]*\)".*/\1:\2/')
done

# System headers and errno codes: the platform layer's business.
system_headers='unistd|fcntl|dirent|errno|cerrno|pthread|signal|spawn|poll|termios|sched|dlfcn|pwd|grp|netdb|utime|glob|fnmatch|semaphore|strings|libgen|ftw|mntent|sys/[a-z_]+|linux/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+|windows|winbase|io|direct'
errno_names='errno|E(PERM|NOENT|SRCH|INTR|IO|NXIO|2BIG|NOEXEC|BADF|CHILD|AGAIN|NOMEM|ACCES|FAULT|BUSY|EXIST|XDEV|NODEV|NOTDIR|ISDIR|INVAL|NFILE|MFILE|NOTTY|TXTBSY|FBIG|NOSPC|SPIPE|ROFS|MLINK|PIPE|DOM|RANGE|DEADLK|NAMETOOLONG|NOLCK|NOSYS|NOTEMPTY|LOOP|WOULDBLOCK|NODATA|NOTSUP|OPNOTSUPP|DQUOT|STALE|TIMEDOUT|CONNREFUSED|CONNRESET|OVERFLOW|ILSEQ|CANCELED|NOMEDIUM|REMOTEIO)'
for file in "${files[@]}"; do
  case "$file" in src/fsutil/* | src/shell/* | src/testing/*) continue ;; esac
  while IFS= read -r hit; do
    fail "$file:$hit: a system header; only src/fsutil talks to the system"
  done < <(grep -nE "^#include <($system_headers)\.h>|^#include <cerrno>" "$file" | cut -d: -f1)
  while IFS= read -r hit; do
    fail "$file:$hit: names errno or one of its codes; ask fs::OsError for the kind instead"
  done < <(grep -nwE "$errno_names" "$file" | cut -d: -f1)
done

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures problem(s); the rules are in docs/architecture.md" >&2
  exit 1
fi
echo "check_layers: ${#files[@]} files follow the layer rules"
