#!/bin/sh
# Renders Pelmark's icon into the hicolor PNG sizes from the SVG sources
# beside this script. The PNGs are kept in the repository, so a build does
# not need this; run it after changing an SVG and look at the results.
#
# Needs rsvg-convert, from Debian's librsvg2-bin package:
#   sudo apt-get install librsvg2-bin
#
# 16 and 32 pixels have their own drawings (pelmark-16.svg, pelmark-32.svg):
# the large drawing scaled down that far goes soft.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cd "$here"

if ! command -v rsvg-convert >/dev/null 2>&1; then
    echo "render.sh: rsvg-convert not found (Debian package librsvg2-bin)" >&2
    exit 1
fi

for size in 16 32 48 64 128 256; do
    case $size in
        16) source=pelmark-16.svg ;;
        32) source=pelmark-32.svg ;;
        *) source=pelmark.svg ;;
    esac
    mkdir -p "hicolor/${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "hicolor/${size}x${size}/apps/pelmark.png" "$source"
    echo "hicolor/${size}x${size}/apps/pelmark.png from $source"
done
