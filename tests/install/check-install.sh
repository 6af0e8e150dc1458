#!/usr/bin/env bash
# Installs Pelmark into a staging folder (DESTDIR) as a package would, and
# checks what lands there: the file list, the desktop entry and the AppStream
# metadata through their validators, the manual pages through groff and man,
# --help and --version without a display, and where each program keeps
# REPORT.TXT: the variable, the build folder, an installed program.
#
#   check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
stage=$(mktemp -d /tmp/pelmark-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null

# The files, and nothing else.
expected=$(sort <<'LIST'
./usr/bin/pelmark
./usr/bin/pelmark-check
./usr/share/applications/org.example.pelmark.desktop
./usr/share/doc/pelmark/README.md
./usr/share/doc/pelmark/changelog.gz
./usr/share/doc/pelmark/copyright
./usr/share/doc/pelmark/examples/README.systemd
./usr/share/doc/pelmark/examples/pelmark-check.service
./usr/share/doc/pelmark/examples/pelmark-check.timer
./usr/share/doc/pelmark/main-window.png
./usr/share/icons/hicolor/128x128/apps/pelmark.png
./usr/share/icons/hicolor/16x16/apps/pelmark.png
./usr/share/icons/hicolor/256x256/apps/pelmark.png
./usr/share/icons/hicolor/32x32/apps/pelmark.png
./usr/share/icons/hicolor/48x48/apps/pelmark.png
./usr/share/icons/hicolor/64x64/apps/pelmark.png
./usr/share/icons/hicolor/scalable/apps/pelmark.svg
./usr/share/man/man1/pelmark-check.1.gz
./usr/share/man/man1/pelmark.1.gz
./usr/share/metainfo/org.example.pelmark.metainfo.xml
./usr/share/pelmark/installed
LIST
)
actual=$(cd "$root" && find . -type f | sort)
if [ "$actual" != "$expected" ]; then
  fail "installed files differ:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi

# The validators: no error and no warning (a hint is no fault).
out=$(desktop-file-validate "$root/usr/share/applications/org.example.pelmark.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
grep -Eq "error|warning" <<<"$out" && fail "desktop-file-validate: $out"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/org.example.pelmark.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"

# The manual pages render without a warning.
for page in pelmark pelmark-check; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  out=$(zcat "$gz" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$out" ] || fail "groff on $page(1): $out"
  out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)
  [ -z "$out" ] || fail "man on $page(1): $out"
done

# One version: the programs take it from CMake, and every other place that
# names it must agree.
for page in pelmark pelmark-check; do
  named=$(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -n 's/^\.TH .*"Pelmark \([^"]*\)".*/\1/p')
  [ "$named" = "$version" ] || fail "$page(1) names version '$named', not $version"
done
named=$(zcat "$root/usr/share/man/man1/pelmark-check.1.gz" | sed -n 's/^\.BR "pelmark\\-check \([0-9.]*\)".*/\1/p')
[ "$named" = "$version" ] || fail "pelmark-check(1)'s --version example says '$named', not $version"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/org.example.pelmark.metainfo.xml" ||
  fail "the AppStream metadata has no release $version"
zcat "$root/usr/share/doc/pelmark/changelog.gz" | head -1 | grep -q "^pelmark ($version) " ||
  fail "the changelog's newest entry is not $version"

# --help and --version need no display.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
for program in pelmark pelmark-check; do
  out=$("${nodisplay[@]}" "$root/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$out" = "$program $version" ] || fail "$program --version printed: $out"
  out=$("${nodisplay[@]}" "$root/usr/bin/$program" --help) || fail "$program --help failed"
  grep -q "REPORT.TXT" <<<"$out" || fail "$program --help names no REPORT.TXT"
done

# Where REPORT.TXT lives: both programs name the same place, in each case.
place() {  # place PROGRAM ENV... -> the report path its --help names
  local program=$1 help
  shift
  help=$(env -u PELMARK_REPORT_DIR -u XDG_DATA_HOME "$@" "${nodisplay[@]}" "$program" --help)
  sed -n 's/^Журнал резервных копий: //p' <<<"$help"
}
expect_place() {  # expect_place WHAT EXPECTED BIN_DIR ENV...
  local what=$1 wanted=$2 bin=$3
  shift 3
  for program in pelmark pelmark-check; do
    local got
    got=$(place "$bin/$program" "$@")
    [ "$got" = "$wanted" ] || fail "$what, $program: REPORT.TXT at '$got', not '$wanted'"
  done
}
home="$stage/home"
expect_place "installed" "$home/.local/share/pelmark/REPORT.TXT" "$root/usr/bin" HOME="$home"
expect_place "installed, XDG_DATA_HOME" "$stage/data/pelmark/REPORT.TXT" "$root/usr/bin" HOME="$home" \
  XDG_DATA_HOME="$stage/data"
expect_place "installed, PELMARK_REPORT_DIR" "$stage/reports/REPORT.TXT" "$root/usr/bin" HOME="$home" \
  PELMARK_REPORT_DIR="$stage/reports"
expect_place "build folder" "$(cd "$build" && pwd)/REPORT.TXT" "$build" HOME="$home"
expect_place "build folder, PELMARK_REPORT_DIR" "$stage/reports/REPORT.TXT" "$build" \
  PELMARK_REPORT_DIR="$stage/reports"

# An installed pelmark-check that repairs makes its data folder and keeps
# the report there, never beside itself.
tables="$stage/tables"
mkdir -p "$tables"
python3 - "$tables/ORDERS.DBF" <<'PY'
import struct, sys
header = bytearray(97)
header[0] = 3
header[4:8] = struct.pack('<I', 12)
header[8:10] = struct.pack('<H', 97)
header[10:12] = struct.pack('<H', 50)
open(sys.argv[1], 'wb').write(bytes(header) + b'x' * 500 + b'\x1a')
PY
env -u PELMARK_REPORT_DIR -u XDG_DATA_HOME HOME="$home" "$root/usr/bin/pelmark-check" --repair --yes "$tables" \
  >/dev/null || true
[ "$(cat "$home/.local/share/pelmark/REPORT.TXT" 2>/dev/null)" = "$tables/ORDERS.\$\$\$"$'\r' ] ||
  fail "the installed pelmark-check did not record its backup in $home/.local/share/pelmark/"
[ ! -e "$root/usr/bin/REPORT.TXT" ] || fail "a report beside the installed program"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install: every check passed"
