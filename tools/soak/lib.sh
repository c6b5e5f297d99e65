# Shared by the soak and crash scripts: start and stop a chroma-server on a
# store, wait for it to answer.
#   CHROMA_BUILD  build folder (default build/default)
server_bin() { echo "${CHROMA_BUILD:-build/default}/server/chroma-server"; }
load_bin() { echo "${CHROMA_BUILD:-build/default}/tools/chroma-load"; }

# The server on PORT answers /healthz (bash's own TCP, no client needed).
healthy() {
  local reply
  reply=$( (exec 3<>"/dev/tcp/127.0.0.1/$1" || exit 1
            printf 'GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n' >&3
            timeout 2 cat <&3) 2>/dev/null) || return 1
  [[ "$reply" == *'"ok"'* ]]
}

# Resident memory of a process in KiB.
rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo gone; }

# start_server DATABASE PORT LOG [SETTINGS...]: starts it in the background,
# sets SERVER_PID; SETTINGS are more --set key=value pairs, in SERVER_SETTINGS.
start_server() {
  # No operator console: runs side by side must not meet on its port.
  # chroma-load's players send scores and run coins in the plain form of
  # older clients (they play no runs).
  "$(server_bin)" serve --database "$1" --port "$2" --log-level warn --seed-dir assets/seed \
    --word-sheet assets/FilteringSheet.csv --set console.enabled=false --set scripts.verify_runs=false \
    ${SERVER_SETTINGS:-} >>"$3" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if healthy "$2"; then return 0; fi
    sleep 0.1
  done
  echo "soak: the server did not start; its log:" >&2
  tail -20 "$3" >&2
  return 1
}

# Error lines the server logged (JSON lines).
server_errors() { grep -cE '"level":"(error|critical)"' "$1" || true; }
