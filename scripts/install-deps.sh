#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages and the npm tools
# (the cloud emulator and, for the benchmarks, the JavaScript table SDK). Idempotent:
# a package that is already there is not fetched again.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

apt_packages=(
  build-essential cmake ninja-build ccache pkg-config git curl ca-certificates openssl
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-private-dev qt6-tools-dev qt6-svg-dev qt6-webengine-dev
  libqt6svg6 libcurl4-openssl-dev libsqlite3-dev sqlite3 libzip-dev zipcmp zipmerge ziptool libssl-dev
  nlohmann-json3-dev libkainjow-mustache-dev libical-dev libicu-dev libsodium-dev libgumbo-dev bootstrap-icons qt6-translations-l10n
  python3 python3-aiosmtpd xvfb xauth poppler-utils nodejs npm
)

missing=()
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# A machine that already carries its own Node.js keeps it.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}"); missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | sed '/^$/d'))
if [ "${#missing[@]}" -gt 0 ]; then
  echo "Instalando paquetes: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi

cd "$here"
if [ ! -x node_modules/.bin/azurite-table ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
