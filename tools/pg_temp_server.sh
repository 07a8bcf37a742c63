#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Sourced by scripts that need a throwaway PostgreSQL 15 server (the pgRouting test and its
# benchmark): a cluster of its own (initdb into a temporary folder, a free port on 127.0.0.1 only,
# the socket in that folder), stopped and removed when the script exits, also after a failure or
# a signal. When run as root the server runs as "nobody" (initdb refuses root) with its folder
# under /tmp, which nobody can reach whatever TMPDIR says. Clients connect over TCP as "hexmoor"
# with a password.
#
#   pg_temp_server_require_extensions
#   pg_temp_server_start LABEL PASSWORD [STOP_MODE]
#
# STOP_MODE is pg_ctl's (fast by default). Sets WORK (the folder), PORT, AS_SERVER (the command
# prefix that runs as the server's user), POSTMASTER (its pid) and PGHOST, PGPORT, PGUSER,
# PGPASSWORD for psql; returns non-zero with the reason on standard error when it cannot start.

PGBIN=/usr/lib/postgresql/15/bin

# Exits with 77 (a skipped test), naming what is missing, unless PostgreSQL 15, PostGIS, pgRouting
# and psql are installed.
pg_temp_server_require_extensions() {
    local needed
    for needed in "$PGBIN/initdb" /usr/share/postgresql/15/extension/postgis.control \
        /usr/share/postgresql/15/extension/pgrouting.control; do
        if [ ! -e "$needed" ]; then
            echo "SKIP: $needed is missing (postgresql-15, postgresql-15-postgis-3, postgresql-15-pgrouting)"
            exit 77
        fi
    done
    command -v psql > /dev/null || { echo "SKIP: psql is missing"; exit 77; }
}

pg_temp_server_start() {
    local label=$1 password=$2
    PG_TEMP_STOP_MODE=${3:-fast}
    AS_SERVER=()
    if [ "$(id -u)" -eq 0 ]; then
        AS_SERVER=(runuser -u nobody --)
        WORK=$(mktemp -d "/tmp/$label.XXXXXX")
        chown nobody "$WORK"
    else
        WORK=$(mktemp -d "${TMPDIR:-/tmp}/$label.XXXXXX")
    fi
    PORT=""
    trap pg_temp_server_stop EXIT
    trap "exit 1" INT TERM HUP # so that the server is stopped also when a caller times out

    printf '%s\n' "$password" > "$WORK/pwfile"
    chmod 644 "$WORK/pwfile"
    if ! "${AS_SERVER[@]}" "$PGBIN/initdb" -D "$WORK/data" -U hexmoor -E UTF8 --locale=C \
        --auth-local=trust --auth-host=scram-sha-256 --pwfile="$WORK/pwfile" > "$WORK/initdb.log" 2>&1; then
        cat "$WORK/initdb.log" >&2
        return 1
    fi
    rm -f "$WORK/pwfile"

    # A free port: try random ones until the server starts on one.
    local candidate
    for _ in $(seq 1 20); do
        candidate=$((20000 + RANDOM % 40000))
        if "${AS_SERVER[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -w -t 60 -l "$WORK/server.log" \
            -o "-c listen_addresses=127.0.0.1 -c port=$candidate -c unix_socket_directories=$WORK" \
            start > /dev/null 2>&1; then
            PORT=$candidate
            break
        fi
        grep -q "already in use" "$WORK/server.log" 2>/dev/null || { cat "$WORK/server.log" >&2; return 1; }
    done
    [ -n "$PORT" ] || { echo "no free port found" >&2; return 1; }
    POSTMASTER=$(head -1 "$WORK/data/postmaster.pid")

    export PGHOST=127.0.0.1 PGPORT=$PORT PGUSER=hexmoor PGPASSWORD=$password
    unset PGDATABASE PGSERVICE PGPASSFILE
}

pg_temp_server_stop() {
    if [ -n "${PORT:-}" ]; then
        "${AS_SERVER[@]}" "$PGBIN/pg_ctl" -D "$WORK/data" -m "$PG_TEMP_STOP_MODE" -w stop > /dev/null 2>&1 || true
    fi
    rm -rf "$WORK"
}

# The checks of the scripts that source this file: prints "ok" or "FAIL" with NAME and counts the
# failures in FAILURES, which the script sets to 0 first.
check() { # check NAME CONDITION-RESULT(0/1) [DETAIL]
    if [ "$2" -eq 0 ]; then
        echo "ok   $1"
    else
        echo "FAIL $1 ${3:-}"
        FAILURES=$((FAILURES + 1))
    fi
}
