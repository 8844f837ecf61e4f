#!/bin/sh
# Builds the Debian package, has lintian check it (an error fails the check;
# warnings are listed), installs it, checks that the programs are on the
# PATH, that their manual pages, bash completion and documents are where
# Debian puts them, and removes it again.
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
dpkg -i "$deb"
trap 'dpkg -r ferrox >/dev/null 2>&1 || true' EXIT
command -v fx
command -v fxsetup
command -v fxmsg
man -w fx
MANWIDTH=200 man fx | grep -q 'write netmail for a FidoNet node'
fxsetup --version | grep -qx 'fxsetup [0-9.]*'
for file in /usr/share/bash-completion/completions/fx \
            /usr/share/bash-completion/completions/fxsetup \
            /usr/share/bash-completion/completions/fxmsg \
            /usr/share/doc/ferrox/README.md /usr/share/doc/ferrox/copyright \
            /usr/share/doc/ferrox/changelog.gz /usr/share/man/man1/fx.1.gz; do
    [ -f "$file" ] || { echo "$file is missing from the package"; exit 1; }
done
bash -c '. /usr/share/bash-completion/completions/fx && complete -p fx' >/dev/null
dpkg -r ferrox
trap - EXIT
hash -r 2>/dev/null || true
for program in fx fxsetup fxmsg; do
    if [ -e "/usr/bin/$program" ]; then
        echo "/usr/bin/$program is still there after removal"; exit 1
    fi
done
echo "package installs and removes cleanly"
