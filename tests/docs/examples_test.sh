#!/bin/bash
# Runs the examples of the README and of the manual pages as a user pastes
# them into bash, against the demo node, and checks that each does what its
# text says: every fx line writes at least one message (into the netmail
# folder, or with FERROX_BINKD into the binkd outbound; a dry run writes
# nothing at all) and reports no error,
# every fxsetup and fxmsg line succeeds, and the doctor finds nothing wrong.
# /srv/fido and ~/fido in an example stand for the node: each document runs
# with a home folder of its own that holds the node as fido. The sample files
# that fx.1 shows (NAMES.WG, lists, a script) are written into the node first,
# so the examples run on exactly what the page shows. An example that makes a
# new configuration with fxsetup init runs in an empty node (and home) of its
# own. The README of the package runs on its examples folder, as installed.
# A binkd node's examples run against a binkd configuration of the test's own
# (for /etc/binkd/binkd.cfg), and `sudo -u USER -s`, the shell of binkd's
# user, starts as sudo starts it: without the variables of the shell before.
# Run as root, the examples run as an unprivileged user where setpriv allows
# it, as a new user pastes them.
# Usage: examples_test.sh SOURCE_FOLDER BINARY_FOLDER
set -u
source_dir=$(cd "${1:?the source folder}" && pwd) || exit 1
bin_dir=$(cd "${2:?the folder of fx, fxsetup and fxmsg}" && pwd) || exit 1
work=$(mktemp -d /tmp/ferrox-examples-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The demo node, laid out by the demo script itself. The programs and the
# sample files are copied into the work folder, so that the unprivileged user
# reaches them wherever the build lies (a folder of root's own, say).
mkdir -p "$work/build"
for program in fx fxsetup fxmsg; do
    cp "$bin_dir/$program" "$work/build/$program"
done
cp -R "$source_dir/examples" "$work/examples"
bin_dir=$work/build
if ! (cd "$source_dir" && sh tools/demo.sh "$work/build") >"$work/demo.txt" 2>&1; then
    echo "the demo failed:"; cat "$work/demo.txt"; exit 1
fi

# The binkd node of the examples: its configuration and outbound.
mkdir -p "$work/binkd/outb" "$work/binkd/in"
cat >"$work/binkd/binkd.cfg" <<BINKD
domain fidonet $work/binkd/outb 2
address 2:5020/1@fidonet
sysop "Example Sysop"
inbound $work/binkd/in
node 2:5020/2@fidonet 127.0.0.1 -
BINKD

# Roff text as it reads on the page.
unroff() {
    sed -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\-/-/g' -e 's/\\&//g' -e 's/\\e/\\/g'
}

# The sample files of a manual page: "PATH<TAB>line" for each line of each
# block marked with .\" file PATH.
sample_files() {
    awk '/^\.\\" file / { path = substr($0, 10); next }
         path != "" && /^\.EX/ { inside = 1; next }
         inside && /^\.EE/ { inside = 0; path = ""; next }
         inside { print path "\t" $0 }' "$1" | unroff
}

# The example blocks of a manual page, each ended by a line "#END".
man_examples() {
    awk '/^\.\\" example/ { wanted = 1; next }
         wanted && /^\.EX/ { inside = 1; next }
         inside && /^\.EE/ { inside = 0; wanted = 0; print "#END"; next }
         inside { print }' "$1" | unroff
}

# The ```sh blocks of a Markdown file, each ended by "#END".
markdown_examples() {
    awk '/^```sh$/ { inside = 1; next }
         inside && /^```$/ { inside = 0; print "#END"; next }
         inside { print }' "$1"
}

# Checks run around each program, as bash functions under the programs' own
# names, so that the example lines stay as they are written.
cat >"$work/checks.sh" <<CHECKS
bin_dir='$bin_dir'
binkd_outbound='$work/binkd/outb'
export PATH="\$bin_dir:\$PATH"
CHECKS
cat >>"$work/checks.sh" <<'CHECKS'
failures=0
commands=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
message_count() { ls "$node/WG/NETMAIL" 2>/dev/null | grep -ci '\.msg$'; }
# What fx has written: the netmail folder's messages, or the binkd outbound's
# files with their sizes.
written_state() {
    if [[ -n ${FERROX_BINKD:-} ]]; then
        find "$binkd_outbound" -type f ! -name '*.bsy' -printf '%p %s\n' | sort | md5sum
    else
        message_count
    fi
}
# The shell of binkd's user (sudo -u USER -s) starts without the variables
# of this one; a command given to sudo runs as it is.
sudo() {
    [[ ${1:-} == -u ]] && shift 2
    if [[ $# -eq 0 || $1 == -s || $1 == -i ]]; then
        unset WHARFGATE WG FERROX_BINKD FERROX_NAMES FERROX_LOG FERROX_LOG_LEVELS \
            FERROX_REQUEST_ALIAS FERROX_REQUEST_DIRS
        for variable in ${!FERROX_DRIVE_*}; do unset "$variable"; done
        return 0
    fi
    "$@"
}
fx() {
    commands=$((commands + 1))
    local before after out status
    before=$(written_state)
    out=$("$bin_dir/fx" "$@" 2>&1)
    status=$?
    after=$(written_state)
    if [[ $status -ne 0 ]]; then
        fail "fx $* ended with $status"; echo "$out"
    elif [[ $1 == --dry-run ]]; then
        if [[ $after != "$before" ]]; then
            fail "fx $* wrote something"; echo "$out"
        fi
    elif [[ $after == "$before" ]]; then
        fail "fx $* wrote no message"; echo "$out"
    elif grep -E -e '-->|Unable to|Invalid|Don.t know|No files|Nothing to' <<<"$out"; then
        fail "fx $* reported an error"
    fi
}
fxsetup() {
    commands=$((commands + 1))
    local out status
    out=$("$bin_dir/fxsetup" "$@" 2>&1)
    status=$?
    if [[ $status -ne 0 ]]; then
        fail "fxsetup $* ended with $status"; echo "$out"
    elif grep -E '^problem: |^fxsetup: (warning|note): ' <<<"$out"; then
        fail "fxsetup $* found something wrong"
    elif [[ $1 == doctor ]] && ! grep -qx 'fx can write messages from here.' <<<"$out"; then
        fail "fxsetup doctor does not say that fx can write"; echo "$out"
    fi
}
fxmsg() {
    commands=$((commands + 1))
    local out status
    out=$("$bin_dir/fxmsg" "$@" 2>&1)
    status=$?
    if [[ $status -ne 0 || -z $out ]]; then
        fail "fxmsg $* ended with $status"; echo "$out"
    elif grep -E '  (damaged|unreadable): ' <<<"$out"; then
        fail "fxmsg $* found a damaged message"
    fi
}
CHECKS

total_failures=0
# run_document NAME: runs the blocks (on standard input) of one document in
# one bash, so that what an example exports holds for the examples after it.
run_document() {
    local name=$1 home="$work/home-$1" block=0 script="$work/$1.sh" line lines=()
    local node="$home/fido"
    mkdir -p "$home"
    cp -a "$work/build/demo" "$node"
    if [[ $name == fx.1 ]]; then
        while IFS=$'\t' read -r path text; do
            local file=${path#C:}
            file="$node/${file//\\//}"
            printf '%s\n' "$text" >>"$file.new"
        done < <(sample_files "$source_dir/docs/fx.1")
        for sample in "$node"/WG/*.new; do mv "$sample" "${sample%.new}"; done
    fi
    {
        echo "node='$node'"
        echo ". '$work/checks.sh'"
        echo "export HOME='$home'"
        echo "cd \"\$node\""
    } >"$script"
    while IFS= read -r line; do
        if [[ $line == "#END" ]]; then
            block=$((block + 1))
            local target=$node target_home=$home
            if printf '%s\n' "${lines[@]}" | grep -q 'fxsetup init' &&
                ! printf '%s\n' "${lines[@]}" | grep -q -- '--force'; then
                target_home="$work/new-$name-$block"
                target="$target_home/fido"
                echo "mkdir -p '$target'" >>"$script"
            fi
            echo "node='$target'; export HOME='$target_home'; cd \"\$node\"" >>"$script"
            printf '%s\n' "${lines[@]}" |
                sed -e "s|/srv/fido|$target|g" \
                    -e "s|/etc/binkd/binkd.cfg|$work/binkd/binkd.cfg|g" \
                    -e "s|/usr/share/doc/ferrox/examples|$work/examples|g" >>"$script"
            lines=()
        else
            lines+=("$line")
        fi
    done
    echo 'echo "$commands $failures"' >>"$script"
    local result
    result=$(as_user bash "$script" 2>&1)
    local summary=${result##*$'\n'}
    printf '%s\n' "$result" | sed '$d'
    local ran=${summary% *} failed=${summary#* }
    echo "$name: $block examples, $ran commands, $failed failed"
    if ! [[ $ran =~ ^[0-9]+$ ]] || ((ran == 0 || failed != 0)); then
        total_failures=$((total_failures + 1))
    fi
}

# Runs a command as the unprivileged user when this is root and setpriv is
# there, else as this user. The user gets the work folder as its own.
as_user() {
    if [[ $EUID -eq 0 && -x /usr/bin/setpriv ]] && id -u nobody >/dev/null 2>&1; then
        chmod 755 "$work"
        chown -R nobody: "$work"
        /usr/bin/setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups "$@"
    else
        "$@"
    fi
}

run_document README < <(markdown_examples "$source_dir/README.md")
run_document package-README < <(markdown_examples "$source_dir/packaging/README.package.md")
for page in fx.1 fxsetup.1 fxmsg.1; do
    run_document "$page" < <(man_examples "$source_dir/docs/$page")
done

# The checks themselves catch the fault the examples are quoted against: the
# same SEND unquoted loses its backslashes and sends nothing.
documented_failures=$total_failures
run_document unquoted >"$work/unquoted.txt" < <(
    printf '%s\n' "export FERROX_DRIVE_C=/srv/fido WHARFGATE='C:\\WG'" \
        'fx SEND /R2:280/100 /FC:\OUT\*.ZIP' '#END')
if ((total_failures != documented_failures + 1)) || ! grep -q 'wrote no message' "$work/unquoted.txt"; then
    echo "the unquoted SEND was not caught:"; cat "$work/unquoted.txt"
    documented_failures=$((documented_failures + 1))
fi
total_failures=$documented_failures

if ((total_failures == 0)); then
    echo "5 passed, 0 failed"
else
    echo "$total_failures failed"
    exit 1
fi
