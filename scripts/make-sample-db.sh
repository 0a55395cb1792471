#!/usr/bin/env bash
# Creates the sample SQLite database from scripts/sample.sql.
#   scripts/make-sample-db.sh [file]
# Without a file it writes sample.db into the program's per-user data folder.
# An existing file is replaced only once the new one is complete.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)

default_target() {
  echo "${XDG_DATA_HOME:-$HOME/.local/share}/Morrowlane Software/Tabulex/sample.db"
}
TARGET=${1:-$(default_target)}

if ! command -v sqlite3 >/dev/null; then
  echo "sqlite3 is missing; run scripts/install-deps.sh" >&2
  exit 1
fi

mkdir -p "$(dirname "$TARGET")"
TMP=$(mktemp "$(dirname "$TARGET")/.sample.XXXXXX")
trap 'rm -f "$TMP"' EXIT
sqlite3 -bail "$TMP" <"$ROOT/scripts/sample.sql"
mv -f "$TMP" "$TARGET"
trap - EXIT
echo "$TARGET"
