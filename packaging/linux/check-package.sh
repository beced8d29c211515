#!/bin/sh
# Makes the .deb from a configured and built folder and checks it: the
# files it must hold (and the test bridge it must not), its dependencies,
# the desktop entry and AppStream validators, the manual pages as man shows
# them, and lintian without errors (nor any remark on the manual pages).
#
#   check-package.sh BUILD_DIR OUT_DIR
set -eu

build=$1
out=$2
app_id=de.corvatek.vellamir
problems=0
problem() {
  echo "package check: $*" >&2
  problems=$((problems + 1))
}

rm -rf "$out"
mkdir -p "$out"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
set -- "$out"/vellamir_*.deb
[ "$#" -eq 1 ] && [ -f "$1" ] || { echo "package check: cpack made no single vellamir_*.deb" >&2; exit 1; }
deb=$1
echo "package: $deb"

# Files: every path of the listing, without the leading "./".
dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$out/contents.txt"
expected="usr/bin/vellamir
usr/bin/vellamir-cli
usr/libexec/vellamir/install-update
usr/share/applications/$app_id.desktop
usr/share/metainfo/$app_id.metainfo.xml
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/polkit-1/actions/$app_id.install-update.policy
usr/share/doc/vellamir/copyright
usr/share/doc/vellamir/changelog.gz
usr/share/man/man1/vellamir.1.gz
usr/share/man/man1/vellamir-cli.1.gz"
for size in 16 24 32 48 64 128 256 512; do
  expected="$expected
usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
done
echo "$expected" | while read -r path; do
  grep -qx "$path" "$out/contents.txt" || echo "missing $path"
done >"$out/missing.txt"
[ -s "$out/missing.txt" ] && problem "$(cat "$out/missing.txt")"
grep -i 'test-bridge\|_test\|/include/\|\.a$' "$out/contents.txt" && problem "the package holds test or build files"

# Dependencies found from the shared libraries, and the privilege prompt.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for dependency in libwebkit2gtk-4.1 libgtk-3 libcurl libsodium libbrotli libtbb 'pkexec | policykit-1'; do
  case $depends in
    *"$dependency"*) ;;
    *) problem "Depends lacks $dependency" ;;
  esac
done

root="$out/root"
dpkg-deb -x "$deb" "$root"
# The test bridge's scripted services are never linked into the app.
grep -q '/api/test/' "$root/usr/bin/vellamir" && problem "usr/bin/vellamir contains the test bridge's routes"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || problem "desktop-file-validate failed"
appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  problem "appstreamcli validate failed"
for size in 16 24 32 48 64 128 256 512; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
  [ "$got" = "${size}x${size}" ] || problem "the ${size}x${size} icon is $got"
done
sh -n "$root/usr/libexec/vellamir/install-update" || problem "install-update is not a valid shell script"

# The manual pages as installed: man shows them without a warning.
for page in vellamir vellamir-cli; do
  man_file="$root/usr/share/man/man1/$page.1.gz"
  if ! LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man_file" >"$out/$page.man.txt" 2>"$out/$page.man-warnings"; then
    problem "man cannot show $page(1)"
  fi
  [ -s "$out/$page.man-warnings" ] && problem "man warns about $page(1): $(cat "$out/$page.man-warnings")"
  grep -q "$page" "$out/$page.man.txt" || problem "$page(1) does not name $page"
done

lintian --display-info "$deb" >"$out/lintian.txt" 2>&1 || true
cat "$out/lintian.txt"
grep -q '^E: ' "$out/lintian.txt" && problem "lintian reports errors"
# Not even an informational remark on the manual pages.
grep -E 'manpage|man-page' "$out/lintian.txt" && problem "lintian has remarks on the manual pages"

if [ "$problems" -gt 0 ]; then
  echo "package check: $problems problem(s)" >&2
  exit 1
fi
echo "package check: ok"
