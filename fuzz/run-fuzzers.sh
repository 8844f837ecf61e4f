#!/bin/sh
# Runs every libFuzzer harness for a while from its committed seed corpus.
#   sh fuzz/run-fuzzers.sh BUILD_DIR SECONDS [NAME...]
# Each harness works on a scratch copy of fuzz/corpus/NAME, so the committed
# corpus stays as it is. Fails when any harness reports a finding (a crash, a
# broken check, a leak, a time-out or running out of memory); the finding's
# input and the harness's output are kept and named.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:?build folder}
seconds=${2:?seconds per harness}
shift 2
case "$build" in
    /*) ;;
    *) build="$root/$build" ;;
esac
names=${*:-"config text_reader address cmdline script msg_text msg_decode outbound freq routes"}
timeout_seconds=${FUZZ_TIMEOUT:-20}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ferrox-fuzz.XXXXXX") || exit 1
failed=""
for name in $names; do
    binary="$build/fuzz_$name"
    if [ ! -x "$binary" ]; then
        echo "fuzz: $binary is missing (run make fuzz)"
        failed="$failed $name"
        continue
    fi
    work="$scratch/$name"
    mkdir -p "$work/corpus" "$work/findings"
    cp "$root/fuzz/corpus/$name/"* "$work/corpus/" 2>/dev/null
    echo "fuzz: $name for ${seconds}s"
    "$binary" -max_total_time="$seconds" -timeout="$timeout_seconds" -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$work/findings/" "$work/corpus" \
        >"$work/output.txt" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/output.txt")
    if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
        echo "fuzz: $name FAILED (exit $rc) after ${runs:-?} runs; output: $work/output.txt"
        ls "$work/findings" | sed "s|^|fuzz:   finding: $work/findings/|"
        grep -E 'ERROR:|fuzz check failed|SUMMARY' "$work/output.txt" | head -5 | sed 's/^/fuzz:   /'
        failed="$failed $name"
    else
        echo "fuzz: $name passed: ${runs:-?} runs, no findings"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: findings in:$failed (kept in $scratch)"
    exit 1
fi
rm -rf "$scratch"
echo "fuzz: every harness passed"
