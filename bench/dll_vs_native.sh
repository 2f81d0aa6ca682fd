#!/usr/bin/env bash
# Tarnvik.dll under Wine, in a foreign host's process, against the native module's Process at
# 4096 x 4096 on one thread, in one run: rounds that take turns, the best figure of each. All run
# on one CPU (BENCH_CPU, the last by default): on a shared machine a process that lands on a core
# whose other thread is busy runs at half speed, which swamps any difference between the builds.
# Usage: dll_vs_native.sh BENCH_PROCESS WINE_RUNNER ROUNDS NAME PREFIX TIMING_HOST DLL [NAME PREFIX TIMING_HOST DLL]...
set -euo pipefail
bench=$1 runner=$2 rounds=$3
shift 3
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin() { taskset -c "$cpu" "$@"; }
json=$(mktemp)
trap 'rm -f "$json"' EXIT
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a > b ? a : b) }'; }

native=0
declare -A dll=()
names=()
args=("$@")
for round in $(seq "$rounds"); do
  pin "$bench" --benchmark_filter='^Process/4096x4096$' --benchmark_min_time=0.5 \
    --benchmark_out="$json" --benchmark_out_format=json >/dev/null 2>&1
  native=$(best "$native" "$(awk -F': ' '/"Mpx"/ { sub(/,$/, "", $2); print $2 + 0 }' "$json")")
  for ((i = 0; i < ${#args[@]}; i += 4)); do
    name=${args[i]}
    [ "$round" -eq 1 ] && names+=("$name") && dll[$name]=0
    mpx=$(pin "$runner" "${args[i + 1]}" "${args[i + 2]}" "${args[i + 3]}" | awk '$1 == "4096x4096" { print $2 }')
    dll[$name]=$(best "${dll[$name]}" "$mpx")
  done
done

printf '4096 x 4096, one thread on CPU %s, best of %s rounds:\n%-30s %10s %18s\n' "$cpu" "$rounds" "module" "Mpx/s" \
  "ratio to native"
printf '%-30s %10.0f %18s\n' "Tarnvik.so (native)" "$native" "1.00"
for name in "${names[@]}"; do
  printf '%-30s %10.0f %18s\n' "$name" "${dll[$name]}" "$(awk -v a="${dll[$name]}" -v b="$native" 'BEGIN { printf "%.2f", a / b }')"
done
