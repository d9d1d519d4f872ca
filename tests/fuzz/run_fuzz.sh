#!/usr/bin/env bash
# Runs one fuzz target for a while over seeds taken from a folder of sample
# inputs (the first 64 KiB of each file, so that mutations reach its body).
set -uo pipefail
target=$1 seeds=$2 samples=$3 seconds=$4
mkdir -p "$seeds"
if [ -d "$samples" ] && [ -z "$(ls -A "$seeds")" ]; then
  for f in "$samples"/*; do
    case "$f" in *.py|*.txt|*.sh) continue ;; esac
    [ -f "$f" ] && head -c 65536 "$f" > "$seeds/$(basename "$f")"
  done
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$work/" "$work" "$seeds" > "$work/log" 2>&1
status=$?
tail -n 40 "$work/log"
exit $status
