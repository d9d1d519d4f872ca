# Shared by compare_speed.sh and compare_output.sh (sourced, not run).
#
# build_commit COMMIT VARIANT: builds the morvenda program of COMMIT (Release,
# output variant VARIANT) from a `git archive` copy under $bench_root and
# prints the program's path. A build that already exists is reused.
# build_current VARIANT: builds the working tree's program and prints its path.

bench_root=${MORVENDA_BENCH_DIR:-build/bench}

build_commit() {
  local commit=$1 variant=$2
  local sha
  sha=$(git rev-parse --short=12 "$commit^{commit}") || {
    echo "unknown commit $commit" >&2
    return 2
  }
  local dir="$bench_root/$sha"
  local binary="$dir/build-v$variant/morvenda"
  if [ ! -x "$binary" ]; then
    if [ ! -f "$dir/src/CMakeLists.txt" ]; then
      rm -rf "$dir/src"
      mkdir -p "$dir/src"
      # Only what the program needs; the tests, corpus and fixtures stay out.
      git archive "$sha" -- CMakeLists.txt app bench converter engine imaging platform tools \
        | tar -x -C "$dir/src"
    fi
    echo "building $commit (variant $variant) in $dir" >&2
    cmake -S "$dir/src" -B "$dir/build-v$variant" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMORVENDA_TESTS=OFF -DMORVENDA_OUTPUT_VARIANT="$variant" >/dev/null
    ninja -C "$dir/build-v$variant" -j6 morvenda >/dev/null
  fi
  echo "$binary"
}

build_current() {
  local variant=$1
  local dir=build/release
  [ "$variant" = 0 ] || dir="$bench_root/current-v$variant"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DMORVENDA_OUTPUT_VARIANT="$variant" >/dev/null
  fi
  echo "building the working tree (variant $variant) in $dir" >&2
  ninja -C "$dir" -j6 morvenda >/dev/null
  echo "$dir/morvenda"
}

# find_document NAME: the path of an installed documentation PDF, or nothing.
find_document() {
  local name=$1 package
  for package in r-doc-pdf gnuplot-doc asymptote-doc; do
    dpkg -L "$package" 2>/dev/null | grep -m1 "/$name\$" && return 0
  done
  return 1
}
