#!/usr/bin/env bash
# The list benchmark on a local cloud of its own: starts the services in memory on free ports
# (stopped by PID at the end), loads the template partition (the contacts table's schema), then
# runs list_bench: 50,000 contacts in the local database, four list steps against sqlite3.
#
#   bench/list_bench.sh [build folder] [list_bench options]   default: $TARVELO_BUILD or ./build
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${TARVELO_BUILD:-$root/build}"
if [ $# -gt 0 ] && [ -d "$1" ]; then build="$1"; shift; fi
bench_bin="$build/bench/list_bench"
seed_bin="$build/seed/tarvelo-seed"
for bin in "$bench_bin" "$seed_bin"; do
  [ -x "$bin" ] || { echo "no encuentro $bin: compile antes (scripts/build.sh)" >&2; exit 2; }
done

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
TARVELO_VAR="$(mktemp -d)"
export TARVELO_VAR TARVELO_CLOUD_MEMORY=1
export TARVELO_TABLE_PORT="$(free_port)" TARVELO_BLOB_PORT="$(free_port)" TARVELO_SMTP_PORT="$(free_port)"
export TARVELO_SMTPS_PORT="$(free_port)" TARVELO_MAILSINK_PORT="$(free_port)"
cleanup() { "$root/scripts/services.sh" stop || true; rm -rf "$TARVELO_VAR"; }
trap cleanup EXIT

"$root/scripts/services.sh" start
eval "$("$root/scripts/services.sh" env)"
"$seed_bin" --quiet
QT_QPA_PLATFORM=offscreen "$bench_bin" "$@"
