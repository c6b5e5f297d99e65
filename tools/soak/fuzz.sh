#!/usr/bin/env bash
# Runs every fuzz target for a while from its seed corpus (copied, so the
# repository's corpus stays as committed). A crash, leak or time-out fails
# the run and leaves the input in the work folder: add it to
# tests/fuzz/regressions/<target>/ with the fix.
#
#   tools/soak/fuzz.sh [SECONDS_PER_TARGET] [target ...]
#   tools/soak/fuzz.sh --list      # the targets it runs when none is named
#   CHROMA_FUZZ_RUNS=10000000 tools/soak/fuzz.sh 3600 fuzz_names   # stops at that many inputs
#   CHROMA_FUZZ_JOBS=7 CHROMA_FUZZ_RUNS=10000000 tools/soak/fuzz.sh 9000 fuzz_driver
#     # seven processes on one corpus, each to a seventh of the inputs
set -euo pipefail
cd "$(dirname "$0")/../.."
all_targets=(fuzz_records fuzz_names fuzz_word_sheet fuzz_http fuzz_script_args fuzz_prefs fuzz_driver)
if [ "${1:-}" = --list ]; then
  printf '%s\n' "${all_targets[@]}"
  exit 0
fi
seconds=${1:-60}; shift || true
root=$(pwd)
bin=${CHROMA_FUZZ_BUILD:-build/fuzz}/fuzz
jobs=${CHROMA_FUZZ_JOBS:-1}
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
# Undefined behaviour stops the target as a crash does (UBSan goes on by default).
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
# Options of one target: the driver's inputs touch tens of thousands of
# features each (a boot of the game), where libFuzzer's entropic schedule
# spends most of the time; without it the target runs about seven times as
# many inputs.
options_of() { case "$1" in fuzz_driver) echo -entropic=0 ;; esac; }
work=$(mktemp -d /tmp/chroma-fuzz.XXXXXX)
status=0
for t in "${targets[@]}"; do
  mkdir -p "$work/$t"
  cp tests/fuzz/corpus/"$t"/* "$work/$t"/ 2>/dev/null || true
  rc=0
  if [ "$jobs" -gt 1 ]; then
    # libFuzzer's own parallel run: the jobs share the corpus folder, each
    # writes fuzz-<job>.log where it is started, and the run fails if any
    # job does.
    per=${CHROMA_FUZZ_RUNS:+$(( (CHROMA_FUZZ_RUNS + jobs - 1) / jobs ))}
    mkdir -p "$work/$t.jobs"
    # shellcheck disable=SC2046
    (cd "$work/$t.jobs" && "$root/$bin/$t" $(options_of "$t") -jobs="$jobs" -workers="$jobs" ${per:+-runs=$per} \
        -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 "../$t" >"../$t.log" 2>&1) || rc=$?
    logs=("$work/$t.jobs"/fuzz-*.log)
    all=("$work/$t.log" "${logs[@]}")
  else
    # shellcheck disable=SC2046
    (cd "$work" && "$root/$bin/$t" $(options_of "$t") ${CHROMA_FUZZ_RUNS:+-runs=$CHROMA_FUZZ_RUNS} -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 \
        -print_final_stats=1 "$t" >"$t.log" 2>&1) || rc=$?
    logs=("$work/$t.log")
    all=("${logs[@]}")
  fi
  runs=$(cat "${logs[@]}" | grep -o 'stat::number_of_executed_units: [0-9]*' | awk '{s += $2} END {if (NR) print s}')
  cov=$(for l in "${logs[@]}"; do grep -E '^#[0-9]+' "$l" | tail -1 | grep -o 'cov: [0-9]* ft: [0-9]*' || true; done | sort -t' ' -k4 -n | tail -1)
  echo "fuzz: $t: ${runs:-?} inputs in at most ${seconds} s, ${cov:-no coverage line}, exit $rc"
  if [ "$rc" -ne 0 ]; then
    cat "${all[@]}" | grep -E 'ERROR|SUMMARY|Test unit written' | head -5
    status=1
  fi
done
[ "$status" -eq 0 ] && rm -rf "$work" || echo "fuzz: kept $work"
exit "$status"
