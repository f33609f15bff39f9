#!/usr/bin/env bash
# Installs what is needed, builds and runs every test.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/setup.sh"
bash "$raiz/scripts/configurar.sh"
cd "$raiz/build"
ctest --output-on-failure -j "$(nproc)"
