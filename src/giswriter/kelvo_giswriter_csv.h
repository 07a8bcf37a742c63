// SPDX-License-Identifier: MIT
// The CSV writer: a layer's values as a comma-separated table, without geometry.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <memory>

namespace hexmoor
{
// A comma-separated table: one header line of quoted field names, then every record's value
// line exactly as it was given. Geometry is never written.
class TGISWriterCSV final : public TGISWriter
{
public:
    TGISWriterCSV() = default;
    TGISWriterCSV(const TGISWriterCSV&) = delete;
    TGISWriterCSV& operator=(const TGISWriterCSV&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddLine(double X1, double Y1, double X2, double Y2, std::string_view Attrib) override;
    void AddLine2(const TFloatPoint& P1, const TFloatPoint& P2, std::string_view Attrib) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    std::unique_ptr<TTextFileWriter> FOutCSV; // owned; FileName + ".csv" in the writer's code page
};
} // namespace hexmoor
