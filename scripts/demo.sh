#!/usr/bin/env bash
# Installs what is needed, builds, lays out a demo installation in
# demo-instalacion/ and starts the program there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/setup.sh"
bash "$raiz/scripts/configurar.sh" kez-regional kez-importar-dbf kez-wsq

demo="$raiz/demo-instalacion"
mkdir -p "$demo/instalacion"
# The executable's folder is the program folder: the store and every file
# of the installation live beside it.
cp -f "$raiz/build/bin/kez-regional" "$demo/"
for herramienta in kez-importar-dbf kez-wsq; do
  [ -x "$raiz/build/bin/$herramienta" ] && cp -f "$raiz/build/bin/$herramienta" "$demo/"
done
cp -f "$raiz"/instalacion/demo/* "$demo/instalacion/"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "demo: no hay pantalla; se inicia el programa en una pantalla virtual (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" "$demo/kez-regional"
fi
exec "$demo/kez-regional"
