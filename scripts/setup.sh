#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-translations-l10n
  libsqlite3-dev libshp-dev libsodium-dev
  libtiff-dev libtiff-tools libzint-dev
  libsane-dev libsane1 libleptonica-dev
  poppler-utils zbar-tools
  qt6-httpserver-dev qt6-websockets-dev libxml2-utils
  xvfb xauth fonts-dejavu-core fonts-liberation
  libcurl4-openssl-dev libgmime-3.0-dev openssl
  libzip-dev unzip
  clang libclang-rt-dev
  dovecot-pop3d dovecot-imapd dovecot-lmtpd dovecot-submissiond opensmtpd
  libfprint-2-dev libfprint-2-2
  debhelper lintian sqlite3
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
