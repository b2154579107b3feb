#!/usr/bin/env bash
# Builds the Debian package from a build folder, unpacks it into a temporary
# root (nothing is installed into the system) and tries what it holds: the
# station starts offscreen with a temporary home and keeps its files there,
# the tools answer --help, the manual pages and the completion work.
#   package-test.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/xqj-package.XXXXXX")
station=
sim=
cleanup() {
    [ -n "$station" ] && kill -KILL "$station" 2>/dev/null || true
    [ -n "$sim" ] && kill -KILL "$sim" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# Waits at most $1 seconds for the command that follows to succeed.
wait_until() {
    local limit=$(($(date +%s) + $1))
    shift
    until "$@"; do
        [ "$(date +%s)" -lt "$limit" ] || return 1
        sleep 0.2
    done
}

# The package, from the programs this build folder holds.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/out/xqj-program_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package in $work/out"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6svg6 libserialport0 libsodium23 libmosquitto1 libstdc++6; do
    [[ $depends == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a development package: $depends"

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root' >&2 || true
    lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
share=$root/usr/share
for file in usr/bin/xqj-program usr/bin/xqj-sim usr/bin/xqj-ctl usr/bin/xqj-bridge \
    usr/lib/systemd/system/xqj-bridge.service usr/share/doc/xqj-program/examples/fleet.json \
    usr/share/applications/org.xqjprogram.station.desktop \
    usr/share/metainfo/org.xqjprogram.station.metainfo.xml \
    usr/share/icons/hicolor/scalable/apps/org.xqjprogram.station.svg \
    usr/share/bash-completion/completions/xqj-ctl \
    usr/lib/python3/dist-packages/xqj/__init__.py usr/lib/python3/dist-packages/xqj/__init__.pyi \
    usr/share/doc/xqj-program/copyright; do
    [ -f "$root/$file" ] || fail "the package lacks $file"
done
for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/org.xqjprogram.station.png
    file -b "$png" | grep -q "PNG image data, $size x $size" || fail "icon $png"
done
grep -qx 'Exec=xqj-program' "$share/applications/org.xqjprogram.station.desktop" ||
    fail "the menu entry does not start xqj-program"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$share/metainfo/org.xqjprogram.station.metainfo.xml" >/dev/null ||
        fail "AppStream data"
fi

# The tools and their pages.
"$root/usr/bin/xqj-ctl" --help | grep -q '^usage: xqj-ctl' || fail "xqj-ctl --help"
"$root/usr/bin/xqj-sim" --help | grep -q '^Usage: xqj-sim' || fail "xqj-sim --help"
"$root/usr/bin/xqj-bridge" --help | grep -q '^Usage: xqj-bridge' || fail "xqj-bridge --help"
# The example fleet file is one the bridge reads (it stops at the missing password).
# It ends with a failure status there, which a pipe would take for the grep's.
fleet=$("$root/usr/bin/xqj-bridge" --fleet "$share/doc/xqj-program/examples/fleet.json" 2>&1 || true)
[[ $fleet == *'XQJ_SAW_PASSWORD is not set'* ]] || fail "xqj-bridge does not read the example fleet"
grep -q '^ExecStart=/usr/bin/xqj-bridge --fleet ' "$root/usr/lib/systemd/system/xqj-bridge.service" ||
    fail "the service does not start xqj-bridge"
for page in xqj-program xqj-ctl xqj-sim xqj-bridge; do
    text=$(MANWIDTH=80 man -l "$share/man/man1/$page.1.gz" 2>&1) || fail "man -l $page"
    grep -q "^NAME" <<<"$text" || fail "the $page page has no NAME: $text"
    grep -qE "^ *$page +- " <<<"$text" || fail "the $page page does not name $page"
done
man -l "$share/man/man1/xqj-ctl.1.gz" 2>/dev/null | grep -q -- '--read-delay MS' ||
    fail "the xqj-ctl page lacks its options"

# The packaged client against the packaged virtual controller, on loopback.
"$root/usr/bin/xqj-sim" --tcp 127.0.0.1:0 --max-seconds 60 >"$work/sim.txt" 2>&1 &
sim=$!
wait_until 30 grep -q '^tcp ' "$work/sim.txt" || { cat "$work/sim.txt" >&2; fail "xqj-sim did not start"; }
address=$(awk '/^tcp / {print $2}' "$work/sim.txt")
[[ $address == 127.0.0.1:* ]] || fail "xqj-sim listens on $address"
XQJ_PASSWORD=9E4B1D7A0C3F6285 "$root/usr/bin/xqj-ctl" --tcp "$address" --timeout 20000 status \
    >"$work/status.txt" 2>&1 || { cat "$work/status.txt" >&2; fail "xqj-ctl status"; }
# The packaged module, where Debian's python3 looks for it, against the same controller.
PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c '
import sys, xqj
assert xqj.__file__.startswith(sys.argv[2]), xqj.__file__
with xqj.connect(tcp=sys.argv[1], password="9E4B1D7A0C3F6285", timeout=20) as c:
    assert c.send("GET_ABS_POS").result == "COMMAND_GET_ABS_POS"
' "$address" "$root" >"$work/python.txt" 2>&1 || { cat "$work/python.txt" >&2; fail "import xqj"; }
kill -TERM "$sim"
wait "$sim" || true
sim=

# Completion, with the two helpers bash-completion would give it.
completion=$(bash -c '
    _init_completion() {
        words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
        cur=${words[cword]}; prev=${words[cword-1]}
    }
    _filedir() { :; }
    . "$1"
    COMP_WORDS=(xqj-ctl --tcp 127.0.0.1:5000 --json wr); COMP_CWORD=4; _xqj_ctl
    echo "${COMPREPLY[*]}"
    COMP_WORDS=(xqj-ctl --serial COM1 lan ""); COMP_CWORD=4; _xqj_ctl
    echo "${COMPREPLY[*]}"' _ "$share/bash-completion/completions/xqj-ctl")
[ "$completion" = $'write-program\nget set' ] || fail "completion gave: $completion"

# The station, as started from the menu of a user who never ran it: its
# folder is not writable by it, so the files go to the user's data folder.
home=$work/home
mkdir -p "$home"
(cd "$home" && exec env -i PATH=/usr/bin:/bin HOME="$home" QT_QPA_PLATFORM=offscreen \
    XDG_RUNTIME_DIR="$work" "$root/usr/bin/xqj-program" >"$work/station.log" 2>&1) &
station=$!
user=$home/.local/share/xqj-program
wait_until 60 test -f "$user/data/settings.txt" ||
    { cat "$work/station.log" >&2; fail "no settings in $user"; }
kill -0 "$station" 2>/dev/null || { cat "$work/station.log" >&2; fail "the station ended"; }
[ -d "$user/data/ports" ] && [ -d "$user/programs" ] || fail "no ports or programs folder"
# The first start wrote only the shipped settings; closing writes them all.
grep -q 'READ_STATUS_TIME' "$user/data/settings.txt" && fail "settings saved before the close"

kill -TERM "$station"
wait_until 60 bash -c "! kill -0 $station 2>/dev/null" ||
    { cat "$work/station.log" >&2; fail "the station did not close on SIGTERM"; }
status=0
wait "$station" || status=$?
station=
[ "$status" -eq 0 ] || { cat "$work/station.log" >&2; fail "the station ended with $status"; }
for key in SAVE_PROG_PARAM LANG READ_STATUS_TIME CMD_HANDLING_TIME ReadDelay; do
    grep -q "^<$key>=" "$user/data/settings.txt" || fail "the saved settings lack $key"
done
[ -f "$user/data/default.cnt" ] && [ -f "$user/data/default.mtr" ] ||
    fail "the profiles were not saved in $user/data"
leftovers=$(cd "$home" && find . -mindepth 1 -maxdepth 1 ! -name .local ! -name .config)
[ -z "$leftovers" ] || fail "the station wrote outside its folders: $leftovers"
echo "package test passed: $(basename "$deb")"
