#!/usr/bin/env bash
# The window's renderer on a machine whose OpenGL runs on the CPU, side by
# side with a bare SDL window: CPU seconds of the first 10 s after the start
# and the peak RSS of
#   bare SDL      bench_bare_window (SDL's software renderer, clear + present),
#                 and the same on SDL's accelerated renderer
#   game          chroma as it starts by default (no GPU: SDL's software
#                 renderer, without loading OpenGL)
#   software      chroma --software
#   accelerated   chroma --accelerated (SDL's OpenGL renderer on that OpenGL)
# each pinned to one core, medians of several runs; a first start (the lobby
# under the nickname prompt). Needs a display (Xvfb :75 & export DISPLAY=:75).
#   bench/window_renderer.sh [build dir] [core] [runs] [seconds]
set -euo pipefail
BUILD="${1:-build/default}"; CORE="${2:-9}"; RUNS="${3:-5}"; SECONDS_="${4:-10}"
: "${DISPLAY:?window_renderer.sh needs a display (Xvfb :75 & export DISPLAY=:75)}"
DATA="$(mktemp -d)"; trap 'rm -rf "$DATA"' EXIT
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# CPU seconds of the command's first $1 seconds, and its peak RSS (MB).
cost() {
  rm -rf "${DATA:?}"/*
  XDG_DATA_HOME="$DATA" taskset -c "$CORE" "${@:2}" >"$DATA.log" 2>&1 &
  local pid=$! tck; tck=$(getconf CLK_TCK)
  sleep "$1"
  local st; read -r -a st < "/proc/$pid/stat"
  local hwm; hwm=$(awk '/VmHWM/{print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v c="$(( st[13] + st[14] ))" -v t="$tck" -v h="$hwm" 'BEGIN {printf "%.2f %.1f\n", c / t, h / 1024}'
}
bcpu=(); brss=(); xcpu=(); xrss=(); gcpu=(); grss=(); scpu=(); srss=(); acpu=(); arss=()
for _ in $(seq "$RUNS"); do
  read -r c m < <(cost "$SECONDS_" "$BUILD/bench/bench_bare_window" 60); bcpu+=("$c"); brss+=("$m")
  read -r c m < <(cost "$SECONDS_" "$BUILD/bench/bench_bare_window" 60 540 960 accelerated); xcpu+=("$c"); xrss+=("$m")
  read -r c m < <(cost "$SECONDS_" "$BUILD/game/chroma"); gcpu+=("$c"); grss+=("$m")
  read -r c m < <(cost "$SECONDS_" "$BUILD/game/chroma" --software); scpu+=("$c"); srss+=("$m")
  read -r c m < <(cost "$SECONDS_" "$BUILD/game/chroma" --accelerated); acpu+=("$c"); arss+=("$m")
done
rm -f "$DATA.log"
m() { printf '%s\n' "$@" | median; }
b=$(m "${bcpu[@]}"); x=$(m "${xcpu[@]}"); g=$(m "${gcpu[@]}"); sw=$(m "${scpu[@]}"); a=$(m "${acpu[@]}")
printf '| window | CPU s in the first %s s (median) | × bare SDL | peak RSS MB (median) | every run (CPU s) |\n|---|---|---|---|---|\n' "$SECONDS_"
printf '| bare SDL (software renderer) | %s | 1.00 | %s | %s |\n' "$b" "$(m "${brss[@]}")" "$(echo "${bcpu[@]}" | tr ' ' ',')"
printf '| bare SDL (accelerated renderer) | %s | %.2f | %s | %s |\n' "$x" "$(echo "$x / $b" | bc -l)" "$(m "${xrss[@]}")" "$(echo "${xcpu[@]}" | tr ' ' ',')"
printf '| game, default | %s | %.2f | %s | %s |\n' "$g" "$(echo "$g / $b" | bc -l)" "$(m "${grss[@]}")" "$(echo "${gcpu[@]}" | tr ' ' ',')"
printf '| game, --software | %s | %.2f | %s | %s |\n' "$sw" "$(echo "$sw / $b" | bc -l)" "$(m "${srss[@]}")" "$(echo "${scpu[@]}" | tr ' ' ',')"
printf '| game, --accelerated | %s | %.2f | %s | %s |\n' "$a" "$(echo "$a / $b" | bc -l)" "$(m "${arss[@]}")" "$(echo "${acpu[@]}" | tr ' ' ',')"
echo "medians of $RUNS runs on core $CORE"
