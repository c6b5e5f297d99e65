#!/usr/bin/env bash
# Fault run: two chroma-server processes on one PostgreSQL and one Redis of
# this script's own, chroma-load's players against both, and in turn:
#   1. PostgreSQL stopped (SIGSTOP of all its processes) for --stop seconds
#   2. PostgreSQL restarted (pg_ctl restart -m fast)
#   3. Redis refusing writes (min-replicas-to-write 1) for a few seconds
#   4. Redis flushed (FLUSHALL)
#   5. Redis restarted, empty
#   6. a small disk filled under a third process on SQLite (a tmpfs; skipped
#      where mounting is not allowed)
# Each step checks /readyz on every process (503 while the store cannot
# take writes, 200 once it can; /healthz answering throughout), and at the
# end: every acknowledged change in the store (chroma-load's store check),
# no try of a call longer than --budget-ms, the rank outbox drained and the
# board in Redis equal to the database's order.
#
#   tools/soak/faults.sh [--stop S] [--players N] [--budget-ms MS]
#
# Loopback only. Ports: FAULTS_PG_PORT (25433), FAULTS_REDIS_PORT (26380),
# FAULTS_HTTP_PORT (18463, and the two after it). Needs PostgreSQL's server
# binaries and redis-server (./dev deps and .ci/run install both).
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/soak/lib.sh

stop_seconds=10 players=20 budget_ms=4000
while [ $# -gt 0 ]; do
  case "$1" in
    --stop) stop_seconds=$2; shift 2 ;;
    --players) players=$2; shift 2 ;;
    --budget-ms) budget_ms=$2; shift 2 ;;
    *) echo "usage: $0 [--stop S] [--players N] [--budget-ms MS]" >&2; exit 2 ;;
  esac
done
pg_port=${FAULTS_PG_PORT:-25433}
redis_port=${FAULTS_REDIS_PORT:-26380}
http_port=${FAULTS_HTTP_PORT:-18463}
ports=("$http_port" "$((http_port + 1))")
disk_port=$((http_port + 2))

say() { echo "faults: $*"; }
failures=0
fail() { echo "faults: FAILED: $*"; failures=$((failures + 1)); }

work=$(mktemp -d /tmp/chroma-faults.XXXXXX)
initdb_bin=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$initdb_bin" ] || { echo "faults: needs PostgreSQL's server (apt-get install postgresql)" >&2; exit 2; }
command -v redis-server >/dev/null || { echo "faults: needs redis-server (./dev deps installs it)" >&2; exit 2; }
pg_bin=$(dirname "$initdb_bin")
as_pg() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || useradd --system --home-dir "$work" postgres
  chown postgres "$work"
  as_pg() { su postgres -s /bin/sh -c "$(printf '%q ' "$@")"; }
fi
pg_ctl() { as_pg "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg.log" -w -o "-p $pg_port -k $work -c listen_addresses=" "$@" >/dev/null; }
psql_q() { as_pg "$pg_bin/psql" -h "$work" -p "$pg_port" -U postgres -d postgres -At -c "$1"; }
# A restart may find its port held for a moment (by a connection's own
# end, when the port lies in the ephemeral range): it tries three times.
redis_start() {
  local try
  for try in 1 2 3; do
    redis-server --bind 127.0.0.1 --port "$redis_port" --dir "$work" --save "" --appendonly no --daemonize yes \
      --pidfile "$work/redis.pid" --logfile "$work/redis.log"
    for _ in $(seq 1 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && return 0; sleep 0.05; done
    sleep 1
  done
  echo "faults: Redis did not start on port $redis_port:" >&2
  tail -5 "$work/redis.log" >&2
  return 1
}
redis_stop() {
  [ -f "$work/redis.pid" ] || return 0
  local pid; pid=$(cat "$work/redis.pid")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  rm -f "$work/redis.pid"
}
server_pids=()
disk_mount=""
cleanup() {
  local status=$?
  # A step that stopped the run (set -e) keeps the logs as a failure does.
  [ "$status" -eq 0 ] || failures=$((failures + 1))
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -z "$disk_mount" ] || umount -l "$disk_mount" 2>/dev/null || true
  redis_stop
  [ -f "$work/pg/postmaster.pid" ] && { pg_pids SIGCONT; pg_ctl stop -m immediate || true; }
  if [ "$failures" -eq 0 ]; then
    rm -rf "$work"
  else
    # The logs' ends here too: a CI machine is gone with its folder.
    local log
    for log in load.out server0.log server1.log redis.log pg.log; do
      [ -s "$work/$log" ] || continue
      echo "faults: the end of $log:"
      tail -n 8 "$work/$log" | sed 's/^/faults:   /'
    done
    echo "faults: kept $work"
  fi
}
# Sends a signal to every process of the cluster: the postmaster and its
# children (read from /proc: no procps needed).
pg_pids() {
  local signal=$1 pm pids="" stat rest
  pm=$(head -n 1 "$work/pg/postmaster.pid")
  for stat in /proc/[0-9]*/stat; do
    { read -r rest <"$stat"; } 2>/dev/null || continue  # gone meanwhile
    rest=${rest##*) }  # past the command name
    set -- $rest
    [ "$2" = "$pm" ] && pids="$pids ${stat//[^0-9]/}"
  done
  kill "-$signal" "$pm" $pids 2>/dev/null || true
}
trap cleanup EXIT

failures=1  # kept on a failed set-up, for its logs
as_pg "$pg_bin/initdb" -D "$work/pg" -A trust -U postgres >/dev/null
pg_ctl start || { echo "faults: PostgreSQL did not start on port $pg_port:" >&2; tail -5 "$work/pg.log" >&2; exit 1; }
redis_start || { echo "faults: Redis did not start on port $redis_port:" >&2; tail -5 "$work/redis.log" >&2; exit 1; }
database="postgresql://postgres@/postgres?host=$work&port=$pg_port"

# Short time-outs, so a step's requests meet them within the run.
# chroma-load's players send scores and run coins in the plain form of
# older clients (they play no runs).
common=(--config /dev/null --seed-dir assets/seed --word-sheet assets/FilteringSheet.csv --log-level warn
        --set console.enabled=false --set scripts.verify_runs=false --set postgres.statement_timeout_ms=1000 --set postgres.connect_timeout_ms=1000
        --set postgres.acquire_timeout_ms=1000 --set redis.timeout_ms=500 --set health.probe_interval_ms=200
        --set ranks.outbox_interval_ms=100 --set ranks.check_interval_seconds=5 --set http.shutdown_grace_seconds=3)
start() {  # PORT DATABASE LOG [more settings]
  local port=$1 db=$2 log=$3; shift 3
  "$(server_bin)" serve "${common[@]}" --database "$db" --port "$port" "$@" >>"$log" 2>&1 &
  server_pids+=($!)
  for _ in $(seq 1 100); do healthy "$port" && return 0; sleep 0.1; done
  echo "faults: the server on $port did not start:" >&2; tail -20 "$log" >&2; return 1
}
for i in 0 1; do
  start "${ports[$i]}" "$database" "$work/server$i.log" --set rank_index=redis --set redis.port="$redis_port"
done
failures=0

# GET PATH from PORT within two seconds: "STATUS BODY", or "000" without an answer.
get() {
  local reply
  reply=$( (exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
            printf 'GET %s HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' "$2" >&3
            timeout 2 cat <&3) 2>/dev/null) || { echo "000"; return; }
  echo "$(echo "$reply" | head -n 1 | cut -d' ' -f2) $(echo "$reply" | tail -n 1)"
}
# until_ready STATUS SECONDS PORT...: every port's /readyz answers STATUS within SECONDS.
until_ready() {
  local want=$1 seconds=$2; shift 2
  local deadline=$((SECONDS + seconds)) port
  for port in "$@"; do
    until [[ "$(get "$port" /readyz)" == "$want "* ]]; do
      [ "$SECONDS" -lt "$deadline" ] || { fail "/readyz on $port is not $want after ${seconds} s: $(get "$port" /readyz)"; return 1; }
      sleep 0.1
    done
  done
}
# until_ranks_ok SECONDS PORT...: /readyz says the rank index is in step.
until_ranks_ok() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds)) port
  for port in "$@"; do
    until [[ "$(get "$port" /readyz)" == *'"ranks":"ok"'* ]]; do
      [ "$SECONDS" -lt "$deadline" ] || { fail "ranks on $port not in step after ${seconds} s: $(get "$port" /readyz)"; return 1; }
      sleep 0.1
    done
  done
}
live() {  # /healthz answers 200 on every port
  local port
  for port in "$@"; do [[ "$(get "$port" /healthz)" == "200 "* ]] || fail "/healthz on $port: $(get "$port" /healthz)"; done
}

targets=()
for p in "${ports[@]}"; do targets+=(--target "http://127.0.0.1:$p"); done
duration=$((stop_seconds + 45))
"$(load_bin)" "${targets[@]}" --players "$players" --duration "$duration" --ramp-up 2 --think 0.1 --pace 0.01 \
  --retry-for 60 --store "$database" --progress 10 >"$work/load.out" 2>&1 &
load=$!
sleep 4

say "1. PostgreSQL stopped for $stop_seconds s"
pg_pids STOP
stopped_at=$SECONDS
until_ready 503 5 "${ports[@]}" || true
live "${ports[@]}"
sleep $((stop_seconds - (SECONDS - stopped_at) > 0 ? stop_seconds - (SECONDS - stopped_at) : 0))
pg_pids CONT
until_ready 200 10 "${ports[@]}" || true

say "2. PostgreSQL restarted"
pg_ctl restart -m fast
until_ready 200 10 "${ports[@]}" || true
sleep 2

say "3. Redis refuses writes"
redis-cli -p "$redis_port" CONFIG SET min-replicas-to-write 1 >/dev/null
sleep 4
live "${ports[@]}"
redis-cli -p "$redis_port" CONFIG SET min-replicas-to-write 0 >/dev/null
until_ranks_ok 10 "${ports[@]}" || true

say "4. Redis flushed"
redis-cli -p "$redis_port" FLUSHALL >/dev/null
until_ranks_ok 10 "${ports[@]}" || true
sleep 2

say "5. Redis restarted, empty"
redis_stop
sleep 1
live "${ports[@]}"
redis_start || { fail "Redis did not come back"; exit 1; }
until_ranks_ok 10 "${ports[@]}" || true

say "6. a small disk filled"
disk_mount="$work/disk"
mkdir -p "$disk_mount"
if mount -t tmpfs -o size=8m tmpfs "$disk_mount" 2>/dev/null; then
  start "$disk_port" "$disk_mount/game.db" "$work/disk.log"
  "$(load_bin)" --target "http://127.0.0.1:$disk_port" --players 5 --duration 12 --ramp-up 1 --think 0.05 \
    --pace 0.01 --retry-for 30 --store "$disk_mount/game.db" --tag disk >"$work/disk-load.out" 2>&1 &
  disk_load=$!
  sleep 3
  dd if=/dev/zero of="$disk_mount/filler" bs=64k 2>/dev/null || true
  until_ready 503 10 "$disk_port" || true
  [[ "$(get "$disk_port" /readyz)" == *'"store":"full"'* ]] || fail "/readyz does not say the disk is full: $(get "$disk_port" /readyz)"
  live "$disk_port"
  sleep 2
  rm -f "$disk_mount/filler"
  until_ready 200 10 "$disk_port" || true
  wait "$disk_load" || fail "the players on the full disk: $(tail -n 4 "$work/disk-load.out")"
  grep -E '^(total|unavailable|store check|chroma-load)' "$work/disk-load.out" | sed 's/^/faults: disk: /'
else
  say "6. skipped: cannot mount a tmpfs here"
  disk_mount=""
fi

wait "$load" || fail "the players: $(grep -E '^(total|store check|chroma-load)' "$work/load.out" | tr '\n' ' ')"
grep -E '^(total|unavailable|store check|chroma-load)' "$work/load.out" | sed 's/^/faults: /'
longest=$(awk '/^unavailable/ {print int($(NF-1))}' "$work/load.out")
[ -n "$longest" ] && [ "$longest" -le "$budget_ms" ] || fail "a try took ${longest:-?} ms, over the budget of $budget_ms ms"

# The board equals the database once the outbox is drained.
for _ in $(seq 1 100); do [ "$(psql_q 'SELECT COUNT(*) FROM rank_outbox')" = 0 ] && break; sleep 0.1; done
[ "$(psql_q 'SELECT COUNT(*) FROM rank_outbox')" = 0 ] || fail "the rank outbox was not drained"
psql_q "SELECT account_id FROM statistics WHERE name = 'Score' ORDER BY value DESC, seq, account_id" >"$work/db-order"
redis-cli -p "$redis_port" ZRANGE chroma:rank 0 -1 >"$work/board-order"
if cmp -s "$work/db-order" "$work/board-order"; then
  say "board == database: $(wc -l <"$work/db-order") players in the same order"
else
  fail "the board differs from the database ($(wc -l <"$work/board-order") vs $(wc -l <"$work/db-order") players)"
fi
for i in 0 1; do say "server $i: error lines logged: $(server_errors "$work/server$i.log")"; done
[ "$failures" -eq 0 ] && say "PASS" || say "FAIL ($failures)"
exit $((failures > 0))
