#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pelmark. Arguments go to the
# program (a folder to scan at start).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/setup.sh"
# The window first, so a newcomer sees it within minutes; the tests and
# benchmarks are scripts/test.sh's to build.
"$here/build.sh" pelmark pelmark-check
build="${PELMARK_BUILD_DIR:-$here/../build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display here: starting Pelmark on a virtual one (xvfb-run)." >&2
  exec xvfb-run -a "$build/pelmark" "$@"
fi
exec "$build/pelmark" "$@"
