#!/usr/bin/env bash
# The attacks of chroma-attack (tools/attack/main.cpp) against fresh
# chroma-servers with the limits' defaults, on loopback, while honest
# players play beside them. Three groups, each on a server of its own, side
# by side (--sequential: one after another, for figures on a quiet machine):
#   api       analytics, exports, accounts, sessions, framing, exposure
#   sockets   keepalive, slowheaders (the server at ulimit -n 256)
#   console   console-timing, console-lockout, console-flood (with its console)
# The api group works on SQLite; with --database (an empty PostgreSQL) it
# runs a second time beside the others, on that database.
# Exit status 0 when every attack passed.
#
#   tools/attack/attack.sh [--seconds 6] [--baseline 4] [--database postgresql://...] [--sequential]
#
#   CHROMA_BUILD  build folder (default build/default)
#   ATTACK_PORT   first of five loopback ports (default 18521)
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/soak/lib.sh

seconds=6
baseline=4
database=""
sequential=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --sequential) sequential=1; shift ;;
    *) echo "attack: unknown option $1" >&2; exit 2 ;;
  esac
done
port=${ATTACK_PORT:-18521}
attack_bin="${CHROMA_BUILD:-build/default}/tools/chroma-attack"
work=$(mktemp -d /tmp/chroma-attack.XXXXXX)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# serve NAME DATABASE PORT NOFILE [settings...]: a server in the background.
serve() {
  local name=$1 db=$2 p=$3 nofile=$4
  shift 4
  (
    [ -n "$nofile" ] && ulimit -n "$nofile"
    # The honest players send run coins in the plain form of older clients
    # (they play no runs).
    exec "$(server_bin)" serve --database "$db" --port "$p" --log-level warn --seed-dir assets/seed \
      --word-sheet assets/FilteringSheet.csv --set scripts.verify_runs=false "$@"
  ) >>"$work/$name.log" 2>&1 &
  servers+=($!)
  echo $! >"$work/$name.pid"
  for _ in $(seq 1 100); do
    if healthy "$p"; then return 0; fi
    sleep 0.1
  done
  echo "attack: the $name server did not start; its log:" >&2
  tail -20 "$work/$name.log" >&2
  return 1
}

groups=(api sockets console)
serve api "$work/api.db" "$port" "" --set console.enabled=false
if [ -n "$database" ]; then
  groups+=(postgres)
  serve postgres "$database" $((port + 4)) "" --set console.enabled=false
fi
serve sockets "$work/sockets.db" $((port + 1)) 256 --set console.enabled=false
# The console's operators: an admin, and one the timing disables.
password="attack run $(date +%s%N)"
echo "$password" >"$work/password"
for op in admin gone; do
  echo "$password" | "$(server_bin)" operator add "$op" --role admin --database "$work/console.db" \
    --seed-dir assets/seed --word-sheet assets/FilteringSheet.csv --log-level warn >>"$work/console.log" 2>&1
done
serve console "$work/console.db" $((port + 2)) "" --set console.port=$((port + 3))

common=(--seconds "$seconds" --baseline "$baseline")
api_attacks=analytics,exports,accounts,sessions,framing,exposure
run_api() {
  "$attack_bin" --port "$port" --server-pid "$(cat "$work/api.pid")" --database "$work/api.db" "${common[@]}" \
    --attacks "$api_attacks"
}
run_postgres() {
  "$attack_bin" --port $((port + 4)) --server-pid "$(cat "$work/postgres.pid")" "${common[@]}" --attacks "$api_attacks"
}
run_sockets() {
  "$attack_bin" --port $((port + 1)) --server-pid "$(cat "$work/sockets.pid")" "${common[@]}" \
    --attacks keepalive,slowheaders
}
# The console's memory: the server, and its three password checkers (two,
# and one for known browsers), each with Argon2id's 64 MiB while it checks.
run_console() {
  "$attack_bin" --port $((port + 2)) --console-port $((port + 3)) --server-pid "$(cat "$work/console.pid")" \
    --operator admin --password-file "$work/password" --disabled-operator gone "${common[@]}" --max-memory-mib 320 \
    --attacks console-timing,console-lockout,console-flood
}

failed=0
if [ "$sequential" = 1 ]; then
  for group in "${groups[@]}"; do
    echo "== $group"
    "run_$group" || failed=1
  done
else
  for group in "${groups[@]}"; do "run_$group" >"$work/$group.out" 2>&1 & echo $! >"$work/$group.run"; done
  for group in "${groups[@]}"; do
    wait "$(cat "$work/$group.run")" || failed=1
    echo "== $group"
    cat "$work/$group.out"
  done
fi
for name in "${groups[@]}"; do
  errors=$(server_errors "$work/$name.log")
  if [ "$errors" != 0 ]; then
    echo "attack: the $name server logged $errors error lines:" >&2
    grep -E '"level":"(error|critical)"' "$work/$name.log" | head -5 >&2
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "attack: every attack was held off" || echo "attack: FAILED" >&2
exit "$failed"
