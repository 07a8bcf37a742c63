// SPDX-License-Identifier: MIT
// The KML writer: one Placemark per record.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <memory>
#include <string>

namespace hexmoor
{
// A KML 2.2 document (UTF-8 with byte-order mark): one Placemark per record, named
// "Record: n", its values in an HTML description, its geometry in a MultiGeometry.
class TGISWriterKML2 final : public TGISWriter
{
public:
    TGISWriterKML2() = default;
    TGISWriterKML2(const TGISWriterKML2&) = delete;
    TGISWriterKML2& operator=(const TGISWriterKML2&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    void WritePlacemarkName();
    void WriteDescription(std::string_view Attrib);
    void WriteCoordinates(const TFloatPointArrayEx& SegList);

    std::unique_ptr<TTextFileWriter> FOutKML; // owned; FileName + ".kml"
    bool Fprevious = false;                   // a Polygon element of the current placemark is open
    std::string FLineBuffer;                  // reused for the long coordinate and CDATA lines
};
} // namespace hexmoor
