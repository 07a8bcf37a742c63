// SPDX-License-Identifier: MIT
// The GML 2 writer: a layer as a GML feature collection with its application schema.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
// Writes a layer as a GML 2.1.2 feature collection, FileName + ".xml", with its application schema,
// FileName + ".xsd". Both are UTF-8 with a byte order mark and hold a single line: no line break is
// ever written. The feature type is named after the file (FileName without folder and extension).
// The collection's box is reserved as two coordinates of 16-character placeholders and patched in
// place at Close. Close then writes FileName + ".gfs" (UTF-8, no byte order mark), the layer as
// GDAL's GML reader takes it without guessing: the feature type, its geometry type, its reference
// system (epsg) and every field with its type, width and decimals.
class TGISWriterGML2 final : public TGISWriter
{
public:
    TGISWriterGML2() = default;
    TGISWriterGML2(const TGISWriterGML2&) = delete;
    TGISWriterGML2& operator=(const TGISWriterGML2&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override; // closing tag, flush, box patch; may throw
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    void WriteAttributes(std::string_view Attrib);
    void CloseFeature();
    void AppendCoordinate(double X, double Y);
    std::string FeatureSchema() const; // the text of FileName + ".gfs"

    std::unique_ptr<TTextFileWriter> FOutGML; // owned
    std::unique_ptr<TTextFileWriter> FOutXSD; // owned; released once the schema is complete
    bool Fprevious = false;                   // a gml:Polygon of the current object is open
    std::string FFileName2;                   // feature type name: FileName's file part
    std::string FText;                        // pieces of one feature, reused
};
} // namespace hexmoor
