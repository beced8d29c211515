#!/bin/bash
# Smoke test of the real window under a virtual X server.
#
#   smoke_test.sh VELLAMIR_BINARY ARTIFACTS_DIR
#
# Starts vellamir with its smoke hook (VELLAMIR_SMOKE_REPORT) and checks:
# the window opens centred at 980 x 760 with the title "Vellamir", cannot be
# made smaller than 760 x 620 (GTK's own clamp and the minimum size it gives
# the window manager), the page has rendered (a screenshot in ARTIFACTS_DIR,
# not blank, showing the header text) in the theme of the stored hint, calls
# reach the core through the page's bridge, and the process exits with
# status 0 when the window is closed. Needs xvfb-run (xvfb, xauth) and xwininfo/xprop (x11-utils).
#
# Then the screenshot tour: every scenario "ui/window-tour/<screen>.tour.js"
# runs in a fresh app with its own settings folder, after its optional
# "<screen>.setup.sh" (run with bash; XDG_CONFIG_HOME and TOUR_FOLDERS, a
# folder for the projects it makes, are set). Each step's screenshot is
# saved in ARTIFACTS_DIR as window-<shot>.png and must not be blank. See
# window_tour_gtk.h for the scenario's form.
set -euo pipefail

if [[ "${1:-}" != "--inside-xvfb" ]]; then
  if [[ $# -ne 2 ]]; then
    echo "usage: $0 VELLAMIR_BINARY ARTIFACTS_DIR" >&2
    exit 2
  fi
  for tool in xvfb-run xwininfo xprop; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
  done
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside-xvfb "$@"
fi
shift
binary=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
app_pid=
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
check_eq() {  # name actual expected
  if [[ "$2" == "$3" ]]; then echo "ok: $1 = $2"; else fail "$1 is '$2', expected '$3'"; fi
}

report=$work/report.json
# The app's settings, theme hint and web view data stay in the test's folder.
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache
# Xvfb has no GPU: WebKit's DMA-BUF renderer would leave the window blank.
export WEBKIT_DISABLE_DMABUF_RENDERER=1
# A stored theme hint of "dark": the page must start dark.
mkdir -p "$XDG_CONFIG_HOME/de.corvatek.vellamir"
echo dark >"$XDG_CONFIG_HOME/de.corvatek.vellamir/theme-hint"
# A small project pair for a scan through the page bridge.
mkdir -p "$work/scan-source/Assets/Art" "$work/scan-target/Assets"
echo one >"$work/scan-source/Assets/Art/a.txt"
echo two >"$work/scan-source/Assets/b.txt"
echo old >"$work/scan-target/Assets/stale.txt"
VELLAMIR_SMOKE_REPORT=$report VELLAMIR_SMOKE_SCREENSHOT=$work/window.png \
  "$binary" >"$work/stdout.txt" 2>"$work/stderr.txt" &
app_pid=$!

# The window as the X server sees it, right after it appears (before the
# hook tries to shrink it).
# GTK also names a hidden leader window after the application: the main
# window is the one labelled "main".
main_window() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | awk '/"Vellamir"/ {print $1}'); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "main"'; then
      echo "$id"
      return 0
    fi
  done
  return 1
}
window_id=
for _ in $(seq 1 150); do
  if window_id=$(main_window); then break; fi
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
geometry=
[[ -n "$window_id" ]] && geometry=$(xwininfo -id "$window_id")
if [[ -z "$geometry" ]]; then
  cat "$work/stderr.txt" >&2
  fail "no window labelled main appeared"
  exit 1
fi
x_of() { sed -n "s/^ *$1: *//p" <<<"$geometry"; }
check_eq "X window width" "$(x_of Width)" 980
check_eq "X window height" "$(x_of Height)" 760
screen_width=$(xwininfo -root | sed -n 's/^ *Width: *//p')
screen_height=$(xwininfo -root | sed -n 's/^ *Height: *//p')
check_eq "X window left" "$(x_of 'Absolute upper-left X')" $(((screen_width - 980) / 2))
check_eq "X window top" "$(x_of 'Absolute upper-left Y')" $(((screen_height - 760) / 2))
hints=$(xprop -id "$window_id" WM_NORMAL_HINTS WM_CLASS)
if grep -q "program specified minimum size: 760 by 620" <<<"$hints"; then
  echo "ok: the window manager is told the minimum size 760 x 620"
else
  fail "the window manager is not told the minimum size 760 x 620: $hints"
fi

for _ in $(seq 1 300); do
  [[ -f "$report" ]] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.2
done
if [[ ! -f "$report" ]]; then
  cat "$work/stderr.txt" >&2
  fail "the app wrote no smoke report"
  exit 1
fi
cp "$report" "$artifacts/vellamir-window-report.json"
# The report is one level of "/json/pointer": value lines.
value() { grep -F "  \"$1\": " "$report" | head -n 1 | sed -E 's/^  "[^"]*": //; s/,$//; s/^"(.*)"$/\1/'; }

check_eq "page loaded" "$(value /loaded)" true
check_eq "window size" "$(value /size/width)x$(value /size/height)" 980x760
check_eq "size after shrinking to 100x100" \
  "$(value /afterShrinkTo100x100/width)x$(value /afterShrinkTo100x100/height)" 760x620
check_eq "title" "$(value /title)" Vellamir
check_eq "role" "$(value /role)" main
check_eq "resizable" "$(value /resizable)" true
check_eq "decorated" "$(value /decorated)" true
check_eq "visible" "$(value /visible)" true
check_eq "focused" "$(value /focused)" true
check_eq "transport" "$(value /page/transport)" webkit
check_eq "theme hint handed to the page, dark before settings load" \
  "$(value /page/themeHint) $(value /page/darkAtDocumentEnd)" "dark true"
check_eq "short command through the page bridge" "$(value /page/threadInfo/ok)" true
check_eq "blocking command through the page bridge" "$(value /page/inspectMissing/value/exists)" false
check_eq "refused operation" "$(value /page/refused/value)" 'The operation `window.close` is not allowed.'
check_eq "scan through the page bridge" "$(value /page/scan/ok)" true
check_eq "scan events, all of this scan" "$(value /page/scan/names) $(value /page/scan/ownOpId)" "scan-progress true"
check_eq "first and last scan event before the answer" \
  "$(value /page/scan/firstPhase)..$(value /page/scan/lastPhase)" source..compare
check_eq "page confirm shown as a native OK/Cancel box" \
  "$(value /prompts/0/text) $(value /prompts/0/question) $(value /prompts/0/modal)" "Vellamir smoke: confirm true true"
check_eq "page confirm answered OK" "$(value /page/confirmAnswer)" true
check_eq "page alert shown as a native message box" \
  "$(value /prompts/1/title): $(value /prompts/1/text) $(value /prompts/1/question)" "Vellamir: Vellamir smoke: alert false"
check_eq "page alert returned" "$(value /page/alertReturned)" true
check_eq "navigation away refused" "$(value /page/stayedAfterNavigation)" true
check_eq "document title" "$(value /page/title)" Vellamir
grep -q "Mirror the parts of a Unity project that matter" <<<"$(value /page/text)" ||
  fail "the header's subtitle is not on the page: $(value /page/text)"

check_eq "screenshot saved" "$(value /screenshot/saved)" true
colours=$(value /screenshot/colours)
if [[ "$colours" =~ ^[0-9]+$ ]] && ((colours >= 50)); then
  echo "ok: screenshot has $colours colours"
else
  fail "the screenshot looks blank ($colours colours)"
fi
cp "$work/window.png" "$artifacts/vellamir-window.png"
echo "screenshot: $artifacts/vellamir-window.png"

# The window as the X server sees it after the shrink attempt.
geometry=$(xwininfo -id "$window_id")
check_eq "X window after shrinking" "$(x_of Width)x$(x_of Height)" 760x620

# Close the window as a click on its close button would; the process ends.
touch "$report.close"
status=
for _ in $(seq 1 100); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    set +e
    wait "$app_pid"
    status=$?
    set -e
    app_pid=
    break
  fi
  sleep 0.2
done
check_eq "exit status after closing the window" "${status:-still running}" 0

# ---- The screenshot tour ------------------------------------------------------
tour_dir=$(cd "$(dirname "$0")/../../ui/window-tour" && pwd)
run_scenario() {  # scenario file
  local scenario=$1 name home status
  name=$(basename "$scenario" .tour.js)
  home=$work/tour-$name
  mkdir -p "$home/config/de.corvatek.vellamir" "$home/folders"
  set +e
  (
    export XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache TOUR_FOLDERS=$home/folders
    if [[ -f "$tour_dir/$name.setup.sh" ]]; then bash "$tour_dir/$name.setup.sh" || exit 3; fi
    VELLAMIR_SMOKE_TOUR=$scenario VELLAMIR_SMOKE_REPORT=$home/report.json VELLAMIR_SMOKE_SCREENSHOT=$artifacts \
      timeout 150 "$binary" >"$home/stdout.txt" 2>"$home/stderr.txt"
  )
  status=$?
  set -e
  report=$home/report.json
  if [[ ! -f "$report" ]]; then
    cat "$home/stderr.txt" >&2
    fail "tour $name: no report (exit status $status)"
    return
  fi
  check_eq "tour $name: exit status" "$status" 0
  local count i shot colours error
  count=$(value /stepCount || true)
  [[ "$count" =~ ^[1-9][0-9]*$ ]] || fail "tour $name: no step ran"
  for ((i = 0; i < ${count:-0}; i++)); do
    shot=$(value "/steps/$i/shot" || true)
    error=$(value "/steps/$i/error" || true)
    if [[ -n "$error" ]]; then
      fail "tour $name: step $shot failed: $error"
      continue
    fi
    colours=$(value "/steps/$i/colours" || true)
    if [[ "$(value "/steps/$i/saved" || true)" == true && "$colours" =~ ^[0-9]+$ ]] && ((colours >= 50)); then
      echo "ok: tour $name: $artifacts/window-$shot.png ($colours colours)"
    else
      fail "tour $name: the screenshot $shot is missing or blank ($colours colours)"
    fi
  done
}
for scenario in "$tour_dir"/*.tour.js; do
  [[ -f "$scenario" ]] && run_scenario "$scenario"
done

if ((failures > 0)); then
  echo "--- stderr of vellamir ---" >&2
  cat "$work/stderr.txt" >&2
  exit 1
fi
echo "window smoke test passed"
