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
# Building, the cluster and ctest's environment are those of a run of some
# tests (scripts/test-one.sh), so the two never drift apart.
TABULEX_BUILD_DIR=$BUILD exec "$ROOT/scripts/test-one.sh" -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
