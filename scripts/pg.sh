#!/usr/bin/env bash
# Private, throwaway PostgreSQL 15 cluster on 127.0.0.1 for the tests.
#   scripts/pg.sh start DIR   initialise and start a cluster in DIR; prints
#                             "export TABULEX_PG_ODBC=..." (and the port and
#                             DIR, which tests that stop the server use) for
#                             the caller to eval
#   scripts/pg.sh stop DIR    stop it and remove DIR
#   scripts/pg.sh halt DIR    stop the server, keeping the cluster (tests of
#                             lost connections)
#   scripts/pg.sh pause DIR   the same as halt
#   scripts/pg.sh resume DIR  start a halted cluster again on its port
# TABULEX_PG_SETTINGS adds server options to every start (the benchmarks turn
# autovacuum off with it, so that what they measure on catalogues the server
# has not analyzed stays so).
set -euo pipefail

PGBIN=$(ls -d /usr/lib/postgresql/15/bin 2>/dev/null || true)
if [ -z "$PGBIN" ]; then
  PGBIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)
fi

as_owner() {
  # initdb refuses to run as root: run the server as the postgres user then.
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Starts the cluster in DIR on its port, with the options every start uses.
server_start() {
  local dir=$1 port=$2
  as_owner "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off ${TABULEX_PG_SETTINGS:-}" \
      start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
}

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|halt|pause|resume DIR" >&2; exit 2; }

case "$cmd" in
start)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; chmod 700 "$dir"; fi
  port=$(free_port)
  pwfile="$dir/pw"
  as_owner bash -c "umask 077; echo postgres > '$pwfile'; echo $port > '$dir/port'"
  as_owner "$PGBIN/initdb" -D "$dir/data" -U postgres --pwfile="$pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  server_start "$dir" "$port"
  as_owner "$PGBIN/psql" -h "$dir" -p "$port" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
      -c "create role tabulex login superuser password 'tabulex'" \
      -c "create database tabulex owner tabulex" >/dev/null
  echo "export TABULEX_PG_DIR='$dir'"
  echo "export TABULEX_PG_PORT=$port"
  echo "export TABULEX_PG_BIN='$PGBIN'"
  echo "export TABULEX_PG_ODBC='Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=tabulex;Uid=tabulex;Pwd=tabulex;'"
  ;;
halt|pause)
  as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
resume)
  server_start "$dir" "$(cat "$dir/port")"
  ;;
stop)
  if [ -d "$dir/data" ]; then
    as_owner "$PGBIN/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start|stop|halt|pause|resume DIR" >&2; exit 2;;
esac
