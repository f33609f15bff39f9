#!/usr/bin/env bash
# Configures and builds into build/ (Ninja, ccache). Used by the two README commands.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
export CCACHE_DIR=${CCACHE_DIR:-$raiz/build/.ccache}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
cmake --build build -j "$(nproc)"
