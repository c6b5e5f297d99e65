#!/usr/bin/env bash
# Runs every fuzz target for a while from its seed corpus (copied, so the
# repository's corpus stays as committed). A crash, leak or time-out fails
# the run and leaves the input in the work folder: add it to
# tests/fuzz/regressions/<target>/ with the fix.
#
#   tools/soak/fuzz.sh [SECONDS_PER_TARGET] [target ...]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}; shift || true
bin=${CHROMA_FUZZ_BUILD:-build/fuzz}/fuzz
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fuzz_records fuzz_names fuzz_http fuzz_script_args fuzz_prefs)
work=$(mktemp -d /tmp/chroma-fuzz.XXXXXX)
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp tests/fuzz/corpus/"$t"/* "$work/$t"/ 2>/dev/null || true
  rc=0
  (cd "$work" && "$OLDPWD/$bin/$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
      "$t" >"$t.log" 2>&1) || rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$work/$t.log" | awk '{print $2}')
  echo "fuzz: $t: ${runs:-?} inputs in ${seconds} s, exit $rc"
  if [ "$rc" -ne 0 ]; then
    grep -E 'ERROR|SUMMARY|Test unit written' "$work/$t.log" | head -5
    status=1
  fi
done
[ "$status" -eq 0 ] && rm -rf "$work" || echo "fuzz: kept $work"
exit "$status"
