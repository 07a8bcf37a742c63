// SPDX-License-Identifier: MIT
// What the table readers share: the geometry parsers (also for their tests and the fuzz targets)
// and the column that identifies a row in messages. The parsers know nothing of files: a reader
// adds the file, table, row and column to the message of an EGeometryError when it turns it
// into an ETableError.
#pragma once

#include "support/table_reader.h"

#include <stdexcept>
#include <string_view>

namespace hexmoor
{
// A row's message names the value of this column too, when the table has it: the identifier a
// user searches the supply for.
inline constexpr std::string_view RowKeyColumn = "osid";

// A geometry that cannot be parsed; the message says what is wrong and where in the value.
class EGeometryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Well-known text: POINT, LINESTRING and MULTILINESTRING with or without Z (M values are read
// and dropped), EMPTY, an optional "SRID=n;" prefix; the dimension of a point without Z or M
// tag comes from its number of coordinates. Any other known type gives tgOther with its name.
// Keywords ignore letter case. Clears Geometry first; throws EGeometryError.
void ParseWkt(std::string_view Text, TTableGeometry& Geometry);

// A GeoPackage geometry blob: the "GP" header (version, flags, srs_id, envelope) followed by
// well-known binary, ISO (1001, 1002, 1005, ...) or extended (0x80000000 Z, 0x40000000 M,
// 0x20000000 SRID) type codes, in either byte order. Clears Geometry first; throws
// EGeometryError.
void ParseGeoPackageGeometry(std::string_view Blob, TTableGeometry& Geometry);
} // namespace hexmoor
