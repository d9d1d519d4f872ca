#!/usr/bin/env bash
# Morvenda build script.
#   ./build.sh        install what is missing, build in Release
#   ./build.sh test   the same, then run every test: normally, under
#                     AddressSanitizer + UndefinedBehaviorSanitizer, and each
#                     fuzz target briefly
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc 2>/dev/null || echo 4)

# Debian packages the build, the tests and the fuzz targets need.
packages=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev
  libgtest-dev libbenchmark-dev zlib1g-dev libjpeg-dev
  libfreetype-dev libfontconfig-dev fonts-urw-base35 fonts-liberation2 fonts-dejavu-core
  libpng-dev libtiff-dev libgif-dev libopenjp2-7-dev libjbig-dev
  emf2svg libwmf-bin imagemagick libtiff-tools libopenjp2-tools jbigkit-bin file
  python3 python3-fonttools time
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}

# configure DIR [cmake options...]
configure() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

build_release() {
  configure build/release -DCMAKE_BUILD_TYPE=Release
  ninja -C build/release -j "$jobs"
}

run_tests() {
  local dir=$1; shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@"
}

install_missing
build_release

case "${1:-}" in
  "")
    echo "Built: build/release"
    # A first conversion, so a fresh checkout shows what the program does.
    mkdir -p "$top/out"
    if build/release/morvenda -i "$top/samples/sample.pdf" -o "$top/out" -l "$top/out/sample.log"; then
      echo "Converted samples/sample.pdf: the pages are in $top/out/ (sample0001.emf ...), the report in $top/out/sample.log"
    else
      echo "The sample conversion failed; see $top/out/sample.log" >&2
      exit 1
    fi
    ;;
  test)
    echo "== tests (Release)"
    run_tests build/release

    echo "== tests (output variant 1: every output format from the command line)"
    configure build/variant1 -DCMAKE_BUILD_TYPE=Release -DMORVENDA_OUTPUT_VARIANT=1
    ninja -C build/variant1 -j "$jobs"
    run_tests build/variant1

    if command -v clang++ >/dev/null; then
      echo "== fuzz targets"
      CXX=clang++ CC=clang configure build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVENDA_FUZZ=ON \
        -DMORVENDA_FUZZ_SECONDS="${MORVENDA_FUZZ_SECONDS:-30}"
      ninja -C build/fuzz -j "$jobs"
      run_tests build/fuzz
    else
      echo "== fuzz targets skipped: clang++ not found"
    fi

    echo "== tests (AddressSanitizer + UndefinedBehaviorSanitizer)"
    configure build/asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DMORVENDA_SANITIZE=ON
    ninja -C build/asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build/asan
    ;;
  *)
    echo "usage: ./build.sh [test]" >&2
    exit 2
    ;;
esac
