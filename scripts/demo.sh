#!/usr/bin/env bash
# Installs what is needed, builds, lays out a demo installation in
# demo-instalacion/ and starts the program there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
bash "$raiz/scripts/setup.sh"
bash "$raiz/scripts/configurar.sh" kez-regional kez-importar-dbf kez-wsq kez-capturas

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
  # No screen to show the program on: pictures of its windows instead,
  # taken by a separate tool built from the same windows.
  echo "demo: no hay pantalla; se guardan imágenes de las ventanas en $demo:"
  QT_QPA_PLATFORM=offscreen "$raiz/build/bin/kez-capturas" "$demo" "$demo"
  echo "demo: para usar el programa, ejecute $demo/kez-regional en un escritorio."
  exit 0
fi
exec "$demo/kez-regional"
