#!/usr/bin/env bash
# Installs what is missing, builds the program (no sanitizers, its own build
# folder), creates the sample database when it is missing, adds its profile
# on a first start, and starts the program.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${TABULEX_RUN_BUILD_DIR:-$ROOT/build-run}

"$ROOT/scripts/install-deps.sh"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABULEX_SANITIZE=OFF \
  -DTABULEX_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target tabulex tabulex-sample-profile

# The program's per-user data folder (Qt's application data location).
DATA="${XDG_DATA_HOME:-$HOME/.local/share}/Morrowlane Software/Tabulex"
if [ ! -f "$DATA/sample.db" ]; then
  "$ROOT/scripts/make-sample-db.sh" "$DATA/sample.db" >/dev/null
fi
"$BUILD/bin/tabulex-sample-profile" || echo "The sample profile was not added; the program starts without it." >&2

exec "$BUILD/bin/tabulex"
