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

# A free port picked at random below the kernel's own range for outgoing
# connections: a port the kernel hands out to anyone is soon handed out again
# (a halted test server must get its port back on resume).
free_port() {
  python3 - <<'PY'
import random, socket
low, _ = (int(x) for x in open("/proc/sys/net/ipv4/ip_local_port_range").read().split())
for _ in range(200):
    port = random.randrange(max(1024, low - 12000), low)
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
    except OSError:
        continue
    finally:
        s.close()
    print(port)
    break
PY
}

# Starts the cluster in DIR on its port, with the options every start uses;
# fails (with the server's log on stderr) when it does not start.
server_try_start() {
  local dir=$1 port=$2
  as_owner "$PGBIN/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c full_page_writes=off ${TABULEX_PG_SETTINGS:-}" \
      start >/dev/null
}
server_start() {
  server_try_start "$1" "$2" || { cat "$1/server.log" >&2; exit 1; }
}

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|halt|pause|resume DIR" >&2; exit 2; }

case "$cmd" in
start)
  mkdir -p "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; chmod 700 "$dir"; fi
  pwfile="$dir/pw"
  as_owner bash -c "umask 077; echo postgres > '$pwfile'"
  as_owner "$PGBIN/initdb" -D "$dir/data" -U postgres --pwfile="$pwfile" \
      --auth-local=trust --auth-host=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  # Another cluster starting at the same time may take the port first.
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    [ -n "$port" ] || { echo "no free port" >&2; exit 1; }
    if server_try_start "$dir" "$port"; then break; fi
    [ "$attempt" -lt 5 ] || { cat "$dir/server.log" >&2; exit 1; }
  done
  as_owner bash -c "echo $port > '$dir/port'"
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
