#!/usr/bin/env bash
# Benchmark of the SQL runner's text output and the table data transfer
# against isql, sqlite3 and psql's COPY: builds a Release binary without
# sanitizers, starts a throwaway PostgreSQL cluster, runs, stops it.
#   scripts/bench.sh [--rows N]
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_BENCH_BUILD_DIR:-$ROOT/build-bench}

"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTABULEX_SANITIZE=OFF -DTABULEX_BUILD_TESTS=OFF \
  -DTABULEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tabulex_bench

PGDIR=$(mktemp -d /tmp/tabulex-bench-pg.XXXXXX)
WORK=$(mktemp -d /tmp/tabulex-bench.XXXXXX)
cleanup() { "$ROOT/scripts/pg.sh" stop "$PGDIR"; rm -rf "$WORK"; }
trap cleanup EXIT INT TERM
eval "$("$ROOT/scripts/pg.sh" start "$PGDIR")"
"$BUILD/bin/tabulex_bench" --pg "$TABULEX_PG_ODBC" --work "$WORK" "$@"
