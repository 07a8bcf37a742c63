// SPDX-License-Identifier: MIT
// The shapefile writer: geometry in .shp and .shx, attributes through the dBase writer, the
// projection and the code page beside them.
#pragma once

#include "giswriter/kelvo_giswriter_dbf.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace hexmoor
{
// Writes a layer as an ESRI shapefile: FileName + ".shp" (geometry), ".shx" (index), ".dbf"
// (attributes, inherited), ".prj" (the PRJ text) and ".cpg" (the code page number, or "UTF-8"
// for code page 65001: the shapefile is the one dBase file that can say it holds UTF-8). Shape
// types Null (0), Point (1), PolyLine (3) and Polygon (5), without Z or M. Each object's record is
// written in place while its sections arrive; its header fields are patched by seeking back.
//
// Header of .shp and .shx, 100 bytes (BE: big-endian; all other numbers little-endian):
//   0   4   BE 9994 (file code)
//   24  4   BE file length in 16-bit words (patched at Close)
//   28  4   1000 (version)
//   32  4   shape type of the layer
//   36  32  Xmin, Ymin, Xmax, Ymax of the layer, doubles (patched at Close)
//   68  32  0 (Z and M ranges); bytes 4 to 23 are 0 as well
// .shp record, at FSHPOffset:
//   0   4   BE record number (1-based, the table's record number)
//   4   4   BE content length in words (the record is 8 bytes longer)
//   8   4   shape type: 0 Null (content 4 bytes), 1 Point, 3 PolyLine, 5 Polygon
//   Point:              12  16          X, Y (content 20 bytes)
//   PolyLine, Polygon:  12  32          Xmin, Ymin, Xmax, Ymax of the object
//                       44  4           number of parts
//                       48  4           number of points
//                       52  4 * parts   index of the first point of each part
//                       ..  16 * points X, Y of every point (content 44 + 4 * parts + 16 * points)
// .shx record, 8 bytes per object: BE record offset in words, BE content length in words.
class TGISWriterSHP final : public TGISWriterDBF
{
public:
    TGISWriterSHP();

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override; // patches lengths and boxes, flushes; may throw
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    static void WriteBigEndian(TKvStream& Stream, std::uint32_t Value);
    std::uint32_t ShapeType() const;
    void FinishRecord();
    void UpdateFileIsFull();

    std::uint32_t FContentLength = 0;           // bytes of the record being finished
    std::uint32_t FNumPoints = 0;               // points written so far in the current object
    std::unique_ptr<TKvBufferedStream> FOutSHP; // owns its file stream
    std::unique_ptr<TKvBufferedStream> FOutSHX; // owns its file stream
    std::uint32_t FSHPOffset = 0;               // byte offset of the current .shp record
    bool FSHPopen = false;
    // Box of the current object.
    double FXMinO = 0, FYMinO = 0, FXMaxO = 0, FYMaxO = 0;
};
} // namespace hexmoor
