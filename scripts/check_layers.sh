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

# One grep over every file: "path:line:included path".
while IFS=: read -r file number included; do
  folder=${file#src/}
  folder=${folder%%/*}
  target=${included%%/*}
  [ "$target" = "$folder" ] && continue
  if [ "$target" = testing ]; then
    case "$file" in *_test.cpp | *_test_util.h | src/testing/*) ;;
    *) fail "$file:$number: includes $included; src/testing is for tests only" ;;
    esac
    continue
  fi
  [ -n "${rank[$target]:-}" ] || continue
  own=${rank[$folder]:-}
  [ "$folder" = testing ] && own=$((rank[fsutil] - 1))
  [ -n "$own" ] || continue  # a folder outside the list, reported above
  if [ "${rank[$target]}" -le "$own" ]; then
    fail "$file:$number: includes $included, which is not below src/$folder"
  fi
done < <(grep -Hn '^#include "[a-z_]*/' "${files[@]}" | sed 's/^\([^:]*\):\([0-9]*\):#include "\([^"]*\)".*/\1:\2:\3/')

# System headers and errno codes: the platform layer's business.
system_headers='unistd|fcntl|dirent|errno|cerrno|pthread|signal|spawn|poll|termios|sched|dlfcn|pwd|grp|netdb|utime|glob|fnmatch|semaphore|strings|libgen|ftw|mntent|sys/[a-z_]+|linux/[a-z_]+|netinet/[a-z_]+|arpa/[a-z_]+|windows|winbase|io|direct'
errno_names='errno|E(PERM|NOENT|SRCH|INTR|IO|NXIO|2BIG|NOEXEC|BADF|CHILD|AGAIN|NOMEM|ACCES|FAULT|BUSY|EXIST|XDEV|NODEV|NOTDIR|ISDIR|INVAL|NFILE|MFILE|NOTTY|TXTBSY|FBIG|NOSPC|SPIPE|ROFS|MLINK|PIPE|DOM|RANGE|DEADLK|NAMETOOLONG|NOLCK|NOSYS|NOTEMPTY|LOOP|WOULDBLOCK|NODATA|NOTSUP|OPNOTSUPP|DQUOT|STALE|TIMEDOUT|CONNREFUSED|CONNRESET|OVERFLOW|ILSEQ|CANCELED|NOMEDIUM|REMOTEIO)'
mapfile -t above < <(printf '%s\n' "${files[@]}" | grep -v '^src/\(fsutil\|shell\|testing\)/')
if [ "${#above[@]}" -gt 0 ]; then
  while IFS=: read -r file number _; do
    fail "$file:$number: a system header; only src/fsutil talks to the system"
  done < <(grep -HnE "^#include <(($system_headers)\.h|cerrno)>" "${above[@]}")
  while IFS=: read -r file number _; do
    fail "$file:$number: names errno or one of its codes; ask fs::OsError for the kind instead"
  done < <(grep -HnwE "$errno_names" "${above[@]}")
fi

if [ "$failures" -gt 0 ]; then
  echo "check_layers: $failures problem(s); the rules are in docs/architecture.md" >&2
  exit 1
fi
echo "check_layers: ${#files[@]} files follow the layer rules"
