#!/usr/bin/env bash
# Configures (once) and builds into build/ with Ninja and ccache.
#   configurar.sh [TARGET...]   — the given targets, or everything.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
export CCACHE_DIR=${CCACHE_DIR:-$raiz/build/.ccache}
# Paths relative to the tree in the cache: the package build (paquete.sh)
# compiles a copy of it and finds the same objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$raiz} CCACHE_NOHASHDIR=1
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
objetivos=()
for t in "$@"; do objetivos+=(--target "$t"); done
cmake --build build -j "$(nproc)" "${objetivos[@]}"
