// SPDX-License-Identifier: MIT
// The pgRouting output: the connection, the layer streamed into the highways table through COPY,
// the vertex table built from the record ends, the turn restrictions as paths of record IDs, and
// the one commit.
#include "outputs/pg_routing.h"

#include "giswriter/database_encoding.h"
#include "network/network_layer.h"
#include "network/record_layout.h"
#include "outputs/record_vertices.h"
#include "support/flat_hash_map.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <libpq-fe.h>
#include <optional>
#include <unordered_map>

namespace hexmoor
{
namespace
{
// The SRID written into the header of every EWKB geometry below; it matches the 27700 in the
// geometry column types of the CREATE TABLE statements, so PostGIS accepts the rows into those
// typed columns.
constexpr std::int32_t SRID_BNG = 27700;
// Each COPY buffer is sent once it reaches this size, so a buffer can exceed it by the length of
// one row before it is flushed; EndCopy sends whatever is left.
constexpr std::size_t CopyChunk = 1 << 20; // bytes of COPY data sent in one PQputCopyData

// The cost columns of the highways table, in the order of TEdgeCosts.
constexpr std::string_view CostColumnNames[] = {
    "cost", "reverse_cost", "cost_s", "reverse_cost_s", "cost_walk", "reverse_cost_walk"};

// The three tables, always named with the schema before them.
constexpr std::string_view TableNames[] = {"highways", "highways_vertices", "turn_restrictions"};

// Deleter of TConnection: the connection is closed when TImpl is destroyed, which happens after
// the output's destructor body has issued its ROLLBACK.
struct TPGconnClose
{
    void operator()(PGconn* Conn) const { PQfinish(Conn); }
};
// Deleter of TResult: every PGresult is wrapped at once, so it is freed even when Fail throws
// right after the status check.
struct TPGresultClear
{
    void operator()(PGresult* Result) const { PQclear(Result); }
};
using TConnection = std::unique_ptr<PGconn, TPGconnClose>;
using TResult = std::unique_ptr<PGresult, TPGresultClear>;

// libpq's message on one line: its line breaks and tabs become blanks, trailing ones go.
std::string Trimmed(std::string Text)
{
    // Multi-line libpq messages become one line, e.g. "ERROR:  x\nDETAIL:  y\n" turns into "ERROR:
    // x DETAIL:  y"; inner and leading blanks are kept.
    for (char& C : Text)
        if (C == '\n' || C == '\t' || C == '\r')
            C = ' ';
    // Only the end is trimmed, so the blank left by a final line break goes.
    while (!Text.empty() && Text.back() == ' ')
        Text.pop_back();
    return Text;
}

// Null or empty text becomes "(default)"; used for host, port, database and user in the server
// description that every error message starts with.
std::string OrNone(const char* Text)
{
    return Text != nullptr && *Text != 0 ? std::string(Text) : std::string("(default)");
}

// std::to_chars without a format writes the shortest text that reads back as the same double, e.g.
// -1 as "-1" for a closed direction; 32 characters hold any such text.
void AppendNumber(std::string& Out, double Value)
{
    char Text[32];
    const auto End = std::to_chars(Text, Text + sizeof(Text), Value).ptr;
    Out.append(Text, End);
}

// A text[] value in COPY's text form: {"a","b"}, each item quoted for the array and escaped
// for COPY.
void AppendTextArray(std::string& Out, const std::vector<std::string>& Items)
{
    // An empty list gives "{}", an empty text[] rather than NULL.
    Out.push_back('{');
    for (std::size_t k = 0; k < Items.size(); ++k)
    {
        // Every item is quoted, so an empty item, a comma, a brace or the word NULL stays plain
        // text inside the array.
        Out += k > 0 ? ",\"" : "\"";
        // Two levels of escaping: a quote becomes \\" in the COPY data, which COPY reads as \" and
        // the array parser as "; a backslash becomes four, then two, then one; tab and line breaks
        // are left to COPY alone, since inside quotes the array keeps them.
        for (const char c : Items[k])
            if (c == '"')
                Out += "\\\\\"";
            else if (c == '\\')
                Out += "\\\\\\\\";
            else if (c == '\t')
                Out += "\\t";
            else if (c == '\n')
                Out += "\\n";
            else if (c == '\r')
                Out += "\\r";
            else
                Out.push_back(c);
        Out.push_back('"');
    }
    Out.push_back('}');
}

// 24 characters hold the 20 of the most negative int64 with its sign.
void AppendNumber(std::string& Out, std::int64_t Value)
{
    char Text[24];
    const auto End = std::to_chars(Text, Text + sizeof(Text), Value).ptr;
    Out.append(Text, End);
}

// Hex-encoded EWKB with the SRID: what PostGIS reads fastest from COPY's text. Geometry is the
// binary form, reused.
void AppendEwkb(std::string& Out, std::vector<std::uint8_t>& Geometry)
{
    // Geometry must already hold the header and points built by the AppendWkb calls; clearing it
    // afterwards lets the next row build on the same storage without old bytes in front.
    AppendHex(Out, Geometry);
    Geometry.clear();
}

// Succeeds only when the whole blank-trimmed text is a number that fits: "" and "12a" fail, and so
// does a value out of int64 range. On "12a" Value is still set to 12, while "" leaves it
// unchanged; callers that ignore the result rely on their own initial 0.
bool ParseInt(std::string_view Text, std::int64_t& Value)
{
    Text = WithoutBlanks(Text);
    if (Text.empty())
        return false;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc{} && End == Text.data() + Text.size();
}

// The number Text holds; 0 when it holds none.
double ParseNumber(std::string_view Text)
{
    // "45.5" gives 45.5; "45 mph", "" and text from_chars cannot read give 0, and "inf" or "nan"
    // are read but turned into 0 by the isfinite test.
    Text = WithoutBlanks(Text);
    double Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc{} && End == Text.data() + Text.size() && std::isfinite(Value) ? Value
                                                                                            : 0;
}

// The mean of the speeds of Fields that are not 0 (a band without a speed); 0 when none is.
double MeanSpeed(const std::vector<std::string>& Values, const std::vector<std::int32_t>& Fields)
{
    // Values are indexed by Field without a bound check: each field position must lie within the
    // record. An empty Fields gives 0.
    double Sum = 0;
    std::int32_t Count = 0;
    for (const std::int32_t Field : Fields)
        if (const double Mph = ParseNumber(Values[static_cast<std::size_t>(Field)]); Mph > 0)
        {
            Sum += Mph;
            ++Count;
        }
    return Count > 0 ? Sum / Count : 0;
}

// What the turn restrictions need of a record.
struct TEdge
{
    // The record's own ID, written into the path arrays of turn_restrictions.
    std::int64_t Id = 0;
    // Source and Target are the vertex IDs of the first and last point, from VertexTable.
    std::int64_t Source = 0;
    std::int64_t Target = 0;
    // Set from the one-way fields first, then overwritten in AddRecord with whether the car cost
    // of the direction is open.
    bool Forward = true;  // a motor vehicle may go from source to target
    bool Backward = true; // from target to source
    // NameOffset and NameLength locate the record's trimmed name in TImpl::Names.
    std::uint32_t NameOffset = 0;
    std::uint32_t NameLength = 0;
};
} // namespace

// Examples: "roads_2" passes; "2roads", "Roads" and "" are refused. 63 is PostgreSQL's limit on an
// identifier's length, and the character set leaves nothing that would need quoting.
void CheckSchemaName(std::string_view Name)
{
    const auto IsLetter = [](char C) { return (C >= 'a' && C <= 'z') || C == '_'; };
    const bool Valid =
        !Name.empty() && Name.size() <= 63 && IsLetter(Name.front()) &&
        std::all_of(Name.begin(), Name.end(),
                    [&IsLetter](char C) { return IsLetter(C) || (C >= '0' && C <= '9'); });
    if (!Valid)
        throw EPgRoutingError("The schema name \"" + std::string(Name) +
                              "\" is not allowed: use 1 to 63 lower-case letters, digits and "
                              "underscores, not starting with a digit (a name SQL would need "
                              "quoted is refused)");
}

namespace
{
// The speeds assumed for a road link without average speeds or speed limit (the README shows
// this table), and for ferries.
constexpr TDefaultSpeed DefaultSpeedTable[] = {
    {"", "Ferry", 15},
    {"", "Roundabout", 30},
    {"Motorway", "Slip Road", 65},
    {"", "Slip Road", 50},
    {"", "Track", 15},
    {"", "Enclosed Traffic Area", 15},
    {"", "Service Road", 15},
    {"", "Layby", 15},
    {"", "Shared Use Carriageway", 15},
    {"Motorway", "", 105},
    {"A Road", "Dual Carriageway", 90},
    {"A Road", "Collapsed Dual Carriageway", 90},
    {"A Road", "", 65},
    {"B Road", "Dual Carriageway", 70},
    {"B Road", "Collapsed Dual Carriageway", 70},
    {"B Road", "", 55},
    {"", "", 40},
};

constexpr double SecondsPerHour = 3600;
} // namespace

// A view of the static table, valid for the whole run.
std::span<const TDefaultSpeed> DefaultSpeeds()
{
    return DefaultSpeedTable;
}

// Example: "A Road", "Single Carriageway" passes every row with another non-empty column and stops
// at {"A Road", "", 65}: 65; "B Road", "Roundabout" stops earlier, at the Roundabout row: 30.
double DefaultSpeedKmh(std::string_view RoadClassification, std::string_view FormOfWay)
{
    for (const TDefaultSpeed& Row : DefaultSpeedTable)
        if ((Row.RoadClassification.empty() || Row.RoadClassification == RoadClassification) &&
            (Row.FormOfWay.empty() || Row.FormOfWay == FormOfWay))
            return Row.Kmh;
    return DefaultSpeedTable[std::size(DefaultSpeedTable) - 1].Kmh;
}

// A closed direction gets the cost -1; pgRouting treats a negative cost as no way in that
// direction.
TEdgeCosts EdgeCosts(const TEdgeCostInput& Edge)
{
    TEdgeCosts Costs;
    // AvoidPattern 2 or a guided busway closes both car directions whatever the one-way flags say.
    const bool Vehicles = Edge.AvoidPattern != 2 && Edge.FormOfWay != "Guided Busway";
    Costs.Car = Vehicles && Edge.Forward ? Edge.Length : -1;
    Costs.ReverseCar = Vehicles && Edge.Backward ? Edge.Length : -1;
    const auto Seconds = [&Edge](double AverageMph)
    {
        // The first positive speed wins: the average speed in mph, then the speed limit in mph
        // (both converted with KmPerMile), then the table's km/h for the class and form of way.
        const double Kmh = AverageMph > 0 ? AverageMph * KmPerMile
                           : Edge.SpeedLimitMph > 0
                               ? Edge.SpeedLimitMph * KmPerMile
                               : DefaultSpeedKmh(Edge.RoadClassification, Edge.FormOfWay);
        // Metres to kilometres, divided by km/h gives hours, times 3600 seconds: 1500 m at the A
        // Road default of 65 km/h is 1.5 / 65 * 3600 ≈ 83.1 s.
        return Edge.Length / 1000 / Kmh * SecondsPerHour;
    };
    // The time costs follow the car costs, so a closed direction has -1 in both; the reverse time
    // uses the reverse average but the same limit and default.
    Costs.Seconds = Costs.Car < 0 ? -1 : Seconds(Edge.AverageMph);
    Costs.ReverseSeconds = Costs.ReverseCar < 0 ? -1 : Seconds(Edge.ReverseAverageMph);
    // AvoidPattern 1 closes walking in both directions; one-way flags never restrict it.
    const bool Walkers = Edge.AvoidPattern != 1;
    Costs.Walk = Walkers ? Edge.Length : -1;
    Costs.ReverseWalk = Costs.Walk;
    return Costs;
}

// Only parses the string; nothing is connected. It returns on success and otherwise throws with a
// reason.
void CheckConnectionString(const std::string& ConnInfo)
{
    char* ParseError = nullptr;
    PQconninfoOption* Parsed = PQconninfoParse(ConnInfo.c_str(), &ParseError);
    if (Parsed != nullptr)
    {
        PQconninfoFree(Parsed);
        return;
    }
    // libpq's message may quote a piece of the string, which may be a password: only the name of
    // an unknown keyword is passed on, and only when it looks like one.
    const std::string Message = ParseError != nullptr ? ParseError : "";
    PQfreemem(ParseError);
    // Returns the text between After and the next double quote when Message starts with After,
    // e.g. "hots" from: invalid connection option "hots"; nothing when there is no closing quote
    // or the name is empty.
    const auto Quoted = [&Message](std::string_view After) -> std::optional<std::string>
    {
        if (!Message.starts_with(After))
            return std::nullopt;
        const std::size_t Open = After.size();
        const std::size_t Close = Message.find('"', Open);
        if (Close == std::string::npos || Close == Open)
            return std::nullopt;
        std::string Name = Message.substr(Open, Close - Open);
        // A name longer than 63 or with any character other than ASCII letters, digits and
        // underscore is not passed on, and the branches below give a general reason instead.
        const bool Word = Name.size() <= 63 &&
                          std::all_of(Name.begin(), Name.end(),
                                      [](char C) {
                                          return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                                                 (C >= '0' && C <= '9') || C == '_';
                                      });
        return Word ? std::optional<std::string>(std::move(Name)) : std::nullopt;
    };
    std::string Why;
    // The branches are tried in order, and the last two depend only on the string's form, not on
    // libpq's message.
    if (auto Name = Quoted("invalid connection option \""))
        Why = "libpq knows no keyword \"" + *Name + "\"";
    else if (auto Parameter = Quoted("invalid URI query parameter: \""))
        Why = "libpq knows no keyword \"" + *Parameter + "\" (a parameter of the URI)";
    else if (Message.starts_with("missing \"=\" after"))
        Why = "a word is not followed by \"=\" (write keyword=value, and a value with blanks in "
              "single quotes)";
    else if (Message.starts_with("unterminated quoted string"))
        Why = "a quoted value is not closed";
    else if (ConnInfo.starts_with("postgresql://") || ConnInfo.starts_with("postgres://"))
        Why = "the postgresql:// URI is malformed";
    else
        Why = "use libpq's keyword=value or postgresql:// form";
    throw EPgRoutingError("The connection string given with --pg cannot be read: " + Why);
}

// Writes Value as one field of COPY's text format: backslash, tab and line breaks are escaped, NUL
// bytes are dropped, and bytes that are not valid UTF-8 are replaced, so the row matches the UTF8
// client encoding set in the constructor.
void AppendCopyText(std::string& Out, std::string_view Value)
{
    const auto* S = reinterpret_cast<const unsigned char*>(Value.data());
    const std::size_t N = Value.size();
    std::size_t i = 0;
    while (i < N)
    {
        const unsigned char C = S[i];
        if (C < 0x80)
        {
            switch (C)
            {
            case '\\':
                Out += "\\\\";
                break;
            case '\t':
                Out += "\\t";
                break;
            case '\n':
                Out += "\\n";
                break;
            case '\r':
                Out += "\\r";
                break;
            case 0:
                break;
            default:
                Out.push_back(static_cast<char>(C));
            }
            ++i;
            continue;
        }
        // A UTF-8 sequence: its length from the lead byte, every continuation byte checked, no
        // overlong forms, surrogates or values beyond U+10FFFF.
        std::size_t Length = 0;
        std::uint32_t Min = 0;
        // 0xC0, 0xC1 and 0xF5 upwards never start a sequence, and a stray continuation byte (0x80
        // to 0xBF) falls here too: Length stays 0 and the byte is replaced.
        if (C >= 0xC2 && C <= 0xDF)
            Length = 2, Min = 0x80;
        else if (C >= 0xE0 && C <= 0xEF)
            Length = 3, Min = 0x800;
        else if (C >= 0xF0 && C <= 0xF4)
            Length = 4, Min = 0x10000;
        // The whole sequence must lie within Value: a lone 0xE9 at the end, as in Latin-1
        // "caf\xE9", is invalid.
        bool Valid = Length != 0 && i + Length <= N;
        std::uint32_t Code = C & (Length == 2 ? 0x1F : Length == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; Valid && k < Length; ++k)
        {
            Valid = (S[i + k] & 0xC0) == 0x80;
            Code = (Code << 6) | (S[i + k] & 0x3F);
        }
        // Examples: E0 80 80 decodes to 0, below Min 0x800 (overlong); ED A0 80 decodes to 0xD800
        // (surrogate); F4 90 80 80 decodes to 0x110000; all three are refused.
        Valid = Valid && Code >= Min && Code <= 0x10FFFF && (Code < 0xD800 || Code > 0xDFFF);
        if (Valid)
        {
            Out.append(Value.substr(i, Length));
            i += Length;
        }
        else
        {
            // U+FFFD in UTF-8. Only the lead byte is consumed, so the next bytes are examined
            // again: C0 80 becomes two replacement characters, and a valid sequence after a bad
            // byte is kept.
            Out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

// State shared by the output, its record writer and Finish. The constructor connects, begins the
// transaction and drops the old tables; BeginHighways creates the highways table and opens its
// COPY; AddRecord streams each row and keeps its vertices and edge; EndHighways closes the COPY;
// Finish writes the other two tables, indexes and commits; the destructor rolls back anything not
// committed.
struct TPgRoutingOutput::TImpl
{
    LogSink& Log;
    const TCancelToken* Cancel; // null: the load cannot be stopped
    TConnection Conn;
    std::string Password; // of the connection string, blanked out of every message
    std::string Schema;   // quoted
    // InTransaction and Committed tell the destructor whether a ROLLBACK is due.
    bool InTransaction = false;
    bool Committed = false;
    // Server is filled by the constructor; the vertex, row and unexpressed-turn counts by Finish,
    // which hands the whole to the report.
    TDatabaseLoad Counts;

    // The layer while it streams: its fields (0-based) and where the values the network and the
    // costs need are among them (-1: not in the layout).
    const TNetworkContext* Context = nullptr; // set by DeclareLayer
    // The layer's fields without the first entry of the writer's field array; Values[i] in
    // AddRecord belongs to Fields[i].
    std::vector<TFieldInfo> Fields;
    std::int32_t IdField = -1, NameField = -1, LevelFromField = -1, LevelToField = -1;
    std::int32_t OnewayField = -1;       // ITN style: 1 in direction, 2 against it
    std::int32_t AttributeField = -1;    // the normal layout: the one-way bits of Attribute2
    std::int32_t ItnAttributeField = -1; // ITN style: the class code in Attribute
    std::int32_t ClassField = -1, FormField = -1, AvoidField = -1, LimitField = -1;
    std::vector<std::int32_t> SpeedFields, ReverseSpeedFields; // the average speed bands
    // True from BeginCopy until EndCopy starts ending it; the destructor aborts a COPY only while
    // this is set.
    bool Copying = false;
    std::string Buffer;                 // COPY data not yet sent
    std::vector<std::uint8_t> Geometry; // the WKB of the row being sent
    // Finish writes Vertices[v] with the id v + 1 and sizes its incidence arrays for ids 1 to the
    // vertex count, so the ids IdOf returns are taken to be 1-based; Junction likewise uses 0 for
    // none.
    TVertexTable VertexTable;
    // One entry per record in the order AddRecord saw them; an entry's index is what Incident,
    // ByName and Path hold.
    std::vector<TEdge> Edges;
    // One string instead of one per record; the offsets are 32-bit, so the names together must
    // stay below 4 GiB, and ByName's views stay valid because Names no longer grows once Finish
    // runs.
    std::string Names; // the records' names (TOID or TOIDsplit), one after another

    TImpl(LogSink& ALog, const TCancelToken* ACancel) : Log(ALog), Cancel(ACancel) {}

    // Schema is already the quoted identifier; the table names are lower-case words that need no
    // quoting.
    std::string Table(std::string_view Name) const { return Schema + "." + std::string(Name); }

    // Every occurrence of the password becomes ***; the text is unchanged when the connection
    // string gave no password.
    std::string Scrub(std::string Text) const
    {
        if (Password.empty())
            return Text;
        for (std::size_t At = Text.find(Password); At != std::string::npos;
             At = Text.find(Password, At))
            Text.replace(At, Password.size(), "***");
        return Text;
    }

    // Always throws, e.g. "PostgreSQL server db1:5432, database roads, user loader: creating the
    // schema failed: ERROR: ..."; PQerrorMessage describes the last failed operation on the
    // connection.
    [[noreturn]] void Fail(const std::string& What) const
    {
        throw EPgRoutingError("PostgreSQL server " + Counts.Server + ": " + What + ": " +
                              Scrub(Trimmed(PQerrorMessage(Conn.get()))));
    }

    // Runs Sql (no values in it: every value goes as a parameter or through COPY).
    void Exec(const std::string& Sql, const char* What)
    {
        // PGRES_TUPLES_OK is accepted too, so a statement that returns rows does not count as a
        // failure.
        TResult Result(PQexec(Conn.get(), Sql.c_str()));
        const ExecStatusType Status = PQresultStatus(Result.get());
        if (Status != PGRES_COMMAND_OK && Status != PGRES_TUPLES_OK)
            Fail(What);
    }

    // Rows of a query with one bound text parameter; the first column of each.
    std::vector<std::string> Query(const char* Sql, const std::string& Param, const char* What)
    {
        // An empty Param sends the statement with no parameter at all, as the extension query
        // needs; a statement using $1 therefore needs a non-empty value, which the schema check
        // ensures.
        const char* Values[] = {Param.c_str()};
        TResult Result(PQexecParams(Conn.get(), Sql, Param.empty() ? 0 : 1, nullptr,
                                    Param.empty() ? nullptr : Values, nullptr, nullptr, 0));
        if (PQresultStatus(Result.get()) != PGRES_TUPLES_OK)
            Fail(What);
        std::vector<std::string> Rows;
        for (int i = 0; i < PQntuples(Result.get()); ++i)
            Rows.emplace_back(PQgetvalue(Result.get(), i, 0));
        return Rows;
    }

    // COPY ... FROM STDIN puts the connection into COPY_IN state; the buffer is emptied so nothing
    // left over goes into the new table.
    void BeginCopy(const std::string& Sql, const char* What)
    {
        TResult Result(PQexec(Conn.get(), Sql.c_str()));
        if (PQresultStatus(Result.get()) != PGRES_COPY_IN)
            Fail(What);
        Copying = true;
        Buffer.clear();
    }
    void Send(const char* What)
    {
        if (Buffer.empty())
            return;
        // libpq returns 1 when the data is queued; anything else is a failure here, and the buffer
        // keeps its data when Fail throws.
        if (PQputCopyData(Conn.get(), Buffer.data(), static_cast<int>(Buffer.size())) != 1)
            Fail(What);
        Buffer.clear();
    }
    void EndCopy(const char* What)
    {
        // The rest of the buffer goes before the end marker; Copying is cleared before the end, so
        // a failure here leaves the destructor to ROLLBACK without a second PQputCopyEnd.
        Send(What);
        Copying = false;
        if (PQputCopyEnd(Conn.get(), nullptr) != 1)
            Fail(What);
        TResult Result(PQgetResult(Conn.get()));
        const bool Ok = PQresultStatus(Result.get()) == PGRES_COMMAND_OK;
        // Every remaining result is read so that the connection is ready for the next command; the
        // COPY's status was taken from the first one.
        while (TResult Rest{PQgetResult(Conn.get())})
        {
        }
        if (!Ok)
            Fail(What);
    }

    void BeginHighways(const TFieldInfoArray& Info);
    void FindFields();
    void AddRecord(const std::vector<std::string>& Values, const TFloatPointArrayEx& Line);
    void EndHighways() { EndCopy("loading the highways table failed"); }
};

namespace
{
// The "highways" layer as rows of the highways table.
class TGISWriterPgRouting final : public TRecordWriter
{
public:
    // Feeds the record stream into TImpl: BeginRecords creates the table and opens its COPY,
    // AddRecord streams one row, EndRecords closes the COPY. It holds a reference into the
    // output's TImpl, so it must not outlive the output.
    explicit TGISWriterPgRouting(TPgRoutingOutput::TImpl& Output)
        : TRecordWriter("A pgRouting edge", "The pgRouting network"), FOutput(Output)
    {
        // Format() stays the factory's default: no TGISFormat names this writer, its output tells
        // the format written.
        FCodepageRule = crAny;
    }

private:
    void BeginRecords(const TFieldInfoArray& Info) override { FOutput.BeginHighways(Info); }
    // Logicals, dates and times in the forms PostgreSQL reads.
    void ConvertValue(TGISField Type, std::string& Value) override
    {
        // Logicals become t or f, which PostgreSQL reads as boolean; dates and times are rewritten
        // by the MidToXml helpers, and empty ones are left empty so AddRecord writes them as NULL.
        switch (Type)
        {
        case gfLogical:
        {
            // Any value IsTrueValue does not accept, the empty one included, becomes f.
            const char Letter = IsTrueValue(Value) ? 't' : 'f';
            Value.assign(1, Letter);
            break;
        }
        case gfDate:
            if (!Value.empty())
                Value = MidDateToXml(Value);
            break;
        case gfTime:
            if (!Value.empty())
                Value = MidTimeToXml(Value);
            break;
        case gfDateTime:
            if (!Value.empty())
                Value = MidDateTimeToXml(Value);
            break;
        default:
            break;
        }
    }
    void AddRecord(const std::vector<std::string>& Values, const TFloatPointArrayEx& Line) override
    {
        FOutput.AddRecord(Values, Line);
    }
    // When no COPY was opened there is nothing to end; Finish then throws if Fields is still
    // empty.
    void EndRecords() override
    {
        if (FOutput.Copying)
            FOutput.EndHighways();
    }

    TPgRoutingOutput::TImpl& FOutput;
};
} // namespace

void TPgRoutingOutput::TImpl::BeginHighways(const TFieldInfoArray& Info)
{
    // FindFields runs before any SQL, so a layer whose fields differ from the record layout is
    // refused before the table is created.
    Fields.assign(Info.begin() + 1, Info.end());
    FindFields();
    std::string Create = "CREATE TABLE " + Table("highways") + " (";
    std::string Columns;
    for (const TFieldInfo& Field : Fields)
    {
        // Lower-cased before quoting, so a field "RoadName" becomes the column "roadname" and can
        // be named in SQL without quotes; the same quoted names form the COPY column list, keeping
        // both lists in one order.
        const std::string Lowered = AsciiLower(Field.Name);
        char* Quoted = PQescapeIdentifier(Conn.get(), Lowered.c_str(), Lowered.size());
        if (Quoted == nullptr)
            Fail("the field name \"" + Field.Name + "\" cannot be quoted");
        Create +=
            std::string(Quoted) + " " +
            SqlColumnType(TSqlDialect::PostgreSQL, Field.FieldType, Field.Width, Field.decimals) +
            ", ";
        Columns += std::string(Quoted) + ", ";
        PQfreemem(Quoted);
    }
    // The fixed columns follow the fields in the order in which AddRecord writes them: geometry,
    // source, target, the six costs, then the length.
    Create += "geom geometry(LineString, 27700), source bigint, target bigint, ";
    std::string CostColumns;
    for (const std::string_view Name : CostColumnNames)
    {
        Create += std::string(Name) + " double precision, ";
        CostColumns += std::string(Name) + ", ";
    }
    Create += "length_m double precision)";
    // Runs inside the constructor's transaction, so a failure leaves the earlier tables in place
    // after the rollback.
    Exec(Create, "creating the highways table failed");
    BeginCopy("COPY " + Table("highways") + " (" + Columns + "geom, source, target, " +
                  CostColumns + "length_m) FROM STDIN",
              "loading the highways table failed");
}

void TPgRoutingOutput::TImpl::FindFields()
{
    // Positions come from the record layout, -1 for a field it does not have. Id, PieceId, both
    // z-levels, FormOfWay and AvoidPattern are required; Oneway, Attribute2, Attribute,
    // RoadClassification and SpeedLimit are optional.
    const TFieldPositions At = FieldPositions(Context->Layout);
    IdField = At[TLayoutField::Id];
    NameField = At[TLayoutField::PieceId];
    LevelFromField = At[TLayoutField::ZlevelFrom];
    LevelToField = At[TLayoutField::ZlevelTo];
    OnewayField = At[TLayoutField::Oneway];
    AttributeField = At[TLayoutField::Attribute2];
    ItnAttributeField = At[TLayoutField::Attribute];
    ClassField = At[TLayoutField::RoadClassification];
    FormField = At[TLayoutField::FormOfWay];
    AvoidField = At[TLayoutField::AvoidPattern];
    LimitField = At[TLayoutField::SpeedLimit];
    std::vector<std::int32_t> Speeds;
    // The average speed fields are consecutive from the first one; with none, both directions get
    // an average of 0 and the costs fall back to the limit or the default.
    for (std::int32_t k = 0; k < At.CountOf(TLayoutField::AverageSpeeds); ++k)
        Speeds.push_back(At[TLayoutField::AverageSpeeds] + k);
    if (static_cast<std::size_t>(At.Fields) != Fields.size() || IdField < 0 || NameField < 0 ||
        LevelFromField < 0 || LevelToField < 0 || FormField < 0 || AvoidField < 0)
        throw EPgRoutingError("The layer's fields are not those of the record layout, which the "
                              "pgRouting network needs");
    // One average speed field per time band (both directions averaged), or with --average-speeds
    // both a pair per band, in the digitised direction and against it, after the Highways speed
    // file's fourth column (a field of its own when the count is odd).
    if (Context->Settings.averageSpeeds == TAverageSpeeds::Both)
        for (std::size_t k = Speeds.size() % 2; k + 1 < Speeds.size(); k += 2)
        {
            SpeedFields.push_back(Speeds[k]);
            ReverseSpeedFields.push_back(Speeds[k + 1]);
        }
    else
        SpeedFields = ReverseSpeedFields = Speeds;
}

void TPgRoutingOutput::TImpl::AddRecord(const std::vector<std::string>& Values,
                                        const TFloatPointArrayEx& Line)
{
    // Checked once per record, so a stop takes effect within one row; the destructor then aborts
    // the COPY and rolls back.
    ThrowIfCancelled(Cancel);
    TEdge Edge;
    std::int64_t LevelFrom = 0, LevelTo = 0, Direction = 0;
    if (!ParseInt(Values[static_cast<std::size_t>(IdField)], Edge.Id))
        throw EPgRoutingError("A record's ID is not a whole number: \"" +
                              Values[static_cast<std::size_t>(IdField)] + "\"");
    // An unreadable z-level stays 0.
    ParseInt(Values[static_cast<std::size_t>(LevelFromField)], LevelFrom);
    ParseInt(Values[static_cast<std::size_t>(LevelToField)], LevelTo);
    if (OnewayField >= 0)
    {
        // 1 closes the way against the digitised direction, 2 the way along it; any other value,
        // or an unreadable one (0), leaves both open.
        ParseInt(Values[static_cast<std::size_t>(OnewayField)], Direction);
        Edge.Backward = Direction != 1;
        Edge.Forward = Direction != 2;
    }
    else if (AttributeField >= 0 &&
             ParseInt(Values[static_cast<std::size_t>(AttributeField)], Direction))
    {
        // 512: one-way in the digitised direction, 1024: against it.
        Edge.Backward = (Direction & 512) == 0;
        Edge.Forward = (Direction & 1024) == 0;
    }
    // Line must have at least one point; a one-point line gets the same location for both ends and
    // length 0.
    const std::size_t Last = static_cast<std::size_t>(Line.Count - 1);
    const TFloatPoint& First = Line.Pnt[0];
    const TFloatPoint& End = Line.Pnt[Last];
    // The z-level is part of the vertex key, so records meeting in plan at different levels, such
    // as a bridge over a road, get different vertices and are not joined.
    Edge.Source = VertexTable.IdOf({First.x, First.y, static_cast<std::int32_t>(LevelFrom)});
    Edge.Target = VertexTable.IdOf({End.x, End.y, static_cast<std::int32_t>(LevelTo)});
    double Length = 0;
    // The sum of straight segments in the units of the coordinates, stored as length_m and used as
    // the distance cost.
    for (std::size_t i = 1; i <= Last; ++i)
        Length += std::hypot(Line.Pnt[i].x - Line.Pnt[i - 1].x, Line.Pnt[i].y - Line.Pnt[i - 1].y);
    const auto ValueOf = [&Values](std::int32_t Field) -> const std::string&
    { return Values[static_cast<std::size_t>(Field)]; };
    TEdgeCostInput Cost;
    Cost.Length = Length;
    Cost.Forward = Edge.Forward;
    Cost.Backward = Edge.Backward;
    Cost.FormOfWay = ValueOf(FormField);
    // An empty or unreadable value gives 0, which closes nothing.
    Cost.AvoidPattern = static_cast<std::int32_t>(ParseNumber(ValueOf(AvoidField)));
    // Without a classification field, AvoidPattern 1 is taken as Motorway, otherwise the ITN class
    // code gives the name; with neither, it stays empty and the default speed comes from the
    // form-of-way rows or the final 40.
    if (ClassField >= 0)
        Cost.RoadClassification = ValueOf(ClassField);
    else if (Cost.AvoidPattern == 1)
        Cost.RoadClassification = "Motorway";
    else if (std::int64_t Attribute = 0;
             ItnAttributeField >= 0 && ParseInt(ValueOf(ItnAttributeField), Attribute))
        Cost.RoadClassification = ItnRoadClassification(Attribute);
    if (LimitField >= 0)
        Cost.SpeedLimitMph = ParseNumber(ValueOf(LimitField));
    Cost.AverageMph = MeanSpeed(Values, SpeedFields);
    Cost.ReverseAverageMph = MeanSpeed(Values, ReverseSpeedFields);
    const TEdgeCosts Costs = EdgeCosts(Cost);
    // The exits of a mandatory turn are those a vehicle may take.
    Edge.Forward = Costs.Car >= 0;
    Edge.Backward = Costs.ReverseCar >= 0;

    const std::string& Name = ValueOf(NameField);
    std::size_t NameLength = Name.size();
    // Trailing blanks are dropped before storing, so "ABC  " is kept and looked up as "ABC".
    while (NameLength > 0 && Name[NameLength - 1] == ' ')
        --NameLength;
    Edge.NameOffset = static_cast<std::uint32_t>(Names.size());
    Edge.NameLength = static_cast<std::uint32_t>(NameLength);
    Names.append(Name, 0, NameLength);
    Edges.push_back(Edge);

    for (std::size_t i = 0; i < Fields.size(); ++i)
    {
        const std::string& Value = Values[i];
        const TGISField Type = Fields[i].FieldType;
        // An empty value of a non-text field becomes \N (NULL), since PostgreSQL would not read ""
        // as a number or date; an empty text field stays an empty string.
        if (Value.empty() && Type != gfChar)
            Buffer += "\\N";
        else
            AppendCopyText(Buffer, Value);
        Buffer.push_back('\t');
    }
    // The points are those of the record's line, in order, with the SRID in the header.
    AppendWkbHeader(Geometry, WkbLineString, SRID_BNG);
    AppendWkbLinePoints(Geometry, std::span<const TFloatPoint>(Line.Pnt.data(), Last + 1));
    AppendEwkb(Buffer, Geometry);
    Buffer.push_back('\t');
    AppendNumber(Buffer, Edge.Source);
    Buffer.push_back('\t');
    AppendNumber(Buffer, Edge.Target);
    Buffer.push_back('\t');
    // The six costs in the order of CostColumnNames, which is the order of the COPY column list.
    for (const double Value : {Costs.Car, Costs.ReverseCar, Costs.Seconds, Costs.ReverseSeconds,
                               Costs.Walk, Costs.ReverseWalk})
    {
        AppendNumber(Buffer, Value);
        Buffer.push_back('\t');
    }
    AppendNumber(Buffer, Length);
    Buffer.push_back('\n');
    // Rows are sent in chunks of about CopyChunk rather than one call per row.
    if (Buffer.size() >= CopyChunk)
        Send("loading the highways table failed");
}
// Order matters: the inputs are checked before any connection, the password is taken out for Scrub
// before the first server message can quote it, and every change after BEGIN is inside the one
// transaction that Finish commits and the destructor otherwise rolls back.
TPgRoutingOutput::TPgRoutingOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options,
                                   LogSink& Log, const TCancelToken* Cancel)
    : TRecordOutput(Format), F(std::make_unique<TImpl>(Log, Cancel))
{
    CheckSchemaName(Options.PgSchema);
    CheckConnectionString(Options.PgConnInfo);
    char* ParseError = nullptr;
    // The string is known to parse here, so a null result is put down to memory.
    PQconninfoOption* Parsed = PQconninfoParse(Options.PgConnInfo.c_str(), &ParseError);
    PQfreemem(ParseError);
    if (Parsed == nullptr)
        throw EPgRoutingError("Cannot read the connection string: out of memory");
    // libpq ends the option array with an entry whose keyword is null.
    for (PQconninfoOption* Option = Parsed; Option->keyword != nullptr; ++Option)
        if (std::strcmp(Option->keyword, "password") == 0 && Option->val != nullptr)
            F->Password = Option->val;
    PQconninfoFree(Parsed);

    // PQconnectdb returns null only when it cannot allocate; a failed connection still returns an
    // object, checked by PQstatus below.
    F->Conn.reset(PQconnectdb(Options.PgConnInfo.c_str()));
    if (!F->Conn)
        throw EPgRoutingError("Cannot connect to PostgreSQL: out of memory");
    PGconn* Conn = F->Conn.get();
    // Built before the status check so that even a failed connection names its target, e.g.
    // "(default):(default), database roads, user (default)".
    F->Counts.Server = OrNone(PQhost(Conn)) + ":" + OrNone(PQport(Conn)) + ", database " +
                       OrNone(PQdb(Conn)) + ", user " + OrNone(PQuser(Conn));
    if (PQstatus(Conn) != CONNECTION_OK)
        throw EPgRoutingError("Cannot connect to the PostgreSQL server " + F->Counts.Server + ": " +
                              F->Scrub(Trimmed(PQerrorMessage(Conn))));
    // The server's notices ("table ... does not exist, skipping") are no business of the user.
    PQsetNoticeProcessor(
        Conn, [](void*, const char*) {}, nullptr);
    // AppendCopyText sends only valid UTF-8, which is what this encoding makes the server expect.
    if (PQsetClientEncoding(Conn, "UTF8") != 0)
        F->Fail("the client encoding UTF8 was refused");

    const std::vector<std::string> Extensions =
        F->Query("SELECT extname FROM pg_extension WHERE extname IN ('postgis', 'pgrouting')", {},
                 "reading the installed extensions failed");
    for (const char* Needed : {"postgis", "pgrouting"})
        if (std::find(Extensions.begin(), Extensions.end(), Needed) == Extensions.end())
            throw EPgRoutingError("PostgreSQL server " + F->Counts.Server +
                                  ": the database lacks the extension " + Needed +
                                  " (CREATE EXTENSION " + Needed + ";)");
    // Without --overwrite an existing schema is refused; with it, the schema stays and only the
    // three tables are replaced.
    if (!Options.PgOverwrite && !F->Query("SELECT nspname FROM pg_namespace WHERE nspname = $1",
                                          Options.PgSchema, "looking up the schema failed")
                                     .empty())
        throw EPgRoutingError("PostgreSQL server " + F->Counts.Server + ": the schema " +
                              Options.PgSchema +
                              " already exists; --overwrite replaces its tables highways, "
                              "highways_vertices and turn_restrictions");

    // CheckSchemaName has already limited the characters, so the quoted form is the name in double
    // quotes.
    char* Quoted = PQescapeIdentifier(Conn, Options.PgSchema.c_str(), Options.PgSchema.size());
    if (Quoted == nullptr)
        F->Fail("the schema name cannot be quoted");
    F->Schema = Quoted;
    PQfreemem(Quoted);

    F->Exec("BEGIN", "starting the transaction failed");
    // Set only after BEGIN succeeded, so the destructor never sends ROLLBACK outside a
    // transaction.
    F->InTransaction = true;
    F->Exec("CREATE SCHEMA IF NOT EXISTS " + F->Schema, "creating the schema failed");
    std::string Drop = "DROP TABLE IF EXISTS ";
    // No comma after the last name: DROP TABLE IF EXISTS s.highways, s.highways_vertices,
    // s.turn_restrictions. DDL is transactional in PostgreSQL, so a rollback brings dropped tables
    // back.
    for (const std::string_view Name : TableNames)
        Drop += F->Table(Name) + (Name == TableNames[2] ? "" : ", ");
    F->Exec(Drop, "dropping the tables of the earlier run failed");
}

TPgRoutingOutput::~TPgRoutingOutput()
{
    // A stopped or failed run: nothing of it stays in the database. An unfinished COPY is
    // aborted first (the server then fails it and the transaction with it), then the transaction
    // is rolled back; with the connection gone the server has rolled it back already.
    if (!F->Conn || !F->InTransaction || F->Committed || PQstatus(F->Conn.get()) != CONNECTION_OK)
        return;
    PGconn* Conn = F->Conn.get();
    // A non-null message to PQputCopyEnd makes the server fail the COPY; its results are read so
    // the ROLLBACK can be sent.
    if (F->Copying && PQputCopyEnd(Conn, "the run was stopped") == 1)
        while (TResult Rest{PQgetResult(Conn)})
        {
        }
    // The ROLLBACK's result is freed at once; nothing is reported from a destructor.
    TResult(PQexec(Conn, "ROLLBACK"));
}

void TPgRoutingOutput::DeclareLayer(TNetworkContext& Context)
{
    // Set before the writer exists, because BeginHighways reads the layout and settings through
    // Context in FindFields.
    F->Context = &Context;
    DeclareLayerOn(Context, std::make_unique<TGISWriterPgRouting>(*F));
}

void TPgRoutingOutput::Finish()
{
    TImpl& I = *F;
    // Fields is filled only by BeginHighways, so an empty list means the layer's records never
    // began.
    if (I.Fields.empty())
        throw EPgRoutingError("The highways table was never created");

    // Vertices.
    I.Exec("CREATE TABLE " + I.Table("highways_vertices") +
               " (id bigint, zlevel integer, geom geometry(Point, 27700))",
           "creating the highways_vertices table failed");
    I.BeginCopy("COPY " + I.Table("highways_vertices") + " (id, zlevel, geom) FROM STDIN",
                "loading the highways_vertices table failed");
    const std::vector<TVertexKey>& Vertices = I.VertexTable.Vertices;
    for (std::size_t v = 0; v < Vertices.size(); ++v)
    {
        ThrowIfCancelled(I.Cancel);
        // The vertex at index v gets the id v + 1, the same id AddRecord stored as source or
        // target.
        AppendNumber(I.Buffer, static_cast<std::int64_t>(v + 1));
        I.Buffer.push_back('\t');
        AppendNumber(I.Buffer, static_cast<std::int64_t>(Vertices[v].Level));
        I.Buffer.push_back('\t');
        AppendWkbHeader(I.Geometry, WkbPoint, SRID_BNG);
        AppendWkbPoint(I.Geometry, Vertices[v].X, Vertices[v].Y);
        AppendEwkb(I.Buffer, I.Geometry);
        I.Buffer.push_back('\n');
        if (I.Buffer.size() >= CopyChunk)
            I.Send("loading the highways_vertices table failed");
    }
    I.EndCopy("loading the highways_vertices table failed");
    I.Counts.Vertices = static_cast<std::int64_t>(Vertices.size());

    // The records at each vertex (compressed rows: At[v] .. At[v + 1] in Incident).
    const std::size_t VertexCount = Vertices.size();
    // Compressed incidence: At is indexed by id + 1 and counts both ends of every record, and the
    // running sum turns counts into starts. Trace: vertices 1 and 2, e0 from 1 to 2 and e1 from 2
    // to 1: counts [0,0,2,2] become [0,0,2,4], so vertex 1 owns slots 0 to 2 and vertex 2 slots 2
    // to 4, each holding e0 and e1.
    std::vector<std::int32_t> At(VertexCount + 2, 0);
    for (const TEdge& Edge : I.Edges)
    {
        ++At[static_cast<std::size_t>(Edge.Source) + 1];
        ++At[static_cast<std::size_t>(Edge.Target) + 1];
    }
    for (std::size_t v = 1; v < At.size(); ++v)
        At[v] += At[v - 1];
    std::vector<std::int32_t> Incident(static_cast<std::size_t>(At.back()));
    {
        // Next holds the next free slot of each vertex; a record whose two ends are one vertex
        // lands twice in that vertex's range.
        std::vector<std::int32_t> Next(At.begin(), At.end() - 1);
        for (std::size_t e = 0; e < I.Edges.size(); ++e)
        {
            Incident[static_cast<std::size_t>(
                Next[static_cast<std::size_t>(I.Edges[e].Source)]++)] =
                static_cast<std::int32_t>(e);
            Incident[static_cast<std::size_t>(
                Next[static_cast<std::size_t>(I.Edges[e].Target)]++)] =
                static_cast<std::int32_t>(e);
        }
    }
    // emplace keeps the first record with a name; a later record with the same name is never found
    // by a turn.
    std::unordered_map<std::string_view, std::int32_t> ByName;
    ByName.reserve(I.Edges.size());
    for (std::size_t e = 0; e < I.Edges.size(); ++e)
        ByName.emplace(
            std::string_view(I.Names).substr(I.Edges[e].NameOffset, I.Edges[e].NameLength),
            static_cast<std::int32_t>(e));
    // The vertex two records share; 0 when none, -1 when they share both ends.
    const auto Junction = [&I](std::int32_t A, std::int32_t B) -> std::int64_t
    {
        const TEdge& EA = I.Edges[static_cast<std::size_t>(A)];
        const TEdge& EB = I.Edges[static_cast<std::size_t>(B)];
        // Examples: (3,7) and (7,9) give 7; (3,7) and (7,3) give -1; a record with itself gives -1
        // unless its two ends are one vertex.
        std::int64_t Found = 0;
        for (const std::int64_t V : {EA.Source, EA.Target})
            if (V == EB.Source || V == EB.Target)
            {
                if (Found != 0 && Found != V)
                    return -1;
                Found = V;
            }
        return Found;
    };

    I.Exec("CREATE TABLE " + I.Table("turn_restrictions") +
               " (id bigint, path bigint[], cost double precision, exemptions text[], "
               "inclusions text[], time_intervals text[])",
           "creating the turn_restrictions table failed");
    I.BeginCopy("COPY " + I.Table("turn_restrictions") +
                    " (id, path, cost, exemptions, inclusions, time_intervals) FROM STDIN",
                "loading the turn_restrictions table failed");
    std::int64_t RowId = 0;
    std::vector<std::int32_t> Path;
    const TTurnQualifiers* Qualifiers = nullptr;
    // Writes one row: a running id from 1, the path as the records' IDs, e.g. {1001,1002},
    // ProhibitedTurnCost and the three lists of the current Qualifiers, which must be set before
    // each call.
    const auto AddRow = [&I, &RowId, &Qualifiers](const std::vector<std::int32_t>& Records)
    {
        AppendNumber(I.Buffer, ++RowId);
        I.Buffer += "\t{";
        for (std::size_t k = 0; k < Records.size(); ++k)
        {
            if (k > 0)
                I.Buffer.push_back(',');
            AppendNumber(I.Buffer, I.Edges[static_cast<std::size_t>(Records[k])].Id);
        }
        I.Buffer += "}\t";
        AppendNumber(I.Buffer, ProhibitedTurnCost);
        for (const std::vector<std::string>* Texts :
             {&Qualifiers->Exemptions, &Qualifiers->Inclusions, &Qualifiers->TimeIntervals})
        {
            I.Buffer.push_back('\t');
            AppendTextArray(I.Buffer, *Texts);
        }
        I.Buffer.push_back('\n');
    };
    for (const TTurnLines::TLine& Line : FTurns.Lines())
    {
        ThrowIfCancelled(I.Cancel);
        Qualifiers = &FTurns.QualifiersOf(Line);
        Path.clear();
        // The first name not found ends the path, so Path is shorter than the line and the turn
        // counts as not expressed.
        for (std::uint32_t r = Line.First; r < Line.First + Line.Count; ++r)
        {
            const auto Found = ByName.find(FTurns.Record(r));
            if (Found == ByName.end())
                break;
            Path.push_back(Found->second);
        }
        // A path needs every record found, at least two of them, and each pair of neighbours
        // sharing a vertex; -1, two shared ends, still passes here.
        bool Expressed = Path.size() == Line.Count && Path.size() >= 2;
        for (std::size_t k = 1; Expressed && k < Path.size(); ++k)
            Expressed = Junction(Path[k - 1], Path[k]) != 0;
        if (Expressed && Line.Kind == 3)
        {
            // A mandatory turn from A into B: every other way out of their junction is
            // prohibited after A. A junction that is not one vertex cannot be told.
            const std::int64_t J = Junction(Path[0], Path[1]);
            // Only a single shared vertex identifies the junction; 0 and -1 leave the turn not
            // expressed. Only the first two records of the path are used.
            Expressed = J > 0;
            if (Expressed)
            {
                const std::int32_t From = Path[0];
                const std::int32_t Into = Path[1];
                std::vector<std::int32_t> Done;
                for (std::int32_t k = At[static_cast<std::size_t>(J)];
                     k < At[static_cast<std::size_t>(J) + 1]; ++k)
                {
                    const std::int32_t Exit = Incident[static_cast<std::size_t>(k)];
                    const TEdge& E = I.Edges[static_cast<std::size_t>(Exit)];
                    // A record leaves J along its digitised direction from its source, or against
                    // it from its target, as far as cars may go that way.
                    const bool Leaves =
                        (E.Source == J && E.Forward) || (E.Target == J && E.Backward);
                    // Done keeps a record whose two ends are both at J from producing two
                    // identical rows. When no other exit leaves J, no row is written but the turn
                    // still counts as expressed.
                    if (Exit == From || Exit == Into || !Leaves ||
                        std::find(Done.begin(), Done.end(), Exit) != Done.end())
                        continue;
                    Done.push_back(Exit);
                    AddRow({From, Exit});
                }
            }
        }
        else if (Expressed)
            AddRow(Path);
        if (!Expressed)
            ++I.Counts.TurnsNotExpressed;
        if (I.Buffer.size() >= CopyChunk)
            I.Send("loading the turn_restrictions table failed");
    }
    I.EndCopy("loading the turn_restrictions table failed");
    // Row ids ran from 1 without gaps, so the last one is the number of rows written.
    I.Counts.RestrictionRows = RowId;

    // Indexes after the load, then one commit for everything.
    I.Exec("ALTER TABLE " + I.Table("highways") + " ADD PRIMARY KEY (id)",
           "indexing the highways table failed");
    I.Exec("CREATE INDEX ON " + I.Table("highways") + " USING gist (geom)",
           "indexing the highways table failed");
    I.Exec("CREATE INDEX ON " + I.Table("highways") + " (source)",
           "indexing the highways table failed");
    I.Exec("CREATE INDEX ON " + I.Table("highways") + " (target)",
           "indexing the highways table failed");
    I.Exec("ALTER TABLE " + I.Table("highways_vertices") + " ADD PRIMARY KEY (id)",
           "indexing the highways_vertices table failed");
    I.Exec("CREATE INDEX ON " + I.Table("highways_vertices") + " USING gist (geom)",
           "indexing the highways_vertices table failed");
    I.Exec("ALTER TABLE " + I.Table("turn_restrictions") + " ADD PRIMARY KEY (id)",
           "indexing the turn_restrictions table failed");
    // The last moment a stop leaves the database as it was.
    ThrowIfCancelled(I.Cancel);
    // Committed is set only after COMMIT succeeds; a failed COMMIT leaves InTransaction true, so
    // the destructor still sends a ROLLBACK.
    I.Exec("COMMIT", "committing the transaction failed");
    I.Committed = true;
    I.InTransaction = false;

    // Statistics for the planner: the network is in place even when this fails.
    for (const std::string_view Name : TableNames)
    {
        // Runs after the commit, outside any transaction, so a failure is only a warning and the
        // tables stay.
        TResult Result(PQexec(I.Conn.get(), ("ANALYZE " + I.Table(Name)).c_str()));
        if (PQresultStatus(Result.get()) != PGRES_COMMAND_OK)
            I.Log.OnWarning("PostgreSQL server " + I.Counts.Server + ": ANALYZE " +
                            std::string(Name) +
                            " failed: " + I.Scrub(Trimmed(PQerrorMessage(I.Conn.get()))));
    }
    // Counts now holds the server, the vertex count, the restriction rows and the turns that could
    // not be expressed.
    FReport.Database = I.Counts;
}
} // namespace hexmoor
