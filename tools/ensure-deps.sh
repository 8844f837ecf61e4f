#!/bin/sh
# Makes sure the Debian packages that the build and the tests need are there.
# As root it installs what is missing with apt-get; otherwise it names the
# packages to install and stops.
need=""
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake g++ make libgtest-dev faketime groff-base man-db binkd crashmail; do
    have_pkg "$pkg" || need="$need $pkg"
done
[ -n "$FERROX_EXTRA_PACKAGES" ] && for pkg in $FERROX_EXTRA_PACKAGES; do
    have_pkg "$pkg" || need="$need $pkg"
done
[ -z "$need" ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
    echo "Installing:$need"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq || exit 1
    apt-get install -y -qq $need || exit 1
    exit 0
fi
echo "These Debian packages are missing:$need"
echo "Install them with: sudo apt-get install$need"
exit 1
