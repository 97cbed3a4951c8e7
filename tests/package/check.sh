#!/usr/bin/env bash
# Makes the Debian package from BUILD_DIR (CPack, as `make package` does) and checks it: lintian,
# the desktop entry and AppStream metadata as installed, exactly the files of files.txt, icons of
# their theme sizes, and the unpacked program opening its window under Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
version=$(cache_value CMAKE_PROJECT_VERSION)
deb="$build/tovrel_${version}_$(dpkg --print-architecture).deb"

cmake --build "$build" --target package >/dev/null
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

# Errors and warnings both fail; a warning that is known and kept is overridden, with its reason,
# in the package's own overrides file.
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)

dpkg-deb -f "$deb" Depends | grep -q 'libwebkit2gtk-4.1-0' ||
  fail "the package's Depends were not computed from the binary"
dpkg-deb -f "$deb" Recommends | grep -q 'libproxy1-plugin-webkit' ||
  fail "the package does not recommend the runner of the desktop's proxy scripts"

dpkg-deb -x "$deb" "$root"
if ! diff -u "$here/files.txt" <(cd "$root" && find . ! -type d | LC_ALL=C sort); then
  fail "the package does not hold exactly the files of tests/package/files.txt"
fi

entry="$root/usr/share/applications/com.pendrix.tovrel-launcher.desktop"
desktop-file-validate "$entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/com.pendrix.tovrel-launcher.metainfo.xml" >/dev/null

# What the desktop looks up from the entry must be in the package: the program on the PATH and
# the icon in the hicolor theme, at the size its folder says.
exec_name=$(sed -n 's/^Exec=//p' "$entry")
[ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not a program in usr/bin"
icon=$(sed -n 's/^Icon=//p' "$entry")
for size in 32x32 128x128 256x256; do
  png="$root/usr/share/icons/hicolor/$size/apps/$icon.png"
  [ -f "$png" ] || fail "Icon=$icon has no $size picture"
  actual=$(identify -format '%wx%h' "$png")
  [ "$actual" = "$size" ] || fail "the $size icon is $actual"
done

TOVREL_BUILD_DIR="$build" TOVREL_PACKAGE_ROOT="$root" \
  TOVREL_EXPECTED_SERVER=$(cache_value TOVREL_DEFAULT_SERVER) \
  xvfb-run -a -s "-screen 0 1600x1200x24" \
  "$here/../../scripts/with-secret-service" node --test "$here/packaged.test.mjs"
