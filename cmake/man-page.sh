#!/bin/sh
# Builds an installed manual page:
#   man-page.sh FALLBACK SOURCE OUT
# The page's UTF-8 source, after the definitions that transliterate its
# Russian where the output device has no Cyrillic letters, goes through
# preconv, so groff needs no encoding guessed. The ".lf" line preconv puts
# first names the file it read; it is dropped, so that two builds in two
# folders give the same bytes. gzip -9n stores no name and no time stamp.
set -eu
cat "$1" "$2" | "${PRECONV:-preconv}" -e utf-8 | sed '/^\.lf /d' | "${GZIP_PROGRAM:-gzip}" -9n > "$3"
