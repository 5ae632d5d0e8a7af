#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The Vantoria developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Runs every fuzz target of a fuzzing build for a bounded time. Usage: fuzz/run.sh BUILD SECONDS [NAME...]
# Seeds come from fuzz/corpus/NAME; what a run learns goes into BUILD/corpus/NAME, crashes and
# hangs into BUILD/crashes.
set -uo pipefail
build=$1
seconds=${2:-60}
shift 2 || shift $#
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/crashes"

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do names+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi

failed=()
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  [ -d "$here/corpus/$name" ] && cp -n "$here/corpus/$name"/* "$corpus"/ 2>/dev/null
  echo "== fuzz_$name for ${seconds}s"
  if ! "$build/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
      -artifact_prefix="$build/crashes/$name-" -print_final_stats=1 2>"$build/fuzz-$name.log"; then
    failed+=("$name")
    tail -40 "$build/fuzz-$name.log"
  else
    grep -E "^stat::number_of_executed_units|^Done" "$build/fuzz-$name.log" | tail -2
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that found a fault: ${failed[*]} (inputs in $build/crashes)"
  exit 1
fi
echo "no faults found"
