#!/usr/bin/env bash
# Runs one benchmark of build/bench on a local cloud of its own: starts the services in memory on
# free ports (stopped by PID at the end), loads the template partition, then runs the benchmark.
#
#   bench/with_services.sh NAME [build folder] [options of the benchmark]   default: $TARVELO_BUILD or ./build
#   BENCH_WRAP="perf record -g --" runs the benchmark under that command.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
name="$1"; shift
build="${TARVELO_BUILD:-$root/build}"
if [ $# -gt 0 ] && [ -d "$1" ]; then build="$1"; shift; fi
bench_bin="$build/bench/$name"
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
# shellcheck disable=SC2086  # BENCH_WRAP is a command line, split on purpose
${BENCH_WRAP:-} env QT_QPA_PLATFORM=offscreen "$bench_bin" "$@"
