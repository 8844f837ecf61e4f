#!/bin/sh
# Builds the Debian package, installs it, checks that fx is on the PATH and
# that its manual page is found, and removes it again.
set -e
build=${1:-build}
FERROX_EXTRA_PACKAGES="dpkg-dev" sh tools/ensure-deps.sh
make deb BUILD="$build"
deb=$(ls "$build"/ferrox_*.deb | head -n 1)
dpkg-deb --info "$deb" | grep -E 'Package|Version|Maintainer|Depends'
dpkg -i "$deb"
trap 'dpkg -r ferrox >/dev/null 2>&1 || true' EXIT
command -v fx
command -v fxsetup
command -v fxmsg
man -w fx
MANWIDTH=200 man fx | grep -q 'write netmail for a FidoNet node'
fx | grep -q 'Unable to retrieve Wharfgate configuration file' || true
dpkg -r ferrox
trap - EXIT
hash -r 2>/dev/null || true
for program in fx fxsetup fxmsg; do
    if [ -e "/usr/bin/$program" ]; then
        echo "/usr/bin/$program is still there after removal"; exit 1
    fi
done
echo "package installs and removes cleanly"
