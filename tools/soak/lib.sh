# Shared by the soak and crash scripts: start and stop a chroma-server on a
# store, wait for it to answer.
#   CHROMA_BUILD  build folder (default build/default)
server_bin() { echo "${CHROMA_BUILD:-build/default}/server/chroma-server"; }
load_bin() { echo "${CHROMA_BUILD:-build/default}/tools/chroma-load"; }

# start_server DATABASE PORT LOG: starts it in the background, sets SERVER_PID.
start_server() {
  "$(server_bin)" serve --database "$1" --port "$2" --log-level warn --seed-dir assets/seed \
    --word-sheet assets/FilteringSheet.csv >>"$3" 2>&1 &
  SERVER_PID=$!
  for _ in $(seq 1 100); do
    if curl -sf "http://127.0.0.1:$2/healthz" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  echo "soak: the server did not start; its log:" >&2
  tail -20 "$3" >&2
  return 1
}

# Error lines the server logged (JSON lines).
server_errors() { grep -cE '"level":"(error|critical)"' "$1" || true; }
