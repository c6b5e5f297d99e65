#!/usr/bin/env bash
# "NewBestScore" at 1M players over HTTP with 64 connections, side by side
# in one run with redis-benchmark's ZREVRANK on a sorted set of 1M members
# (64 connections, no pipelining), on both rank indexes; the memory index's
# start (its rebuild from the store) and the server's memory.
#
#   bench/floor_rank.sh [RUNS] [SECONDS]          (default 3 runs of 5 s)
#
# Environment (defaults): DB=/tmp/chroma-floor-1m.db (written by bench_board
# when missing: its names have no key yet, so the first start keys them),
# PORT_MEM=19501 PORT_REDIS=19502 REDIS_PORT=56510, SERVER_CPUS=9,10 (both
# servers), LOAD_CPU=7 (bench_server and redis-benchmark), REDIS_CPU=8.
# Starts and stops its own Redis (no persistence) and two servers on the same
# database: one with the memory index, one with the index in that Redis.
# Each round: ZREVRANK, then on each server the scenarios
# newbestscorekept (a score that is not better), newbestscore (every call a
# new best) and newbestscorerun (a new run's record checked by replay, with
# scripts.verify_runs = false a record sent is checked all the same).
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-3}"
seconds="${2:-5}"
db="${DB:-/tmp/chroma-floor-1m.db}"
port_mem="${PORT_MEM:-19501}"
port_redis="${PORT_REDIS:-19502}"
redis_port="${REDIS_PORT:-56510}"
server_cpus="${SERVER_CPUS:-9,10}"
load_cpu="${LOAD_CPU:-7}"
redis_cpu="${REDIS_CPU:-8}"
build=build/default
for t in bench_board bench_server chroma-server; do
  [ -x "$build/bench/$t" ] || [ -x "$build/server/$t" ] || cmake --build "$build" -j6 --target "$t"
done

dir=$(mktemp -d /tmp/chroma-floor-rank.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -f "$dir/redis.pid" ] && kill "$(cat "$dir/redis.pid")" 2>/dev/null || true
  sleep 0.5
  rm -rf "$dir"
}
trap cleanup EXIT
trap "exit 1" INT TERM

if [ ! -f "$db" ]; then
  taskset -c "$server_cpus" "$build/bench/bench_board" --players 1000000 --database "$db"
fi

if redis-cli -p "$redis_port" ping >/dev/null 2>&1; then
  echo "floor_rank: something answers on port $redis_port already; give REDIS_PORT=another" >&2
  exit 1
fi
taskset -c "$redis_cpu" redis-server --bind 127.0.0.1 --port "$redis_port" --dir "$dir" --save "" --appendonly no \
  --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/redis.log"
for _ in $(seq 1 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.1; done
redis-cli -p "$redis_port" FLUSHALL >/dev/null
# The reference: 1M members (m:000000000000 ..), scores packed like the index's.
redis-cli -p "$redis_port" EVAL "
for i = 0, 999999 do
  redis.call('ZADD', KEYS[1], math.random(0, 99999) * 1073741824 + i, string.format('m:%012d', i))
end
return redis.call('ZCARD', KEYS[1])" 1 bench:zset >/dev/null

common=(--database "$db" --log-level info --set console.enabled=false --set scripts.verify_runs=false
  --set runs.open_tickets=1000 --set runs.clock_slack_ms=3600000 --set http.max_connections_per_address=1000
  --set limits.new_accounts_per_hour=0 --set limits.sign_in_per_hour=0 --set limits.scripts_per_hour=0
  --set limits.account_per_hour=0)
start_server() {  # NAME PORT [SETTINGS...]
  local name=$1 port=$2
  shift 2
  local started=$(date +%s.%N)
  taskset -c "$server_cpus" "$build/server/chroma-server" "${common[@]}" --port "$port" "$@" serve \
    >"$dir/$name.log" 2>&1 &
  pids+=($!)
  echo $! >"$dir/$name.pid"
  for _ in $(seq 1 1200); do grep -q '"listening on' "$dir/$name.log" && break; sleep 0.1; done
  grep -q '"listening on' "$dir/$name.log" || { cat "$dir/$name.log" >&2; exit 1; }
  local ready=$(date +%s.%N)
  grep -E 'display names keyed: [0-9]+ of [0-9]+, in|rank index (loaded|rebuilt)' "$dir/$name.log" |
    sed -e 's/.*"msg":"//' -e 's/"}$//' | sed "s/^/$name: /"
  printf '%s: serving %.1f s after its start, RSS %s kB\n' "$name" "$(echo "$ready - $started" | bc)" \
    "$(awk '/VmRSS/ { print $2 }' "/proc/$(cat "$dir/$name.pid")/status")"
}
start_server memory "$port_mem"
start_server redis "$port_redis" --set rank_index=redis --set redis.port="$redis_port" --set redis.key_prefix=floor: \
  --set redis.connections="${REDIS_CONNECTIONS:-16}"

# A checked run is timed for one second only: each call needs a record never
# sent before, and every client plays RUN_RECORDS of them before the timed part.
records="${RUN_RECORDS:-600}"
for r in $(seq 1 "$runs"); do
  taskset -c "$load_cpu" redis-benchmark -p "$redis_port" -c 64 -n 400000 -r 1000000 -q ZREVRANK bench:zset \
    "m:__rand_int__" | grep -o '[0-9.]* requests per second' | awk '{ print "zrevrank", $1, 0, 0 }' >>"$dir/figures"
  for index in memory redis; do
    port=$port_mem
    [ "$index" = redis ] && port=$port_redis
    for run in "newbestscorekept,newbestscore $seconds" "newbestscorerun 1"; do
      set -- $run
      taskset -c "$load_cpu" "$build/bench/bench_server" --port "$port" --connections 64 --seconds "$2" \
        --scenario "$1" --runs-per-client "$records" | tee -a "$dir/$index.bench" |
        awk -v i="$index" '/req\/s/ && !/^median/ { gsub(/[(,]/, "", $13); print i "-" $1, $2, $8, $15 }' >>"$dir/figures"
    done
  done
done
for index in memory redis; do
  printf '%s after the runs: RSS %s kB\n' "$index" "$(awk '/VmRSS/ { print $2 }' "/proc/$(cat "$dir/$index.pid")/status")"
done

# Medians of the rounds, and each rate against the median ZREVRANK.
ref=$(awk '$1 == "zrevrank" { print $2 }' "$dir/figures" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "| what | req/s (median of $runs) | p99 ms (median) | × ZREVRANK | every round (req/s) | errors |"
echo "|---|---|---|---|---|---|"
for what in zrevrank memory-newbestscorekept memory-newbestscore memory-newbestscorerun \
  redis-newbestscorekept redis-newbestscore redis-newbestscorerun; do
  rates=$(awk -v w="$what" '$1 == w { print $2 }' "$dir/figures")
  [ -z "$rates" ] && continue
  rate=$(echo "$rates" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  p99=$(awk -v w="$what" '$1 == w { print $3 }' "$dir/figures" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  errors=$(awk -v w="$what" '$1 == w { n += $4 } END { print n + 0 }' "$dir/figures")
  printf '| %s | %.0f | %s | %.3f | %s | %s |\n' "$what" "$rate" "$p99" "$(echo "$rate / $ref" | bc -l)" "$(echo $rates | tr ' ' ',')" "$errors"
done
