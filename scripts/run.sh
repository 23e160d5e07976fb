#!/usr/bin/env bash
# Installs what is missing, builds, starts the local cloud (kept in var/cloud), loads the
# template partition when it is not there yet and runs the program. The local services stop
# when the program ends.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVELO_BUILD:-$root/build}"
export TARVELO_BUILD="$build"

"$root/scripts/install-deps.sh"
# Only what the program needs: the program (with its browser module), the template loader and the
# guide. The test programs are built by scripts/test.sh.
"$root/scripts/build.sh" tarvelo tarvelo-seed ayuda

export TARVELO_VAR="${TARVELO_VAR:-$root/var}" TARVELO_CLOUD_MEMORY=0
trap '"$root/scripts/services.sh" stop' EXIT
"$root/scripts/services.sh" start
eval "$("$root/scripts/services.sh" env)"
"$build/seed/tarvelo-seed" --quiet --keep-existing

# The data folder: cfg.ini beside the program names it; written once, then left to the user.
app_dir="$build"
mkdir -p "$TARVELO_VAR/data"
[ -f "$app_dir/cfg.ini" ] || printf '[Directory]\r\nPath=%s/data/\r\n' "$TARVELO_VAR" > "$app_dir/cfg.ini"
[ -f "$app_dir/tarvelo.ini" ] || cp "$root/config/tarvelo.ini" "$app_dir/tarvelo.ini"
# The help the build made goes into the data folder that cfg.ini names when it is missing there or
# older than the build's, so that an updated guide reaches the user.
data_dir="$(tr -d '\r' < "$app_dir/cfg.ini" | sed -n 's/^Path=//p' | head -n 1)"
if [ -n "$data_dir" ]; then
  mkdir -p "$data_dir"
  if [ -f "$build/Ayuda.pdf" ] && [ "$build/Ayuda.pdf" -nt "$data_dir/Ayuda.pdf" ]; then
    cp -p "$build/Ayuda.pdf" "$data_dir/Ayuda.pdf"
  fi
fi

# The web views' engine refuses to start as root unless its sandbox is off.
[ "$(id -u)" = 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla gráfica: el programa se abre en una pantalla virtual (xvfb)."
  xvfb-run -a -s '-screen 0 1280x1024x24' "$app_dir/tarvelo"
else
  "$app_dir/tarvelo"
fi
