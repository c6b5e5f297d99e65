#!/usr/bin/env bash
# The server's floor, each figure beside its reference in the same run:
#
#   - GET /healthz on one core, beside nginx (one worker process, on the
#     same core) answering the same body from its configuration;
#   - "Login" on one core, beside the server's own /healthz;
#   - "Login" on several cores (SERVER_CORES), beside "Login" on one;
#   - "RewardCoin" AD on SQLite on one core, beside the bare loop of the
#     same write transaction (bench_sqlite_loop, one transaction a payout)
#     on the same core.
#
# Every scenario runs RUNS times, the server and its reference in turn, and
# the medians are printed. wrk (64 keep-alive connections) is the load
# generator, on LOAD_CORES (one thread a core); the several-core row uses
# WIDE_LOAD_CORES, apart from the server's cores. nginx and wrk are
# installed (Debian) when missing.
#
#   bench/http_floor.sh [build-dir] [runs] [seconds]
#
# Settings by environment: SERVER_CORE (11), SERVER_CORES (11-14),
# LOAD_CORES (12,13), WIDE_LOAD_CORES (9,10), PORT (19410), NGINX_PORT
# (19411), CONNECTIONS (64), SERVER (the chroma-server to measure).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build/default}"
RUNS="${2:-5}"
SECS="${3:-3}"
SERVER_CORE="${SERVER_CORE:-11}"
SERVER_CORES="${SERVER_CORES:-11-14}"
LOAD_CORES="${LOAD_CORES:-12,13}"
WIDE_LOAD_CORES="${WIDE_LOAD_CORES:-9,10}"
PORT="${PORT:-19410}"
NGINX_PORT="${NGINX_PORT:-19411}"
CONNECTIONS="${CONNECTIONS:-64}"

missing=()
command -v wrk >/dev/null 2>&1 || missing+=(wrk)
command -v nginx >/dev/null 2>&1 || [ -x /usr/sbin/nginx ] || missing+=(nginx-light)
if [ ${#missing[@]} -gt 0 ]; then
  echo "http_floor: installing ${missing[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
NGINX="$(command -v nginx || echo /usr/sbin/nginx)"
cmake --build "$BUILD" -j4 --target chroma-server bench_sqlite_loop >/dev/null

SERVER="${SERVER:-$BUILD/server/chroma-server}"  # another build of the server to compare: SERVER=path
LOOP="$BUILD/bench/bench_sqlite_loop"
TMP="$(mktemp -d)"
SERVER_PID=""
NGINX_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

. bench/http_lib.sh

# nginx, one worker on $SERVER_CORE, answering /healthz with the server's body.
mkdir -p "$TMP/nginx"
cat >"$TMP/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $TMP/nginx/nginx.pid;
error_log $TMP/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $TMP/nginx/body;
  proxy_temp_path $TMP/nginx/proxy;
  fastcgi_temp_path $TMP/nginx/fastcgi;
  uwsgi_temp_path $TMP/nginx/uwsgi;
  scgi_temp_path $TMP/nginx/scgi;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    location = /healthz {
      default_type application/json;
      return 200 '{"status":"ok","ranks":"ok","store":"ok"}';
    }
  }
}
EOF
taskset -c "$SERVER_CORE" "$NGINX" -c "$TMP/nginx/nginx.conf" -p "$TMP/nginx" &
NGINX_PID=$!

# I/O threads and workers as the defaults give them for the cores.
start_server() { start_server_on "$1"; }
load() { wrk_once "$@"; }
bare() { taskset -c "$SERVER_CORE" "$LOOP" --seconds "$SECS" --accounts "$CONNECTIONS" | awk '{print $2, 0, 0}'; }

# name, file of RUNS lines "<req/s> <p99> <errors>": prints the row, and
# keeps the median in $TMP/<key>.
row() {
  local name="$1" file="$2" key="$3" rps p99 bad all
  rps=$(awk '{print $1}' "$file" | median)
  p99=$(awk '{print $2}' "$file" | median)
  bad=$(awk '{s += $3} END {print s}' "$file")
  all=$(awk '{printf "%s%.0f", (NR > 1 ? " " : ""), $1}' "$file")
  echo "$rps" >"$TMP/$key"
  printf '%-58s %9.0f /s  p99 %6.2f ms  non-2xx %s  (runs: %s)\n' "$name" "$rps" "$p99" "$bad" "$all"
}
ratio() { awk -v a="$(cat "$TMP/$1")" -v b="$(cat "$TMP/$2")" -v what="$3" 'BEGIN {printf "  %-56s %.2f\n", what, a / b}'; }

LOGIN='{"FunctionName":"Login","FunctionParameter":{"version":"1.00"}}'
REWARD='{"FunctionName":"RewardCoin","FunctionParameter":{"coin":1,"AD":true}}'

echo "chroma-server $("$SERVER" --version) on SQLite (WAL); $CONNECTIONS connections from wrk;" \
  "medians of $RUNS runs of $SECS s; server and nginx on core $SERVER_CORE, wrk on $LOAD_CORES" \
  "($WIDE_LOAD_CORES beside cores $SERVER_CORES)"

start_server "$SERVER_CORE"
: >"$TMP/h"; : >"$TMP/n"; : >"$TMP/l"; : >"$TMP/r"; : >"$TMP/b"
for _ in $(seq "$RUNS"); do
  load "$LOAD_CORES" "http://127.0.0.1:$NGINX_PORT/healthz" >>"$TMP/n"
  load "$LOAD_CORES" "http://127.0.0.1:$PORT/healthz" >>"$TMP/h"
  load "$LOAD_CORES" "http://127.0.0.1:$PORT" "$LOGIN" >>"$TMP/l"
done
for _ in $(seq "$RUNS"); do
  load "$LOAD_CORES" "http://127.0.0.1:$PORT" "$REWARD" >>"$TMP/r"
  bare >>"$TMP/b"
done
stop_server
kill "$NGINX_PID"; wait "$NGINX_PID" 2>/dev/null || true; NGINX_PID=""

: >"$TMP/l1"; : >"$TMP/lw"
for _ in $(seq "$RUNS"); do
  start_server "$SERVER_CORE"
  load "$WIDE_LOAD_CORES" "http://127.0.0.1:$PORT" "$LOGIN" >>"$TMP/l1"
  stop_server
  start_server "$SERVER_CORES"
  load "$WIDE_LOAD_CORES" "http://127.0.0.1:$PORT" "$LOGIN" >>"$TMP/lw"
  stop_server
done

row "nginx /healthz, 1 worker, core $SERVER_CORE (reference)" "$TMP/n" n
row "/healthz, server on core $SERVER_CORE" "$TMP/h" h
row "Login, server on core $SERVER_CORE" "$TMP/l" l
row "RewardCoin AD, server on core $SERVER_CORE" "$TMP/r" r
row "bare SQLite loop, one transaction each, core $SERVER_CORE (reference)" "$TMP/b" b
row "Login, server on core $SERVER_CORE, wrk on $WIDE_LOAD_CORES" "$TMP/l1" l1
row "Login, server on cores $SERVER_CORES, wrk on $WIDE_LOAD_CORES" "$TMP/lw" lw
echo "ratios:"
ratio h n "/healthz / nginx (target >= 0.6)"
ratio l h "Login / /healthz, one core (target >= 0.5)"
ratio r b "RewardCoin / bare loop, one core (target >= 1.0)"
ratio lw l1 "Login, $(cores_of "$SERVER_CORES") cores / 1 core (target >= 3)"
