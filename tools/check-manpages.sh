#!/bin/sh
# The manual pages render without a warning.
status=0
for page in "$@"; do
    out=$(groff -ww -man -z "$page" 2>&1)
    if [ -n "$out" ]; then
        echo "$page:"; echo "$out"; status=1
    fi
    out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null)
    if [ -n "$out" ]; then
        echo "$page (man -l):"; echo "$out"; status=1
    fi
done
exit $status
