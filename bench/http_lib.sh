# Shell functions the HTTP benchmarks share (sourced, not run). They use
# SERVER (the chroma-server), TMP (a scratch folder), PORT (the first port
# to try; moved on when taken) and CONNECTIONS (players, one a connection),
# and set SERVER_PID.

cores_of() {  # "9-10" -> 2, "9" -> 1, "9,11" -> 2
  local n=0 part
  IFS=, read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    if [[ "$part" == *-* ]]; then n=$((n + ${part#*-} - ${part%-*} + 1)); else n=$((n + 1)); fi
  done
  echo "$n"
}

# start_server_on CORES [flags...]: a server on a fresh SQLite file pinned
# to CORES, with CONNECTIONS players signed in ($TMP/tokens, one session
# token a line). Its rate limits are off: every request is meant to do its
# work, none to be refused with 429 (and the sign-ins of the players all
# come from one address). A port of the range can be taken for a moment as
# the local end of another program's connection: then the next one is
# tried.
start_server_on() {
  local cores="$1" try
  shift
  for try in 0 1 2 3 4 5 6 7 8 9; do
    rm -f "$TMP"/bench.db*
    taskset -c "$cores" "$SERVER" --database "$TMP/bench.db" --port "$PORT" --log-level warn \
      --set console.enabled=false --set scripts.verify_runs=false \
      --set limits.scripts_per_hour=0 --set limits.new_accounts_per_hour=0 \
      --set limits.sign_in_per_hour=0 --set limits.account_per_hour=0 "$@" serve &
    SERVER_PID=$!
    for _ in $(seq 100); do
      curl -fs "http://127.0.0.1:$PORT/healthz" >/dev/null 2>&1 && break
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$SERVER_PID" 2>/dev/null && break
    wait "$SERVER_PID" 2>/dev/null || true
    PORT=$((PORT + 2))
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

# wrk's script: a script call per request (the body in BODY), each with the
# next player's session.
cat >"$TMP/script.lua" <<'LUA'
local tokens = {}
for line in io.lines(os.getenv("TOKENS")) do tokens[#tokens + 1] = line end
local body = os.getenv("BODY")
local i = 0
request = function()
  i = i % #tokens + 1
  return wrk.format("POST", "/v1/scripts/run",
                    {["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. tokens[i]}, body)
end
LUA

# wrk_once CORES URL [BODY]: one wrk run (a thread a core, CONNECTIONS
# connections, SECS seconds) of GET URL, or of the script call BODY;
# prints "<req/s> <p99 ms> <non-2xx>".
wrk_once() {
  local cores="$1" url="$2" body="${3:-}" out
  local args=(-t "$(cores_of "$cores")" -c "$CONNECTIONS" -d "${SECS}s" --latency)
  if [ -n "$body" ]; then
    out=$(TOKENS="$TMP/tokens" BODY="$body" taskset -c "$cores" wrk "${args[@]}" -s "$TMP/script.lua" "$url")
  else
    out=$(taskset -c "$cores" wrk "${args[@]}" "$url")
  fi
  local rps p99 bad
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {v = $2; if (v ~ /us$/) {sub(/us$/, "", v); v /= 1000} else if (v ~ /ms$/) {sub(/ms$/, "", v)} else if (v ~ /s$/) {sub(/s$/, "", v); v *= 1000}; print v}' <<<"$out")
  bad=$(awk '/Non-2xx/ {print $NF}' <<<"$out")
  echo "$rps ${p99:-0} ${bad:-0}"
}

# The median of a column of lines "<value> ...".
median() { sort -g | awk '{a[NR] = $0} END {print a[int((NR + 1) / 2)]}'; }
