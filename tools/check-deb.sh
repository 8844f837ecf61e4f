#!/bin/sh
# Builds the Debian package, has lintian check it (an error fails the check;
# warnings are listed), and checks what it holds without installing it on
# this machine: unpacked into a scratch root, the programs run from there and
# are stripped, their manual pages, bash completion, documents and examples
# are where Debian puts them, and the installed README's demo runs from the
# unpacked examples with the unpacked programs.
set -e
build=${1:-build}
FERROX_EXTRA_PACKAGES="dpkg-dev lintian" sh tools/ensure-deps.sh
make deb BUILD="$build"
deb=$(ls "$build"/ferrox_*.deb | head -n 1)
dpkg-deb --info "$deb" | grep -E 'Package|Version|Maintainer|Depends|Description'
# Lintian says that it prefers not to run as root; that note is not a finding.
status=0
findings=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || status=$?
printf '%s\n' "$findings" | grep -v 'running with root privileges is not recommended' || true
if [ "$status" != 0 ]; then
    echo "lintian reports errors on $deb"; exit 1
fi
echo "lintian: no errors"

scratch=$(mktemp -d /tmp/ferrox-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root
for file in usr/bin/fx usr/bin/fxsetup usr/bin/fxmsg usr/bin/fxfreq \
            usr/share/bash-completion/completions/fx \
            usr/share/bash-completion/completions/fxsetup \
            usr/share/bash-completion/completions/fxmsg \
            usr/share/bash-completion/completions/fxfreq \
            usr/share/doc/ferrox/README.md usr/share/doc/ferrox/copyright \
            usr/share/doc/ferrox/changelog.gz usr/share/man/man1/fx.1.gz \
            usr/share/man/man1/fxsetup.1.gz usr/share/man/man1/fxmsg.1.gz \
            usr/share/man/man1/fxfreq.1.gz \
            usr/share/doc/ferrox/examples/demo-node.sh \
            usr/share/doc/ferrox/examples/NAMES.WG usr/share/doc/ferrox/examples/JOBS.FX; do
    [ -f "$root/$file" ] || { echo "/$file is missing from the package"; exit 1; }
done
for program in fx fxsetup fxmsg fxfreq; do
    if readelf -S "$root/usr/bin/$program" | grep -q '\.symtab'; then
        echo "/usr/bin/$program is not stripped"; exit 1
    fi
done
"$root/usr/bin/fxsetup" --version | grep -qx 'fxsetup [0-9.]*'
"$root/usr/bin/fxfreq" --version | grep -qx 'fxfreq [0-9.]*'
MANWIDTH=200 man -l "$root/usr/share/man/man1/fx.1.gz" | grep -q 'write netmail for a FidoNet node'
grep -q 'install' "$root/usr/share/doc/ferrox/README.md"
bash -c '. "$1" && complete -p fx' sh "$root/usr/share/bash-completion/completions/fx" >/dev/null

# The installed README's first try, with the package's paths moved into the
# scratch root and its programs first on the PATH.
mkdir -p "$scratch/home"
awk '/^```sh$/ { inside = 1; next } inside && /^```$/ { inside = 0; next } inside { print }' \
    "$root/usr/share/doc/ferrox/README.md" |
    sed "s|/usr/share/doc/ferrox|$root/usr/share/doc/ferrox|g" >"$scratch/try.sh"
out=$(cd "$scratch" && HOME="$scratch/home" PATH="$root/usr/bin:$PATH" bash -e "$scratch/try.sh" 2>&1) ||
    { printf '%s\n' "$out"; echo "the installed README's demo failed"; exit 1; }
printf '%s\n' "$out" | grep -q 'fx can write messages from here.' ||
    { printf '%s\n' "$out"; echo "the installed README's doctor found a problem"; exit 1; }
printf '%s\n' "$out" | grep -q '^MSG  *DATE' ||
    { printf '%s\n' "$out"; echo "the installed README's demo listed no message"; exit 1; }
echo "package holds what it should, and its README's demo runs from it"
