#!/bin/sh
# Tests the package's install helper (run as root by pkexec in real use)
# with real small .deb files and a stand-in apt-get that only records how
# it was called: what it refuses, what it hands to apt-get, and that it
# cleans up. The real package manager never runs.
#
#   install-update-test.sh HELPER
set -eu

helper=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
arch=$(dpkg --print-architecture)

# A stand-in apt-get first on PATH; $APT_EXIT sets its exit code.
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
{ echo "DEBIAN_FRONTEND=$DEBIAN_FRONTEND"; echo "$*"; } >"$APT_LOG"
last=""
for arg in "$@"; do last=$arg; done
cp "$last" "$APT_LOG.deb"
exit "${APT_EXIT:-0}"
STANDIN
chmod 755 "$work/bin/apt-get"

# make_deb NAME VERSION ARCH FILE
make_deb() {
  root="$work/root-$4"
  mkdir -p "$root/DEBIAN" "$root/usr/share/doc/$1"
  printf 'Package: %s\nVersion: %s\nArchitecture: %s\nMaintainer: Test <test@example.com>\nDescription: test\n' \
    "$1" "$2" "$3" >"$root/DEBIAN/control"
  echo "$1 $2" >"$root/usr/share/doc/$1/note"
  dpkg-deb --root-owner-group --build "$root" "$work/$4" >/dev/null
}
make_deb vellamir 0.2.0 "$arch" good.deb
make_deb vellamir-extras 0.2.0 "$arch" other-name.deb
make_deb vellamir 0.1.9 "$arch" old.deb
make_deb vellamir 0.2.0 all any-arch.deb
foreign=s390x
[ "$arch" = s390x ] && foreign=amd64
make_deb vellamir 0.2.0 "$foreign" foreign.deb
echo "not a package" >"$work/text.deb"

# expect NAME EXIT_CODE STDERR_TEXT FILE VERSION [APT_EXIT]
expect() {
  name=$1 code=$2 said=$3
  shift 3
  rm -f "$work/apt.log" "$work/apt.log.deb"
  set +e
  PATH="$work/bin:$PATH" APT_LOG="$work/apt.log" APT_EXIT="${3:-0}" "$helper" "$1" "$2" 2>"$work/stderr" >/dev/null
  got=$?
  set -e
  if [ "$got" -ne "$code" ]; then
    echo "FAIL $name: exit $got, expected $code ($(cat "$work/stderr"))"
    failures=$((failures + 1))
  elif [ -n "$said" ] && ! grep -qF "$said" "$work/stderr"; then
    echo "FAIL $name: said '$(cat "$work/stderr")', expected '$said'"
    failures=$((failures + 1))
  elif [ "$code" -eq 2 ] && [ -e "$work/apt.log" ]; then
    echo "FAIL $name: apt-get ran although the package was refused"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

expect "installs the right package" 0 "" "$work/good.deb" 0.2.0
if ! grep -qx "DEBIAN_FRONTEND=noninteractive" "$work/apt.log" ||
  ! grep -q "^install -y --no-install-recommends /tmp/vellamir-install-update\.[A-Za-z0-9]*/vellamir\.deb$" "$work/apt.log"; then
  echo "FAIL apt-get was called as: $(cat "$work/apt.log")"
  failures=$((failures + 1))
fi
cmp -s "$work/good.deb" "$work/apt.log.deb" || { echo "FAIL apt-get was given another file"; failures=$((failures + 1)); }
copy_dir=$(sed -n 's|^install .* \(/tmp/vellamir-install-update\.[A-Za-z0-9]*\)/vellamir\.deb$|\1|p' "$work/apt.log")
[ -n "$copy_dir" ] && [ ! -e "$copy_dir" ] || { echo "FAIL the copy was not removed: $copy_dir"; failures=$((failures + 1)); }

expect "an architecture-independent package" 0 "" "$work/any-arch.deb" 0.2.0
expect "another package" 2 "the package is vellamir-extras 0.2.0, not vellamir 0.2.0" "$work/other-name.deb" 0.2.0
expect "another version" 2 "the package is vellamir 0.1.9, not vellamir 0.2.0" "$work/old.deb" 0.2.0
expect "another architecture" 2 "the package is for $foreign, not for $arch" "$work/foreign.deb" 0.2.0
expect "not a package" 2 "is not a Debian package" "$work/text.deb" 0.2.0
expect "a relative path" 2 "is not the absolute path of a .deb file" "good.deb" 0.2.0
expect "no .deb name" 2 "is not the absolute path of a .deb file" "$work/bin/apt-get" 0.2.0
expect "a missing file" 2 "is not a file" "$work/missing.deb" 0.2.0
expect "apt-get fails" 100 "" "$work/good.deb" 0.2.0 100
expect "no version" 2 "expected the package file and its version" "$work/good.deb" ""

if [ "$failures" -gt 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
