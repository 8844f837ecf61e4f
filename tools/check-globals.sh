#!/bin/sh
# Fails when the library holds mutable state at namespace scope (or in a
# function's static) other than the interrupt note that the signal handler
# writes: every object in a writable data section of the archive is named.
# The compiler's own references for exceptions (the personality routine, the
# type a catch names) are written once by the loader and are not state.
#   sh tools/check-globals.sh libferrox.a
set -u
lib=${1:?library archive}
found=$(objdump -t -C "$lib" | awk '
    / O / {
        section = ""
        for (i = 1; i <= NF; i++)
            if ($i ~ /^\./) { section = $i; break }
        if (section ~ /^\.(bss|data|tbss|tdata)/ && section !~ /^\.data\.rel\.ro/ &&
            $0 !~ /DW\.ref\.(__gxx_personality_v0|_ZTI)/ && $0 !~ /interruptSignal$/)
            print
    }')
if [ -n "$found" ]; then
    echo "mutable state in $lib besides the interrupt note:"
    echo "$found"
    exit 1
fi
# The check itself must still see the one it allows.
if ! objdump -t -C "$lib" | grep -q 'interruptSignal$'; then
    echo "check-globals: the interrupt note is not where it was expected; the check reads nothing"
    exit 1
fi
echo "no mutable state in $lib besides the interrupt note"
