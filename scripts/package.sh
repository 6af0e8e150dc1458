#!/usr/bin/env bash
# Builds Pelmark's two Debian packages into dist/: pelmark-check (the
# terminal program and its systemd units, no desktop libraries) and pelmark
# (the window, which depends on it), VERSION_ARCH.deb each. A release build
# of the two programs, their files laid out for /usr, the runtime libraries
# each needs found by dpkg-shlibdeps. Checks them with lintian when lintian
# is installed.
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
rm -f "$top"/dist/pelmark_*.deb "$top"/dist/pelmark-check_*.deb
mv "$build"/pelmark_*.deb "$build"/pelmark-check_*.deb "$top/dist/"
for deb in "$top"/dist/pelmark-check_*.deb "$top"/dist/pelmark_*.deb; do
  echo "Built $deb"
  if command -v lintian >/dev/null 2>&1; then
    # Errors fail the build; warnings are shown.
    lintian --fail-on error "$deb"
  fi
done
