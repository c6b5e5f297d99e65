#!/usr/bin/env bash
# "RewardCoin" (AD) on PostgreSQL with 1, 2 and 4 chroma-server processes on
# one database, beside pgbench's simple-update (-N) on the same PostgreSQL at
# the same client count: medians of RUNS runs of DURATION seconds each, every program
# pinned with taskset. Starts a throw-away PostgreSQL cluster of its own and
# removes it at the end.
#
#   bench/pg_writers.sh [build-dir] [runs]
#
# Settings (environment, with their defaults):
#   PG_PORT=56111 SERVER_PORT=56300 PORT_SPAN=50 (servers take free ports of this range)
#   CLIENTS=64 DURATION=5 (seconds per run)
#   PG_CORES=0-2         the PostgreSQL server and its backends
#   CLIENT_CORES=5       bench_server and pgbench (the same cores for both)
#   SERVER_CORES="3 4"   the chroma-server processes' cores, one each, taken in
#                        turn (4 processes on 2 cores: two on each)
#   PROCESSES="1 2 4"    the process counts to measure
#   THREADS=64 POOL=64   HTTP threads and PostgreSQL connections of all processes
#                        together (each process gets its share)
#   SERVER=path          another chroma-server build to measure (POOL= empty for a
#                        build without the postgres.pool setting)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/default}
RUNS=${2:-3}
PG_PORT=${PG_PORT:-56111}
SERVER_PORT=${SERVER_PORT:-56300}
PORT_SPAN=${PORT_SPAN:-50}
CLIENTS=${CLIENTS:-64}
SECONDS_EACH=${DURATION:-5}
PG_CORES=${PG_CORES:-0-2}
CLIENT_CORES=${CLIENT_CORES:-5}
read -r -a SERVER_CORE_LIST <<< "${SERVER_CORES:-3 4}"
read -r -a PROCESS_COUNTS <<< "${PROCESSES:-1 2 4}"
THREADS=${THREADS:-64}
POOL=${POOL-64}

server=${SERVER:-$BUILD/server/chroma-server}
load="$BUILD/bench/bench_server"
for program in "$server" "$load"; do
  [ -x "$program" ] || { echo "pg_writers: $program not built (cmake --build $BUILD --target chroma-server bench_server)" >&2; exit 1; }
done
initdb_bin=$(ls /usr/lib/postgresql/*/bin/initdb 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$initdb_bin" ] || { echo "pg_writers: PostgreSQL is not installed (apt-get install postgresql)" >&2; exit 1; }
command -v pgbench >/dev/null || { echo "pg_writers: pgbench is not installed (apt-get install postgresql)" >&2; exit 1; }
pg_bin=$(dirname "$initdb_bin")

root=$(mktemp -d /tmp/chroma-pg-bench.XXXXXX)
as_pg() { "$@"; }
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || useradd --system --home-dir "$root" postgres
  chown postgres "$root"
  as_pg() { su postgres -s /bin/sh -c "$(printf '%q ' "$@")"; }
fi
server_pids=()
stop_servers() {
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  server_pids=()
}
cleanup() {
  stop_servers
  as_pg "$pg_bin/pg_ctl" -D "$root/data" -m fast stop >/dev/null 2>&1 || true
  [ -n "${KEEP_LOGS:-}" ] && cp "$root/server.log" "$root/log" /tmp/ 2>/dev/null; rm -rf "$root"
}
trap cleanup EXIT

as_pg "$pg_bin/initdb" -D "$root/data" -A trust -U postgres >/dev/null
# The server's defaults but for the connections: durable commits (fsync on,
# synchronous_commit on), as pgbench and chroma-server both get them.
as_pg taskset -c "$PG_CORES" "$pg_bin/pg_ctl" -D "$root/data" -l "$root/log" -w \
  -o "-p $PG_PORT -k $root -c listen_addresses= -c max_connections=$((THREADS + CLIENTS + 40))" start >/dev/null
psql_() { psql -X -q -h "$root" -p "$PG_PORT" -U postgres "$@"; }
psql_ -c "CREATE DATABASE pgbench" -c "CREATE DATABASE chroma"
pgbench -h "$root" -p "$PG_PORT" -U postgres -i -s 10 -q pgbench >/dev/null 2>&1
uri="postgresql://?host=$root&port=$PG_PORT&user=postgres&dbname=chroma"
: > "$root/empty.toml"  # the servers' settings: defaults and the flags below only
: > "$root/server.log"

# The server's health check answers 200 (bash's own TCP, no outside client).
healthy() {
  local status
  exec 3<>"/dev/tcp/127.0.0.1/$1" 2>/dev/null || return 1
  printf 'GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3
  read -r -t 2 _ status _ <&3 || status=""
  exec 3>&-
  [ "$status" = "200" ]
}

median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }

pgbench_runs=()
for ((r = 1; r <= RUNS; r++)); do
  tps=$(taskset -c "$CLIENT_CORES" pgbench -h "$root" -p "$PG_PORT" -U postgres -N -c "$CLIENTS" -j 4 \
          -T "$SECONDS_EACH" pgbench 2>/dev/null | awk '/^tps/ {print $3; exit}')
  pgbench_runs+=("$tps")
done
pgbench_median=$(printf '%s\n' "${pgbench_runs[@]}" | median)

declare -A rc_median rc_runs rc_p99
for n in "${PROCESS_COUNTS[@]}"; do
  ports=()
  port=$SERVER_PORT
  for ((i = 0; i < n; i++)); do
    core=${SERVER_CORE_LIST[$((i % ${#SERVER_CORE_LIST[@]}))]}
    # One at a time: the first migrates and seeds. A port of the range that
    # is taken (by a client socket of this shared machine) is passed over.
    while :; do
      [ "$port" -lt $((SERVER_PORT + PORT_SPAN)) ] || { echo "pg_writers: no free port from $SERVER_PORT" >&2; exit 1; }
      pool=()
      [ -z "$POOL" ] || pool=(--set postgres.pool=$((POOL / n)))
      taskset -c "$core" "$server" --config "$root/empty.toml" --database "$uri" --port "$port" --log-level warn \
        --set http.threads=$((THREADS / n)) "${pool[@]}" --set console.enabled=false --set scripts.verify_runs=false \
        serve 2>>"$root/server.log" &
      pid=$!
      up=""
      for _ in $(seq 100); do
        if healthy "$port"; then up=1; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      if [ -n "$up" ]; then
        server_pids+=("$pid")
        ports+=("$port")
        port=$((port + 1))
        break
      fi
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
      if ! tail -n 1 "$root/server.log" | grep -q "already in use"; then
        echo "pg_writers: chroma-server did not start:" >&2
        tail -n 3 "$root/server.log" >&2
        exit 1
      fi
      port=$((port + 1))
    done
  done
  list=$(IFS=,; echo "${ports[*]}")
  runs=()
  p99s=()
  for ((r = 1; r <= RUNS; r++)); do
    line=$(taskset -c "$CLIENT_CORES" "$load" --ports "$list" --scenario rewardcoinad --connections "$CLIENTS" \
             --seconds "$SECONDS_EACH" | awk '/^rewardcoinad/ {print $2, $8; exit}')
    runs+=("${line% *}")
    p99s+=("${line#* }")
  done
  stop_servers
  rc_runs[$n]="${runs[*]}"
  rc_median[$n]=$(printf '%s\n' "${runs[@]}" | median)
  rc_p99[$n]=$(printf '%s\n' "${p99s[@]}" | median)
done

echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') on cores $PG_CORES; clients ($CLIENTS) on cores $CLIENT_CORES;" \
     "chroma-server processes on cores ${SERVER_CORE_LIST[*]} (taken in turn); medians of $RUNS x ${SECONDS_EACH}s"
printf '%-36s %10s %12s   %s\n' "figure" "median" "p99 ms" "runs"
printf '%-36s %10.0f %12s   %s\n' "pgbench -N (tps)" "$pgbench_median" "" "${pgbench_runs[*]}"
for n in "${PROCESS_COUNTS[@]}"; do
  printf '%-36s %10.0f %12s   %s\n' "RewardCoin AD, $n process(es) (req/s)" "${rc_median[$n]}" "${rc_p99[$n]}" \
    "${rc_runs[$n]}"
done
one=${rc_median[${PROCESS_COUNTS[0]}]}
for n in "${PROCESS_COUNTS[@]}"; do
  awk -v n="$n" -v r="${rc_median[$n]}" -v p="$pgbench_median" -v o="$one" \
    'BEGIN {printf "%d process(es): %.2f x pgbench -N, %.2f x one process\n", n, r / p, r / o}'
done
