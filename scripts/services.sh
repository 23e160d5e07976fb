#!/usr/bin/env bash
# Starts and stops the local services: the cloud emulator (Table and Blob), the SMTP server
# (STARTTLS and implicit TLS; mail from this machine needs no login) and the mail web-service
# sink. Each is stopped by the PID recorded when it started.
#
#   services.sh start      start what is not running yet, wait until each answers
#   services.sh stop       stop every service recorded in $TARVELO_VAR/pids
#   services.sh env        print the settings the program and the tests read (shell syntax)
#
# Settings (environment, with defaults):
#   TARVELO_VAR            folder for keys, certificates, received mail and the emulator's data
#   TARVELO_CLOUD_MEMORY   1: the emulator keeps everything in memory (tests); 0: in $TARVELO_VAR/cloud
#   TARVELO_TABLE_PORT 10002, TARVELO_BLOB_PORT 10000, TARVELO_SMTP_PORT 2525,
#   TARVELO_SMTPS_PORT 2465, TARVELO_MAILSINK_PORT 8025
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
VAR="${TARVELO_VAR:-$here/../var}"
mkdir -p "$VAR"
VAR="$(cd "$VAR" && pwd)"
MEMORY="${TARVELO_CLOUD_MEMORY:-0}"
TABLE_PORT="${TARVELO_TABLE_PORT:-10002}"
BLOB_PORT="${TARVELO_BLOB_PORT:-10000}"
SMTP_PORT="${TARVELO_SMTP_PORT:-2525}"
SMTPS_PORT="${TARVELO_SMTPS_PORT:-2465}"
SINK_PORT="${TARVELO_MAILSINK_PORT:-8025}"
ACCOUNT=tarvelo
SMTP_USER=agenda@vask.local
PIDS="$VAR/pids"
mkdir -p "$PIDS" "$VAR/log"

secret() {  # a random secret kept in $VAR, made once per machine
  local file="$VAR/$1"
  [ -s "$file" ] || (umask 077; openssl rand -base64 "$2" | tr -d '\n' > "$file")
  cat "$file"
}

running() { [ -f "$PIDS/$1" ] && kill -0 "$(cat "$PIDS/$1")" 2>/dev/null; }

launch() {  # name, command...
  local name="$1"; shift
  running "$name" && return 0
  (cd "$VAR" && exec setsid "$@" >"$VAR/log/$name.log" 2>&1 < /dev/null) &
  echo $! > "$PIDS/$name"
}

wait_port() {  # name, port
  for _ in $(seq 1 150); do
    (exec 3<>"/dev/tcp/127.0.0.1/$2") 2>/dev/null && return 0
    running "$1" || { echo "El servicio $1 no arrancó:" >&2; tail -n 20 "$VAR/log/$1.log" >&2; return 1; }
    sleep 0.2
  done
  echo "El servicio $1 no responde en el puerto $2" >&2; return 1
}

certificate() {
  [ -s "$VAR/smtp.crt" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -days 3650 -subj "/CN=127.0.0.1" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -keyout "$VAR/smtp.key" -out "$VAR/smtp.crt" >/dev/null 2>&1
  chmod 600 "$VAR/smtp.key"
}

connection_string() {
  local key; key="$(secret account.key 64)"
  echo "DefaultEndpointsProtocol=http;AccountName=$ACCOUNT;AccountKey=$key;TableEndpoint=http://127.0.0.1:$TABLE_PORT/$ACCOUNT;BlobEndpoint=http://127.0.0.1:$BLOB_PORT/$ACCOUNT;QueueEndpoint=http://127.0.0.1:10001/$ACCOUNT"
}

start() {
  local bin="$here/node_modules/.bin" key storage=()
  key="$(secret account.key 64)"
  secret smtp.pass 18 >/dev/null
  certificate
  local blob_memory=()
  if [ "$MEMORY" = 1 ]; then
    storage=(--inMemoryPersistence); blob_memory=(--extentMemoryLimit 512)
  else
    mkdir -p "$VAR/cloud"; storage=(--location "$VAR/cloud")
  fi
  AZURITE_ACCOUNTS="$ACCOUNT:$key" launch cloud-table "$bin/azurite-table" --tableHost 127.0.0.1 \
    --tablePort "$TABLE_PORT" "${storage[@]}" --disableTelemetry --silent
  AZURITE_ACCOUNTS="$ACCOUNT:$key" launch cloud-blob "$bin/azurite-blob" --blobHost 127.0.0.1 \
    --blobPort "$BLOB_PORT" "${storage[@]}" --disableTelemetry --silent "${blob_memory[@]}"
  # The template's settings carry no SMTP login (every new account gets a copy of them), so the
  # server takes mail from this machine without one; a client that logs in needs this password.
  launch smtp /usr/bin/python3 "$here/smtp_server.py" --port "$SMTP_PORT" --tls-port "$SMTPS_PORT" \
    --cert "$VAR/smtp.crt" --key "$VAR/smtp.key" --mail-dir "$VAR/mail" \
    --user "$SMTP_USER" --password-file "$VAR/smtp.pass" --loopback-without-login
  launch mailsink /usr/bin/python3 "$here/mail_sink.py" --port "$SINK_PORT" --dir "$VAR/mailsink"
  wait_port cloud-table "$TABLE_PORT"
  wait_port cloud-blob "$BLOB_PORT"
  wait_port smtp "$SMTP_PORT"
  wait_port mailsink "$SINK_PORT"
}

stop() {
  local f pid
  for f in "$PIDS"/*; do
    [ -e "$f" ] || continue
    pid="$(cat "$f")"
    # SIGINT lets the emulator close its files cleanly.
    kill -INT -- "-$pid" 2>/dev/null || kill -INT "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -f "$f"
  done
}

print_env() {
  cat <<ENV
export TARVELO_STORAGE_CONNECTION='$(connection_string)'
export TARVELO_SMTP_HOST=127.0.0.1
export TARVELO_SMTP_PORT=$SMTP_PORT
export TARVELO_SMTPS_PORT=$SMTPS_PORT
export TARVELO_SMTP_USER='$SMTP_USER'
export TARVELO_SMTP_PASSWORD_FILE='$VAR/smtp.pass'
export TARVELO_SMTP_CA='$VAR/smtp.crt'
export TARVELO_MAIL_DIR='$VAR/mail'
export TARVELO_MAILSINK_URL='http://127.0.0.1:$SINK_PORT/send'
export TARVELO_MAILSINK_DIR='$VAR/mailsink'
ENV
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  *) echo "uso: $0 start|stop|env" >&2; exit 2 ;;
esac
