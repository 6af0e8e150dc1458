#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Pelmark
# needs. Safe to run again: it installs only what is missing.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-translations-l10n qt6-qpa-plugins
  libgtest-dev libgmock-dev
  fonts-dejavu-core fonts-dejavu-extra
  xvfb xauth
  # The boxes read as a screen reader reads them: the accessibility bus on
  # a session bus of the test's own, its Python client, and an X client that
  # asks a window to close as a window manager does.
  dbus-daemon at-spi2-core python3-pyatspi gir1.2-atspi-2.0 python3-xlib
  fuse3
  python3-dbf python3-pyshp python3-prometheus-client shapelib gdal-bin
  groff-base man-db gzip dpkg-dev
  desktop-file-utils appstream xdg-utils lintian
  # systemd-analyze verifies the units; prometheus brings promtool, the
  # node exporter's own parser, and the rule tester for the alert.
  systemd prometheus
  # A private Samba server and a real SMB 3 client for the tables clients
  # hold open; bindfs, a FUSE file system that serves a folder.
  samba smbclient python3-impacket bindfs
  # File systems that share blocks, for the backups' clones; Perl's XBase,
  # one more writer of tables.
  btrfs-progs xfsprogs libdbd-xbase-perl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
