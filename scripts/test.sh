#!/usr/bin/env bash
# Installs what is missing, builds from scratch, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
export PELMARK_BUILD_DIR="${PELMARK_BUILD_DIR:-$here/../build-test}"
rm -rf "$PELMARK_BUILD_DIR"
"$here/build.sh"
cd "$PELMARK_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
