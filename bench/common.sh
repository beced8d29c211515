# Shared settings and helpers of the benchmark scripts (sourced, not run).
#
# Environment:
#   VELLAMIR_BENCH_DIR  work folder for the generated trees (default /tmp/vellamir-bench)
#   VELLAMIR_CLI        the vellamir-cli to measure (default build-bench/src/cli/vellamir-cli)
#   BENCH_SCALE         full (default) or quick (a tenth of the tree, for a try-out)
#   BENCH_RUNS          counted runs per command (default 5)

set -euo pipefail

BENCH_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BENCH_REPO=$(dirname "$BENCH_HERE")
BENCH_DIR=${VELLAMIR_BENCH_DIR:-/tmp/vellamir-bench}
CLI=${VELLAMIR_CLI:-$BENCH_REPO/build-bench/src/cli/vellamir-cli}
RUNS=${BENCH_RUNS:-5}
SCALE=${BENCH_SCALE:-full}
RESULTS=$BENCH_DIR/results.jsonl

# The folders a scan never reads; the other tools are told to skip them too,
# so every tool covers the same entries.
NEVER_SYNCED=(Library Temp Logs obj .vs .git .utmp)
RSYNC_EXCLUDES=""
for name in "${NEVER_SYNCED[@]}"; do RSYNC_EXCLUDES+=" --exclude=/$name/"; done

case "$SCALE" in
  full)  PROJECT_ARGS=(--folders 5000 --assets 50000 --large 300 --total-size 2.5G --library-files 60000)
         PROJECT_GB=2.5 ;;
  quick) PROJECT_ARGS=(--folders 500 --assets 5000 --large 30 --total-size 250M --library-files 6000)
         PROJECT_GB=0.25 ;;
  *) echo "BENCH_SCALE must be full or quick" >&2; exit 2 ;;
esac

die() { echo "$*" >&2; exit 1; }

require_tools() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || die "needs $tool (apt-get install $tool)"; done
  [ -x "$CLI" ] || die "no vellamir-cli at $CLI: build it (see bench/README.md) or set VELLAMIR_CLI"
}

# Refuses to start when the work folder's disk has less than $1 GB free.
require_space_gb() {
  mkdir -p "$BENCH_DIR"
  local free_kb
  free_kb=$(df -Pk "$BENCH_DIR" | awk 'NR==2 {print $4}')
  df -h "$BENCH_DIR"
  if [ "$free_kb" -lt $(( ${1%.*} * 1024 * 1024 + 1024 * 1024 )) ]; then
    die "need about $1 GB free below $BENCH_DIR"
  fi
}

# ensure_project NAME GENERATOR_ARGS...: $BENCH_DIR/NAME/src made by the
# generator, made again only when the arguments changed.
ensure_project() {
  local name=$1; shift
  local dir=$BENCH_DIR/$name stamp="$*"
  if [ -d "$dir/src" ] && [ "$(cat "$dir/stamp" 2>/dev/null)" = "$stamp" ]; then return; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  echo "generating $dir/src ($stamp)"
  python3 "$BENCH_HERE/gen_project.py" "$dir/src" "$@"
  echo "$stamp" > "$dir/stamp"
}

# ensure_copy NAME: $BENCH_DIR/NAME/dst, an exact copy of src (times kept).
ensure_copy() {
  local dir=$BENCH_DIR/$1
  if [ -d "$dir/dst" ] && [ "$dir/dst.done" -nt "$dir/stamp" ]; then return; fi
  rm -rf "$dir/dst"
  echo "copying $dir/src to $dir/dst"
  cp -a "$dir/src" "$dir/dst"
  touch "$dir/dst.done"
}

# The top-level entries a mirror covers: the scope folders and root files.
scope_entries() {
  local src=$1 entry
  for entry in "$src"/Assets "$src"/Packages "$src"/ProjectSettings; do
    [ -e "$entry" ] && printf '%q ' "$entry"
  done
  find "$src" -mindepth 1 -maxdepth 1 -type f -printf '%p\0' | sort -z |
    while IFS= read -r -d '' entry; do printf '%q ' "$entry"; done
}

# `vellamir-cli scan SRC DST [OPTIONS]` once the subcommand exists, else
# the core command (which takes no options here).
scan_command() {
  local src=$1 dst=$2
  shift 2
  if "$CLI" help 2>/dev/null | grep -q 'vellamir-cli scan'; then
    printf '%q scan %q %q' "$CLI" "$src" "$dst"
    [ $# -eq 0 ] || printf ' %q' "$@"
  else
    local args
    args=$(python3 -c 'import json,sys; print(json.dumps({"source": sys.argv[1], "target": sys.argv[2],
      "scope": {"folders": ["Assets", "Packages", "ProjectSettings"], "includeRootFiles": True},
      "opId": 1, "threads": None}))' "$src" "$dst")
    printf '%q call scan %q' "$CLI" "$args"
  fi
}

has_sync_command() { "$CLI" help 2>/dev/null | grep -q 'vellamir-cli sync'; }

# Cold-cache runs: the page cache is dropped before each run (needs root).
# Prints why not and returns 1 when that cannot be done here.
DROP_CACHES="sync && echo 3 > /proc/sys/vm/drop_caches"
can_drop_caches() {
  if [ "${BENCH_COLD:-1}" = 0 ]; then
    echo "cold-cache rows skipped: BENCH_COLD=0"
    return 1
  fi
  if ! ( echo 3 > /proc/sys/vm/drop_caches ) 2>/dev/null; then
    echo "cold-cache rows skipped: cannot write /proc/sys/vm/drop_caches (needs root outside a container)"
    return 1
  fi
}

measure() { python3 "$BENCH_HERE/measure.py" --runs "$RUNS" --results "$RESULTS" --log "$BENCH_DIR/errors.log" "$@"; }

machine_line() {
  echo "machine: $(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'))," \
       "$(free -g | awk '/Mem:/ {print $2}') GB memory, $(findmnt -n -o FSTYPE -T "$BENCH_DIR") at $BENCH_DIR," \
       "kernel $(uname -r); $(date -u '+%Y-%m-%d %H:%M UTC'); scale $SCALE; load average $(cut -d" " -f1-3 /proc/loadavg)"
}
