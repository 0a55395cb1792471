#!/usr/bin/env bash
# Benchmarks, built as Release binaries without sanitizers; each run starts a
# throwaway PostgreSQL cluster and stops it at the end. Every program prints
# the median of its runs with their spread (smallest-largest).
#   scripts/bench.sh [runner] [OPTIONS]  the SQL runner's text output against isql, and the
#                                         table data transfer against sqlite3 and psql's COPY
#   scripts/bench.sh grid [OPTIONS]       the result grid's time to its first page and its
#                                         memory over 10,000 to 5,000,000 rows
#   scripts/bench.sh explorer [OPTIONS]   the Schema Explorer: graph layout, reverse
#                                         engineering into the object tree, the schema cache,
#                                         on catalogues not analyzed and analyzed, beside pg_dump -s
#   scripts/bench.sh reverse [OPTIONS]    reverse engineering against its catalogue statements,
#                                         on catalogues not analyzed and analyzed, beside pg_dump -s
#   scripts/bench.sh content [OPTIONS]    the content wizards' export and import against the
#                                         bare table data transfer
#   scripts/bench.sh query [OPTIONS]      the Query Wizard and the Query Builder's diagram
#                                         with 2,000 tables, Auto Refresh over 1,000,000 rows
#   scripts/bench.sh console [OPTIONS]    Stop through the SQL Console, text and grid output,
#                                         against the runner alone
#   scripts/bench.sh schema [OPTIONS]     an application's PostgreSQL schema of 400 tables
#                                         rebuilt, and translated into SQLite
#   scripts/bench.sh cell [OPTIONS]       the cell value dialog on a value of 1,000,000
#                                         characters, one line and many (--old: the memo as it was)
#   scripts/bench.sh all                  every one with its defaults, then the explorer on
#                                         10,000 and 20,000 tables and the transfer of 1,000,000 rows
# OPTIONS go to the program; --help lists them. The build uses
# CMAKE_BUILD_PARALLEL_LEVEL jobs (all cores when it is not set).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_BENCH_BUILD_DIR:-$ROOT/build-bench}

which=runner
case "${1:-}" in
  runner|grid|explorer|reverse|content|query|console|schema|cell|all) which=$1; shift;;
esac

"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTABULEX_SANITIZE=OFF -DTABULEX_BUILD_TESTS=OFF \
  -DTABULEX_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tabulex_bench tabulex_grid_bench \
  tabulex_explorer_bench tabulex_reverse_bench tabulex_content_bench tabulex_query_bench \
  tabulex_console_bench tabulex_schema_bench tabulex_cell_bench

# The server does not analyze on its own, so that the explorer and reverse
# engineering are measured on catalogues not analyzed yet, as loaded (they
# then analyze them for the second measurement); the other benchmarks read
# whole tables, whose plans need no statistics.
# pg_dump -s locks every table of the database in one transaction: 20,000
# tables need more locks than the server's default room for them.
export TABULEX_PG_SETTINGS="-c autovacuum=off -c max_locks_per_transaction=1024"
PGDIR=$(mktemp -d /tmp/tabulex-bench-pg.XXXXXX)
WORK=$(mktemp -d /tmp/tabulex-bench.XXXXXX)
cleanup() { "$ROOT/scripts/pg.sh" stop "$PGDIR"; rm -rf "$WORK"; }
trap cleanup EXIT INT TERM
eval "$("$ROOT/scripts/pg.sh" start "$PGDIR")"

run() { "$BUILD/bin/$1" --pg "$TABULEX_PG_ODBC" "${@:2}"; }
case "$which" in
  runner) run tabulex_bench --work "$WORK" "$@";;
  grid) run tabulex_grid_bench --work "$WORK" "$@";;
  explorer) run tabulex_explorer_bench --work "$WORK" "$@";;
  reverse) run tabulex_reverse_bench --work "$WORK" "$@";;
  content) run tabulex_content_bench "$@";;
  query) run tabulex_query_bench --work "$WORK" "$@";;
  console) run tabulex_console_bench --work "$WORK" "$@";;
  schema) run tabulex_schema_bench --work "$WORK" "$@";;
  cell) "$BUILD/bin/tabulex_cell_bench" "$@";;
  all)
    run tabulex_bench --work "$WORK"
    echo
    run tabulex_grid_bench --work "$WORK"
    echo
    run tabulex_explorer_bench --work "$WORK"
    echo
    run tabulex_reverse_bench --work "$WORK"
    echo
    run tabulex_content_bench
    echo
    run tabulex_query_bench --work "$WORK"
    echo
    run tabulex_console_bench --work "$WORK"
    echo
    "$BUILD/bin/tabulex_cell_bench"
    echo
    # The large cases: schemas of 10,000 and 20,000 tables through the
    # explorer's window, and 1,000,000 rows out and back in.
    run tabulex_explorer_bench --work "$WORK" --nodes '' --tables 10000 --rich 0
    echo
    run tabulex_explorer_bench --work "$WORK" --nodes '' --tables 20000 --rich 0 --window-only
    echo
    run tabulex_bench --work "$WORK" --rows 1000000 --transfer-only --commits 1000,1000000;;
esac
