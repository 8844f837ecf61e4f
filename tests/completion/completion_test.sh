#!/bin/bash
# Loads each bash completion script of tools/completion in a plain bash and
# checks what it offers for a few command lines, in a temporary folder with
# a small node: drive C: mapped there, a script with two labels, a recipient
# list, a netmail folder. Given the folder of the programs too, a real
# set-up with a names file and two messages, for what the programs tell.
# Usage: completion_test.sh COMPLETION_FOLDER [PROGRAM_FOLDER]
set -u
scripts=$(cd "${1:?the folder of the completion scripts}" && pwd) || exit 1
programs=""
[[ -n ${2:-} ]] && { programs=$(cd "$2" && pwd) || exit 1; }
work=$(mktemp -d /tmp/ferrox-completion-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/WG/NETMAIL" "$work/OUT" "$work/DOCS"
: >"$work/WG/SETUP.WG"
: >"$work/OUT/UPDATE.ZIP"
: >"$work/DOCS/HELLO.TXT"
printf ':DAILY\r\nPOLL /R2:280/100\r\n:weekly ; a comment\r\nGET /R2:280/100 /FNODELIST\r\n' >"$work/JOBS.FX"
printf ':HUBS\n2:280/100\n:POINTS\n2:280/1.7\n' >"$work/LIST.TXT"
cp "$work/JOBS.FX" "$work/WG/JOBS.FX"
cd "$work" || exit 1

passed=0
failed=0

# check PROGRAM "LINE" "EXPECTED REPLIES, one per line" [VAR=VALUE ...]
# Runs the completion function that `complete -p PROGRAM` names with the
# cursor at the end of LINE and compares the sorted replies.
check()
{
    local program=$1 line=$2 expected=$3
    shift 3
    local got
    got=$(
        (($# == 0)) || export "$@"
        # shellcheck disable=SC1090
        source "$scripts/$program" || exit 1
        function=$(complete -p "$program" | sed -n 's/.*-F \([^ ]*\).*/\1/p')
        [[ -n $function ]] || { echo "no completion function for $program"; exit 1; }
        COMP_LINE=$line
        COMP_POINT=${#line}
        read -ra COMP_WORDS <<<"$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_WORDBREAKS=${WORDBREAKS-$' \t\n"\x27><=;|&(:'}
        COMPREPLY=()
        "$function" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | LC_ALL=C sort
    )
    expected=$(printf '%s\n' "$expected" | sed '/^$/d' | LC_ALL=C sort)
    if [[ $got == "$expected" ]]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        printf 'FAIL: %s [%s]\n  expected:\n%s\n  got:\n%s\n' "$program" "$line" \
            "$(sed 's/^/    /' <<<"$expected")" "$(sed 's/^/    /' <<<"$got")"
    fi
}

all_switches()
{
    local form
    for form in A D F F@ I M N NL NR NI O R 'R*' R@ T U ZN ZS; do
        printf '%s%s\n' "$1" "$form"
    done
}

# fx: command and help words, whatever the case typed
check fx "fx " $'SEND\nGET\nTEXT\nPOLL\nSWITCHES\nMSGBITS\nCOMMANDS'
check fx "fx se" "SEND"
check fx "fx Sw" "SWITCHES"
check fx "fx m" "MSGBITS"
check fx "fx x" ""
# --dry-run and --json before the command, which is completed after them
check fx "fx --" $'--dry-run\n--json\n--help\n--version'
check fx "fx --d" "--dry-run"
check fx "fx --dry-run --" "--json"
check fx "fx --dry-run se" "SEND"
check fx "fx --dry-run --json @JO" "@JOBS.FX"
check fx "fx --dry-run POLL /z" $'/ZN\n/ZS'
# switches and their forms, with / or -
check fx "fx POLL " "$(all_switches /)"
check fx "fx SEND /" "$(all_switches /)"
check fx "fx SEND -" "$(all_switches -)"
check fx "fx SEND /z" $'/ZN\n/ZS'
check fx "fx POLL /r" $'/R\n/R*\n/R@'
check fx "fx POLL -n" $'-N1\n-N2\n-N3\n-N4\n-N5\n-N6\n-N7\n-N8\n-N9\n-N10\n-NL\n-NR\n-NI'
check fx "fx POLL /N1" $'/N1\n/N10'
check fx "fx POLL /MC+" "$(for l in A B C D E F G H I J K L M O P R S U X Y; do printf '/MC+%s+\n/MC+%s-\n' $l $l; done)"
# files after /F, /T, @, /R@, /F@: host paths and drive paths through the map
check fx "fx SEND /FOU" "/FOUT/"
check fx "fx SEND /FOUT/" "/FOUT/UPDATE.ZIP"
check fx "fx SEND /FC:/OUT/U" "/OUT/UPDATE.ZIP" "FERROX_DRIVE_C=$work"
check fx "fx SEND /FC:\\OUT\\U" "/OUT/UPDATE.ZIP" "FERROX_DRIVE_C=$work"
WORDBREAKS=$' \t\n' check fx "fx SEND /FC:/OUT/U" "/FC:/OUT/UPDATE.ZIP" "FERROX_DRIVE_C=$work"
check fx "fx SEND /FQ:/OUT/U" ""
check fx "fx TEXT /FDOCS/H /TDO" "/TDOCS/"
check fx "fx @JO" "@JOBS.FX"
check fx "fx @JOBS.FX@" $'@JOBS.FX@DAILY\n@JOBS.FX@weekly'
check fx "fx @JOBS.FX@W" "@JOBS.FX@weekly"
check fx "fx POLL /R@LI" "/R@LIST.TXT"
check fx "fx POLL /R@LIST.TXT@" $'/R@LIST.TXT@HUBS\n/R@LIST.TXT@POINTS'
check fx "fx GET /F@JOBS.FX@d" "/F@JOBS.FX@DAILY"

# fxsetup: commands, options of each, FILE
check fxsetup "fxsetup " $'init\nshow\nset\ndoctor\n--help\n--version'
check fxsetup "fxsetup d" "doctor"
check fxsetup "fxsetup init --cr" "--create-folders"
check fxsetup "fxsetup set WG/SETUP.WG --log" $'--log\n--log-levels'
check fxsetup "fxsetup set WG/SETUP.WG --res" "--reseal"
check fxsetup "fxsetup set WG/SETUP.WG --add-" "--add-address"
check fxsetup "fxsetup show --" "--help"
check fxsetup "fxsetup show WG/SE" "WG/SETUP.WG"
check fxsetup "fxsetup set WG/SETUP.WG --netmail " ""
check fxsetup "fxsetup doctor " ""

# fxmsg: commands, options, folders and files
check fxmsg "fxmsg " $'list\nshow\n--help\n--version'
check fxmsg "fxmsg l" "list"
check fxmsg "fxmsg list --f" "--folder"
check fxmsg "fxmsg list W" "WG"
check fxmsg "fxmsg show --folder W" "WG"
check fxmsg "fxmsg show JO" "JOBS.FX"

# fxfreq: its options, then the SRIF file; nothing after it
check fxfreq "fxfreq --" $'--help\n--version'
check fxfreq "fxfreq JO" "JOBS.FX"
check fxfreq "fxfreq JOBS.FX " ""

# With bash's own word breaks, '@' among them (no completion package loaded):
# bash replaces only what follows the last '@' or ':'.
default_breaks=$' \t\n"\'@><=;|&(:'
WORDBREAKS=$default_breaks check fx "fx @WG/JOBS.FX@d" "DAILY"
WORDBREAKS=$default_breaks check fx "fx @JOBS.FX@" $'DAILY\nweekly'
WORDBREAKS=$default_breaks check fx "fx @JO" "JOBS.FX"
WORDBREAKS=$default_breaks check fx "fx POLL /R@LIST.TXT@h" "HUBS"
WORDBREAKS=$default_breaks check fx "fx GET /F@JOBS.FX@d" "DAILY"
WORDBREAKS=$default_breaks check fx "fx POLL /R@LI" "LIST.TXT"
WORDBREAKS=$default_breaks check fx "fx SEND /FC:/OUT/U" "/OUT/UPDATE.ZIP" "FERROX_DRIVE_C=$work"
WORDBREAKS=$default_breaks check fx "fx SEND /FOUT/" "/FOUT/UPDATE.ZIP"

# What the programs tell: the keys of the names file, the numbers of messages.
if [[ -n $programs ]]; then
    node=(PATH="$programs:$PATH" FERROX_DRIVE_C="$work" WHARFGATE='C:\WG' TZ=UTC)
    env "${node[@]}" fxsetup init "$work/WG/SETUP.WG" --force --netmail 'C:\WG\NETMAIL' \
        --system 'C:\WG' --log 'C:\WG\WG.LOG' --address 2:270/17 >/dev/null 2>&1 ||
        { echo "FAIL: fxsetup init"; failed=$((failed + 1)); }
    printf 'BOSS,Nico Boss,2:280/100\r\n Bob , Bob Hub,2:280/1\r\nhub,Hub,2:280/0\r\n' >"$work/WG/NAMES.WG"
    env "${node[@]}" fx POLL /R2:280/100 /R2:280/1 >/dev/null 2>&1 ||
        { echo "FAIL: fx POLL"; failed=$((failed + 1)); }
    check fx "fx POLL /R*" $'/R*BOSS\n/R*Bob\n/R*hub' "${node[@]}"
    check fx "fx POLL /R*b" $'/R*BOSS\n/R*Bob' "${node[@]}"
    check fx "fx POLL -r*H" "-r*hub" "${node[@]}"
    WORDBREAKS=$default_breaks check fx "fx POLL /R*bo" $'/R*BOSS\n/R*Bob' "${node[@]}"
    check fxmsg "fxmsg show " $'1\n2' "${node[@]}"
    check fxmsg "fxmsg show 2" "2" "${node[@]}"
    check fxmsg "fxmsg show --folder WG/NETMAIL " $'1\n2' "${node[@]}" WHARFGATE='C:\NONE'
    check fxmsg "fxmsg show WG/J" "WG/JOBS.FX" "${node[@]}"
    # A node that runs binkd alone: the names file FERROX_NAMES names.
    mkdir -p "$work/alone/outb"
    printf 'domain fidonet %s 2\naddress 2:5020/1\n' "$work/alone/outb" >"$work/alone/binkd.cfg"
    printf 'ANNA,Anna,2:5020/2\r\n' >"$work/alone/names.txt"
    alone=(PATH="$programs:$PATH" FERROX_BINKD="$work/alone/binkd.cfg"
           FERROX_NAMES="$work/alone/names.txt" TZ=UTC)
    check fx "fx POLL /R*a" "/R*ANNA" "${alone[@]}"
fi

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
