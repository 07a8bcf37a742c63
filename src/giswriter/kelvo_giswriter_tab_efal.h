// SPDX-License-Identifier: MIT
// The TAB writers on MapInfo's EFAL library, for the native and the extended table kinds.
#pragma once

#include "giswriter/efal_api.h"
#include "giswriter/kelvo_giswriter_tab.h"
#include "support/kelvo_io.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// The CoordSys clause as EFAL names a coordinate system: lower case, without "earth
// projection ", unit names as MapInfo unit numbers, "mapinfo:" in front, ", " as ",", cut before
// "bounds". British National Grid: "mapinfo:coordsys 8,79,7,-2,49,0.9996012717,400000,-100000 ".
std::string EFALCoordSys(std::string_view CoordSys);

// TAB through MapInfo's EFAL library (efal_api.h): one session and table per writer, one prepared
// insert statement with and one without the style column, the values in variables "@col1var"...,
// the geometry in "@objvar" as a GeoPackage binary geometry and the style in "@stylevar".
class TGISWriterEFAL : public TGISWriterTAB
{
public:
    TGISWriterEFAL(); // on the library loaded by EFAL_Load (EFALLibrary())
    // On the given entry points, which must outlive the writer.
    explicit TGISWriterEFAL(const TEFALLibrary& Library);
    ~TGISWriterEFAL() override; // closes a table left open, best effort

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

    // The insert statement with a style, built with the last field.
    const std::string& InsertStatementWithStyle() const { return InsertStringStyle; }

private:
    void CreateTable();
    // Sets "@col1var"... from the value line; throws when a setter fails.
    void SetValues(std::string_view Attrib);
    void CheckVariable(bool Done, const std::string& Name) const;
    // geo := the GeoPackage header; an envelope of placeholders unless Point.
    void BeginGeometry(bool Point);
    void AppendPoints(const TFloatPointArrayEx& SegList, bool WithCount);
    void PatchInt32(std::int64_t Position, std::int32_t Value);
    // Hands geo to "@objvar", then inserts with StyleText in "@stylevar" (none when empty).
    void InsertRecord(const std::string& StyleText);
    std::string RecordStyle() const; // empty when pen and brush are at their defaults
    std::string PointStyle() const;  // empty for the default symbol

    const TEFALLibrary& FLib;
    EFAL::EFALHANDLE Session = 0;
    EFAL::EFALHANDLE TableMetadata = 0;
    EFAL::EFALHANDLE Table = 0;
    std::u16string coord; // the EFAL coordinate system of the obj column
    std::string alias;    // the table's alias: the file-name part of FileName
    std::string InsertStringStyle;
    std::string InsertString;
    EFAL::EFALHANDLE InsertStringStyleHandle = 0;
    EFAL::EFALHANDLE InsertStringHandle = 0;
    TKvMemoryStream geo; // the geometry being built
    TFloatPoint LL, UR;  // the object's box
    std::int32_t NumberOfPolygons = 0;
    std::int32_t NumberOfRings = 0;
    std::int64_t PosNumberOfRings = -1; // position of the open polygon's ring count
    std::int64_t PosNumberOfPolygons = -1;
    std::int32_t FCreatedColumnVariables = 0; // "@col" i "var" created so far
    bool FObjectVariables = false;            // "@objvar" and "@stylevar" exist
};

// EFAL writing the extended (NativeX) table kind; any code page, UTF-8 included.
class TGISWriterEFALx final : public TGISWriterEFAL
{
public:
    TGISWriterEFALx();
    explicit TGISWriterEFALx(const TEFALLibrary& Library);
};
} // namespace hexmoor
