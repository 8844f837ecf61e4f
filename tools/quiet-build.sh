#!/bin/sh
# Configures BUILD and builds only the named targets, showing the compiler's
# progress and whatever the compiler says, but not the build system's own
# chatter; on a failure the whole log is shown.
# Usage: quiet-build.sh BUILD JOBS "CMAKE FLAGS" TARGET...
build=$1
jobs=$2
flags=$3
shift 3
mkdir -p "$build"
log="$build/quiet-build.log"
# The flags are words for cmake, as make passes them.
# shellcheck disable=SC2086
if ! cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo $flags >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
status="$build/quiet-build.status"
{ cmake --build "$build" -j"$jobs" --target "$@" 2>&1; echo $? >"$status"; } |
    tee -a "$log" |
    grep --line-buffered -v -E '^(\[ *[0-9]+%\] )?(Built target|Scanning dependencies|Consolidate compiler generated)|^g?make(\[[0-9]+\])?: |^-- ' ||
    true
code=$(cat "$status")
rm -f "$status"
if [ "$code" != 0 ]; then
    echo "The build failed; its whole log is in $log:"
    cat "$log"
    exit 1
fi
