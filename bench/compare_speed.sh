#!/usr/bin/env bash
# Times the working tree's program against an earlier commit's on large
# documentation PDFs, the two programs run alternately, and prints the medians
# of wall, user and system time, the peak resident set and the ratio new/old.
#
#   bench/compare_speed.sh [commit] [runs]
#
# commit defaults to e562353, runs to 5. The earlier commit is built once
# under build/bench/<sha> (MORVENDA_BENCH_DIR moves it) and reused. Cases:
# R-intro.pdf, gnuplot.pdf and asymptote.pdf at 100 dpi to EMF; 20 pages of
# R-intro at 300 dpi; R-intro to PNG with the variant-1 builds; the peak
# memory of all pages of R-exts.pdf at 100 dpi (one run each).
# The documents come from the Debian packages r-doc-pdf, gnuplot-doc and
# asymptote-doc.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_common.sh
commit=${1:-e562353}
runs=${2:-5}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 2; }

old=$(build_commit "$commit" 0)
new=$(build_current 0)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run_once BINARY RESULTFILE ARGS...: one conversion; appends "wall user sys kib".
run_once() {
  local binary=$1 result=$2
  shift 2
  rm -rf "$scratch/out"
  mkdir -p "$scratch/out"
  /usr/bin/time -f "%e %U %S %M" -o "$scratch/time.txt" \
    "$binary" -o "$scratch/out" -l off -a "$@" >/dev/null 2>&1 || true
  cat "$scratch/time.txt" >>"$result"
  rm -rf "$scratch/out"
}

# column_median FILE N: median of the Nth column.
column_median() {
  sort -g -k"$2,$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END {
    if (NR == 0) { print 0; exit }
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

printf '%-28s %9s %9s %7s | %8s %8s %7s | %7s %7s | %8s %8s\n' case old-wall new-wall ratio \
  old-user new-user ratio old-sys new-sys old-MiB new-MiB

# compare LABEL OLDBINARY NEWBINARY COUNT ARGS...
compare() {
  local label=$1 oldBinary=$2 newBinary=$3 count=$4
  shift 4
  : >"$scratch/old.txt"
  : >"$scratch/new.txt"
  local i
  for ((i = 0; i < count; i++)); do
    run_once "$oldBinary" "$scratch/old.txt" "$@"
    run_once "$newBinary" "$scratch/new.txt" "$@"
  done
  local ow nw ou nu os ns om nm
  ow=$(column_median "$scratch/old.txt" 1)
  nw=$(column_median "$scratch/new.txt" 1)
  ou=$(column_median "$scratch/old.txt" 2)
  nu=$(column_median "$scratch/new.txt" 2)
  os=$(column_median "$scratch/old.txt" 3)
  ns=$(column_median "$scratch/new.txt" 3)
  om=$(column_median "$scratch/old.txt" 4)
  nm=$(column_median "$scratch/new.txt" 4)
  awk -v l="$label" -v ow="$ow" -v nw="$nw" -v ou="$ou" -v nu="$nu" -v os="$os" -v ns="$ns" \
      -v om="$om" -v nm="$nm" 'BEGIN {
    printf "%-28s %9.2f %9.2f %7.3f | %8.2f %8.2f %7.3f | %7.2f %7.2f | %8.1f %8.1f\n",
      l, ow, nw, (ow > 0 ? nw / ow : 0), ou, nu, (ou > 0 ? nu / ou : 0), os, ns, om / 1024, nm / 1024
  }'
}

missing=0
document() {
  local path
  if path=$(find_document "$1"); then
    echo "$path"
  else
    echo "$1 is not installed (apt-get install -y $2); its cases are skipped" >&2
    missing=1
  fi
}
rintro=$(document R-intro.pdf r-doc-pdf)
rexts=$(document R-exts.pdf r-doc-pdf)
gnuplot=$(document gnuplot.pdf gnuplot-doc)
asymptote=$(document asymptote.pdf asymptote-doc)

[ -z "$rintro" ] || compare "R-intro 100 dpi EMF" "$old" "$new" "$runs" -i "$rintro" -x 100 -y 100
[ -z "$gnuplot" ] || compare "gnuplot 100 dpi EMF" "$old" "$new" "$runs" -i "$gnuplot" -x 100 -y 100
[ -z "$asymptote" ] ||
  compare "asymptote 100 dpi EMF" "$old" "$new" "$runs" -i "$asymptote" -x 100 -y 100
[ -z "$rintro" ] ||
  compare "R-intro p1-20 300 dpi EMF" "$old" "$new" "$runs" -i "$rintro" -e 1-20 -x 300 -y 300
if [ -n "$rintro" ]; then
  old1=$(build_commit "$commit" 1)
  new1=$(build_current 1)
  compare "R-intro 100 dpi PNG" "$old1" "$new1" "$runs" -i "$rintro" -t PNG -x 100 -y 100
fi
[ -z "$rexts" ] || compare "R-exts 100 dpi EMF (1 run)" "$old" "$new" 1 -i "$rexts" -x 100 -y 100
exit "$missing"
