#!/usr/bin/env bash
# Installs what is missing, builds, starts the local services in memory on their own ports,
# loads the template partition and runs every test (in Europe/Madrid unless TZ is set, the date-time
# tests also in the other zones below). The services are stopped at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVELO_BUILD:-$root/build}"
export TARVELO_BUILD="$build"

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

export TARVELO_VAR="$build/test-var" TARVELO_CLOUD_MEMORY=1
export TARVELO_TABLE_PORT="${TARVELO_TEST_TABLE_PORT:-11002}" TARVELO_BLOB_PORT="${TARVELO_TEST_BLOB_PORT:-11000}"
export TARVELO_SMTP_PORT="${TARVELO_TEST_SMTP_PORT:-12525}" TARVELO_SMTPS_PORT="${TARVELO_TEST_SMTPS_PORT:-12465}"
export TARVELO_MAILSINK_PORT="${TARVELO_TEST_MAILSINK_PORT:-18025}"
rm -rf "$TARVELO_VAR/mail" "$TARVELO_VAR/mailsink"
trap '"$root/scripts/services.sh" stop' EXIT
"$root/scripts/services.sh" start
eval "$("$root/scripts/services.sh" env)"
"$build/seed/tarvelo-seed" --quiet
cp "$root/config/tarvelo.ini" "$build/tests/tarvelo.ini"

export XDG_RUNTIME_DIR="$(mktemp -d)"
cd "$build"
# Our users are in Spain: the tests run in their time zone unless TZ names another. The date-time
# tests (label "datetime") then run again in the other two of Madrid, UTC and a zone west of UTC,
# so that a date-time that moves with the zone shows.
export TZ="${TZ:-Europe/Madrid}"
jobs="${TARVELO_TEST_JOBS:-4}"
status=0
echo "== Zona horaria $TZ"
ctest --output-on-failure -j"$jobs" "$@" || status=$?
for zone in Europe/Madrid UTC America/Mexico_City; do
  [ "$zone" = "$TZ" ] && continue
  ctest -N -L datetime "$@" | grep -q 'Total Tests: [1-9]' || continue
  echo "== Zona horaria $zone (pruebas de fechas)"
  TZ="$zone" ctest --output-on-failure -j"$jobs" -L datetime "$@" || status=$?
done
exit "$status"
