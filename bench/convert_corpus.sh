#!/usr/bin/env bash
# Converts every PDF of the corpus (tests/corpus/pdfjs) to EMF with
# the real program, one process per file as a user would run it, at 100 and
# at 300 dpi, and prints pages per second and the peak resident set.
#
#   bench/convert_corpus.sh [path/to/morvenda] [corpus folder]
#
# Default program: build/release/morvenda (./build.sh makes it). The pages of
# each file are deleted after it, so the disk never holds the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
binary=${1:-build/release/morvenda}
corpus=${2:-tests/corpus/pdfjs}
[ -x "$binary" ] || { echo "no program at $binary (run ./build.sh first)" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 2; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t files < <(find "$corpus" -maxdepth 1 -type f -iname '*.pdf' | sort)
[ ${#files[@]} -gt 0 ] || { echo "no PDF files in $corpus" >&2; exit 2; }

for dpi in 100 300; do
  pages=0
  failed=0
  peak=0
  start=$(date +%s.%N)
  for file in "${files[@]}"; do
    out="$scratch/out"
    mkdir -p "$out"
    status=0
    /usr/bin/time -v -o "$scratch/time.txt" \
      "$binary" -i "$file" -o "$out" -l off -a -x "$dpi" -y "$dpi" >/dev/null 2>&1 || status=$?
    [ "$status" -eq 0 ] || failed=$((failed + 1))
    written=$(find "$out" -name '*.emf' | wc -l)
    pages=$((pages + written))
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$scratch/time.txt")
    [ "${rss:-0}" -gt "$peak" ] && peak=$rss
    rm -rf "$out"
  done
  end=$(date +%s.%N)
  awk -v dpi="$dpi" -v files="${#files[@]}" -v pages="$pages" -v failed="$failed" \
      -v start="$start" -v end="$end" -v peak="$peak" 'BEGIN {
    seconds = end - start
    printf "%d dpi: %d files (%d not fully converted), %d pages in %.2f s = %.1f pages/s, peak RSS %.1f MiB\n",
           dpi, files, failed, pages, seconds, (seconds > 0 ? pages / seconds : 0), peak / 1024
  }'
done
