# Lays out a small demo node in FOLDER (drive C: of fx): a SETUP.WG made with
# fxsetup, the folders it names, a names file, request lists, recipient and
# file lists, a script, and a few files to send and to request. The sample
# files lie beside this script. Running it again keeps the messages there.
# Usage: sh demo-node.sh FOLDER
# fxsetup is taken from the PATH unless FXSETUP names it.
set -e
node=${1:?usage: sh demo-node.sh FOLDER}
samples=$(cd "$(dirname "$0")" && pwd)
fxsetup=${FXSETUP:-fxsetup}
mkdir -p "$node"
node=$(cd "$node" && pwd)
mkdir -p "$node/WG" "$node/OUT" "$node/FILES/NODELIST" "$node/DOCS"

FERROX_DRIVE_C="$node" "$fxsetup" init "$node/WG/SETUP.WG" --force --create-folders \
    --netmail 'C:\WG\NETMAIL' --system 'C:\WG' --log 'C:\WG\WG.LOG' --log-levels 002F \
    --address 2:280/1 --address 2:280/1.7 --address 21:1/101 \
    --aka-match 21:0=3 --domain 2=fidonet --domain 21=fsxnet \
    --user 'Sam Sysop' --user 'Demo Point' \
    --request-alias 'C:\WG\ALIAS.TXT' --request-list 'C:\WG\REQDIRS.TXT' >/dev/null

for file in NAMES.WG ALIAS.TXT REQDIRS.TXT NODES.LST FILES.LST JOBS.FX; do
    cp "$samples/$file" "$node/WG/$file"
done
cp "$samples/JOBS.FX" "$node/JOBS.FX"
printf 'weekly nodelist\n' >"$node/FILES/NODELIST/NODELIST.352"
printf 'release notes\n' >"$node/DOCS/README.TXT"
printf 'binary\n' >"$node/OUT/UPDATE.ZIP"
printf 'binary\n' >"$node/OUT/TOOLS.ZIP"
printf 'Hello from the demo node.\nThis text went out with TEXT.\n' >"$node/DOCS/HELLO.TXT"
printf 'Weekly news of the demo node.\n' >"$node/DOCS/NEWS.TXT"
