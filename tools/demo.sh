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

FXSETUP="$fxsetup" sh "$(dirname "$0")/../examples/demo-node.sh" "$demo"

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
