#!/usr/bin/env bash
# The program's boxes as a screen reader reads them: the real pelmark on a
# virtual X display, with the accessibility bus on a session bus of this
# test's own, read over AT-SPI by another process (boxes.py). Skipped, with
# its reason, where that bus or its client is missing.
#
#   run-boxes.sh PELMARK
set -uo pipefail
pelmark=$1
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "[  SKIPPED ] $*"
  exit 0
}

# Debian's own Python, which has the AT-SPI client, whatever python3 comes
# first on the PATH.
python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pyatspi, Xlib' >/dev/null 2>&1; then
    python=$candidate
    break
  fi
done
[ -n "$python" ] || skip "no python3 with pyatspi and Xlib (python3-pyatspi, python3-xlib)"
command -v Xvfb >/dev/null || skip "no Xvfb"
command -v dbus-run-session >/dev/null || skip "no dbus-run-session (dbus-daemon)"
launcher=""
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher \
  /usr/lib/at-spi2/at-spi-bus-launcher; do
  [ -x "$candidate" ] && { launcher=$candidate; break; }
done
[ -n "$launcher" ] || skip "no at-spi-bus-launcher (at-spi2-core)"
if ! why=$(dbus-run-session -- true 2>&1); then
  skip "the session bus does not start here: $why"
fi

exec dbus-run-session -- "$python" "$here/boxes.py" "$pelmark" "$launcher"
