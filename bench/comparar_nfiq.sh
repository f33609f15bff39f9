#!/usr/bin/env bash
# Agreement of kez-nfiq with another NFIQ implementation (NIST's nfiq, say)
# over any set of pictures nobody tuned to.
#   comparar_nfiq.sh REFERENCIAS KEZ_NFIQ
# REFERENCIAS: one line per picture, "path grade" (the path, without blanks, as kez-nfiq is
# to be given it; the grade 1..5 of the other implementation).
# Prints every disagreement and the share of exact grades, of grades one
# apart and of grades further apart; exits 1 when any is further apart.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "uso: $0 REFERENCIAS KEZ_NFIQ" >&2
  exit 2
fi
referencias=$1
herramienta=$2
nuestros=$(mktemp)
trap 'rm -f "$nuestros"' EXIT
cut -d' ' -f1 "$referencias" | tr '\n' '\0' | xargs -0 "$herramienta" > "$nuestros" || true
awk -F'\t' 'NR == FNR { nuestro[$1] = $2; next }
  {
    n = split($0, c, " "); ruta = c[1]; ref = c[n]; total++
    if (!(ruta in nuestro)) { printf "%s: sin grado de kez-nfiq\n", ruta; lejos++; next }
    d = nuestro[ruta] - ref; if (d < 0) d = -d
    if (d == 0) exactos++
    else { printf "%s: referencia %d, kez-nfiq %d\n", ruta, ref, nuestro[ruta]; if (d == 1) uno++; else lejos++ }
  }
  END {
    if (total == 0) { print "sin imágenes"; exit 2 }
    printf "%d imágenes: %.1f%% iguales, %.1f%% a un grado, %.1f%% más lejos\n",
           total, 100 * exactos / total, 100 * uno / total, 100 * lejos / total
    exit lejos > 0 ? 1 : 0
  }' "$nuestros" "$referencias"
