// SPDX-License-Identifier: MIT
// A layer or attribute table of a GeoPackage, read through SQLite: one prepared SELECT stepped a
// row at a time, values handed out as SQLite holds them, geometry blobs parsed here.
#include "support/kelvo_io.h"
#include "support/table_reader.h"
#include "support/table_reader_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <system_error>

namespace hexmoor
{
namespace
{
// ---- Geometry blob ------------------------------------------------------------------------
//
// GeoPackage binary header, then well-known binary:
//   0  2  "GP"
//   2  1  version (0 = version 1)
//   3  1  flags: bit 0 byte order of srs_id and envelope (1 little-endian), bits 1-3 envelope
//         indicator (0 none, 1 xy, 2 xyz, 3 xym, 4 xyzm), bit 4 empty geometry, bit 5 extended
//         (a blob of an extension follows the header)
//   4  4  srs_id
//   8  0, 32, 48, 48 or 64 bytes of envelope (doubles: min x, max x, min y, max y, ...)
//   .. WKB: byte order (0 big-endian, 1 little-endian), uint32 type, then the coordinates
constexpr std::array<std::size_t, 5> EnvelopeBytes{0, 32, 48, 48, 64};

// Names of the well-known binary base types 1 to 17, as well-known text spells them.
constexpr std::array<std::string_view, 18> WkbTypeNames{"",
                                                        "POINT",
                                                        "LINESTRING",
                                                        "POLYGON",
                                                        "MULTIPOINT",
                                                        "MULTILINESTRING",
                                                        "MULTIPOLYGON",
                                                        "GEOMETRYCOLLECTION",
                                                        "CIRCULARSTRING",
                                                        "COMPOUNDCURVE",
                                                        "CURVEPOLYGON",
                                                        "MULTICURVE",
                                                        "MULTISURFACE",
                                                        "CURVE",
                                                        "SURFACE",
                                                        "POLYHEDRALSURFACE",
                                                        "TIN",
                                                        "TRIANGLE"};

// A read position over a blob's bytes. Need does the bounds check, and Byte, UInt32, Double and
// Skip take their bytes without checking again.
class TBlobCursor
{
public:
    explicit TBlobCursor(std::string_view Bytes) : FBytes(Bytes) {}

    // Throws unless Count more bytes are left; What names the part being read.
    void Need(std::uint64_t Count, std::string_view What) const
    {
        // The comparison is made with the bytes left, not by adding to FPos. Count is 64-bit, so a
        // point count from the blob times the point size cannot wrap.
        if (Count > FBytes.size() - FPos)
            throw EGeometryError("truncated geometry blob: " + std::string(What) + " at byte " +
                                 std::to_string(FPos) + " needs " + std::to_string(Count) +
                                 " bytes, " + std::to_string(FBytes.size() - FPos) + " left");
    }
    std::size_t Position() const { return FPos; }
    void Skip(std::size_t Count) { FPos += Count; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(FBytes[FPos++]); }
    // Callers check with Need first.
    std::uint32_t UInt32(bool Little)
    {
        std::uint32_t Value = 0;
        for (int I = 0; I < 4; ++I)
        {
            const auto B = static_cast<std::uint32_t>(static_cast<std::uint8_t>(FBytes[FPos + I]));
            Value |= Little ? B << (8 * I) : B << (8 * (3 - I));
        }
        FPos += 4;
        return Value;
    }
    double Double(bool Little)
    {
        std::uint64_t Value = 0;
        // The double is assembled the same way over 8 bytes, then its bits are reinterpreted as an
        // IEEE double.
        for (int I = 0; I < 8; ++I)
        {
            const auto B = static_cast<std::uint64_t>(static_cast<std::uint8_t>(FBytes[FPos + I]));
            Value |= Little ? B << (8 * I) : B << (8 * (7 - I));
        }
        FPos += 8;
        return std::bit_cast<double>(Value);
    }

private:
    std::string_view FBytes;
    std::size_t FPos = 0;
};

struct TWkbType
{
    std::uint32_t Base = 0; // 1 point, 2 line string, 5 multi line string, ...
    bool Z = false;
    bool M = false;
    bool Srid = false; // an extended blob's SRID follows the type
    bool Known = false;

    // The count of numbers per point in the WKB: 2, plus 1 for Z and 1 for M.
    int Dimensions() const { return 2 + (Z ? 1 : 0) + (M ? 1 : 0); }
    // An unknown code is named by its number, both in OtherType and in error messages.
    std::string Name(std::uint32_t Code) const
    {
        return Known ? std::string(WkbTypeNames[Base]) : "WKB type " + std::to_string(Code);
    }
};

// ISO codes add 1000 for Z, 2000 for M, 3000 for both; extended ones set the high bits.
TWkbType DecodeWkbType(std::uint32_t Code)
{
    // Both encodings are read: the high bits (Z, M, SRID) of the extended form and the thousands
    // of the ISO form, and either one sets Z or M. So 1002 is LINESTRING Z, 3005 is
    // MULTILINESTRING ZM, and 0x80000001 is a POINT with Z. Known needs thousands 0 to 3 and a
    // base from 1 to 17, so base 0 or 4001 is unknown.
    TWkbType Type;
    Type.Z = (Code & 0x80000000u) != 0;
    Type.M = (Code & 0x40000000u) != 0;
    Type.Srid = (Code & 0x20000000u) != 0;
    const std::uint32_t Plain = Code & 0x0FFFFFFFu;
    const std::uint32_t Thousands = Plain / 1000;
    Type.Base = Plain % 1000;
    Type.Z = Type.Z || Thousands == 1 || Thousands == 3;
    Type.M = Type.M || Thousands == 2 || Thousands == 3;
    Type.Known = Thousands <= 3 && Type.Base >= 1 && Type.Base < WkbTypeNames.size();
    return Type;
}

struct TWkbHeader
{
    bool Little = true;
    std::uint32_t Code = 0;
    TWkbType Type;
};

TWkbHeader ReadWkbHeader(TBlobCursor& In)
{
    // Five bytes are needed: the byte order mark and the 32-bit type.
    In.Need(5, "WKB header");
    TWkbHeader Header;
    // The position is taken before the byte is read, so the message points at that byte.
    const std::size_t At = In.Position();
    const std::uint8_t Order = In.Byte();
    if (Order > 1)
        throw EGeometryError("invalid WKB byte order " + std::to_string(Order) + " at byte " +
                             std::to_string(At));
    Header.Little = Order == 1;
    Header.Code = In.UInt32(Header.Little);
    Header.Type = DecodeWkbType(Header.Code);
    // An embedded SRID is skipped; the table's srs applies.
    if (Header.Type.Srid)
    {
        In.Need(4, "WKB SRID");
        In.Skip(4);
    }
    return Header;
}

void ReadPoints(TBlobCursor& In, const TWkbHeader& Header, std::uint32_t Count,
                TTableGeometry& Geometry)
{
    const int Dimensions = Header.Type.Dimensions();
    // The whole run is checked at once: a line of 3 XYZ points needs 3 × 3 × 8 = 72 bytes. Because
    // the check comes before the loop, a truncated run throws before any of its points is
    // appended.
    In.Need(std::uint64_t{Count} * static_cast<std::uint64_t>(Dimensions) * 8, "points");
    for (std::uint32_t I = 0; I < Count; ++I)
    {
        Geometry.X.push_back(In.Double(Header.Little));
        Geometry.Y.push_back(In.Double(Header.Little));
        if (Header.Type.Z)
            Geometry.Z.push_back(In.Double(Header.Little));
        if (Header.Type.M)
            In.Skip(8);
    }
}

// A count uses the byte order of the geometry it belongs to.
std::uint32_t ReadCount(TBlobCursor& In, const TWkbHeader& Header, std::string_view What)
{
    In.Need(4, What);
    return In.UInt32(Header.Little);
}

void ReadWkb(TBlobCursor& In, TTableGeometry& Geometry)
{
    // Only points, line strings and multi line strings are read. Any other or unknown type becomes
    // tgOther named by Name, such as "POLYGON" or "WKB type 4001".
    const TWkbHeader Header = ReadWkbHeader(In);
    if (!Header.Type.Known ||
        (Header.Type.Base != 1 && Header.Type.Base != 2 && Header.Type.Base != 5))
    {
        Geometry.Kind = TTableGeometry::tgOther;
        Geometry.OtherType = Header.Type.Name(Header.Code);
        return;
    }
    Geometry.HasZ = Header.Type.Z;
    if (Header.Type.Base == 1)
    {
        // A point is exactly one coordinate tuple with no count before it.
        ReadPoints(In, Header, 1, Geometry);
        // An empty point is written with NaN coordinates.
        if (std::isnan(Geometry.X[0]) && std::isnan(Geometry.Y[0]))
        {
            Geometry.Clear();
            return;
        }
        Geometry.Kind = TTableGeometry::tgPoint;
        Geometry.PartStarts.push_back(0);
        return;
    }
    if (Header.Type.Base == 2)
    {
        // A line string with no points is empty geometry, so the result is tgNone.
        const std::uint32_t Count = ReadCount(In, Header, "point count");
        if (Count == 0)
        {
            Geometry.Clear();
            return;
        }
        // The kind is set before the points are read. If reading throws, Geometry() clears the
        // partial result.
        Geometry.Kind = TTableGeometry::tgLineString;
        Geometry.PartStarts.push_back(0);
        ReadPoints(In, Header, Count, Geometry);
        return;
    }
    // Each part is a complete WKB line string with its own byte order and type. Its header is
    // read, and its order is used for its count and its points.
    const std::uint32_t Parts = ReadCount(In, Header, "line count");
    for (std::uint32_t Part = 0; Part < Parts; ++Part)
    {
        const TWkbHeader Line = ReadWkbHeader(In);
        if (Line.Type.Base != 2 || !Line.Type.Known)
            throw EGeometryError("a MULTILINESTRING holds a " + Line.Type.Name(Line.Code));
        // Parts must match the outer Z and M flags, because HasZ covers the whole geometry and Z
        // holds either one value per point or none.
        if (Line.Type.Z != Header.Type.Z || Line.Type.M != Header.Type.M)
            throw EGeometryError("a MULTILINESTRING holds a line of other dimensions");
        const std::uint32_t Count = ReadCount(In, Line, "point count");
        if (Count == 0)
            continue; // an empty part adds no line
        Geometry.PartStarts.push_back(static_cast<std::uint32_t>(Geometry.X.size()));
        ReadPoints(In, Line, Count, Geometry);
    }
    // A multi line string whose parts are all empty ends as tgNone.
    if (Geometry.X.empty())
        Geometry.Clear();
    else
        Geometry.Kind = TTableGeometry::tgMultiLineString;
}

// ---- SQLite -------------------------------------------------------------------------------

struct TCloseDatabase
{
    // These are deleters for unique_ptr, which never calls them for a null pointer.
    void operator()(sqlite3* Database) const { sqlite3_close_v2(Database); }
};
struct TFinalizeStatement
{
    void operator()(sqlite3_stmt* Statement) const { sqlite3_finalize(Statement); }
};
using TDatabase = std::unique_ptr<sqlite3, TCloseDatabase>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalizeStatement>;

// application_id values of GeoPackage 1.2 and later ("GPKG") and of 1.0 and 1.1 ("GP10", "GP11").
constexpr std::int64_t ApplicationIds[] = {0x47504B47, 0x47503130, 0x47503131};

// A file URI of Path: every byte outside the unreserved set and "/" percent-encoded, so that
// "?", "#" and "%" in a file name stay part of the name.
std::string FileUri(const std::string& Path)
{
    // Each byte outside the set becomes "%" and two upper-case hex digits. For example, "a
    // b?.gpkg" gives "file:a%20b%3F.gpkg?immutable=1".
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string Uri = "file:";
    for (const char C : Path)
    {
        const auto B = static_cast<unsigned char>(C);
        if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') ||
            B == '-' || B == '.' || B == '_' || B == '~' || B == '/')
            Uri += C;
        else
        {
            Uri += '%';
            Uri += Hex[B >> 4];
            Uri += Hex[B & 15];
        }
    }
    // A supply is not written while it is read: no locking, no journal to look for.
    return Uri + "?immutable=1";
}

// Double quotes delimit the identifier, and a quote inside it is doubled: my"t becomes "my""t".
// This way any stored table name can be placed in SQL text.
std::string QuoteIdentifier(std::string_view Name)
{
    std::string Quoted = "\"";
    for (const char C : Name)
    {
        Quoted += C;
        if (C == '"')
            Quoted += '"';
    }
    return Quoted + "\"";
}

std::string ColumnText(sqlite3_stmt* Statement, int Column)
{
    // A NULL value gives a null pointer, which is returned as empty text.
    const unsigned char* Text = sqlite3_column_text(Statement, Column);
    return Text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(Text));
}

bool SameIgnoringCase(std::string_view A, std::string_view B)
{
    // Sizes are compared first because sqlite3_strnicmp stops after the given count, so a prefix
    // would otherwise match.
    return A.size() == B.size() &&
           sqlite3_strnicmp(A.data(), B.data(), static_cast<int>(A.size())) == 0;
}

// Tables of rows: features (with geometry) or attributes ("aspatial" in GDAL's older files).
bool IsRowTable(std::string_view DataType)
{
    return SameIgnoringCase(DataType, "features") || SameIgnoringCase(DataType, "attributes") ||
           SameIgnoringCase(DataType, "aspatial");
}

// A GeoPackage opened read-only with its table located. Throws ETableError naming the file.
class TGeoPackage
{
public:
    // Failing to open, an SQLite file that is no GeoPackage, or one without gpkg_contents all
    // throw ETableError. The database stays open read-only for the object's lifetime.
    explicit TGeoPackage(const std::string& FileName) : FFileName(FileName)
    {
        const std::string_view Special = SpecialFileKind(FileName);
        if (!Special.empty())
            throw ETableError(FileName + ": " + std::string(Special) + ", not a GeoPackage");
        std::error_code Error;
        // The error_code overload does not throw.
        if (std::filesystem::is_directory(FileName, Error))
            throw ETableError(FileName + ": a folder, not a GeoPackage");
        sqlite3* Raw = nullptr;
        // SQLITE_OPEN_URI makes SQLite read the "file:" URI together with its query parameter.
        const int Status = sqlite3_open_v2(FileUri(FileName).c_str(), &Raw,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // The handle is owned before the status is checked. sqlite3_open_v2 can return a handle
        // even on failure; its message is read before the deleter closes it.
        FDatabase.reset(Raw);
        if (Status != SQLITE_OK)
            throw ETableError(FileName + ": cannot open the GeoPackage: " +
                              (Raw != nullptr ? sqlite3_errmsg(Raw) : sqlite3_errstr(Status)));
        CheckGeoPackage();
    }

    sqlite3* Database() const { return FDatabase.get(); }

    // Prepares Sql; a failure is reported as Context + ": " + What + SQLite's message.
    TStatement Prepare(const std::string& Sql, const std::string& Context,
                       std::string_view What) const
    {
        sqlite3_stmt* Raw = nullptr;
        const int Status = sqlite3_prepare_v2(FDatabase.get(), Sql.c_str(),
                                              static_cast<int>(Sql.size()), &Raw, nullptr);
        // The statement is wrapped before the check so that it is finalized on every path. What
        // ends in ": ", as in "not a GeoPackage: ".
        TStatement Statement(Raw);
        if (Status != SQLITE_OK)
            throw ETableError(Context + ": " + std::string(What) + sqlite3_errmsg(FDatabase.get()));
        return Statement;
    }
    // Steps a statement of the set-up queries: true with a row, false when done.
    bool Step(sqlite3_stmt* Statement, const std::string& Context, std::string_view What) const
    {
        // Any status other than a row or done throws with SQLite's message.
        const int Status = sqlite3_step(Statement);
        if (Status == SQLITE_ROW)
            return true;
        if (Status == SQLITE_DONE)
            return false;
        throw ETableError(Context + ": " + std::string(What) + sqlite3_errmsg(FDatabase.get()));
    }

    // The table's entry in gpkg_contents: its name as stored and its data type, or false.
    bool FindTable(const std::string& TableName, std::string& StoredName,
                   std::string& DataType) const
    {
        // NOCASE lets "Roads" find "roads", and the stored spelling is returned for the SQL built
        // later. Only the first matching row is used. A database without gpkg_contents fails to
        // prepare here and is reported as not a GeoPackage.
        const TStatement Query = Prepare("SELECT table_name, data_type FROM gpkg_contents "
                                         "WHERE table_name = ?1 COLLATE NOCASE",
                                         FFileName, "not a GeoPackage: ");
        // SQLITE_TRANSIENT makes SQLite copy the text when it is bound.
        sqlite3_bind_text(Query.get(), 1, TableName.data(), static_cast<int>(TableName.size()),
                          SQLITE_TRANSIENT);
        if (!Step(Query.get(), FFileName, "not a GeoPackage: "))
            return false;
        StoredName = ColumnText(Query.get(), 0);
        DataType = ColumnText(Query.get(), 1);
        return true;
    }

private:
    void CheckGeoPackage() const
    {
        // The first read of the file: a file that is no SQLite database fails here.
        const TStatement Id = Prepare("PRAGMA application_id", FFileName, "not a GeoPackage: ");
        if (!Step(Id.get(), FFileName, "not a GeoPackage: "))
            throw ETableError(FFileName + ": not a GeoPackage: no application id");
        const std::int64_t Application = sqlite3_column_int64(Id.get(), 0);
        // 0 is tolerated: older writers leave it unset but create the GeoPackage tables.
        if (Application != 0 &&
            std::ranges::find(ApplicationIds, Application) == std::end(ApplicationIds))
        {
            // The id is printed in lower-case hex: an id of 305419896 gives "0x12345678".
            std::array<char, 16> Digits{};
            const auto Result =
                std::to_chars(Digits.data(), Digits.data() + Digits.size(), Application, 16);
            throw ETableError(FFileName +
                              ": not a GeoPackage: an SQLite database of application "
                              "id 0x" +
                              std::string(Digits.data(), Result.ptr));
        }
        // Either a table or a view named gpkg_contents is accepted.
        const TStatement Contents =
            Prepare("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND "
                    "name = 'gpkg_contents'",
                    FFileName, "not a GeoPackage: ");
        if (!Step(Contents.get(), FFileName, "not a GeoPackage: "))
            throw ETableError(FFileName + ": not a GeoPackage: an SQLite database without a "
                                          "gpkg_contents table");
    }

    std::string FFileName;
    TDatabase FDatabase;
};

// Buffer of each column's number text: the longest a double or an int64 becomes below.
constexpr std::size_t NumberTextSize = 48;

// Shortest text that reads back as Value: plain digits for magnitudes in [1e-5, 1e15), where
// they are short; beyond that the shortest form, which may use an exponent ("1e+20").
std::size_t RenderDouble(char* Out, double Value)
{
    // For example, 0.00001 is written as "0.00001", not the shorter "1e-05", and 1e20 is written
    // as "1e+20". Zero also takes the plain form.
    const double Magnitude = std::fabs(Value);
    const bool Plain = Value == 0 || (Magnitude >= 1e-5 && Magnitude < 1e15);
    const auto Result =
        Plain ? std::to_chars(Out, Out + NumberTextSize, Value, std::chars_format::fixed)
              : std::to_chars(Out, Out + NumberTextSize, Value);
    return static_cast<std::size_t>(Result.ptr - Out);
}

// FSelect is stepped once per Next(), and the row's values are read straight from the statement.
// So Text views and the parsed geometry are valid only until the next Next(). Number values are
// rendered into FNumberText, one slot per column.
class TGeoPackageTableReader final : public TTableReader
{
public:
    TGeoPackageTableReader(const std::string& FileName, const std::string& TableName)
        : FFileName(FileName), FTableName(TableName), FPackage(FileName)
    {
        const std::string Context = FileName + ", table " + TableName;
        std::string StoredName;
        std::string DataType;
        // The table must be listed in gpkg_contents as features or attributes; a table found only
        // in sqlite_master is not accepted.
        if (!FPackage.FindTable(TableName, StoredName, DataType))
            throw ETableError(FileName + ": the GeoPackage has no table " + TableName);
        if (!IsRowTable(DataType))
            throw ETableError(Context + ": a table of data type \"" + DataType +
                              "\", not features or attributes");
        std::string GeometryName;
        // Only a features table has a geometry column; FindGeometryColumn also sets FSrsId.
        if (SameIgnoringCase(DataType, "features"))
            FindGeometryColumn(StoredName, Context, GeometryName);

        // SELECT * yields every column in the table's order, the geometry column among them, under
        // the stored name quoted.
        FSelect = FPackage.Prepare("SELECT * FROM " + QuoteIdentifier(StoredName), Context,
                                   "cannot read the table: ");
        const int Count = sqlite3_column_count(FSelect.get());
        for (int I = 0; I < Count; ++I)
        {
            const char* Name = sqlite3_column_name(FSelect.get(), I);
            // A name SQLite cannot give becomes an empty name, so the index stays aligned with the
            // result columns.
            FColumns.emplace_back(Name != nullptr ? Name : "");
        }
        // The geometry column is looked up among the result's names ignoring case. It stays -1 for
        // an attributes table or a features table with no entry.
        if (!GeometryName.empty())
            FGeometryColumn = ColumnIndex(GeometryName);
        FKeyColumn = ColumnIndex(RowKeyColumn);
        // Each column has its own slot, so the number texts of different columns of one row stay
        // valid at the same time.
        FNumberText.resize(FColumns.size() * NumberTextSize);

        std::error_code Error;
        const std::uintmax_t Size = std::filesystem::file_size(FileName, Error);
        // A size that cannot be read counts as 0, and BytesRead then stays 0 throughout.
        FSize = Error ? 0 : static_cast<std::uint64_t>(Size);
        // For the progress estimate: rows come in rowid order, so the current row's share of
        // the largest rowid is about the share of the table read. A table without rowid has
        // no estimate until its end.
        sqlite3_stmt* Raw = nullptr;
        const std::string MaxRowid = "SELECT max(rowid) FROM " + QuoteIdentifier(StoredName);
        // The rowid maximum is best effort. When max(rowid) cannot be prepared, FMaxRowid stays 0,
        // and Raw is finalized on that path too. An empty table's NULL maximum also reads as 0.
        if (sqlite3_prepare_v2(FPackage.Database(), MaxRowid.c_str(), -1, &Raw, nullptr) ==
            SQLITE_OK)
        {
            const TStatement Query(Raw);
            if (sqlite3_step(Query.get()) == SQLITE_ROW)
                FMaxRowid = sqlite3_column_int64(Query.get(), 0);
        }
        else
            sqlite3_finalize(Raw);
    }

    const std::string& FileName() const override { return FFileName; }
    const std::string& TableName() const override { return FTableName; }
    const std::vector<std::string>& Columns() const override { return FColumns; }
    int GeometryColumn() const override { return FGeometryColumn; }
    std::int32_t SrsId() const override { return FSrsId; }

    bool Next() override
    {
        // Once the statement has ended or failed, later calls return false without stepping it
        // again.
        if (FDone)
            return false;
        const int Status = sqlite3_step(FSelect.get());
        if (Status == SQLITE_ROW)
        {
            ++FRow;
            FGeometryParsed = false;
            return true;
        }
        // FDone is set before the throw, so a failed step also ends the reading. The row named is
        // the one that could not be read.
        FDone = true;
        if (Status == SQLITE_DONE)
            return false;
        throw ETableError(FFileName + ", table " + FTableName + ", row " +
                          std::to_string(FRow + 1) + ": " + sqlite3_errmsg(FPackage.Database()));
    }
    std::int64_t RowNumber() const override { return FRow; }

    bool IsNull(int Column) const override
    {
        // Before the first row and after the end, every column is NULL.
        return !HasColumn(Column) || sqlite3_column_type(FSelect.get(), Column) == SQLITE_NULL;
    }

    std::string_view Text(int Column) const override
    {
        if (!HasColumn(Column))
            return {};
        sqlite3_stmt* Row = FSelect.get();
        // A number is rendered into its column's slot on every call. Texts and blobs point into
        // SQLite's copy of the row, valid until the next step.
        switch (sqlite3_column_type(Row, Column))
        {
        case SQLITE_INTEGER:
        {
            char* Out = FNumberText.data() + static_cast<std::size_t>(Column) * NumberTextSize;
            const auto Result =
                std::to_chars(Out, Out + NumberTextSize, sqlite3_column_int64(Row, Column));
            return {Out, static_cast<std::size_t>(Result.ptr - Out)};
        }
        case SQLITE_FLOAT:
        {
            char* Out = FNumberText.data() + static_cast<std::size_t>(Column) * NumberTextSize;
            return {Out, RenderDouble(Out, sqlite3_column_double(Row, Column))};
        }
        case SQLITE_TEXT:
        {
            // The text pointer is fetched before sqlite3_column_bytes, so the byte count is that
            // of the UTF-8 text.
            const unsigned char* Text = sqlite3_column_text(Row, Column);
            return {reinterpret_cast<const char*>(Text),
                    static_cast<std::size_t>(sqlite3_column_bytes(Row, Column))};
        }
        case SQLITE_BLOB:
        {
            const void* Blob = sqlite3_column_blob(Row, Column);
            // Blob bytes are returned raw; this is how Geometry() gets the geometry blob.
            return {static_cast<const char*>(Blob),
                    static_cast<std::size_t>(sqlite3_column_bytes(Row, Column))};
        }
        default:
            return {};
        }
    }

    const TTableGeometry& Geometry() override
    {
        if (FGeometryParsed)
            return FGeometry;
        FGeometry.Clear();
        // There is nothing to parse without a geometry column or outside a row. Only a blob is
        // taken as geometry: NULL gives tgNone, and text or a number throws.
        if (FGeometryColumn >= 0 && FRow > 0 && !FDone)
        {
            const int Type = sqlite3_column_type(FSelect.get(), FGeometryColumn);
            if (Type == SQLITE_BLOB)
            {
                try
                {
                    ParseGeoPackageGeometry(Text(FGeometryColumn), FGeometry);
                }
                catch (const EGeometryError& Error)
                {
                    // Partial points are cleared and the row stays unparsed, so a second call
                    // fails the same way.
                    FGeometry.Clear();
                    throw ETableError(GeometryContext() + ": " + Error.what());
                }
            }
            else if (Type != SQLITE_NULL)
                throw ETableError(GeometryContext() + ": " +
                                  (Type == SQLITE_TEXT ? "a text" : "a number") +
                                  ", not a geometry blob");
        }
        FGeometryParsed = true;
        return FGeometry;
    }

    std::uint64_t BytesRead() const override
    {
        // After the end the whole size is reported. Otherwise, row 250 of a table whose largest
        // rowid is 1000, in a 4000000-byte file, gives 1000000. The share is capped at 1.
        if (FDone)
            return FSize;
        if (FMaxRowid <= 0)
            return 0;
        const double Share =
            std::min(1.0, static_cast<double>(FRow) / static_cast<double>(FMaxRowid));
        return static_cast<std::uint64_t>(Share * static_cast<double>(FSize));
    }
    std::uint64_t SizeHint() const override { return FSize; }

private:
    bool HasColumn(int Column) const
    {
        // Values exist only while the statement is on a row, that is, after a Next() that returned
        // true.
        return Column >= 0 && static_cast<std::size_t>(Column) < FColumns.size() && FRow > 0 &&
               !FDone;
    }

    // The geometry column and the EPSG code of its srs, from gpkg_geometry_columns and
    // gpkg_spatial_ref_sys. A features table without an entry has no geometry column.
    void FindGeometryColumn(const std::string& StoredName, const std::string& Context,
                            std::string& GeometryName)
    {
        const TStatement Columns =
            FPackage.Prepare("SELECT column_name, srs_id FROM gpkg_geometry_columns "
                             "WHERE table_name = ?1 COLLATE NOCASE",
                             Context, "cannot read gpkg_geometry_columns: ");
        sqlite3_bind_text(Columns.get(), 1, StoredName.data(), static_cast<int>(StoredName.size()),
                          SQLITE_TRANSIENT);
        // With no entry, the features table has no geometry column: GeometryColumn stays -1 and
        // SrsId stays 0.
        if (!FPackage.Step(Columns.get(), Context, "cannot read gpkg_geometry_columns: "))
            return;
        GeometryName = ColumnText(Columns.get(), 0);
        const std::int64_t Srs = sqlite3_column_int64(Columns.get(), 1);

        const TStatement Reference =
            FPackage.Prepare("SELECT organization, organization_coordsys_id "
                             "FROM gpkg_spatial_ref_sys WHERE srs_id = ?1",
                             Context, "cannot read gpkg_spatial_ref_sys: ");
        sqlite3_bind_int64(Reference.get(), 1, Srs);
        // An srs_id missing from gpkg_spatial_ref_sys throws.
        if (!FPackage.Step(Reference.get(), Context, "cannot read gpkg_spatial_ref_sys: "))
            throw ETableError(Context + ": srs_id " + std::to_string(Srs) + " of column " +
                              GeometryName + " is not defined in gpkg_spatial_ref_sys");
        const std::string Organization = ColumnText(Reference.get(), 0);
        const std::int64_t Code = sqlite3_column_int64(Reference.get(), 1);
        // An organisation of "EPSG", in any letter case, gives its code, so code 27700 becomes
        // SrsId 27700. srs_id 0 or -1 of another organisation gives 0, and anything else throws.
        if (SameIgnoringCase(Organization, "EPSG"))
            FSrsId = static_cast<std::int32_t>(Code);
        else if (Srs == 0 || Srs == -1)
            FSrsId = 0; // the GeoPackage's undefined geographic / Cartesian systems
        else
            throw ETableError(Context + ": srs_id " + std::to_string(Srs) + " of column " +
                              GeometryName + " is code " + std::to_string(Code) + " of \"" +
                              Organization + "\", not an EPSG code");
    }

    std::string GeometryContext() const
    {
        std::string Context = FFileName + ", table " + FTableName + ", row " + std::to_string(FRow);
        // The key value is added unless the key is the geometry column itself, whose value is a
        // blob. This gives messages such as "f.gpkg, table roads, row 12 (id 7), column geom".
        if (FKeyColumn >= 0 && FKeyColumn != FGeometryColumn && !IsNull(FKeyColumn))
            Context += " (" + FColumns[static_cast<std::size_t>(FKeyColumn)] + " " +
                       std::string(Text(FKeyColumn)) + ")";
        if (FGeometryColumn >= 0)
            Context += ", column " + FColumns[static_cast<std::size_t>(FGeometryColumn)];
        return Context;
    }

    std::string FFileName;
    std::string FTableName;
    TGeoPackage FPackage;
    TStatement FSelect;
    std::vector<std::string> FColumns;
    int FGeometryColumn = -1;
    int FKeyColumn = -1;
    std::int32_t FSrsId = 0;
    std::int64_t FRow = 0;
    bool FDone = false;
    std::int64_t FMaxRowid = 0;
    std::uint64_t FSize = 0;
    mutable std::vector<char> FNumberText; // NumberTextSize bytes per column
    TTableGeometry FGeometry;
    bool FGeometryParsed = false;
};
} // namespace

// Geometry is cleared first, so every return without points leaves tgNone, except the extended
// case, which becomes tgOther.
void ParseGeoPackageGeometry(std::string_view Blob, TTableGeometry& Geometry)
{
    Geometry.Clear();
    TBlobCursor In(Blob);
    // These 8 bytes are the magic, the version, the flags and the srs_id, so the Skip(4) below
    // needs no check of its own.
    In.Need(8, "header");
    // || evaluates left to right, so the two magic bytes are read and checked in order.
    if (In.Byte() != 'G' || In.Byte() != 'P')
        throw EGeometryError("not a GeoPackage geometry blob (no \"GP\" at its start)");
    const std::uint8_t Version = In.Byte();
    // The stored byte is the version minus one: 0 means version 1, and a stored 1 is reported as
    // version 2.
    if (Version != 0)
        throw EGeometryError("GeoPackage geometry blob of version " + std::to_string(Version + 1) +
                             ", not 1");
    const std::uint8_t Flags = In.Byte();
    // An extended blob's body is not plain WKB, so it is not read at all.
    if ((Flags & 0x20) != 0)
    {
        Geometry.Kind = TTableGeometry::tgOther;
        Geometry.OtherType = "extended GeoPackage geometry";
        return;
    }
    // The indicator is bits 1 to 3: flags 0x03 give indicator 1, a 32-byte xy envelope, and
    // indicators 5 to 7 are invalid. The byte-order bit is not needed, because the srs_id and the
    // envelope are skipped and the WKB states its own order.
    const unsigned Envelope = (Flags >> 1) & 7u;
    if (Envelope >= EnvelopeBytes.size())
        throw EGeometryError("GeoPackage geometry blob with the invalid envelope indicator " +
                             std::to_string(Envelope));
    In.Skip(4); // srs_id: the table's, from gpkg_geometry_columns
    In.Need(EnvelopeBytes[Envelope], "envelope");
    In.Skip(EnvelopeBytes[Envelope]);
    // An empty geometry stops after the header and stays tgNone.
    if ((Flags & 0x10) != 0)
        return; // empty
    ReadWkb(In, Geometry);
}

std::unique_ptr<TTableReader> OpenGeoPackageTable(const std::string& FileName,
                                                  const std::string& TableName)
{
    return std::make_unique<TGeoPackageTableReader>(FileName, TableName);
}

bool GeoPackageHasTable(const std::string& FileName, const std::string& TableName)
{
    // Every ETableError means false, whether it comes from opening, from the GeoPackage check or
    // from the lookup. The database closes when Package leaves scope.
    try
    {
        const TGeoPackage Package(FileName);
        std::string StoredName;
        std::string DataType;
        return Package.FindTable(TableName, StoredName, DataType) && IsRowTable(DataType);
    }
    catch (const ETableError&)
    {
        return false;
    }
}
} // namespace hexmoor
