// SPDX-License-Identifier: MIT
// The geometry types that the network and the writers share (points, point arrays, rectangles) and
// the constants of the two coordinate systems they write.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A planar or geographic coordinate. Equality is exact, bit for bit of the value: no tolerance.
struct TFloatPoint
{
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

using TFloatPointArray = std::vector<TFloatPoint>;

// Points in use are Pnt[0, Count); Pnt may be longer so that it can be reused without shrinking.
struct TFloatPointArrayEx
{
    TFloatPointArray Pnt;
    std::int32_t Count = 0;
};

// Points in use are Pnt[0, Last].
struct TFloatPointArrayEx2
{
    TFloatPointArray Pnt;
    std::int32_t Last = 0;
};

using TFloatPointArrayExArray = std::vector<TFloatPointArrayEx>;

struct TFloatRect
{
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
};

using TDoubleArray = std::vector<double>;
using TIntegerArray = std::vector<std::int32_t>;

// WGS 84: the writers' default coordinate system.
inline constexpr std::int32_t EPSG_WGS84 = 4326;
inline constexpr std::string_view CoordSysWGS84 = "CoordSys Earth Projection 1, 104";
inline constexpr std::string_view PRJ_WGS84 =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137,298.257223563]],"
    "PRIMEM[\"Greenwich\",0],UNIT[\"Degree\",0.017453292519943295]]";

// British National Grid (OSGB 1936): what the conversion writes.
inline constexpr std::int32_t EPSG_BNG = 27700;
inline constexpr std::string_view CoordSysBNG =
    "CoordSys Earth Projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, -100000 "
    "Bounds (0, -100000) (2000000, 1900000)";
// One line: the projected part and the parameters joined with nothing in between.
inline constexpr std::string_view PRJ_BNG =
    "PROJCS[\"British_National_Grid\",GEOGCS[\"GCS_OSGB_1936\",DATUM[\"D_OSGB_1936\","
    "SPHEROID[\"Airy_1830\",6377563.396,299.3249646]],PRIMEM[\"Greenwich\",0.0],"
    "UNIT[\"Degree\",0.0174532925199433]],PROJECTION[\"Transverse_Mercator\"],"
    "PARAMETER[\"False_Easting\",400000.0],PARAMETER[\"False_Northing\",-100000.0],"
    "PARAMETER[\"Central_Meridian\",-2.0],PARAMETER[\"Scale_Factor\",0.999601272],"
    "PARAMETER[\"Latitude_Of_Origin\",49.0],UNIT[\"Meter\",1.0]]";

// Earth radius in kilometres, for great-circle densification.
inline constexpr double EarthRadius = 6378.13;
// Kilometres per statute mile, for turning km/h into mph.
inline constexpr double KmPerMile = 1.609344;

// The empty bounding box marker is 1.0E38 held in single precision. A box before its first
// point holds the widened value, 9.999999680285692E37, not 1.0E38 exactly: compare against
// EmptyBox, never against the literal 1.0E38.
inline constexpr float EmptyBoxSingle = 1.0E38f;
inline constexpr double EmptyBox = static_cast<double>(EmptyBoxSingle);
} // namespace hexmoor
