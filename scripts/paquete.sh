#!/usr/bin/env bash
# Installs what is needed and builds the Debian package kez-regional with the
# distribution's tools (dpkg-buildpackage, debhelper). The package, its
# debug symbols and the build records land in paquete/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/setup.sh"

version=$(dpkg-parsechangelog -l "$raiz/debian/changelog" -S Version)
salida="$raiz/paquete"
fuente="$salida/kez-regional-$version"
# From a clean copy of the tree: the build's left-overs stay out, and what
# dpkg-buildpackage writes beside its tree lands in paquete/.
rm -rf "$salida"
mkdir -p "$fuente"
tar -C "$raiz" --exclude=./.git --exclude='./build*' --exclude=./paquete --exclude=./demo-instalacion -cf - . \
  | tar -C "$fuente" -xf -

# build/'s compiler cache, with paths taken relative to each tree: the
# package's objects are the build tree's when it is warm.
export CCACHE_DIR=${CCACHE_DIR:-$raiz/build/.ccache}
export CCACHE_BASEDIR="$fuente" CCACHE_NOHASHDIR=1
cd "$fuente"
dpkg-buildpackage -b --no-sign -J"$(nproc)"
cd "$salida"
rm -rf "$fuente"
# Debian's policy checks: an error fails the build; warnings are shown.
lintian --fail-on error --display-info kez-regional_"${version}"_*.changes
echo "paquete: $salida/$(ls kez-regional_"${version}"_*.deb)"
