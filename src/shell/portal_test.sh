#!/bin/sh
# Runs the desktop-portal tests of the window's dialogs on a session bus of
# their own, with the desktop portal started on it first.
#
#   portal_test.sh VELLAMIR_SHELL_GTK_TESTS   (under a display)
set -eu
if [ "${1:-}" != "--inside-bus" ]; then
  for tool in dbus-run-session gdbus; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
  done
  exec dbus-run-session -- "$0" --inside-bus "$@"
fi
shift
# Started as a desktop session starts it: on the first call.
errors=$(mktemp)
if ! gdbus call --session --timeout 30 --dest org.freedesktop.portal.Desktop \
  --object-path /org/freedesktop/portal/desktop --method org.freedesktop.DBus.Properties.Get \
  org.freedesktop.portal.FileChooser version >/dev/null 2>"$errors"; then
  echo "SKIP: no desktop portal could be started (xdg-desktop-portal, xdg-desktop-portal-gtk): $(cat "$errors")"
  rm -f "$errors"
  exit 77
fi
rm -f "$errors"
VELLAMIR_TEST_PORTAL=1 exec "$1" --gtest_filter='*DesktopPortal*'
