#!/usr/bin/env bash
# A soak: one chroma-server on a store, chroma-load's players against it,
# the server's memory sampled meanwhile. Passes with no server error, no
# reply or store mismatch.
#
#   tools/soak/soak.sh [--players N] [--duration S] [--database DB] [--rss-every S]
#
# DB: a SQLite file (default: a fresh one in a temporary folder) or a
# postgresql:// URI of an empty database. Run from the repository root
# after ./dev build.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tools/soak/lib.sh

players=100 duration=30 database="" rss_every=10 port=${SOAK_PORT:-18461}
while [ $# -gt 0 ]; do
  case "$1" in
    --players) players=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --database) database=$2; shift 2 ;;
    --rss-every) rss_every=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    *) echo "usage: $0 [--players N] [--duration S] [--database DB] [--rss-every S] [--port N]" >&2; exit 2 ;;
  esac
done
work=$(mktemp -d /tmp/chroma-soak.XXXXXX)
[ -n "$database" ] || database="$work/soak.db"
log="$work/server.log"
start_server "$database" "$port" "$log"
trap 'kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true' EXIT

# The server's resident memory every rss_every seconds.
( while kill -0 "$SERVER_PID" 2>/dev/null; do
    echo "$(date +%s) $(rss_kib "$SERVER_PID")"
    sleep "$rss_every"
  done ) >"$work/rss" &
sampler=$!

status=0
ramp=$(( duration / 5 > 30 ? 30 : duration / 5 ))
"$(load_bin)" --target "http://127.0.0.1:$port" --players "$players" --duration "$duration" --ramp-up "$ramp" \
  --store "$database" --progress 10 || status=$?
kill "$sampler" 2>/dev/null || true
errors=$(server_errors "$log")
echo "soak: server RSS in KiB, every ${rss_every} s:"
awk 'NR==1{t0=$1} {printf "  %5d s  %s\n", $1-t0, $2}' "$work/rss"
echo "soak: server error lines logged: $errors"
[ "$errors" -eq 0 ] || { grep -E '"level":"(error|critical)"' "$log" | head -5; status=1; }
[ "$status" -eq 0 ] && rm -rf "$work" || echo "soak: kept $work"
exit "$status"
