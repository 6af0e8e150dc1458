#!/usr/bin/env bash
# The two Debian packages as an administrator meets them, each case in a
# fresh, minimal Debian 12 (debootstrap --variant=minbase, cached):
#
#   pelmark-check alone: no Qt package comes with it, it finds itself
#     installed (REPORT.TXT in the user's data folder), its units are there,
#     and purging it takes them and their enablement away;
#   both packages together: the window's program runs and says it has no
#     display;
#   an upgrade from the single pelmark 1.7 package: both install over it,
#     and REPORT.TXT and the backups stay.
#
# Too heavy for .ci/run (a Debian system, a second build for 1.7); run it
# as root before a release:
#
#   tests/package/check-packages.sh [NEW_DIST_DIR [OLD_1.7_DEB]]
#
# Without arguments it builds the packages (scripts/package.sh) and the 1.7
# package from the commit before version 1.8. Needs the network for
# debootstrap and apt.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "check-packages.sh: run it as root (debootstrap, chroot)" >&2; exit 2; }
command -v debootstrap >/dev/null ||
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null

work=$(mktemp -d /tmp/pelmark-packages-XXXXXX)
chroot_dir="$work/root"
cleanup() {
  umount "$chroot_dir/proc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# ---- the packages ----
dist=${1:-}
if [ -z "$dist" ]; then
  "$top/scripts/package.sh" >/dev/null
  dist="$top/dist"
fi
new_check=$(ls "$dist"/pelmark-check_*_*.deb)
new_window=$(ls "$dist"/pelmark_*_*.deb)
old=${2:-}
if [ -z "$old" ]; then
  # The last commit of 1.7: the parent of the one that named 1.8.
  bump=$(git -C "$top" log --format=%H -S"VERSION 1.8" -- CMakeLists.txt | tail -1)
  git -C "$top" worktree add --detach "$work/old" "$bump^" >/dev/null 2>&1
  PELMARK_PACKAGE_BUILD_DIR="$work/old-build" "$work/old/scripts/package.sh" >/dev/null 2>&1
  cp "$work"/old/dist/pelmark_1.7_*.deb "$work/"
  old=$(ls "$work"/pelmark_1.7_*.deb)
  git -C "$top" worktree remove --force "$work/old"
fi

# ---- a minimal Debian 12, made once and kept ----
cache=${PELMARK_PACKAGE_TEST_CACHE:-/var/cache/pelmark-package-test}
base="$cache/bookworm-minbase.tar"
if [ ! -f "$base" ]; then
  mkdir -p "$cache"
  debootstrap --variant=minbase bookworm "$work/base" http://deb.debian.org/debian >/dev/null
  tar -C "$work/base" -cf "$base.new" . && mv "$base.new" "$base"
  rm -rf "$work/base"
fi

fresh() {  # a pristine system in $chroot_dir, the packages in its /tmp
  umount "$chroot_dir/proc" 2>/dev/null || true
  rm -rf "$chroot_dir"
  mkdir -p "$chroot_dir"
  tar -C "$chroot_dir" -xf "$base"
  mount -t proc proc "$chroot_dir/proc"
  cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
  cp "$new_check" "$new_window" "$old" "$chroot_dir/tmp/"
  in_root apt-get update -qq
  in_root useradd --create-home clerk
}
in_root() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
as_clerk() { chroot --userspec=clerk:clerk "$chroot_dir" env -i HOME=/home/clerk PATH=/usr/bin:/bin "$@"; }
install_debs() { in_root apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
qt_packages() { in_root dpkg-query -W -f='${Package}\n' | grep -E '^(libqt6|qt6-)' || true; }
deb_name() { basename "$1"; }

# A damaged table in the clerk's home: 12 records in the header, 10 there.
damaged_table() {
  python3 - "$chroot_dir/home/clerk/bases/ORDERS.DBF" <<'PY'
import os, struct, sys
os.makedirs(os.path.dirname(sys.argv[1]), exist_ok=True)
header = bytearray(97)
header[0] = 3
header[4:8] = struct.pack('<I', 12)
header[8:10] = struct.pack('<H', 97)
header[10:12] = struct.pack('<H', 50)
header[32:43] = b'NAME'.ljust(11, b'\0')
header[43] = ord('C')
header[48] = 49
header[96] = 0x0D
open(sys.argv[1], 'wb').write(bytes(header) + b' ' * 500 + b'\x1a')
PY
  in_root chown -R clerk:clerk /home/clerk/bases
}

# ---- pelmark-check alone, on a server with systemd ----
fresh
install_debs systemd
install_debs "/tmp/$(deb_name "$new_check")"
[ -z "$(qt_packages)" ] || fail "pelmark-check alone brought Qt: $(qt_packages | tr '\n' ' ')"
out=$(as_clerk pelmark-check --version) || fail "pelmark-check --version failed"
damaged_table
as_clerk pelmark-check --repair --yes /home/clerk/bases >/dev/null || true
[ "$(cat "$chroot_dir/home/clerk/.local/share/pelmark/REPORT.TXT" 2>/dev/null)" = \
  "/home/clerk/bases/ORDERS.\$\$\$"$'\r' ] || fail "pelmark-check alone kept no REPORT.TXT in the clerk's data folder"
for unit in pelmark-check@.service pelmark-check@.timer pelmark-check-mail@.service; do
  [ -f "$chroot_dir/usr/lib/systemd/system/$unit" ] || fail "$unit is not installed"
done
in_root systemctl enable "pelmark-check@$(in_root systemd-escape --path /srv/base).timer" >/dev/null 2>&1 ||
  fail "the timer of an escaped folder could not be enabled"
wanted="$chroot_dir/etc/systemd/system/timers.target.wants/pelmark-check@srv-base.timer"
[ -L "$wanted" ] || fail "enabling made no link"
in_root apt-get purge -y -qq pelmark-check >/dev/null
[ ! -e "$chroot_dir/usr/lib/systemd/system/pelmark-check@.service" ] || fail "purge left the units"
[ ! -L "$wanted" ] || fail "purge left the timer enabled"
[ -f "$chroot_dir/home/clerk/.local/share/pelmark/REPORT.TXT" ] || fail "purge took the clerk's REPORT.TXT"

# ---- both ----
fresh
install_debs "/tmp/$(deb_name "$new_check")" "/tmp/$(deb_name "$new_window")"
[ -n "$(qt_packages)" ] || fail "the window's package brought no Qt"
out=$(as_clerk pelmark 2>&1) && fail "pelmark without a display ended with 0"
[ "$out" = "pelmark: нет дисплея; для проверки без окна есть pelmark-check" ] ||
  fail "pelmark without a display said: $out"
as_clerk pelmark --version >/dev/null || fail "pelmark --version failed"

# ---- an upgrade from 1.7 ----
fresh
install_debs "/tmp/$(deb_name "$old")"
damaged_table
as_clerk pelmark-check --repair --yes /home/clerk/bases >/dev/null || true
report_before=$(cat "$chroot_dir/home/clerk/.local/share/pelmark/REPORT.TXT" 2>/dev/null || true)
[ -n "$report_before" ] || fail "1.7 kept no REPORT.TXT to keep"
install_debs "/tmp/$(deb_name "$new_check")" "/tmp/$(deb_name "$new_window")" || fail "the upgrade from 1.7 failed"
[ "$(cat "$chroot_dir/home/clerk/.local/share/pelmark/REPORT.TXT" 2>/dev/null)" = "$report_before" ] ||
  fail "the upgrade changed REPORT.TXT"
[ -f "$chroot_dir/home/clerk/bases/ORDERS.\$\$\$" ] || fail "the upgrade lost the backup"
owner=$(in_root dpkg-query -S /usr/bin/pelmark-check | cut -d: -f1)
[ "$owner" = "pelmark-check" ] || fail "/usr/bin/pelmark-check belongs to '$owner'"
version=$(as_clerk pelmark-check --version)
[ "$version" = "pelmark-check $(dpkg-deb -f "$new_check" Version)" ] || fail "after the upgrade: $version"

if [ "$failures" -gt 0 ]; then
  echo "packages: $failures check(s) failed" >&2
  exit 1
fi
echo "packages: every check passed"
