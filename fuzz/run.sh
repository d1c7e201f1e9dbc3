#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every harness for FUZZ_SECONDS, FUZZ_JOBS of them at a time, each on its own
# corpus under BUILD/corpus (seeded from fuzz/seeds), and reports the executions
# and findings of each. Exit status 1 when any harness found something.
#   fuzz/run.sh BUILD [HARNESS...]
set -uo pipefail
build=${1:?usage: fuzz/run.sh BUILD [HARNESS...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-4}
harnesses=("$@")
[ ${#harnesses[@]} -eq 0 ] && harnesses=(fuzz_code fuzz_encoder fuzz_series fuzz_pbm fuzz_tool)

declare -A maxlen=([fuzz_code]=4096 [fuzz_encoder]=7200 [fuzz_series]=4096 [fuzz_pbm]=4096 [fuzz_tool]=4096)

run_one() {
  local h=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1" log="$build/logs/$1.log"
  # A run reports the findings newer than its start; earlier ones stay for study.
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  touch "$artifacts/.started"
  # The processor seconds too: on a shared machine the inputs a processor second
  # say more of the harness than the inputs a second of the clock.
  local TIMEFORMAT='%U %S'
  { time "$build/fuzz/$h" -max_total_time="$seconds" -max_len="${maxlen[$h]:-4096}" -timeout=60 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$here/seeds/$h" >"$log" 2>&1; } 2>"$build/logs/$h.cpu"
}

echo "fuzzing ${harnesses[*]} for $seconds s each, $jobs at a time; logs in $build/logs"
running=0
for h in "${harnesses[@]}"; do
  run_one "$h" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
below=()
printf '%-14s %14s %10s %12s %8s %9s %6s\n' harness executions exec/s exec/cpu-s corpus findings slow
for h in "${harnesses[@]}"; do
  log="$build/logs/$h.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cpu=$(awk -v n="${execs:-0}" '{ s = $1 + $2; if (s > 0) printf "%d", n / s }' "$build/logs/$h.cpu" 2>/dev/null)
  # Every harness is meant to run 100 inputs a second or more (with the sanitizers).
  [ -n "$speed" ] && [ "$speed" -lt 100 ] && below+=("$h")
  corpus=$(find "$build/corpus/$h" -type f | wc -l)
  new=(-newer "$build/artifacts/$h/.started")
  findings=$(find "$build/artifacts/$h" -type f "${new[@]}" \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  # Inputs that took over 10 s: no fault, but a budget the harness may have to tighten.
  slow=$(find "$build/artifacts/$h" -type f "${new[@]}" -name 'slow-unit-*' | wc -l)
  printf '%-14s %14s %10s %12s %8s %9s %6s\n' "$h" "${execs:-?}" "${speed:-?}" "${cpu:-?}" "$corpus" "$findings" "$slow"
  if [ "$findings" -gt 0 ] || [ -z "$execs" ]; then
    status=1
    grep -E 'FUZZ FINDING|ERROR: |runtime error|SUMMARY' "$log" | head -5 | sed 's/^/    /'
    find "$build/artifacts/$h" -type f "${new[@]}" ! -name .started | sed 's/^/    artifact: /'
  fi
done
if [ ${#below[@]} -gt 0 ]; then
  echo "below 100 inputs a second: ${below[*]} (a loaded machine shows it in exec/s, not in exec/cpu-s)"
fi
exit $status
