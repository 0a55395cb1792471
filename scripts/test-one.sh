#!/usr/bin/env bash
# Runs some tests on an existing build of scripts/test.sh, with the private
# PostgreSQL cluster those tests need, without installing or configuring:
#   scripts/test-one.sh [ctest arguments]         e.g. -R 'QueryWindow.*Commit'
#   scripts/test-one.sh --exec PROGRAM [ARGS...]  e.g. --exec engine_tests --gtest_filter='Content*'
# The build is brought up to date first (only what changed is compiled).
# PROGRAM is looked up in the build's bin folder and run from there, as ctest
# runs it. TABULEX_BUILD_DIR names another build folder. A filter that selects
# no test fails, so a mistyped name is never taken for a pass.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_BUILD_DIR:-$ROOT/build-test}
[ -f "$BUILD/CMakeCache.txt" ] || { echo "no build in $BUILD: run scripts/test.sh once first" >&2; exit 2; }

cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

PGDIR=$(mktemp -d /tmp/tabulex-pg.XXXXXX)
cleanup() { "$ROOT/scripts/pg.sh" stop "$PGDIR"; }
trap cleanup EXIT INT TERM
eval "$("$ROOT/scripts/pg.sh" start "$PGDIR")"
export TABULEX_REQUIRE_PG=1

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

if [ "${1:-}" = "--exec" ]; then
  shift
  [ $# -ge 1 ] || { echo "usage: $0 --exec PROGRAM [ARGS...]" >&2; exit 2; }
  program=$1
  shift
  cd "$BUILD/bin"
  for arg in "$@"; do
    case $arg in
    --gtest_filter=*)
      listed=$("./$program" "$@" --gtest_list_tests)
      if ! grep -q '^  ' <<<"$listed"; then
        echo "no test of $program matches ${arg#--gtest_filter=}" >&2
        exit 1
      fi
      ;;
    esac
  done
  "./$program" "$@"
else
  cd "$BUILD"
  ctest --output-on-failure --no-tests=error "$@"
fi
