#!/usr/bin/env bash
# Installs Pelmark into a staging folder (DESTDIR) as a package would, and
# checks what lands there: the file list, the desktop entry and the AppStream
# metadata through their validators, the manual pages through groff and man,
# --help and --version without a display, the window's word where there is
# no display, shell completion, the folder MIME type that must not take over
# folders, and where each program keeps REPORT.TXT: the variable, the build
# folder, an installed program; the units through systemd-analyze; the
# service's command lines run for an instance as systemd builds them (options
# and exclusions from the administrator's files, an account of its own, the
# metrics handed to the node exporter), the mail of a failed run read back
# by Python's email parser, and removal taking the metrics away.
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
./usr/libexec/pelmark-check/mail-failed-run
./usr/share/bash-completion/completions/pelmark-check
./usr/share/doc/pelmark-check/changelog.gz
./usr/share/doc/pelmark-check/copyright
./usr/share/man/man1/pelmark-check.1.gz
./usr/share/pelmark-check/README.systemd
./usr/share/pelmark-check/pelmark-fleet.rules.yml
./usr/share/pelmark-check/pelmark.rules.yml
./usr/share/pelmark/installed
./usr/share/zsh/vendor-completions/_pelmark-check
LIST
)
# The documentation folder's entries for what the administrator sets the
# check up with: relative links to where minimal installs keep it.
check_links=$(sort <<'LIST'
./usr/share/doc/pelmark-check/README.systemd -> ../../pelmark-check/README.systemd
./usr/share/doc/pelmark-check/pelmark-fleet.rules.yml -> ../../pelmark-check/pelmark-fleet.rules.yml
./usr/share/doc/pelmark-check/pelmark.rules.yml -> ../../pelmark-check/pelmark.rules.yml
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
actual=$(cd "$root" && find . -type l -printf '%p -> %l\n' | sort)
if [ "$actual" != "$check_links" ]; then
  fail "pelmark-check's links differ:"
  diff <(echo "$check_links") <(echo "$actual") >&2 || true
fi
while read -r link; do
  [ -f "$root/${link% -> *}" ] || fail "${link% -> *} leads nowhere"
done <<<"$check_links"
[ -x "$root/usr/libexec/pelmark-check/mail-failed-run" ] || fail "the mail script is not executable"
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
done < <(grep -oE '/usr/(bin|lib/systemd/system|libexec|share|share/doc|share/man)/pelmark[^][ `)(,;:]*' "$readme" |
  sed 's/\.$//')

# The units, for an instance as an administrator enables it, and with the
# drop-in that runs the check as an account of its own: systemd finds
# nothing to say of them. The mail unit is checked against the staged
# script, which must be there and executable.
units="$stage/units"
mkdir -p "$units"
cp "$root"/usr/lib/systemd/system/pelmark-check* "$units/"
sed -i "s|/usr/libexec/pelmark-check/|$root/usr/libexec/pelmark-check/|" "$units/pelmark-check-mail@.service"
instance=$(systemd-escape --path /srv/base)
ln -s "pelmark-check@.service" "$units/pelmark-check@$instance.service"
ln -s "pelmark-check@.timer" "$units/pelmark-check@$instance.timer"
ln -s "pelmark-check-mail@.service" "$units/pelmark-check-mail@pelmark-check@$instance.service.service"
verify_units() {  # verify_units WHAT
  local out
  out=$(systemd-analyze verify --man=no "$units/pelmark-check@$instance.service" "$units/pelmark-check@$instance.timer" \
    "$units/pelmark-check-mail@pelmark-check@$instance.service.service" 2>&1) || fail "systemd-analyze verify, $1: $out"
  [ -z "$out" ] || fail "systemd-analyze verify, $1: $out"
}
if command -v systemd-analyze >/dev/null 2>&1; then
  verify_units "as installed"
  mkdir -p "$units/pelmark-check@$instance.service.d"
  printf '[Service]\nUser=pelmark\nGroup=pelmark\n' >"$units/pelmark-check@$instance.service.d/account.conf"
  verify_units "with User= and Group= in a drop-in"
else
  fail "systemd-analyze is missing (scripts/setup.sh installs systemd)"
fi

# Tables for the runs below: table PATH HEADER_COUNT makes a table of 10
# records whose header says HEADER_COUNT (10: sound, 12: damaged).
table() {
  mkdir -p "$(dirname "$1")"
  python3 - "$1" "$2" <<'PY'
import struct, sys
header = bytearray(97)
header[0] = 3
header[4:8] = struct.pack('<I', int(sys.argv[2]))
header[8:10] = struct.pack('<H', 97)
header[10:12] = struct.pack('<H', 50)
header[32:43] = b'NAME'.ljust(11, b'\0')
header[43] = ord('C')
header[48] = 49
header[96] = 0x0D
open(sys.argv[1], 'wb').write(bytes(header) + b' ' * 500 + b'\x1a')
PY
}

# The service's command lines for an instance, built as systemd builds them
# (tests/install/unit_lines.py) from a copy of the unit that reads the
# staged program, a staged /etc and a staged node exporter's folder, and run
# by hand: ExecStart as the account the check runs as, then ExecStopPost as
# its prefix says. Systemd runs a service in /, where no pattern matches;
# here the folder they run in has a file a shell would expand "arh*" to.
etc="$stage/etc"
state="$stage/state"
exporter="$stage/exporter"
mkdir -p "$etc/default" "$etc/pelmark-check" "$state/pelmark-check" "$exporter" "$stage/cwd"
touch "$stage/cwd/arh-a-shell-would-expand-to"
chmod 0755 "$stage" "$exporter"
service_for() {  # service_for EXPORTER_FOLDER: the staged copy of the service
  local copy="$stage/service/${1//\//_}/pelmark-check@.service"
  mkdir -p "$(dirname "$copy")"
  sed -e "s|/usr/bin/pelmark-check|$root/usr/bin/pelmark-check|g" -e "s|/etc/|$etc/|g" \
    -e "s|/var/lib/prometheus/node-exporter|$1|g" "$root/usr/lib/systemd/system/pelmark-check@.service" >"$copy"
  echo "$copy"
}
unit_line() {  # unit_line UNIT INSTANCE KEY: its prefixes in $prefix, the command in the array "command"
  local words
  mapfile -d '' words < <(python3 "$source_dir/tests/install/unit_lines.py" "$1" "$2" "$3" "$state")
  [ "${#words[@]}" -gt 1 ] || fail "no $3= built for $2 from $1"
  prefix=${words[0]}
  command=("${words[@]:1}")
}
account=()
run_service() {  # run_service EXPORTER_FOLDER FOLDER: the run's status in $status, the ExecStopPost's in $post_status
  local unit instance
  unit=$(service_for "$1")
  instance=$(systemd-escape --path "$2")
  unit_line "$unit" "$instance" ExecStart
  status=0
  (cd "$stage/cwd" && env -u PELMARK_REPORT_DIR "${account[@]}" "${command[@]}") >"$stage/run.out" 2>&1 || status=$?
  hand_over "$1" "$2"
}
hand_over() {  # hand_over EXPORTER_FOLDER FOLDER: the ExecStopPost alone, its status in $post_status
  unit_line "$(service_for "$1")" "$(systemd-escape --path "$2")" ExecStopPost
  [ "$prefix" = "-+" ] || fail "ExecStopPost= runs with '$prefix', not '-+' (failure ignored, full privileges)"
  post_status=0
  (cd "$stage/cwd" && "${command[@]}") >>"$stage/run.out" 2>&1 || post_status=$?
}
gauge() {  # gauge FILE NAME FOLDER: the sample's value
  sed -n "s|^$2{folder=\"$3\"} ||p" "$1" 2>/dev/null
}
delivered() {  # delivered FOLDER: the metrics file the node exporter reads for FOLDER
  echo "$exporter/pelmark-$(systemd-escape --path "$1").prom"
}

# Options for every folder, and for one folder in place of them; that
# folder's exclude file. In /srv/base "arh*" and the exclude file's tmp/
# leave two damaged tables out and the default's "old" no longer applies;
# /srv/other has only the default.
base="$stage/srv/base"
other="$stage/srv/other"
for folder in "$base" "$other"; do
  table "$folder/ORDERS.DBF" 10
  table "$folder/old/ORDERS.DBF" 12
done
table "$base/arh2019/ORDERS.DBF" 12
table "$base/tmp/ORDERS.DBF" 12
printf '# every folder\nPELMARK_CHECK_OPTIONS=--exclude old\n' >"$etc/default/pelmark-check"
printf 'PELMARK_CHECK_OPTIONS=--exclude arh*\n' >"$etc/pelmark-check/$(systemd-escape --path "$base").conf"
printf '# archives of the year\ntmp/\n' >"$etc/pelmark-check/$(systemd-escape --path "$base").exclude"
while read -r folder want_status want_excluded want_damaged; do
  run_service "$exporter" "$folder"
  prom=$(delivered "$folder")
  got="$status $(gauge "$prom" pelmark_excluded "$folder") $(gauge "$prom" pelmark_tables_damaged "$folder")"
  [ "$got" = "$want_status $want_excluded $want_damaged" ] ||
    fail "options and exclusions for $folder: status, excluded, damaged $got, not $want_status $want_excluded $want_damaged: $(cat "$stage/run.out")"
  [ "$post_status" = 0 ] || fail "handing $folder's metrics over ended with $post_status: $(cat "$stage/run.out")"
done <<CASES
$base 4 2 1
$other 0 1 0
CASES
rm -f "$etc/default/pelmark-check"

# An account of its own (User= in a drop-in): the node exporter's folder is
# root's, 0755, so the check cannot write there; it writes to its state
# folder, which systemd gives the account, and the privileged step hands
# the figures over, on a clean night and on a night with damage left.
clean="$stage/srv/clean"
damaged="$stage/srv/damaged"
table "$clean/ORDERS.DBF" 10
table "$damaged/ORDERS.DBF" 12
if [ "$(id -u)" -eq 0 ]; then
  account=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  chown nobody:nogroup "$state/pelmark-check"
  "${account[@]}" touch "$exporter/probe" 2>/dev/null && fail "the account may write the node exporter's folder"
  while read -r folder want_status want_damaged; do
    rm -f "$(delivered "$folder")"
    run_service "$exporter" "$folder"
    prom=$(delivered "$folder")
    [ "$status" = "$want_status" ] || fail "as an account, $folder: status $status, not $want_status: $(cat "$stage/run.out")"
    [ "$(gauge "$prom" pelmark_tables_damaged "$folder")" = "$want_damaged" ] ||
      fail "as an account, $folder: the node exporter got no metrics saying $want_damaged damaged: $(cat "$stage/run.out")"
    [ "$(stat -c '%U %a' "$prom" 2>/dev/null)" = "$(id -un) 644" ] ||
      fail "as an account, $folder: the delivered metrics are $(stat -c '%U %a' "$prom" 2>&1)"
    [ "$post_status" = 0 ] || fail "as an account, handing $folder's metrics over ended with $post_status"
  done <<CASES
$clean 0 0
$damaged 4 1
CASES
  # The account owns its state folder: a link it puts in place of its
  # figures must not make the privileged step copy what it may not read.
  echo "root's alone" >"$stage/secret"
  chmod 0600 "$stage/secret"
  "${account[@]}" ln -sf "$stage/secret" "$state/pelmark-check/pelmark-$(systemd-escape --path "$clean").prom"
  hand_over "$exporter" "$clean"
  grep -q "root's alone" "$(delivered "$clean")" && fail "the privileged step copied what a link in the state folder points to"
  account=()
  chown "$(id -u):$(id -g)" "$state/pelmark-check"
else
  echo "SKIPPED: the check under an account of its own (needs root to switch accounts)"
fi

# The same lines as root or as whoever runs this check, and on a machine
# without the node exporter: the same status, and its folder not made.
for folder in "$clean" "$damaged"; do
  run_service "$exporter" "$folder"
  with=$status
  run_service "$stage/no-exporter" "$folder"
  [ "$status" = "$with" ] || fail "without the node exporter's folder, $folder ended with $status, not $with"
  [ "$post_status" = 0 ] || fail "without the node exporter's folder, handing the metrics over ended with $post_status"
  [ ! -e "$stage/no-exporter" ] || fail "the service made the node exporter's folder"
done
left=$(find "$exporter" -mindepth 1 ! -name 'pelmark-*.prom')
[ -z "$left" ] || fail "left in the node exporter's folder: $left"

# The mail of a failed run, composed by the installed script with a
# stand-in sendmail that records it and a stand-in journalctl, and read back
# by Python's email parser. The cases: a plain folder with no recipient set
# (root, unqualified: no mail name); a folder whose name the subject must
# encode, where the folder's file replaces the default recipients and holds
# a line a shell would run; a folder's file that sets the recipients to
# nothing, which is root again.
mail="$stage/mail"
mkdir -p "$mail/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/args"\ncat >"%s/message"\n' "$mail" "$mail" >"$mail/sendmail"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/journal-args"\ncat "%s/journal"\n' "$mail" "$mail" >"$mail/bin/journalctl"
chmod +x "$mail/sendmail" "$mail/bin/journalctl"
cat >"$mail/journal" <<'LINES'
дек 14 02:31:07 srv pelmark-check[812]: /srv/base/ORDERS.DBF — записей в заголовке: 12, фактически: 10 — повреждена, можно восстановить
дек 14 02:31:07 srv pelmark-check[812]: Проверено файлов: 1, повреждено: 1
LINES
mailer="$mail/mail-failed-run"
sed -e "s|^sendmail=/usr/sbin/sendmail\$|sendmail=$mail/sendmail|" -e "s|^mailname=/etc/mailname\$|mailname=$mail/mailname|" \
  "$root/usr/libexec/pelmark-check/mail-failed-run" >"$mailer"
chmod +x "$mailer"
if ! grep -q "^sendmail=$mail/sendmail\$" "$mailer" || ! grep -q "^mailname=$mail/mailname\$" "$mailer"; then
  fail "the mail script names its sendmail or mail name otherwise than this check knows"
fi
mail_unit="$stage/service/pelmark-check-mail@.service"
sed -e "s|/usr/libexec/pelmark-check/mail-failed-run|$mailer|" -e "s|/etc/|$etc/|g" \
  "$root/usr/lib/systemd/system/pelmark-check-mail@.service" >"$mail_unit"
me=$(id -un)
host=$(uname -n)
odd="/srv/бухгалтерия/Счета — 2024 😀"
while IFS='|' read -r folder mailname defaults conf invocation want_to want_from want_journal; do
  failed="pelmark-check@$(systemd-escape --path "$folder").service"
  rm -f "$mail/message" "$mail/args" "$mail/journal-args" "$mail/mailname" "$etc/default/pelmark-check" \
    "$etc/pelmark-check/"*.conf
  [ -z "$mailname" ] || echo "$mailname" >"$mail/mailname"
  [ -z "$defaults" ] || printf '%b\n' "$defaults" >"$etc/default/pelmark-check"
  [ -z "$conf" ] || printf '%b\n' "$conf" >"$etc/pelmark-check/$(systemd-escape --path "$folder").conf"
  unit_line "$mail_unit" "$failed" ExecStart
  out=$(env PATH="$mail/bin:$PATH" ${invocation:+MONITOR_INVOCATION_ID=$invocation} "${command[@]}" 2>&1) ||
    fail "the mail for $folder: $out"
  [ -f "$mail/message" ] || { fail "no mail for $folder"; continue; }
  [ "$(tr '\n' ' ' <"$mail/args")" = "-oi -- $want_to " ] ||
    fail "the mail for $folder went to sendmail as: $(tr '\n' ' ' <"$mail/args")"
  [ "$(tr '\n' ' ' <"$mail/journal-args")" = "$want_journal " ] ||
    fail "the mail for $folder asked journalctl for: $(tr '\n' ' ' <"$mail/journal-args")"
  qualified_to=
  for address in $want_to; do
    [[ $address == *@* || -z $mailname ]] || address="$address@$mailname"
    qualified_to+="$address "
  done
  faults=$(python3 "$source_dir/tests/install/read_mail.py" "$mail/message" "pelmark-check failed on $host: $folder" \
    "$want_from" "$qualified_to" "$mail/journal")
  [ -z "$faults" ] || fail "the mail for $folder: $faults"
done <<CASES
/srv/base|||||root|$me|--no-pager -u pelmark-check@srv-base.service -n 200
$odd|pelmark.invalid|PELMARK_MAILTO=everyone@pelmark.invalid|# PELMARK_MAILTO=commented@pelmark.invalid\nPELMARK_MAILTO='buh@pelmark.invalid  chief'\nPELMARK_ECHO=\$(touch $mail/sourced)|0123abcd|buh@pelmark.invalid chief|$me@pelmark.invalid|--no-pager _SYSTEMD_INVOCATION_ID=0123abcd
/srv/base||PELMARK_MAILTO="ops@pelmark.invalid"|PELMARK_MAILTO=||root|$me|--no-pager -u pelmark-check@srv-base.service -n 200
CASES
[ ! -e "$mail/sourced" ] || fail "the mail script ran a configuration file as shell"
grep -q '^Subject: =?UTF-8?B?' "$mail/message" 2>/dev/null && fail "a plain subject was encoded"

# Removal takes the node exporter's pelmark-*.prom and their temporaries,
# and nothing else there (a link in their place goes, not what it points
# to); an upgrade keeps them; purge also takes the service's state folder.
# The package's postrm runs in a mount namespace of its own, over empty
# /var/lib, /run and /etc/systemd/system, so that it touches nothing of
# this machine.
echo "the node exporter's own" >"$stage/outside.prom"
postrm="$source_dir/packaging/pelmark-check/postrm"
removal() {  # removal ACTION: what postrm ACTION leaves in the node exporter's folder, and the state folder if kept
  local namespace=(unshare --mount --propagation private)
  [ "$(id -u)" -eq 0 ] || namespace=(unshare --mount --propagation private --map-root-user)
  "${namespace[@]}" sh -c '
    set -e
    for folder in /var/lib /run /etc/systemd/system; do
      [ -d "$folder" ] && mount -t tmpfs tmpfs "$folder"
    done
    mkdir -p /var/lib/prometheus/node-exporter /var/lib/pelmark-check
    cd /var/lib/prometheus/node-exporter
    touch pelmark-srv-base.prom .pelmark-srv-base.prom.pelmark-Ab12Cd node.prom /var/lib/pelmark-check/pelmark-srv-base.prom
    ln -s "$2" pelmark-srv-link.prom
    sh "$1" "$3"
    left=$(LC_ALL=C ls -A | tr "\n" " ")
    [ ! -e /var/lib/pelmark-check ] || left="$left(state kept)"
    echo "${left% }"' removal "$postrm" "$stage/outside.prom" "$1"
}
if removal probe >/dev/null 2>&1; then
  while IFS='|' read -r action want; do
    got=$(removal "$action" 2>&1) || fail "postrm $action failed: $got"
    [ "$got" = "$want" ] || fail "after postrm $action the node exporter's folder holds: $got (not: $want)"
  done <<'CASES'
remove|node.prom (state kept)
upgrade|.pelmark-srv-base.prom.pelmark-Ab12Cd node.prom pelmark-srv-base.prom pelmark-srv-link.prom (state kept)
purge|node.prom
CASES
  [ -f "$stage/outside.prom" ] || fail "removal followed a link out of the node exporter's folder"
else
  echo "SKIPPED: removal of the metrics (no mount namespace here: $(removal probe 2>&1 | tail -1))"
fi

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
table "$tables/ORDERS.DBF" 12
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
