// SPDX-License-Identifier: MIT
// Rows of one table of a tabular supply, streamed one at a time: a layer of a GeoPackage
// (SQLite) or a CSV file whose geometry column holds WKT. Nothing is loaded whole; the texts and
// the geometry of a row live in buffers the reader reuses, valid until the next call of Next().
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A table that cannot be read: not the expected format, a malformed row, an unreadable value.
// The message names the file, the table and, where there is one, the row and the column.
class ETableError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The geometry of the current row.
struct TTableGeometry
{
    enum TKind : std::uint8_t
    {
        tgNone = 0, // NULL or empty
        tgPoint = 1,
        tgLineString = 2,
        tgMultiLineString = 3,
        tgOther = 4 // any other geometry type; the reader names it in OtherType
    };
    TKind Kind = tgNone;
    bool HasZ = false;
    // Every point of the geometry in order; Z is empty unless HasZ.
    std::vector<double> X, Y, Z;
    // Index into X/Y/Z of the first point of each line of a multi line string (one entry, 0, for
    // a point or a line string).
    std::vector<std::uint32_t> PartStarts;
    std::string OtherType; // "POLYGON", ... when Kind is tgOther

    void Clear()
    {
        Kind = tgNone;
        HasZ = false;
        X.clear();
        Y.clear();
        Z.clear();
        PartStarts.clear();
        OtherType.clear();
    }
};

class TTableReader
{
public:
    virtual ~TTableReader() = default;
    TTableReader() = default;
    TTableReader(const TTableReader&) = delete;
    TTableReader& operator=(const TTableReader&) = delete;

    // The file's path and the table's name, for messages.
    virtual const std::string& FileName() const = 0;
    virtual const std::string& TableName() const = 0;

    // Column names in the table's order, as delivered (the geometry column among them).
    virtual const std::vector<std::string>& Columns() const = 0;
    // The index of a column (names compared ignoring ASCII letter case), or -1.
    int ColumnIndex(std::string_view Name) const;
    // The index of the geometry column, or -1 when the table has none.
    virtual int GeometryColumn() const = 0;
    // The spatial reference of the geometry column: a GeoPackage's srs_id resolved to its
    // organisation's code (EPSG), 0 when the supply does not say (CSV).
    virtual std::int32_t SrsId() const = 0;

    // Advances to the next row; false after the last one.
    virtual bool Next() = 0;
    // The 1-based number of the current data row.
    virtual std::int64_t RowNumber() const = 0;

    virtual bool IsNull(int Column) const = 0;
    // A column's value of the current row as text: numbers in their shortest exact form,
    // NULL as empty text.
    virtual std::string_view Text(int Column) const = 0;
    // The geometry column of the current row, parsed (WKT or a GeoPackage geometry blob).
    virtual const TTableGeometry& Geometry() = 0;

    // For progress: bytes of the file read so far (an estimate for GeoPackage) and its size.
    virtual std::uint64_t BytesRead() const = 0;
    virtual std::uint64_t SizeHint() const = 0;
};

// Opens the layer or attribute table TableName of a GeoPackage. Throws ETableError when the file
// is no GeoPackage, holds no such table, or gives the table an srs that is no EPSG code.
std::unique_ptr<TTableReader> OpenGeoPackageTable(const std::string& FileName,
                                                  const std::string& TableName);
// Whether a GeoPackage holds a table of that name (false when it is no readable GeoPackage).
bool GeoPackageHasTable(const std::string& FileName, const std::string& TableName);

// Opens a CSV file with a header row (comma separated; a field holding a comma, a quote or a
// line break is double-quoted, a quote inside doubled; an empty field is NULL, a quoted empty
// field "" an empty text; an optional UTF-8 byte order mark is skipped). Its geometry
// column is the one named GeometryColumnName, holding WKT. TableName is for messages.
std::unique_ptr<TTableReader> OpenCsvTable(const std::string& FileName,
                                           const std::string& TableName,
                                           std::string_view GeometryColumnName = "geometry");
} // namespace hexmoor
