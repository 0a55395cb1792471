#!/usr/bin/env bash
# Runs every test: installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, starts a private PostgreSQL cluster, runs ctest
# and stops the cluster on every path.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_BUILD_DIR:-$ROOT/build-test}

"$ROOT/scripts/install-deps.sh"

# -O1 with line tables is what the sanitizers need; it compiles in about half
# the time of -O2 -g, which keeps a two-core run well inside its hour.
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULEX_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DTABULEX_TESTS_O0=ON >/dev/null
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

cd "$BUILD"
ctest --output-on-failure -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
