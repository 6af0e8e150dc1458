#!/usr/bin/env bash
# Configures and builds into build/ (or $PELMARK_BUILD_DIR): everything, or
# only the targets named (scripts/build.sh pelmark pelmark-check).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${PELMARK_BUILD_DIR:-build}"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do
  targets+=(--target "$target")
done
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
