#!/bin/sh
# Lays out a small demo node under BUILD/demo, with drive C: mapped there, and
# runs fx on it. Running it again adds messages to the same node.
set -e
build=${1:-build}
case "$build" in /*) ;; *) build="$(pwd)/$build" ;; esac
demo="$build/demo"
fx="$build/fx"
fxsetup="$build/fxsetup"
fxmsg="$build/fxmsg"

mkdir -p "$demo/WG" "$demo/OUT" "$demo/FILES/NODELIST" "$demo/DOCS"

FERROX_DRIVE_C="$demo" "$fxsetup" init "$demo/WG/SETUP.WG" --force --create-folders \
    --netmail 'C:\WG\NETMAIL' --system 'C:\WG' --log 'C:\WG\WG.LOG' --log-levels 002F \
    --address 2:280/1 --address 2:280/1.7 --address 21:1/101 \
    --aka-match 21:0=3 --domain 2=fidonet --domain 21=fsxnet \
    --user 'Sam Sysop' --user 'Demo Point' \
    --request-alias 'C:\WG\ALIAS.TXT' --request-list 'C:\WG\REQDIRS.TXT' >/dev/null

printf 'BOSS,Nico Boss,2:280/100\r\nHUB,Hub Keeper,21:1/100\r\n; the keys are found without regard to case\r\n' \
    >"$demo/WG/NAMES.WG"
printf 'NODELIST C:\\FILES\\NODELIST\\NODELIST.*\r\n' >"$demo/WG/ALIAS.TXT"
printf 'C:/FILES\r\nC:\\DOCS\r\n' >"$demo/WG/REQDIRS.TXT"
printf 'weekly nodelist\n' >"$demo/FILES/NODELIST/NODELIST.352"
printf 'release notes\n' >"$demo/DOCS/README.TXT"
printf 'binary\n' >"$demo/OUT/UPDATE.ZIP"
printf 'binary\n' >"$demo/OUT/TOOLS.ZIP"
printf 'Hello from the demo node.\nThis text went out with TEXT.\n' >"$demo/DOCS/HELLO.TXT"
printf 'Weekly news of the demo node.\n' >"$demo/DOCS/NEWS.TXT"
printf '2:280/100,Nico_Boss *hub\n:POINTS\n2:280/1.7,Demo_Point\n' >"$demo/WG/NODES.LST"
printf 'C:\\OUT\\*.ZIP\n:DOCS\nC:\\DOCS\\*.TXT\n' >"$demo/WG/FILES.LST"
cat >"$demo/JOBS.FX" <<'JOBS'
; Script file: one command line per line, sections opened by labels.
:DAILY
POLL /R*boss /NR
:WEEKLY
GET /R*hub /FNODELIST /U
SEND /R2:280/100 /FNODELIST /ZN
JOBS
cp "$demo/JOBS.FX" "$demo/WG/JOBS.FX"

# An argument as a shell takes it back: quoted when it holds anything that
# the shell would change (a backslash, a wildcard, a blank).
shell_word() {
    case $1 in
    *[!A-Za-z0-9/._:@,+=-]* | '') printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
    *) printf '%s' "$1" ;;
    esac
}

run() {
    line="fx"
    for arg in "$@"; do
        line="$line $(shell_word "$arg")"
    done
    printf '$ %s\n' "$line"
    (cd "$demo" && FERROX_DRIVE_C="$demo" WHARFGATE='C:\WG' "$fx" "$@") | sed 's/^/    /'
    echo
}

echo "Every command below runs as if after these lines:"
printf '$ cd %s\n' "$(shell_word "$demo")"
printf '$ export FERROX_DRIVE_C=%s WHARFGATE=%s PATH=%s:"$PATH"\n' \
    "$(shell_word "$demo")" "'C:\\WG'" "$(shell_word "$build")"
echo

run POLL /R2:280/100 /R21:1/100
run GET /R*boss /FNODELIST /FFILES.ZIP
run SEND /R2:280/100 '/FC:\OUT\*.ZIP' /MC+
run TEXT /R*boss /FDOCS/HELLO.TXT /TDemo_greetings
run @JOBS.FX@weekly

echo "\$ fxmsg list"
(cd "$demo" && FERROX_DRIVE_C="$demo" WHARFGATE='C:\WG' "$fxmsg" list) | sed 's/^/    /'
echo
first=$(ls "$demo/WG/NETMAIL" | sed -n 's/^\([0-9]*\)\.MSG$/\1/p' | sort -n | tail -n 1)
echo "\$ fxmsg show $first"
(cd "$demo" && FERROX_DRIVE_C="$demo" WHARFGATE='C:\WG' "$fxmsg" show "$first") | sed 's/^/    /'
echo
echo "The demo node lives in $demo (drive C:)."
echo "Try other commands on it after the cd and export lines above, for example:"
echo "  fx SEND /R2:280/100 '/FC:\\OUT\\*.ZIP'"
echo "  fxsetup doctor"
