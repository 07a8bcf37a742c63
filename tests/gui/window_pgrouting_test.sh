#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's pgRouting run against a real PostgreSQL with PostGIS and pgRouting: starts a
# throwaway server on 127.0.0.1 (tools/pg_temp_server.sh), runs the window test that loads the
# sample through the connection dialog's fields, then reads the tables back with psql and compares
# them with the MIF layer the command line writes of the same sample.
#
# Usage: window_pgrouting_test.sh GUI_TEST HEXMOOR SAMPLES_DIR
# Exit status: 0 every check passed, 1 a check failed, 77 PostgreSQL 15 or an extension is not
# installed (tools/install-deps.sh installs them).
set -uo pipefail

GUI_TEST=$1
HEXMOOR=$2
SAMPLES=$3
source "$(dirname "$0")/../../tools/pg_temp_server.sh"
pg_temp_server_require_extensions

# A password that a raw concatenation into the connection string would break.
PASSWORD="it's a \\ s3cret"
pg_temp_server_start hexmoor-window-pg "$PASSWORD" immediate || exit 1
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 -d "${DB:-routing}" "$@"; }
DB=postgres sql -c "CREATE DATABASE routing" || exit 1
sql -c "CREATE EXTENSION postgis" -c "CREATE EXTENSION pgrouting" || exit 1

FAILURES=0

# The window knows the server only through the dialog's fields: no PG* variable helps it.
OUT=$(env -u PGPASSWORD -u PGHOST -u PGPORT -u PGUSER HEXMOOR_TEST_PG_PORT="$PORT" \
    HEXMOOR_TEST_PG_PASSWORD="$PASSWORD" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    "$GUI_TEST" --gtest_filter=MainWindowTest.PgRoutingRunLoadsARealDatabase 2>&1)
RC=$?
check "window run" "$RC" "$OUT"
case "$OUT" in *"[  PASSED  ] 1 test"*) RAN=0 ;; *) RAN=1 ;; esac
check "the window test ran (not skipped)" "$RAN" "$OUT"

mkdir -p "$WORK/mif"
"$HEXMOOR" convert "$SAMPLES" "$WORK/mif" --format mif --quiet > /dev/null 2>&1
MIF_COUNT=$(ogrinfo -ro -so "$WORK/mif/highways.mif" highways | sed -n 's/^Feature Count: //p')
ROWS=$(sql -c 'SELECT count(*) FROM window_run.highways')
check "highways: as many rows as the MIF layer has records ($MIF_COUNT)" \
    "$([ -n "$MIF_COUNT" ] && [ "$ROWS" = "$MIF_COUNT" ]; echo $?)" "$ROWS"
VERTICES=$(sql -c 'SELECT count(*) FROM window_run.highways_vertices')
check "highways_vertices filled" "$([ "${VERTICES:-0}" -gt 0 ]; echo $?)" "$VERTICES"
TURNS=$(sql -c 'SELECT count(*) FROM window_run.turn_restrictions')
check "turn_restrictions filled" "$([ "${TURNS:-0}" -gt 0 ]; echo $?)" "$TURNS"
# What the server saw of the session: the password was the one typed, and no statement carries it.
case "$(cat "$WORK/server.log" 2>/dev/null)" in
*"s3cret"*) IN_LOG=1 ;;
*) IN_LOG=0 ;;
esac
check "the password is in no line of the server's log" "$IN_LOG"

if [ "$FAILURES" -ne 0 ]; then
    echo "$FAILURES check(s) failed"
    exit 1
fi
echo "all checks passed"
