// SPDX-License-Identifier: MIT
// The GPX writer: points as waypoints and lines as routes, with the values as extensions.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <memory>
#include <string_view>

namespace hexmoor
{
// Namespace of the record values written as GPX extensions (prefix "kelvo4"): the maker's web
// address followed by the path /kelvo4, chosen at build time (CMake cache variable
// HEXMOOR_GPX_NAMESPACE).
std::string_view GPXExtensionNamespace();

// A GPX 1.1 file (UTF-8 with byte-order mark): points become waypoints, one-part polylines
// routes; the record's values travel as kelvo4 extensions. Regions are refused.
class TGISWriterGPX final : public TGISWriter
{
public:
    TGISWriterGPX() = default;
    TGISWriterGPX(const TGISWriterGPX&) = delete;
    TGISWriterGPX& operator=(const TGISWriterGPX&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

private:
    void WriteExtensions(std::string_view Attrib);

    std::unique_ptr<TTextFileWriter> FOutGPX; // owned; FileName + ".gpx"
};
} // namespace hexmoor
