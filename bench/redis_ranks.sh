#!/usr/bin/env bash
# Ranks in Redis at 1M players, side by side in one run: "around the player"
# and "NewBestScore" through the router on the Redis rank index (and on the
# in-memory one), and redis-benchmark's ZRANK and ZREVRANK on a sorted set
# of as many members in the same Redis, one connection, no pipelining (the
# calls above are sequential too), and with 50 connections.
#
#   bench/redis_ranks.sh [PORT] [RUNS]      (default 56202, 3)
#
# Starts a throw-away Redis on 127.0.0.1:PORT (no persistence, own folder,
# stopped at the end). Cores: the server side of each call on 6, Redis on 7,
# redis-benchmark on 8.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-56202}"
runs="${2:-3}"
bin=build/default/bench/bench_ranks
[ -x "$bin" ] || cmake --build build/default -j4 --target bench_ranks

dir=$(mktemp -d /tmp/chroma-bench-redis.XXXXXX)
taskset -c 7 redis-server --bind 127.0.0.1 --port "$port" --dir "$dir" --save "" --appendonly no \
  --daemonize yes --pidfile "$dir/redis.pid" --logfile "$dir/log"
trap 'kill "$(cat "$dir/redis.pid" 2>/dev/null)" 2>/dev/null || tail -5 "$dir/log" >&2; rm -rf "$dir"' EXIT
for _ in $(seq 1 100); do redis-cli -p "$port" ping >/dev/null 2>&1 && break; sleep 0.1; done
redis-cli -p "$port" ping >/dev/null || { echo "redis_ranks: Redis did not start on port $port" >&2; exit 1; }

taskset -c 6 "$bin" --runs "$runs" --seconds 2 --sizes 1000000 --redis "127.0.0.1:$port"

# The reference: a sorted set of 1M members (m:000000000000 ..), scores
# packed like the index's, in the same Redis.
redis-cli -p "$port" EVAL "
for i = 0, 999999 do
  redis.call('ZADD', KEYS[1], math.random(0, 99999) * 1073741824 + i, string.format('m:%012d', i))
end
return redis.call('ZCARD', KEYS[1])" 1 bench:zset >/dev/null
for c in 1 50; do
  for cmd in ZRANK ZREVRANK; do
    median=$(for r in $(seq 1 "$runs"); do
      taskset -c 8 redis-benchmark -p "$port" -c "$c" -n 200000 -r 1000000 -q "$cmd" bench:zset "m:__rand_int__"
    done | grep -o '[0-9.]* requests per second' | awk '{ print $1 }' | sort -n |
      awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
    echo "| 1,000,000 | $cmd, $c connection(s) | redis-benchmark (reference) | $median |"
  done
done
