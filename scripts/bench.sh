#!/usr/bin/env bash
# Benchmarks, built as Release binaries without sanitizers; each run starts a
# throwaway PostgreSQL cluster and stops it at the end.
#   scripts/bench.sh [--rows N]           the SQL runner's text output and the table data
#                                         transfer against isql, sqlite3 and psql's COPY
#   scripts/bench.sh grid [OPTIONS]       the result grid's time to its first page and its
#                                         memory over 10,000 to 5,000,000 rows
#   scripts/bench.sh explorer [OPTIONS]   the Schema Explorer: graph layout, reverse
#                                         engineering into the object tree, the schema cache
#   scripts/bench.sh query [OPTIONS]      the Query Wizard and the Query Builder's diagram
#                                         with 2,000 tables, Auto Refresh over 1,000,000 rows
#   scripts/bench.sh console [OPTIONS]    Stop through the SQL Console, text and grid output,
#                                         against the runner alone
#   scripts/bench.sh all                  the five with their defaults
# OPTIONS go to the program; --help lists them.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_BENCH_BUILD_DIR:-$ROOT/build-bench}

which=runner
case "${1:-}" in
  runner|grid|explorer|query|console|all) which=$1; shift;;
esac

"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTABULEX_SANITIZE=OFF -DTABULEX_BUILD_TESTS=OFF \
  -DTABULEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tabulex_bench tabulex_grid_bench tabulex_explorer_bench \
  tabulex_query_bench tabulex_console_bench

PGDIR=$(mktemp -d /tmp/tabulex-bench-pg.XXXXXX)
WORK=$(mktemp -d /tmp/tabulex-bench.XXXXXX)
cleanup() { "$ROOT/scripts/pg.sh" stop "$PGDIR"; rm -rf "$WORK"; }
trap cleanup EXIT INT TERM
eval "$("$ROOT/scripts/pg.sh" start "$PGDIR")"

run() { "$BUILD/bin/$1" --pg "$TABULEX_PG_ODBC" --work "$WORK" "${@:2}"; }
case "$which" in
  runner) run tabulex_bench "$@";;
  grid) run tabulex_grid_bench "$@";;
  explorer) run tabulex_explorer_bench "$@";;
  query) run tabulex_query_bench "$@";;
  console) run tabulex_console_bench "$@";;
  all)
    run tabulex_bench
    echo
    run tabulex_grid_bench
    echo
    run tabulex_explorer_bench
    echo
    run tabulex_query_bench
    echo
    run tabulex_console_bench;;
esac
