#!/usr/bin/env bash
# Builds the Debian package of Pelmark into dist/ (pelmark_VERSION_ARCH.deb):
# a release build of the two programs, their files laid out for /usr, and
# the runtime libraries they need found by dpkg-shlibdeps. Checks it with
# lintian when lintian is installed.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
top="$here/.."
"$here/setup.sh"
build="${PELMARK_PACKAGE_BUILD_DIR:-$top/build-package}"
rm -rf "$build"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPELMARK_BUILD_TESTS=OFF -DPELMARK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB >/dev/null)
mkdir -p "$top/dist"
rm -f "$top"/dist/pelmark_*.deb
mv "$build"/pelmark_*.deb "$top/dist/"
deb=$(ls "$top"/dist/pelmark_*.deb)
echo "Built $deb"
if command -v lintian >/dev/null 2>&1; then
  # Errors fail the build; warnings are shown.
  lintian --fail-on error "$deb"
fi
