#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The pgRouting output against a real PostgreSQL with PostGIS and pgRouting: a cluster of its own
# (initdb into a temporary folder, a free port on 127.0.0.1, the socket in that folder), stopped
# and removed at the end, also after a failure. When run as root the server runs as "nobody"
# (initdb refuses root); hexmoor and psql connect over TCP with a password.
#
# Usage: pgrouting_test.sh HEXMOOR SAMPLES_DIR
# Exit status: 0 every check passed, 1 a check failed, 77 PostgreSQL 15 or an extension is not
# installed (tools/install-deps.sh installs them).
set -uo pipefail

HEXMOOR=$1
SAMPLES=$2
source "$(dirname "$0")/../../tools/pg_temp_server.sh"
pg_temp_server_require_extensions

PASSWORD='s3cret\pw with spaces'
PASSWORD_IN_CONNINFO="s3cret\\\\pw with spaces" # libpq's quoting: a backslash is doubled
pg_temp_server_start hexmoor-pgrouting "$PASSWORD" immediate || exit 1
sql() { psql -X -q -A -t -v ON_ERROR_STOP=1 -d "${DB:-routing}" "$@"; }
DB=postgres sql -c "CREATE DATABASE routing" -c "CREATE DATABASE bare" || exit 1
sql -c "CREATE EXTENSION postgis" -c "CREATE EXTENSION pgrouting" || exit 1
CONNINFO="host=127.0.0.1 port=$PORT dbname=routing user=hexmoor password='$PASSWORD_IN_CONNINFO'"

FAILURES=0
ALL_OUTPUT="$WORK/all-output.txt"
# run OUT_DIR ARGS...: runs hexmoor on $IN (default: the sample) without the password in its
# environment; sets RC and OUT.
run() {
    local out_dir=$1
    shift
    mkdir -p "$out_dir"
    OUT=$(env -u PGPASSWORD "$HEXMOOR" convert "${IN:-$SAMPLES}" "$out_dir" "$@" 2>&1)
    RC=$?
    printf '%s\n' "$OUT" >> "$ALL_OUTPUT"
}
same() { [ "$1" = "$2" ]; echo $?; }
contains() { case "$1" in *"$2"*) echo 0 ;; *) echo 1 ;; esac; }

# --- The sample as MIF and into the database.
run "$WORK/mif" --format mif
check "MIF run" "$RC" "$OUT"
run "$WORK/pg" --format pgrouting --pg "$CONNINFO"
check "pgrouting run" "$RC" "$OUT"
check "OUTPUT_DIR receives turns.txt alone" "$(same "$(ls -A "$WORK/pg")" turns.txt)" "$(ls -A "$WORK/pg")"
check "turns.txt as the MIF run writes it" "$(cmp -s "$WORK/pg/turns.txt" "$WORK/mif/turns.txt"; echo $?)"
MIF_COUNT=$(ogrinfo -ro -so "$WORK/mif/highways.mif" highways | sed -n 's/^Feature Count: //p')
check "records: as many as the MIF layer ($MIF_COUNT)" \
    "$(same "$(sql -c 'SELECT count(*) FROM hexmoor.highways')" "$MIF_COUNT")"
check "indexes built" "$(same "$(sql -c "SELECT count(*) FROM pg_indexes WHERE schemaname = 'hexmoor'")" 7)"

# README's examples: every SQL block after a line "<!-- example: NAME -->" runs on this load of
# the sample and prints, in psql's own table form, the rows of the text block that follows it.
mkdir -p "$WORK/examples"
awk -v dir="$WORK/examples" '
    /^<!-- example: .* -->$/ { n++; name = $0; gsub(/^<!-- example: | -->$/, "", name)
                               print name > (dir "/" n ".name"); close(dir "/" n ".name")
                               state = "sql?"; next }
    state == "sql?" && /^```sql$/ { state = "sql"; next }
    state == "sql" && /^```$/ { state = "rows?"; next }
    state == "sql" { print > (dir "/" n ".sql"); next }
    state == "rows?" && /^```text$/ { state = "rows"; printf "" > (dir "/" n ".rows"); next }
    state == "rows" && /^```$/ { state = ""; next }
    state == "rows" { print > (dir "/" n ".rows"); next }
' "$(dirname "$0")/../../README.md"
EXAMPLES=$(ls "$WORK"/examples/*.name 2> /dev/null)
check "README has examples to run" "$([ -n "$EXAMPLES" ]; echo $?)"
for name_file in $EXAMPLES; do
    example=${name_file%.name}
    ROWS=$(psql -X -q -v ON_ERROR_STOP=1 -d routing -f "$example.sql" 2>&1 | sed 's/[[:space:]]*$//')
    check "README's example: $(cat "$name_file")" \
        "$([ -f "$example.rows" ] && same "$ROWS" "$(sed 's/[[:space:]]*$//' "$example.rows")" || echo 1)" \
        "$(printf '\n%s\n' "$ROWS")"
done

# The MIF layer noded independently, in SQL: an end is a vertex by its point and its level.
sql -c "CREATE SCHEMA mif" || exit 1
ogr2ogr -f PostgreSQL "PG:dbname=routing" "$WORK/mif/highways.mif" -nln mif.highways \
    -lco SCHEMA=mif -lco GEOMETRY_NAME=geom -a_srs EPSG:27700 -nlt LINESTRING \
    --config PG_USE_COPY YES > "$WORK/ogr2ogr.log" 2>&1 || { cat "$WORK/ogr2ogr.log"; exit 1; }
sql > /dev/null <<'EOF' || exit 1
CREATE TABLE mif.vertices AS
  SELECT row_number() OVER () AS id, geom, zlevel FROM (
    SELECT ST_StartPoint(geom) AS geom, zlevelfrom::int AS zlevel FROM mif.highways
    UNION SELECT ST_EndPoint(geom), zlevelto::int FROM mif.highways) AS ends;
CREATE TABLE mif.edges AS
  SELECT h.id::bigint AS id, s.id AS source, t.id AS target,
    CASE WHEN (h.attribute2::int & 1024) <> 0 OR no_cars THEN -1 ELSE ST_Length(h.geom) END AS cost,
    CASE WHEN (h.attribute2::int & 512) <> 0 OR no_cars THEN -1 ELSE ST_Length(h.geom) END AS reverse_cost,
    CASE WHEN h.avoidpattern::int = 1 THEN -1 ELSE ST_Length(h.geom) END AS cost_walk,
    CASE WHEN h.avoidpattern::int = 1 THEN -1 ELSE ST_Length(h.geom) END AS reverse_cost_walk
  FROM mif.highways h
  CROSS JOIN LATERAL (SELECT h.avoidpattern::int = 2 OR h.formofway = 'Guided Busway' AS no_cars) AS mode
  JOIN mif.vertices s ON s.geom = ST_StartPoint(h.geom) AND s.zlevel = h.zlevelfrom::int
  JOIN mif.vertices t ON t.geom = ST_EndPoint(h.geom) AND t.zlevel = h.zlevelto::int;
EOF
check "vertices: as many as the MIF layer's ends" \
    "$(same "$(sql -c 'SELECT count(*) FROM hexmoor.highways_vertices')" "$(sql -c 'SELECT count(*) FROM mif.vertices')")"
check "every record's ends are its first and last point at its levels" "$(same "$(sql <<'EOF'
SELECT count(*) FROM hexmoor.highways h
  JOIN hexmoor.highways_vertices s ON s.id = h.source
  JOIN hexmoor.highways_vertices t ON t.id = h.target
 WHERE NOT (ST_Equals(s.geom, ST_StartPoint(h.geom)) AND s.zlevel = h.zlevelfrom
        AND ST_Equals(t.geom, ST_EndPoint(h.geom)) AND t.zlevel = h.zlevelto)
    OR abs(h.length_m - ST_Length(h.geom)) > 1e-6
EOF
)" 0)"
# Shortest route lengths from every seventh vertex to every vertex, by car (paths, connecting links and foot
# ferries left out) and on foot (motorways left out): both networks agree (vertices matched by
# point and level), including where one-way links and the bridge matter.
route_differences() { # route_differences COST REVERSE_COST: "pairs differing"
    sql <<EOF
WITH ours AS (
  SELECT sv.geom AS sg, sv.zlevel AS sz, tv.geom AS tg, tv.zlevel AS tz, d.agg_cost
    FROM pgr_dijkstraCost('SELECT id, source, target, $1 AS cost, $2 AS reverse_cost FROM hexmoor.highways',
                          ARRAY(SELECT id FROM hexmoor.highways_vertices WHERE id % 7 = 1),
                          ARRAY(SELECT id FROM hexmoor.highways_vertices)) d
    JOIN hexmoor.highways_vertices sv ON sv.id = d.start_vid
    JOIN hexmoor.highways_vertices tv ON tv.id = d.end_vid),
theirs AS (
  SELECT sv.geom AS sg, sv.zlevel AS sz, tv.geom AS tg, tv.zlevel AS tz, d.agg_cost
    FROM pgr_dijkstraCost('SELECT id, source, target, $1 AS cost, $2 AS reverse_cost FROM mif.edges',
                          ARRAY(SELECT v.id FROM mif.vertices v JOIN (SELECT geom, zlevel FROM
                                hexmoor.highways_vertices WHERE id % 7 = 1) o
                                ON o.geom = v.geom AND o.zlevel = v.zlevel),
                          ARRAY(SELECT id FROM mif.vertices)) d
    JOIN mif.vertices sv ON sv.id = d.start_vid
    JOIN mif.vertices tv ON tv.id = d.end_vid)
SELECT count(*) || ' ' || count(*) FILTER (WHERE ours.agg_cost IS NULL OR theirs.agg_cost IS NULL
                                           OR abs(ours.agg_cost - theirs.agg_cost) > 1e-6)
  FROM ours FULL JOIN theirs
    ON ours.sg = theirs.sg AND ours.sz = theirs.sz AND ours.tg = theirs.tg AND ours.tz = theirs.tz
EOF
}
for mode in "cost reverse_cost" "cost_walk reverse_cost_walk"; do
    read -r ROUTES DIFFERENCES <<< "$(route_differences $mode)"
    check "pgr_dijkstra by $mode: the route lengths of the MIF layer noded independently" \
        "$([ "${ROUTES:-0}" -gt 0 ] && same "$DIFFERENCES" 0 || echo 1)" "$DIFFERENCES of $ROUTES pairs differ"
done
check "pgr_dijkstra: a route of several links between two chosen vertices" "$(same "$(sql <<'EOF'
SELECT count(*) > 2 AND abs(max(agg_cost) - (SELECT sum(length_m) FROM hexmoor.highways
       WHERE id IN (SELECT edge FROM pgr_dijkstra('SELECT id, source, target, cost, reverse_cost
       FROM hexmoor.highways', 60, 150)))) < 1e-6
  FROM pgr_dijkstra('SELECT id, source, target, cost, reverse_cost FROM hexmoor.highways', 60, 150)
EOF
)" t)"
check "one-way links: some, and no route drives one against its direction" "$(same "$(sql <<'EOF'
SELECT (SELECT count(*) FROM hexmoor.highways WHERE cost < 0 OR reverse_cost < 0) > 0
   AND NOT EXISTS (
     SELECT 1 FROM hexmoor.highways h,
       LATERAL pgr_dijkstra('SELECT id, source, target, cost, reverse_cost FROM hexmoor.highways',
                            CASE WHEN h.cost < 0 THEN h.source ELSE h.target END,
                            CASE WHEN h.cost < 0 THEN h.target ELSE h.source END) d
      WHERE (h.cost < 0 OR h.reverse_cost < 0) AND d.edge = h.id)
EOF
)" t)"
check "a bridge crossing is two vertices, not a junction" "$(same "$(sql <<'EOF'
SELECT count(*) > 0 AND bool_and(levels = vertices) AND bool_and(NOT EXISTS (
         SELECT 1 FROM pgr_dijkstraCost('SELECT id, source, target, cost, reverse_cost
                                         FROM hexmoor.highways', low, high) d
          WHERE d.agg_cost = 0))
  FROM (SELECT count(DISTINCT zlevel) AS levels, count(*) AS vertices, min(id) AS low,
               max(id) AS high
          FROM hexmoor.highways_vertices GROUP BY geom HAVING count(*) > 1) AS crossings
EOF
)" t)"

# Turn restrictions: a prohibited turn that the shortest route would take is avoided.
TRSP_CHECK=$(sql <<'EOF'
WITH r AS (
  SELECT t.path[1] AS a, t.path[2] AS b, ha.source AS sa, ha.target AS ta, hb.source AS sb, hb.target AS tb
    FROM hexmoor.turn_restrictions t
    JOIN hexmoor.highways ha ON ha.id = t.path[1] JOIN hexmoor.highways hb ON hb.id = t.path[2]
   WHERE cardinality(t.path) = 2),
e AS (SELECT a, b, CASE WHEN sa IN (sb, tb) THEN ta ELSE sa END AS s,
                   CASE WHEN sb IN (sa, ta) THEN tb ELSE sb END AS t FROM r),
routes AS (
  SELECT a, b,
    (SELECT array_agg(edge ORDER BY seq) FROM pgr_dijkstra(
       'SELECT id, source, target, cost, reverse_cost FROM hexmoor.highways', s, t)) AS free,
    (SELECT array_agg(edge ORDER BY seq) FROM pgr_trsp(
       'SELECT id, source, target, cost, reverse_cost FROM hexmoor.highways',
       'SELECT path, cost FROM hexmoor.turn_restrictions', s, t)) AS restricted
  FROM e)
SELECT count(*) FILTER (WHERE free[1:2] = ARRAY[a, b]::bigint[]) || ' ' ||
       count(*) FILTER (WHERE free[1:2] = ARRAY[a, b]::bigint[] AND
                        (restricted IS NULL OR restricted[1:2] = ARRAY[a, b]::bigint[]))
  FROM routes
EOF
)
check "pgr_trsp avoids every prohibited turn the shortest route takes" \
    "$(case "$TRSP_CHECK" in "0 "*) echo 1 ;; *" 0") echo 0 ;; *) echo 1 ;; esac)" "$TRSP_CHECK"
check "a prohibited sequence is one row over every record in order" "$(same "$(sql -c \
    "SELECT count(*) FROM hexmoor.turn_restrictions WHERE cardinality(path) > 2")" \
    "$(grep -c '^5 ' "$WORK/pg/turns.txt")")"
# A mandatory turn A -> B: from A the route goes on into B even where another exit is shorter.
MANDATORY=$(grep -m1 '^3 ' "$WORK/pg/turns.txt" | awk '{print $2, $3}')
read -r FROM_TOID INTO_TOID <<< "$MANDATORY"
MANDATORY_CHECK=$(sql -v from="$FROM_TOID" -v into="$INTO_TOID" <<'EOF'
WITH a AS (SELECT * FROM hexmoor.highways WHERE trim(toid) = :'from'),
     b AS (SELECT * FROM hexmoor.highways WHERE trim(toid) = :'into'),
     j AS (SELECT CASE WHEN a.target IN (b.source, b.target) THEN a.target ELSE a.source END AS v,
                  CASE WHEN a.target IN (b.source, b.target) THEN a.source ELSE a.target END AS s
             FROM a, b),
     exits AS (SELECT h.id, CASE WHEN h.source = j.v THEN h.target ELSE h.source END AS t
                 FROM hexmoor.highways h, j, a, b
                WHERE j.v IN (h.source, h.target) AND h.id NOT IN (a.id, b.id)
                  AND ((h.source = j.v AND h.cost >= 0) OR (h.target = j.v AND h.reverse_cost >= 0)))
SELECT (SELECT count(*) FROM exits) || ' ' ||
       (SELECT count(*) FROM exits e, j, a WHERE (SELECT array_agg(edge ORDER BY seq) FROM pgr_trsp(
           'SELECT id, source, target, cost, reverse_cost FROM hexmoor.highways',
           'SELECT path, cost FROM hexmoor.turn_restrictions', j.s, e.t))[1:2] = ARRAY[a.id, e.id]::bigint[]) || ' ' ||
       (SELECT count(*) FROM hexmoor.turn_restrictions t, exits e, a WHERE t.path = ARRAY[a.id, e.id]::bigint[])
EOF
)
read -r EXITS TAKEN ROWS <<< "$MANDATORY_CHECK"
check "mandatory turn $FROM_TOID -> $INTO_TOID: every other exit is a prohibition pgr_trsp keeps" \
    "$([ "${EXITS:-0}" -gt 0 ] && [ "$TAKEN" = 0 ] && [ "$ROWS" = "$EXITS" ]; echo $?)" "$MANDATORY_CHECK"
check "the summary counts vertices and rows" "$(contains "$OUT" "$(sql -c 'SELECT count(*) FROM hexmoor.highways_vertices') vertices, $(sql -c 'SELECT count(*) FROM hexmoor.turn_restrictions') rows of turn_restrictions for $(grep -c . "$WORK/pg/turns.txt") lines of turns.txt")" "$OUT"
# The same load with a report and a summary file, into a schema of its own.
run "$WORK/pg-counts" --format pgrouting --pg "$CONNINFO" --schema counts --report \
    --summary-json "$WORK/pg-summary.json"
check "pgrouting run with a report and a summary file" "$RC" "$OUT"
ROWS_SAID=$(python3 -c 'import json, sys; d = json.load(open(sys.argv[1]))["database"]; print(d["rows_of_turn_restrictions"], d["lines_of_turns_txt_that_no_row_can_express"])' "$WORK/pg-summary.json")
reported() { grep -o "id=\"$1\">[0-9]*" "$WORK/pg-counts/report.html" | grep -o '[0-9]*$'; }
ROWS_REPORTED="$(reported turns-rows) $(reported turns-not-expressed)"
check "the summary file and the report count the rows of turn_restrictions loaded" \
    "$([ "${ROWS_SAID% *}" = "$(sql -c 'SELECT count(*) FROM counts.turn_restrictions')" ] && [ "$ROWS_REPORTED" = "$ROWS_SAID" ]; echo $?)" "$ROWS_SAID / $ROWS_REPORTED"

# Names with a tab, a backslash, a newline, quotes, a letter beyond ASCII and a byte that is not
# UTF-8 (which the run keeps as U+FFFD) arrive as they were read.
mkdir -p "$WORK/names_in"
cp -r "$SAMPLES"/. "$WORK/names_in/"
for file in "$WORK"/names_in/*RoadLink*.gml.gz "$WORK"/names_in/COU*/*RoadLink*.gml.gz; do
    zcat "$file" |
        sed 's|<highway:roadName>CASTLE HILL<|<highway:roadName>Tab\&#9;Back\\slash\&#10;New "line" \xc3\xa9\xff<|g' |
        gzip > "$file.new" && mv "$file.new" "$file"
done
mkdir -p "$WORK/names"
OUT=$(env -u PGPASSWORD "$HEXMOOR" convert "$WORK/names_in" "$WORK/names" --format pgrouting \
    --pg "$CONNINFO" --schema names 2>&1)
RC=$?
printf '%s\n' "$OUT" >> "$ALL_OUTPUT"
check "names with tab, backslash, newline and a bad byte through COPY" "$([ "$RC" = 0 ] && [ "$(sql -c \
    "SELECT count(*) FILTER (WHERE roadname = E'Tab\tBack\\\\slash\nNew \"line\" \u00e9\ufffd') || ' ' ||
            count(*) FILTER (WHERE roadname LIKE '%CASTLE HILL%') FROM names.highways")" = \
    "$(sql -c "SELECT count(*) FROM hexmoor.highways WHERE roadname = 'CASTLE HILL'") 0" ]; echo $?)" "$OUT"

# --- Runs that fail leave the database as it was.
sql -c "COMMENT ON TABLE hexmoor.highways IS 'earlier run'" -c "DELETE FROM hexmoor.highways WHERE id = 1" || exit 1
earlier_intact() {
    same "$(sql -c "SELECT obj_description('hexmoor.highways'::regclass) || ' ' || count(*) FROM hexmoor.highways")" \
        "earlier run $((MIF_COUNT - 1))"
}
run "$WORK/again" --format pgrouting --pg "$CONNINFO"
check "an existing schema without --overwrite: exit 1, naming server and schema" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "127.0.0.1:$PORT, database routing, user hexmoor")" = 0 ] &&
       [ "$(contains "$OUT" "schema hexmoor already exists")" = 0 ]; echo $?)" "$OUT"
check "... the earlier tables intact" "$(earlier_intact)"

# A failure after the tables were dropped, recreated and loaded: while the indexes are built.
sql > /dev/null <<'EOF' || exit 1
CREATE FUNCTION public.refuse_index() RETURNS event_trigger LANGUAGE plpgsql AS
  $$ BEGIN RAISE EXCEPTION 'index refused by the test'; END $$;
CREATE EVENT TRIGGER refuse_index ON ddl_command_end WHEN TAG IN ('CREATE INDEX')
  EXECUTE FUNCTION public.refuse_index();
EOF
run "$WORK/failed" --format pgrouting --pg "$CONNINFO" --overwrite
check "a statement refused half-way: exit 1 with the server's message" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "index refused by the test")" = 0 ]; echo $?)" "$OUT"
check "... the earlier tables intact" "$(earlier_intact)"
check "... no turns.txt published" "$(same "$(ls -A "$WORK/failed")" "")"
sql > /dev/null <<'EOF' || exit 1
DROP EVENT TRIGGER refuse_index;
CREATE OR REPLACE FUNCTION public.refuse_index() RETURNS event_trigger LANGUAGE plpgsql AS
  $$ BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); END $$;
CREATE EVENT TRIGGER kill_connection ON ddl_command_end WHEN TAG IN ('CREATE INDEX')
  EXECUTE FUNCTION public.refuse_index();
EOF
run "$WORK/killed" --format pgrouting --pg "$CONNINFO" --overwrite
check "the connection killed half-way: exit 1" "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "127.0.0.1:$PORT")" = 0 ]; echo $?)" "$OUT"
check "... the earlier tables intact" "$(earlier_intact)"
sql -c "DROP EVENT TRIGGER kill_connection" || exit 1
run "$WORK/pg" --format pgrouting --pg "$CONNINFO" --overwrite
check "--overwrite replaces the tables" "$([ "$RC" = 0 ] && [ "$(sql -c 'SELECT count(*) FROM hexmoor.highways')" = "$MIF_COUNT" ]; echo $?)" "$OUT"
run "$WORK/pgreport" --format pgrouting --pg "$CONNINFO" --overwrite --report
check "--report: report.html beside turns.txt in OUTPUT_DIR" \
    "$([ "$RC" = 0 ] && same "$(ls -A "$WORK/pgreport" | tr '\n' ' ')" "report.html turns.txt ")" "$OUT"
check "... naming the database load, well-formed" \
    "$([ "$(contains "$(cat "$WORK/pgreport/report.html")" "loaded into 127.0.0.1:$PORT")" = 0 ] &&
       [ -z "$(xmllint --noout "$WORK/pgreport/report.html" 2>&1)" ]; echo $?)"

# The metric restriction format: the sample's length limit of 16.5 m arrives whole, in a numeric
# column.
run "$WORK/metric" --format pgrouting --pg "$CONNINFO" --schema metric --restriction-format metric
LENGTH_TYPE=$(sql -c "SELECT data_type FROM information_schema.columns
    WHERE table_schema = 'metric' AND table_name = 'highways' AND column_name = 'vrlength'")
LENGTHS=$(sql -c "SELECT string_agg(DISTINCT vrlength::text, ' ') FROM metric.highways WHERE vrlength > 0")
check "--restriction-format metric: the lengths in a numeric column, 16.5 m kept" \
    "$([ "$RC" = 0 ] && same "$LENGTH_TYPE $LENGTHS" "numeric 16.5" || echo 1)" "$OUT"

# Times from the speeds read: the mean of a direction's average speeds (the columns ending in _a
# for the digitised direction, _b against it, bands without a speed left out), else the speed
# limit; checked against the columns loaded beside them.
speed_mismatches() { # speed_mismatches SCHEMA: "rows timed by a speed read" "rows timed wrongly"
    sql <<EOF
WITH speeds AS (
  SELECT h.length_m, h.cost_s, h.reverse_cost_s, nullif(h.speedlimit, 0) AS limit_mph,
         (SELECT avg(value::numeric) FILTER (WHERE value::numeric > 0)
            FROM jsonb_each_text(to_jsonb(h) - 'geom') WHERE key LIKE '%\_a') AS mph_a,
         (SELECT avg(value::numeric) FILTER (WHERE value::numeric > 0)
            FROM jsonb_each_text(to_jsonb(h) - 'geom') WHERE key LIKE '%\_b') AS mph_b
    FROM $1.highways h),
expected AS (
  SELECT cost_s, reverse_cost_s,
         length_m * 3.6 / (coalesce(mph_a, limit_mph) * 1.609344) AS s,
         length_m * 3.6 / (coalesce(mph_b, limit_mph) * 1.609344) AS reverse_s
    FROM speeds)
SELECT count(*) FILTER (WHERE s IS NOT NULL AND cost_s >= 0) || ' ' ||
       count(*) FILTER (WHERE (s IS NOT NULL AND cost_s >= 0 AND abs(cost_s - s) > 1e-6) OR
                              (reverse_s IS NOT NULL AND reverse_cost_s >= 0 AND
                               abs(reverse_cost_s - reverse_s) > 1e-6))
  FROM expected
EOF
}
for options in "--speed-limits" "--speed-limits --average-speeds both"; do
    run "$WORK/speeds" --format pgrouting --pg "$CONNINFO" --schema speeds --overwrite $options
    read -r TIMED WRONG <<< "$(speed_mismatches speeds)"
    check "$options: cost_s and reverse_cost_s from the speeds read" \
        "$([ "$RC" = 0 ] && [ "${TIMED:-0}" -gt 0 ] && same "$WRONG" 0 || echo 1)" "$TIMED timed, $WRONG wrongly; $OUT"
done

# --- Refusals before anything is written.
run "$WORK/bare" --format pgrouting --pg "host=127.0.0.1 port=$PORT dbname=bare user=hexmoor password='$PASSWORD_IN_CONNINFO'"
check "a database without PostGIS: exit 1, naming the extension" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "lacks the extension postgis")" = 0 ]; echo $?)" "$OUT"
DB=bare sql -c "CREATE EXTENSION postgis" || exit 1
run "$WORK/bare" --format pgrouting --pg "host=127.0.0.1 port=$PORT dbname=bare user=hexmoor password='$PASSWORD_IN_CONNINFO'"
check "a database without pgRouting: exit 1, naming the extension" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "lacks the extension pgrouting")" = 0 ]; echo $?)" "$OUT"
run "$WORK/wrong" --format pgrouting --pg "host=127.0.0.1 port=$PORT dbname=routing user=hexmoor password=wrong-Pa55word"
check "a wrong password: exit 1, the password not shown" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "Cannot connect to the PostgreSQL server 127.0.0.1:$PORT")" = 0 ] &&
       [ "$(contains "$OUT" "wrong-Pa55word")" = 1 ]; echo $?)" "$OUT"
CLOSED_PORT=$((PORT == 65000 ? 64999 : 65000))
run "$WORK/refused" --format pgrouting --pg "host=127.0.0.1 port=$CLOSED_PORT dbname=routing password='$PASSWORD_IN_CONNINFO'"
check "a refused connection: exit 1, naming the server" \
    "$([ "$RC" = 1 ] && [ "$(contains "$OUT" "Cannot connect to the PostgreSQL server 127.0.0.1:$CLOSED_PORT")" = 0 ]; echo $?)" "$OUT"
# A connection string libpq cannot read is bad usage; the message names the keyword or the fault,
# never a value (the password check at the end covers these runs too).
while IFS='|' read -r conninfo why; do
    run "$WORK/broken" --format pgrouting --pg "$conninfo"
    check "a connection string libpq cannot read ($why): exit 2, one line" "$([ "$RC" = 2 ] &&
        same "$OUT" "hexmoor: The connection string given with --pg cannot be read: $why" || echo 1)" "$OUT"
done <<EOF
host=127.0.0.1 password=$PASSWORD|a word is not followed by "=" (write keyword=value, and a value with blanks in single quotes)
hots=127.0.0.1 password='$PASSWORD_IN_CONNINFO'|libpq knows no keyword "hots"
host=127.0.0.1 password='$PASSWORD_IN_CONNINFO|a quoted value is not closed
EOF
# A schema name that SQL would need quoted is a usage error, refused on one line.
for schema in 'x"; DROP SCHEMA hexmoor CASCADE; --' Routing 2net; do
    run "$WORK/schema" --format pgrouting --pg "$CONNINFO" --schema "$schema"
    check "schema name $schema: exit 2, one line" "$([ "$RC" = 2 ] &&
        same "$OUT" "hexmoor: The schema name \"$schema\" is not allowed: use 1 to 63 lower-case letters, digits and underscores, not starting with a digit (a name SQL would need quoted is refused)" ||
        echo 1)" "$OUT"
done
run "$WORK/usage" --format pgrouting
check "--format pgrouting without --pg: exit 2" "$(same "$RC" 2)" "$OUT"

# --- A run stopped by SIGTERM while it loads the highways table: its COPY is aborted, the
# transaction rolled back. The creation of the table is slowed down so that the signal comes
# while the run waits for the server; the COPY starts right after it.
sql -c "COMMENT ON TABLE hexmoor.highways IS 'earlier run'" -c "DELETE FROM hexmoor.highways WHERE id = 1" || exit 1
sql > /dev/null <<'EOF' || exit 1
CREATE FUNCTION public.slow_create() RETURNS event_trigger LANGUAGE plpgsql AS
  $$ BEGIN PERFORM pg_sleep(3); END $$;
CREATE EVENT TRIGGER slow_create ON ddl_command_end WHEN TAG IN ('CREATE TABLE')
  EXECUTE FUNCTION public.slow_create();
EOF
mkdir -p "$WORK/stopped"
env -u PGPASSWORD "$HEXMOOR" convert "$SAMPLES" "$WORK/stopped" --format pgrouting \
    --pg "$CONNINFO" --overwrite > "$WORK/stopped.txt" 2>&1 &
HEXMOOR_PID=$!
for attempt in $(seq 1 300); do
    [ "$(sql -c "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'PgSleep' AND
                 query LIKE 'CREATE TABLE %.highways (%'")" = 1 ] && break
    sleep 0.1
done
kill -TERM "$HEXMOOR_PID"
wait "$HEXMOOR_PID"
RC=$?
OUT=$(cat "$WORK/stopped.txt")
printf '%s\n' "$OUT" >> "$ALL_OUTPUT"
sql -c "DROP EVENT TRIGGER slow_create" || exit 1
check "stopped by SIGTERM during the load: exit 143, \"interrupted\"" \
    "$([ "$RC" = 143 ] && [ "$(contains "$OUT" "interrupted")" = 0 ]; echo $?)" "$RC $OUT"
check "... its COPY aborted" \
    "$(grep -q "COPY from stdin failed: the run was stopped" "$WORK/server.log"; echo $?)"
check "... the earlier tables intact" "$(earlier_intact)"
check "... no transaction left open" "$(same "$(sql -c "SELECT count(*) FROM pg_stat_activity
    WHERE datname = 'routing' AND state LIKE 'idle in transaction%'")" 0)"
check "... no turns.txt published" "$(same "$(ls -A "$WORK/stopped")" "")"

# --- OS NGD Transport input (the sample's network in that form): loaded the same way, with
# identifiers.csv beside turns.txt.
IN="$SAMPLES/ngd" run "$WORK/ngd-mif" --format mif
check "NGD: MIF run" "$RC" "$OUT"
IN="$SAMPLES/ngd" run "$WORK/ngd-pg" --format pgrouting --pg "$CONNINFO" --schema ngd
check "NGD: pgrouting run" "$RC" "$OUT"
check "NGD: OUTPUT_DIR receives identifiers.csv and turns.txt" \
    "$(same "$(ls -A "$WORK/ngd-pg" | tr '\n' ' ')" "identifiers.csv turns.txt ")" "$(ls -A "$WORK/ngd-pg")"
check "NGD: turns.txt as the MIF run writes it" \
    "$(cmp -s "$WORK/ngd-pg/turns.txt" "$WORK/ngd-mif/turns.txt"; echo $?)"
NGD_COUNT=$(ogrinfo -ro -so "$WORK/ngd-mif/highways.mif" highways | sed -n 's/^Feature Count: //p')
check "NGD: records as many as its MIF layer ($NGD_COUNT)" \
    "$(same "$(sql -c 'SELECT count(*) FROM ngd.highways')" "$NGD_COUNT")"
counts_of() { # counts_of SCHEMA: vertices and turn_restrictions rows
    sql -c "SELECT (SELECT count(*) FROM $1.highways_vertices), (SELECT count(*) FROM $1.turn_restrictions)"
}
check "NGD: vertices and turn_restrictions rows as the Highways load's" \
    "$(same "$(counts_of ngd)" "$(counts_of hexmoor)")" "$(counts_of ngd) / $(counts_of hexmoor)"
trsp_toids() { # trsp_toids SCHEMA: README's car route, which obeys the turn restrictions
    sql -c "SELECT string_agg(h.toid, ',' ORDER BY r.seq) FROM pgr_trsp(
        'SELECT id, source, target, cost, reverse_cost FROM $1.highways',
        'SELECT path, cost FROM $1.turn_restrictions', 47, 114) r JOIN $1.highways h ON h.id = r.edge"
}
check "NGD: pgr_trsp takes README's car route by the Highways load's records" \
    "$(same "$(trsp_toids ngd)" "$(trsp_toids hexmoor)")" "$(trsp_toids ngd) / $(trsp_toids hexmoor)"

# --- Whom and when a restriction binds: without the change folders the sample keeps its bus
# exemption; an NGD copy adds a weekday and Saturday restriction for heavy goods vehicles that
# local buses and taxis are exempt from. Each row carries its restriction's arrays.
run "$WORK/hw-qualified" --format pgrouting --pg "$CONNINFO" --schema hwqualified --no-change-folders
check "qualified: Highways run" "$RC" "$OUT"
cp -r "$SAMPLES/ngd" "$WORK/ngd-qualified" && rm -rf "$WORK"/ngd-qualified/COU*
sqlite3 "$WORK/ngd-qualified/trn_rami_restriction.gpkg" "UPDATE trn_rami_restriction
    SET inclusion = 'Heavy Goods Vehicles', exemption = 'Local Buses; Taxis',
        timeinterval = 'Monday to Friday 07:00-10:00; Sat 0900-1200'
    WHERE toid = 'osgb5000005228831206'"
IN="$WORK/ngd-qualified" run "$WORK/ngd-qualified-pg" --format pgrouting --pg "$CONNINFO" --schema ngdqualified
check "qualified: NGD run" "$RC" "$OUT"
qualifiers_of() { # qualifiers_of SCHEMA: the arrays of the rows that have any
    sql -c "SELECT exemptions::text || ' ' || inclusions::text || ' ' || time_intervals::text
              FROM $1.turn_restrictions
             WHERE cardinality(exemptions) + cardinality(inclusions) + cardinality(time_intervals) > 0
             ORDER BY cardinality(time_intervals), id"
}
check "qualified: the Highways bus exemption" \
    "$(same "$(qualifiers_of hwqualified)" '{Buses} {} {}')" "$(qualifiers_of hwqualified)"
check "qualified: NGD's arrays, the times in opening-hours form" \
    "$(same "$(qualifiers_of ngdqualified)" '{Buses} {} {}
{"Local Buses",Taxis} {"Heavy Goods Vehicles"} {"Mo-Fr 07:00-10:00","Sa 09:00-12:00"}')" \
    "$(qualifiers_of ngdqualified)"
check "qualified: a filter for a bus leaves out the bus exemption and the HGV restriction" "$(same "$(sql -c \
    "SELECT count(*) FROM ngdqualified.turn_restrictions WHERE NOT 'Buses' = ANY(exemptions)
        AND (cardinality(inclusions) = 0 OR 'Buses' = ANY(inclusions))")" \
    "$(sql -c "SELECT count(*) - 2 FROM ngdqualified.turn_restrictions")")"

# --- libpq's own sources of a password: the password file, another schema.
printf '127.0.0.1:%s:routing:hexmoor:%s\n' "$PORT" "$(printf '%s' "$PASSWORD" | sed 's/\\/\\\\/g')" > "$WORK/pgpass"
chmod 600 "$WORK/pgpass"
OUT=$(env -u PGPASSWORD PGPASSFILE="$WORK/pgpass" "$HEXMOOR" convert "$SAMPLES" "$WORK/pg" \
    --format pgrouting --pg "host=127.0.0.1 port=$PORT dbname=routing user=hexmoor" --schema net_2 2>&1)
RC=$?
printf '%s\n' "$OUT" >> "$ALL_OUTPUT"
check "PGPASSFILE and --schema net_2" "$([ "$RC" = 0 ] && [ "$(sql -c 'SELECT count(*) FROM net_2.highways')" = "$MIF_COUNT" ]; echo $?)" "$OUT"
check "NGD: the costs of every record as the Highways load's" "$(same "$(sql <<'EOF'
SELECT count(*) FILTER (WHERE
         (n.cost, n.reverse_cost, n.cost_s, n.reverse_cost_s, n.cost_walk, n.reverse_cost_walk)
         IS DISTINCT FROM
         (h.cost, h.reverse_cost, h.cost_s, h.reverse_cost_s, h.cost_walk, h.reverse_cost_walk))
  FROM ngd.highways n FULL JOIN net_2.highways h ON h.toid = n.toid
EOF
)" 0)"

check "the password appears in no output" "$(grep -qF "$PASSWORD" "$ALL_OUTPUT"; [ $? = 1 ]; echo $?)"
check "the password appears in no output (as written in the connection string)" \
    "$(grep -qF 's3cret' "$ALL_OUTPUT"; [ $? = 1 ]; echo $?)"

if [ "$FAILURES" -gt 0 ]; then
    echo "$FAILURES checks failed; the outputs:"
    cat "$ALL_OUTPUT"
    exit 1
fi
echo "all checks passed"
