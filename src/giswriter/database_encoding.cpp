// SPDX-License-Identifier: MIT
// The WKB parts appended byte by byte, their hex text for COPY, and the column type of each field
// type in SQLite's and PostgreSQL's names.
#include "giswriter/database_encoding.h"

namespace hexmoor
{
namespace
{
// Room for Size more bytes at the end of Out.
std::uint8_t* Extend(std::vector<std::uint8_t>& Out, std::size_t Size)
{
    // The returned pointer is only valid until Out grows again, so each caller fills its bytes
    // before the next Extend.
    const std::size_t At = Out.size();
    Out.resize(At + Size);
    return Out.data() + At;
}
} // namespace

void AppendWkbHeader(std::vector<std::uint8_t>& Out, std::uint32_t Type,
                     std::optional<std::int32_t> Srid)
{
    // The byte-order byte and the type word take 5 bytes, and the SRID adds 4 more, giving 9.
    std::uint8_t* At = Extend(Out, Srid ? 9 : 5);
    At[0] = 1; // little-endian
    // With an SRID the type carries EwkbSridFlag, so WkbPoint with an SRID is written as
    // 0x20000001.
    PutWkbUInt32(At + 1, Srid ? Type | EwkbSridFlag : Type);
    if (Srid)
        PutWkbUInt32(At + 5, static_cast<std::uint32_t>(*Srid));
}

void AppendWkbPoint(std::vector<std::uint8_t>& Out, double X, double Y)
{
    std::uint8_t* At = Extend(Out, 16);
    PutWkbDouble(At, X);
    PutWkbDouble(At + 8, Y);
}

void AppendWkbLinePoints(std::vector<std::uint8_t>& Out, std::span<const TFloatPoint> Points,
                         const double* Heights)
{
    // Each point takes two doubles, or three when heights are given.
    const std::size_t PointSize = Heights != nullptr ? 24 : 16;
    // One resize covers the count word and all points, so the loop only writes into room already
    // made.
    std::uint8_t* At = Extend(Out, 4 + Points.size() * PointSize);
    PutWkbUInt32(At, static_cast<std::uint32_t>(Points.size()));
    At += 4;
    for (std::size_t i = 0; i < Points.size(); ++i, At += PointSize)
    {
        PutWkbDouble(At, Points[i].x);
        PutWkbDouble(At + 8, Points[i].y);
        if (Heights != nullptr)
            PutWkbDouble(At + 16, Heights[i]);
    }
}

void AppendHex(std::string& Out, std::span<const std::uint8_t> Bytes)
{
    // Upper-case digits with the high nibble first, so byte 0x3A becomes "3A".
    static constexpr char Digits[] = "0123456789ABCDEF";
    const std::size_t At = Out.size();
    Out.resize(At + 2 * Bytes.size());
    char* Text = Out.data() + At;
    for (const std::uint8_t Byte : Bytes)
    {
        *Text++ = Digits[Byte >> 4];
        *Text++ = Digits[Byte & 15];
    }
}

std::string SqlColumnType(TSqlDialect Dialect, TGISField Field, std::uint8_t Width,
                          std::uint8_t Decimals)
{
    const bool Pg = Dialect == TSqlDialect::PostgreSQL;
    switch (Field)
    {
    case gfChar:
        if (Pg)
            return "text";
        // Width 0 gives bare TEXT; width 20 gives TEXT(20).
        return Width > 0 ? "TEXT(" + std::to_string(Width) + ")" : "TEXT";
    case gfInteger:
        return Pg ? "integer" : "INTEGER";
    case gfSmallInt:
        return Pg ? "smallint" : "SMALLINT";
    case gfInt64:
        // SQLite's INTEGER already holds 64-bit values.
        return Pg ? "bigint" : "INTEGER";
    case gfDecimal:
        if (Decimals > 0)
            return Pg ? "numeric" : "REAL";
        // Without decimals, a width of up to 9 digits stays below 2^31 and fits integer; a wider
        // one needs bigint.
        if (Pg)
            return Width <= 9 ? "integer" : "bigint";
        return "INTEGER";
    case gfFloat:
        return Pg ? "double precision" : "REAL";
    case gfDate:
        return Pg ? "date" : "DATE";
    case gfLogical:
        return Pg ? "boolean" : "BOOLEAN";
    case gfTime:
        // SQLite has no time type: a text.
        return Pg ? "time" : "TEXT(12)";
    case gfDateTime:
        return Pg ? "timestamp" : "DATETIME";
    }
    // Reached only for a Field value outside the cases above.
    return Pg ? "text" : "TEXT";
}
} // namespace hexmoor
