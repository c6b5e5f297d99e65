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

cores_of() {  # "9-10" -> 2, "9" -> 1, "9,11" -> 2
  local n=0 part
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}

# Starts a server on a fresh database pinned to $1, with $2 I/O threads. A
# port of the range can be taken for a moment as the local end of another
# program's connection: then the next one is tried.
start_server() {
  local cores="$1" threads="$2" try
  for try in 0 1 2 3 4 5 6 7 8 9; do
    rm -f "$TMP"/bench.db*
    taskset -c "$cores" "$SERVER" --database "$TMP/bench.db" --port "$PORT" --log-level warn \
      --threads "$threads" --workers "$WORKERS" --set console.enabled=false --set scripts.verify_runs=false serve &
    SERVER_PID=$!
    for _ in $(seq 100); do
      curl -fs "http://127.0.0.1:$PORT/healthz" >/dev/null 2>&1 && break
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$SERVER_PID" 2>/dev/null && break
    wait "$SERVER_PID" 2>/dev/null || true
    PORT=$((PORT + 1))
  done
  : >"$TMP/tokens"
  local c token
  for c in $(seq "$CONNECTIONS"); do
    token=$(curl -fs "http://127.0.0.1:$PORT/v1/auth/custom-id" -H 'Content-Type: application/json' \
      -d "{\"CustomId\":\"bench-$c\",\"CreateAccount\":true}" | sed -n 's/.*"SessionToken":"\([^"]*\)".*/\1/p')
    echo "$token" >>"$TMP/tokens"
  done
}
stop_server() {
  kill "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

# A script call per request, each with the next account's session.
cat >"$TMP/script.lua" <<'EOF'
local tokens = {}
for line in io.lines(os.getenv("TOKENS")) do tokens[#tokens + 1] = line end
local body = os.getenv("BODY")
local i = 0
request = function()
  i = i % #tokens + 1
  return wrk.format("POST", "/v1/scripts/run",
                    {["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. tokens[i]}, body)
end
EOF

# One wrk run: prints "<req/s> <p99 ms> <non-2xx>".
load() {
  local path="$1" body="${2:-}" out
  local args=(-t "$(cores_of "$LOAD_CORES")" -c "$CONNECTIONS" -d "${SECS}s" --latency)
  if [ -n "$body" ]; then
    out=$(TOKENS="$TMP/tokens" BODY="$body" taskset -c "$LOAD_CORES" wrk "${args[@]}" -s "$TMP/script.lua" \
      "http://127.0.0.1:$PORT")
  else
    out=$(taskset -c "$LOAD_CORES" wrk "${args[@]}" "http://127.0.0.1:$PORT$path")
  fi
  local rps p99 bad
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; print v}' <<<"$out")
  bad=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  echo "$rps ${p99:-?} ${bad:-0}"
}

# The median of a column of lines "<value> ...".
median() { sort -g | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }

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
