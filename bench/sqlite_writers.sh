#!/usr/bin/env bash
# "Login" and "RewardCoin" (AD) on SQLite over HTTP, each beside its
# reference in the same run: /healthz on the same core for "Login", and the
# same write transaction in a bare SQLite loop (bench_sqlite_loop) for
# "RewardCoin", one transaction per payout (the reference) and 16 per COMMIT
# (what grouping alone can give). The server and the load generator (wrk, 64 keep-alive
# connections) are pinned to cores of their own with taskset; every figure
# is the median of several runs.
#
#   bench/sqlite_writers.sh [build-dir] [runs] [seconds]
#
# Settings by environment: SERVER_CORE (one core, default 9), SERVER_CORES
# (several, default 9-10), LOAD_CORES (default 11), PORT (default 56400),
# CONNECTIONS (64), WORKERS (16).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD="${1:-build/default}"
RUNS="${2:-3}"
SECS="${3:-5}"
SERVER_CORE="${SERVER_CORE:-9}"
SERVER_CORES="${SERVER_CORES:-9-10}"
LOAD_CORES="${LOAD_CORES:-11}"
PORT="${PORT:-56400}"
CONNECTIONS="${CONNECTIONS:-64}"
WORKERS="${WORKERS:-16}"

if ! command -v wrk >/dev/null 2>&1; then
  echo "sqlite_writers: installing wrk" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends wrk
fi
cmake --build "$BUILD" -j4 --target chroma-server bench_sqlite_loop >/dev/null

SERVER="$BUILD/server/chroma-server"
LOOP="$BUILD/bench/bench_sqlite_loop"
TMP="$(mktemp -d)"
SERVER_PID=""
cleanup() {
  if [ -n "$SERVER_PID" ]; then kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; fi
  rm -rf "$TMP"
}
trap cleanup EXIT

. bench/http_lib.sh

# A server pinned to $1 with $2 I/O threads.
start_server() { start_server_on "$1" --threads "$2" --workers "$WORKERS"; }

# One wrk run of GET $1, or of the script call $2: "<req/s> <p99 ms> <non-2xx>".
load() { wrk_once "$LOAD_CORES" "http://127.0.0.1:$PORT$1" "${2:-}"; }


row() {  # name, then RUNS lines of "<req/s> <p99> <errors>" on stdin
  local name="$1" lines
  lines=$(cat)
  local rps p99 bad
  rps=$(awk '{print $1}' <<<"$lines" | median)
  p99=$(awk '{print $2}' <<<"$lines" | median)
  bad=$(awk '{s += $3} END {print s}' <<<"$lines")
  printf '%-44s %10.0f req/s  p99 %7.2f ms  (non-2xx: %s)\n' "$name" "$rps" "$p99" "$bad"
}

LOGIN='{"FunctionName":"Login","FunctionParameter":{"version":"1.00"}}'
REWARD='{"FunctionName":"RewardCoin","FunctionParameter":{"coin":1,"AD":true}}'

echo "chroma-server $("$SERVER" --version) on SQLite (WAL), $CONNECTIONS connections, wrk on cores $LOAD_CORES," \
  "medians of $RUNS runs of $SECS s"

start_server "$SERVER_CORE" 1
for _ in $(seq "$RUNS"); do load /healthz; done | row "/healthz, server on core $SERVER_CORE"
for _ in $(seq "$RUNS"); do load /v1/scripts/run "$LOGIN"; done | row "Login, server on core $SERVER_CORE"
for _ in $(seq "$RUNS"); do load /v1/scripts/run "$REWARD"; done | row "RewardCoin AD, server on core $SERVER_CORE"
stop_server

n=$(cores_of "$SERVER_CORES")
start_server "$SERVER_CORES" "$n"
for _ in $(seq "$RUNS"); do load /v1/scripts/run "$REWARD"; done | row "RewardCoin AD, server on cores $SERVER_CORES"
stop_server

for _ in $(seq "$RUNS"); do
  taskset -c "$SERVER_CORE" "$LOOP" --seconds "$SECS" --accounts "$CONNECTIONS" | awk '{print $2, 0, 0}'
done | row "bare SQLite loop, one transaction each, core $SERVER_CORE"
# What grouping alone gives the same work: 16 payouts per COMMIT, each in a savepoint.
for _ in $(seq "$RUNS"); do
  taskset -c "$SERVER_CORE" "$LOOP" --seconds "$SECS" --accounts "$CONNECTIONS" --batch 16 | awk '{print $2, 0, 0}'
done | row "bare SQLite loop, 16 per COMMIT, core $SERVER_CORE"
