#!/usr/bin/env bash
# Installs Pelmark into a staging folder (DESTDIR) as a package would, and
# checks what lands there: the file list, the desktop entry and the AppStream
# metadata through their validators, the manual pages through groff and man,
# --help and --version without a display, the window's word where there is
# no display, shell completion, the folder MIME type that must not take over
# folders, and where each program keeps REPORT.TXT: the variable, the build
# folder, an installed program; the units through systemd-analyze, and the
# service's command line run for an instance.
#
#   check-install.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
stage=$(mktemp -d /tmp/pelmark-install-XXXXXX)
trap 'rm -rf "$stage"' EXIT
root="$stage/root"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# Each package's files, and nothing else: pelmark-check's on their own (a
# server without a desktop), then the window's beside them.
check_files=$(sort <<'LIST'
./usr/bin/pelmark-check
./usr/lib/systemd/system/pelmark-check-mail@.service
./usr/lib/systemd/system/pelmark-check@.service
./usr/lib/systemd/system/pelmark-check@.timer
./usr/share/bash-completion/completions/pelmark-check
./usr/share/doc/pelmark-check/README.systemd
./usr/share/doc/pelmark-check/changelog.gz
./usr/share/doc/pelmark-check/copyright
./usr/share/doc/pelmark-check/pelmark.rules.yml
./usr/share/man/man1/pelmark-check.1.gz
./usr/share/pelmark/installed
./usr/share/zsh/vendor-completions/_pelmark-check
LIST
)
window_files=$(sort <<'LIST'
./usr/bin/pelmark
./usr/share/applications/org.example.pelmark.desktop
./usr/share/doc/pelmark/README.md
./usr/share/doc/pelmark/changelog.gz
./usr/share/doc/pelmark/copyright
./usr/share/doc/pelmark/main-window.png
./usr/share/icons/hicolor/128x128/apps/pelmark.png
./usr/share/icons/hicolor/16x16/apps/pelmark.png
./usr/share/icons/hicolor/256x256/apps/pelmark.png
./usr/share/icons/hicolor/32x32/apps/pelmark.png
./usr/share/icons/hicolor/48x48/apps/pelmark.png
./usr/share/icons/hicolor/64x64/apps/pelmark.png
./usr/share/icons/hicolor/scalable/apps/pelmark.svg
./usr/share/man/man1/pelmark.1.gz
./usr/share/metainfo/org.example.pelmark.metainfo.xml
LIST
)
DESTDIR="$root" cmake --install "$build" --prefix /usr --component check >/dev/null
actual=$(cd "$root" && find . -type f | sort)
if [ "$actual" != "$check_files" ]; then
  fail "pelmark-check's files differ:"
  diff <(echo "$check_files") <(echo "$actual") >&2 || true
fi
DESTDIR="$root" cmake --install "$build" --prefix /usr --component window >/dev/null
actual=$(cd "$root" && find . -type f | sort)
expected=$(sort <<<"$check_files"$'\n'"$window_files")
if [ "$actual" != "$expected" ]; then
  fail "the installed files differ:"
  diff <(echo "$expected") <(echo "$actual") >&2 || true
fi
grep -q "<binary>pelmark-check</binary>" "$root/usr/share/metainfo/org.example.pelmark.metainfo.xml" &&
  fail "the window's AppStream file names pelmark-check, which is another package's"

# The installed README is the user's, not this tree's (which tells how to
# build): what it links to is installed beside it, the picture among them,
# and each of Pelmark's own paths it names is installed.
readme="$root/usr/share/doc/pelmark/README.md"
cmp -s "$readme" "$source_dir/docs/README.user.md" || fail "the installed README is not docs/README.user.md"
grep -Eq '!\[[^]]*\]\([^)]+\)' "$readme" || fail "the installed README shows no picture"
while read -r target; do
  case $target in
    *://* | mailto:* | "#"*) continue ;;
  esac
  [ -e "$(dirname "$readme")/$target" ] || fail "the installed README links to $target, which is not installed"
done < <(grep -oE '\]\([^)]+\)' "$readme" | sed -E 's/^\]\((.*)\)$/\1/')
while read -r named; do
  [ -e "$root$named" ] || fail "the installed README names $named, which is not installed"
done < <(grep -oE '/usr/(bin|lib/systemd/system|share/doc|share/man)/pelmark[^][ `)(,;:]*' "$readme" | sed 's/\.$//')

# The units, for an instance as an administrator enables it: systemd finds
# nothing to say of them.
units="$stage/units"
mkdir -p "$units"
cp "$root"/usr/lib/systemd/system/pelmark-check* "$units/"
instance=$(systemd-escape --path /srv/base)
ln -s "pelmark-check@.service" "$units/pelmark-check@$instance.service"
ln -s "pelmark-check@.timer" "$units/pelmark-check@$instance.timer"
ln -s "pelmark-check-mail@.service" "$units/pelmark-check-mail@pelmark-check@$instance.service.service"
if command -v systemd-analyze >/dev/null 2>&1; then
  out=$(systemd-analyze verify --man=no "$units/pelmark-check@$instance.service" "$units/pelmark-check@$instance.timer" \
    "$units/pelmark-check-mail@pelmark-check@$instance.service.service" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify: $out"
else
  fail "systemd-analyze is missing (scripts/setup.sh installs systemd)"
fi

# The service's command line as systemd runs it for an instance, with the
# staged program: metrics go to the instance's own file where the node
# exporter's folder is, and the run is the same where it is not.
exec_start=$(sed -n 's/^ExecStart=//p' "$root/usr/lib/systemd/system/pelmark-check@.service")
script=$(sed -n "s|^/bin/sh -c '\\(.*\\)' pelmark-check /var/lib/prometheus/node-exporter %i %f\$|\\1|p" <<<"$exec_start")
[ -n "$script" ] || fail "the service's ExecStart= is not the shell line this check knows: $exec_start"
script=${script//\$\$/\$}
script=${script//\/usr\/bin\/pelmark-check/$root/usr/bin/pelmark-check}
run_instance() {  # run_instance EXPORTER_FOLDER FOLDER: as pelmark-check@INSTANCE.service, %i and %f filled in
  env -u PELMARK_REPORT_DIR /bin/sh -c "$script" pelmark-check "$1" "$(systemd-escape --path "$2")" "$2" \
    >/dev/null 2>&1
}
served="$stage/served/srv/base"
mkdir -p "$served" "$stage/exporter"
printf '\003' >"$served/EMPTY.DBF"  # a file named like a table; not one
status=0
run_instance "$stage/exporter" "$served" || status=$?
prom="$stage/exporter/pelmark-$(systemd-escape --path "$served").prom"
[ -f "$prom" ] || fail "the service wrote no metrics file of its instance's own (status $status)"
grep -qF "pelmark_tables_checked{folder=\"$served\"} 1" "$prom" 2>/dev/null ||
  fail "the instance's metrics do not name its folder"
without=0
run_instance "$stage/no-exporter" "$served" || without=$?
[ "$without" = "$status" ] || fail "without the node exporter's folder the run ended with $without, not $status"
[ ! -e "$stage/no-exporter" ] || fail "the service made the node exporter's folder"

# The validators say nothing at all: no error, no warning, no hint.
out=$(desktop-file-validate "$root/usr/share/applications/org.example.pelmark.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
out=$(appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/org.example.pelmark.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"
grep -Eq "^[IWEP]: " <<<"$out" && fail "appstreamcli validate --pedantic: $out"
# No address of a page that does not exist, in anything installed.
grep -rIl "example\.org" "$root" && fail "an example.org address is installed"

# The manual pages render without a warning, in UTF-8 and in ASCII (where
# the Russian is transliterated, not dropped).
for page in pelmark pelmark-check; do
  gz="$root/usr/share/man/man1/$page.1.gz"
  out=$(zcat "$gz" | groff -man -ww -z -Tutf8 2>&1)
  [ -z "$out" ] || fail "groff on $page(1): $out"
  for locale in C.UTF-8 C; do
    out=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$gz" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man under $locale on $page(1): $out"
  done
done
LC_ALL=C MANWIDTH=200 man -l "$root/usr/share/man/man1/pelmark-check.1.gz" 2>/dev/null |
  grep -q "zapisej v zagolovke: 12, fakticheski: 10" ||
  fail "pelmark-check(1) under LANG=C does not show its Russian example transliterated"

# Reproducible: the pages built in two other folders are the installed
# bytes, and hold no path of the build.
for page in pelmark pelmark-check; do
  for where in one "two/deeper"; do
    mkdir -p "$stage/man/$where/src"
    cp "$source_dir/man/$page.1" "$source_dir/man/ascii-fallback.tmac" "$stage/man/$where/src/"
    (cd "$stage/man/$where" && sh "$source_dir/cmake/man-page.sh" src/ascii-fallback.tmac "src/$page.1" "$page.1.gz")
    cmp -s "$stage/man/$where/$page.1.gz" "$root/usr/share/man/man1/$page.1.gz" ||
      fail "$page(1) built in $where differs from the installed page"
  done
  zcat "$root/usr/share/man/man1/$page.1.gz" | grep -Eq "^\.lf |$source_dir|$build" &&
    fail "$page(1) names a path of the build"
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

# Without a display the window says so in one line and ends with 1, before
# Qt would abort; the same for a display that does not answer.
for display in "" ":97"; do
  set +e
  out=$("${nodisplay[@]}" ${display:+DISPLAY=$display} "$root/usr/bin/pelmark" 2>&1)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "pelmark without a display${display:+ ($display)} ended with $status"
  [ "$out" = "pelmark: нет дисплея; для проверки без окна есть pelmark-check" ] ||
    fail "pelmark without a display${display:+ ($display)} said: $out"
done

# Shell completion: it loads, completes an option, and offers folders and
# tables of any letter case, not other files.
completion="$root/usr/share/bash-completion/completions/pelmark-check"
bash -n "$completion" || fail "the bash completion does not parse"
complete_words() {  # complete_words FOLDER WORD... -> what the last word completes to
  local folder=$1
  shift
  (cd "$folder" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
    _pelmark_check 2>/dev/null; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sort | tr '\n' ' ')
}
mkdir -p "$stage/completion/sub"
touch "$stage/completion/A.DBF" "$stage/completion/b.dbf" "$stage/completion/notes.txt"
[ "$(complete_words "$stage/completion" pelmark-check --cro)" = "--cross-mounts " ] ||
  fail "bash completes --cro to: $(complete_words "$stage/completion" pelmark-check --cro)"
[ "$(complete_words "$stage/completion" pelmark-check --repair "")" = "A.DBF b.dbf sub " ] ||
  fail "bash completes a folder's entries to: $(complete_words "$stage/completion" pelmark-check --repair "")"
if command -v zsh >/dev/null 2>&1; then
  zsh -n "$root/usr/share/zsh/vendor-completions/_pelmark-check" || fail "the zsh completion does not parse"
fi

# "Open with" on a folder, not the folder's default: on a desktop whose file
# manager is the configured default for folders, installing Pelmark changes
# what opens a folder not at all.
desktop="$stage/desktop"
mkdir -p "$desktop/config" "$desktop/data/applications" "$desktop/home"
printf '[Desktop Entry]\nType=Application\nName=Files\nExec=true %%f\nMimeType=inode/directory;\n' \
  >"$desktop/data/applications/files.desktop"
printf '[Default Applications]\ninode/directory=files.desktop\n' >"$desktop/config/mimeapps.list"
update-desktop-database "$desktop/data/applications"
mime_default() {  # mime_default DATA_DIRS
  env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$desktop/home" XDG_CONFIG_HOME="$desktop/home/.config" XDG_DATA_HOME="$desktop/home/.local/share" \
    XDG_CONFIG_DIRS="$desktop/config" XDG_DATA_DIRS="$1" xdg-mime query default inode/directory
}
if command -v xdg-mime >/dev/null 2>&1; then
  before=$(mime_default "$desktop/data")
  cp -r "$root/usr/share/applications" "$stage/with-pelmark"
  update-desktop-database "$stage/with-pelmark"
  mkdir -p "$stage/pelmark-data" && mv "$stage/with-pelmark" "$stage/pelmark-data/applications"
  after=$(mime_default "$stage/pelmark-data:$desktop/data")
  [ "$before" = "files.desktop" ] || fail "the staged desktop's folder default is '$before'"
  [ "$after" = "$before" ] || fail "with Pelmark installed, folders open with '$after', not '$before'"
  grep -q "^inode/directory=.*org.example.pelmark.desktop" "$stage/pelmark-data/applications/mimeinfo.cache" ||
    fail "Pelmark is not offered for folders"
else
  fail "xdg-mime is missing (scripts/setup.sh installs xdg-utils)"
fi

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
