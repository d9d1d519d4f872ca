#!/usr/bin/env bash
# Converts every corpus page (tests/corpus/pdfjs/*.pdf) at 72 and 100 dpi with
# the working tree's program and with an earlier commit's, compares the EMF
# files byte for byte and prints those that differ or exist on one side only.
#
#   bench/compare_output.sh [commit]
#
# commit defaults to e562353; it is built once under build/bench/<sha>.
# Exits 1 when any page differs.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
commit=${1:-e562353}
corpus=tests/corpus/pdfjs

old=$(build_commit "$commit" 0)
new=$(build_current 0)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mapfile -t files < <(find "$corpus" -maxdepth 1 -type f -iname '*.pdf' | sort)
[ ${#files[@]} -gt 0 ] || { echo "no PDF files in $corpus" >&2; exit 2; }

differing=0
pages=0
for dpi in 72 100; do
  for file in "${files[@]}"; do
    rm -rf "$scratch/old" "$scratch/new"
    mkdir -p "$scratch/old" "$scratch/new"
    # A damaged file may fail with either program; the pages written still count.
    timeout 300 "$old" -i "$file" -o "$scratch/old" -l off -a -x "$dpi" -y "$dpi" \
      >/dev/null 2>&1 || true
    timeout 300 "$new" -i "$file" -o "$scratch/new" -l off -a -x "$dpi" -y "$dpi" \
      >/dev/null 2>&1 || true
    while IFS= read -r page; do
      pages=$((pages + 1))
      if [ ! -f "$scratch/old/$page" ] || [ ! -f "$scratch/new/$page" ]; then
        echo "$dpi dpi: $(basename "$file"): $page written by one program only"
        differing=$((differing + 1))
      elif ! cmp -s "$scratch/old/$page" "$scratch/new/$page"; then
        echo "$dpi dpi: $(basename "$file"): $page differs"
        differing=$((differing + 1))
      fi
    done < <( (cd "$scratch/old" && find . -type f; cd "$scratch/new" && find . -type f) |
      sed 's|^\./||' | sort -u)
  done
done
echo "$pages pages compared, $differing differ"
[ "$differing" -eq 0 ]
