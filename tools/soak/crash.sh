#!/usr/bin/env bash
# Crash run: chroma-load's players against a chroma-server that is killed
# (SIGKILL) at random moments and started again on the same store. The
# players resend an unanswered call with its request id until the server is
# back, so at the end every change the server acknowledged must be in the
# store, and every account's balance == the player's model == its ledger.
#
#   tools/soak/crash.sh [--kills N] [--players N] [--database DB]
#
# DB: a SQLite file (default: fresh, in a temporary folder) or a
# postgresql:// URI of an empty database.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/soak/lib.sh

kills=3 players=50 database="" port=${SOAK_PORT:-18462}
while [ $# -gt 0 ]; do
  case "$1" in
    --kills) kills=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    *) echo "usage: $0 [--kills N] [--players N] [--database DB] [--port N]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d /tmp/chroma-crash.XXXXXX)
[ -n "$database" ] || database="$work/crash.db"
log="$work/server.log"
# The players here play faster than any person, so calls are in flight at
# each kill: the per-account rate limits, which they would meet, are off
# (the per-address ones stay: each player has an address of its own).
export SERVER_SETTINGS="--set limits.scripts_per_hour=0 --set limits.analytics_per_hour=0 --set limits.account_per_hour=0"
start_server "$database" "$port" "$log"
trap 'kill "$SERVER_PID" 2>/dev/null || true' EXIT

# About four seconds of play around each kill, fast players so that calls
# are in flight when it comes.
duration=$(( kills * 4 + 6 ))
"$(load_bin)" --target "http://127.0.0.1:$port" --players "$players" --duration "$duration" --ramp-up 1 \
  --think 0.05 --pace 0.01 --retry-for 60 --store "$database" --progress 5 >"$work/load.out" 2>&1 &
load=$!
for k in $(seq 1 "$kills"); do
  sleep "$(awk -v s="$RANDOM" 'BEGIN{srand(s); printf "%.2f", 2 + rand() * 2}')"
  kill -9 "$SERVER_PID"
  wait "$SERVER_PID" 2>/dev/null || true
  echo "crash: kill $k of $kills"
  start_server "$database" "$port" "$log"
done
status=0
wait "$load" || status=$?
grep -v '^\[' "$work/load.out" || true
echo "crash: $kills kills; server error lines logged: $(server_errors "$log")"
[ "$status" -eq 0 ] && rm -rf "$work" || echo "crash: kept $work"
exit "$status"
