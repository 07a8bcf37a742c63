// SPDX-License-Identifier: MIT
// What the two database outputs (a GeoPackage, a PostGIS table) share: geometry as well-known
// binary (WKB) and the SQL type of a layer field.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_types.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hexmoor
{
// ISO WKB geometry types; + WkbZ for the variant with heights.
inline constexpr std::uint32_t WkbPoint = 1;
inline constexpr std::uint32_t WkbLineString = 2;
inline constexpr std::uint32_t WkbZ = 1000;
// PostGIS's extended WKB: an SRID follows the type.
inline constexpr std::uint32_t EwkbSridFlag = 0x20000000;

// A little-endian word at At: WKB's byte order, also that of the GeoPackage's geometry header.
inline void PutWkbUInt32(std::uint8_t* At, std::uint32_t Value)
{
    for (int i = 0; i < 4; ++i)
        At[i] = static_cast<std::uint8_t>(Value >> (8 * i));
}
inline void PutWkbDouble(std::uint8_t* At, double Value)
{
    const auto Bits = std::bit_cast<std::uint64_t>(Value);
    for (int i = 0; i < 8; ++i)
        At[i] = static_cast<std::uint8_t>(Bits >> (8 * i));
}

// WKB as written here, always little-endian:
//   0  byte order: 1
//   1  type (uint32), with EwkbSridFlag when an SRID follows
//  [5  SRID (uint32)]
//   .. a point: x y (doubles); a line string: point count (uint32), then x y [z] per point
// Each call appends its part to Out.
void AppendWkbHeader(std::vector<std::uint8_t>& Out, std::uint32_t Type,
                     std::optional<std::int32_t> Srid = std::nullopt);
void AppendWkbPoint(std::vector<std::uint8_t>& Out, double X, double Y);
// Heights (optional) holds one height per point: the line string is then one of WkbZ.
void AppendWkbLinePoints(std::vector<std::uint8_t>& Out, std::span<const TFloatPoint> Points,
                         const double* Heights = nullptr);
// Bytes as upper-case hex digits, two per byte: how PostGIS reads geometry from COPY text.
void AppendHex(std::string& Out, std::span<const std::uint8_t> Bytes);

// The databases whose column types SqlColumnType names.
enum class TSqlDialect : std::uint8_t
{
    GeoPackage = 0, // SQLite with the GeoPackage's type names
    PostgreSQL = 1
};

// The column type of a layer field of type Field (Width and Decimals as declared) in Dialect.
std::string SqlColumnType(TSqlDialect Dialect, TGISField Field, std::uint8_t Width,
                          std::uint8_t Decimals);
} // namespace hexmoor
