#!/usr/bin/env bash
# Our pull against the official JavaScript SDK, side by side in one run: starts an in-memory
# table emulator on free ports, loads 20,000 entities (9 properties, about 400 bytes each) into
# one partition, then times pull_bench (the program's QueryEntities into the local database) and
# the SDK merely listing the same partition, and prints both rates and their ratio.
#
#   bench/pull_bench.sh [build folder]       default: $TARVELO_BUILD or ./build
# Settings: BENCH_ENTITIES (20000), BENCH_RUNS (3). Prints the best and median rate of each side
# and the median of the per-round ratios.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-${TARVELO_BUILD:-$root/build}}"
bench_bin="$build/bench/pull_bench"
[ -x "$bench_bin" ] || { echo "no encuentro $bench_bin: compile antes (scripts/build.sh)" >&2; exit 2; }
entities="${BENCH_ENTITIES:-20000}"
runs="${BENCH_RUNS:-3}"

work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -INT "$pid" 2>/dev/null || true; sleep 0.5; kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')"
account=benchacct
key="$(openssl rand -base64 64 | tr -d '\n')"
connection="DefaultEndpointsProtocol=http;AccountName=$account;AccountKey=$key;TableEndpoint=http://127.0.0.1:$port/$account"
(cd "$work" && AZURITE_ACCOUNTS="$account:$key" exec "$root/scripts/node_modules/.bin/azurite-table" \
   --tableHost 127.0.0.1 --tablePort "$port" --inMemoryPersistence --disableTelemetry --silent \
   >"$work/azurite.log" 2>&1) &
pid=$!
for _ in $(seq 1 150); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done

table=BENCHPULL
partition=bench
echo "Cargando $entities entidades en $table/$partition (emulador en memoria, puerto $port)..."
node "$root/bench/sdk_list.mjs" load "$connection" "$table" "$partition" "$entities" >/dev/null

rate() { sed -n 's/.*RATE=\([0-9]*\).*/\1/p' | tail -n 1; }
sdk_rates=()
our_rates=()
for i in $(seq 1 "$runs"); do
  sdk="$(node "$root/bench/sdk_list.mjs" list "$connection" "$table" "$partition" | rate)"
  ours="$("$bench_bin" --connection "$connection" --table "$table" --partition "$partition" \
          --db "$work/bench.db" | rate)"
  echo "ronda $i: nuestra extracción $ours entidades/s, SDK de JavaScript (solo listar) $sdk entidades/s"
  sdk_rates+=("$sdk")
  our_rates+=("$ours")
done

# Best and median of each side; the ratio is taken round by round and its median reported, so
# that one lucky round on either side does not decide it.
python3 - "${our_rates[*]}" "${sdk_rates[*]}" <<'PY'
import statistics, sys
ours = [int(x) for x in sys.argv[1].split()]
sdk = [int(x) for x in sys.argv[2].split()]
ratios = [o / s for o, s in zip(ours, sdk)]
print(f"Nuestra extracción (QueryEntities a la base local): mejor {max(ours)}, mediana {statistics.median(ours):.0f} entidades/s")
print(f"SDK oficial de JavaScript (listar la partición):    mejor {max(sdk)}, mediana {statistics.median(sdk):.0f} entidades/s")
print(f"Relación de las mejores: {max(ours) / max(sdk):.2f}")
print(f"Relación, mediana de las rondas: {statistics.median(ratios):.2f}")
PY
