#!/usr/bin/env bash
# The frame cost side by side with bare SDL, pinned to one core, medians of
# several runs:
#   run frame    bench_render's BM_RenderRatio: a run frame of the game at
#                1080x1920 on the software renderer against a bare SDL loop
#                making the same number of draws, in the same process
#   idle lobby   CPU seconds of `chroma --software` over 10 s of an untouched
#                lobby (after an 8 s start) against bench_bare_window, and the
#                peak RSS of each: a first start (the lobby under the nickname
#                prompt) and a returning player's start (a data folder whose
#                nickname a headless run chose, the lobby itself)
# Needs a display (Xvfb :99 & DISPLAY=:99). Usage:
#   bench/frame_cost.sh [build dir] [core] [runs]
set -euo pipefail
BUILD="${1:-build/default}"; CORE="${2:-3}"; RUNS="${3:-5}"
: "${DISPLAY:?frame_cost.sh needs a display (Xvfb :99 & export DISPLAY=:99)}"
DATA="$(mktemp -d)"; trap 'rm -rf "$DATA"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
counter() { grep -o "$1=[0-9.e+-]*" | head -1 | cut -d= -f2; }

run=(); bare=(); ratio=()
for _ in $(seq "$RUNS"); do
  out=$(taskset -c "$CORE" "$BUILD/bench/bench_render" --benchmark_filter=BM_RenderRatio 2>/dev/null)
  run+=("$(counter fps_run <<<"$out")"); bare+=("$(counter fps_bare <<<"$out")"); ratio+=("$(counter ratio <<<"$out")")
done

# CPU seconds between second $2 and $2+$3 of the command, and its peak RSS (MB).
window_cost() {
  XDG_DATA_HOME="$DATA" taskset -c "$CORE" "${@:3}" >/dev/null 2>&1 &
  local pid=$! tck; tck=$(getconf CLK_TCK)
  cpu() { local st; read -r -a st < "/proc/$pid/stat"; echo $(( st[13] + st[14] )); }
  sleep "$1"; local a; a=$(cpu)
  sleep "$2"; local b; b=$(cpu)
  local hwm; hwm=$(awk '/VmHWM/{print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v a="$a" -v b="$b" -v t="$tck" -v s="$2" -v h="$hwm" 'BEGIN {printf "%.3f %.1f\n", (b - a) / t / s, h / 1024}'
}
RETURNING="$DATA/returning"; mkdir -p "$RETURNING"
printf '%s\n' '{"advance":6}' '{"call":"DisplayNamePopup.Submit","args":["Climber"]}' '{"frames":2}' '{"advance":3}' |
  "$BUILD/game/chroma" --headless --data-dir "$RETURNING" --script - >/dev/null 2>&1
gcpu=(); grss=(); rcpu=(); rrss=(); bcpu=(); brss=()
for _ in $(seq "$RUNS"); do
  read -r c m < <(window_cost 8 10 "$BUILD/game/chroma" --software); gcpu+=("$c"); grss+=("$m")
  read -r c m < <(window_cost 8 10 "$BUILD/game/chroma" --software --data-dir "$RETURNING"); rcpu+=("$c"); rrss+=("$m")
  read -r c m < <(window_cost 8 10 "$BUILD/bench/bench_bare_window" 30); bcpu+=("$c"); brss+=("$m")
done
m() { printf '%s\n' "$@" | median; }
printf 'run frame 1080x1920 software   game %6.1f fps   bare SDL %6.1f fps   game/bare %.2f  (target >= 0.77, i.e. within 1.3x)\n' \
  "$(m "${run[@]}")" "$(m "${bare[@]}")" "$(m "${ratio[@]}")"
printf 'idle lobby CPU (share of a core) game %6.3f       bare SDL %6.3f       (target < 0.05)\n' "$(m "${gcpu[@]}")" "$(m "${bcpu[@]}")"
printf '  ... returning player           game %6.3f\n' "$(m "${rcpu[@]}")"
printf 'peak RSS (MB)                    game %6.1f       bare SDL %6.1f       (target < 100)\n' "$(m "${grss[@]}")" "$(m "${brss[@]}")"
printf '  ... returning player           game %6.1f\n' "$(m "${rrss[@]}")"
echo "medians of $RUNS runs on core $CORE"
