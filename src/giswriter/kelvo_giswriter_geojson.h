// SPDX-License-Identifier: MIT
// The GeoJSON writer: a layer as one FeatureCollection, in a file or in memory.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
// Text sink of the GeoJSON writer: a UTF-8 file without byte-order mark, or a string buffer
// when no file name is given. Owns whichever of the two it created.
class TFlexWriter
{
public:
    explicit TFlexWriter(const std::string& filename);
    TFlexWriter(const TFlexWriter&) = delete;
    TFlexWriter& operator=(const TFlexWriter&) = delete;

    void append(std::string_view s); // no line break
    void clear();                    // empties the buffer; nothing for a file
    std::string ToString() const;    // the buffer's text; empty for a file
    // Flushes and closes the file (throws EWriteError); nothing for the buffer.
    void Close();

private:
    bool fFileStyle;                    // output goes to the file f
    std::string SB;                     // the buffer when fFileStyle is false
    std::unique_ptr<TTextFileWriter> f; // closed when the TFlexWriter is destroyed
};

// JSON string content: the short escapes for \b \t \n \f \r " / and \, \uXXXX (upper-case,
// UTF-16 code units) for every other character below 32 or above 126.
std::string JsonEscape(std::string_view Text);

// A GeoJSON FeatureCollection without any whitespace, written to FileName + ".geojson" or,
// when FileName is empty, kept in memory and published in GeoJSON() at Close.
class TGISWriterGeoJSON final : public TGISWriter
{
public:
    TGISWriterGeoJSON();
    ~TGISWriterGeoJSON() override;
    TGISWriterGeoJSON(const TGISWriterGeoJSON&) = delete;
    TGISWriterGeoJSON& operator=(const TGISWriterGeoJSON&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

    // The text of an in-memory layer once it is closed; empty for a file layer.
    const std::string& GeoJSON() const { return FGeoJSON; }

private:
    void StartFeature(std::string_view Attrib);
    void AppendTemporal(std::string& Out, TGISField FieldType, std::string_view Value);
    void AppendRing(const TFloatPointArrayEx& SegList);

    std::unique_ptr<TFlexWriter> s; // the output while the layer is open
    std::string FScratch;           // reused for one feature's text
    std::string FGeoJSON;           // the in-memory result
};
} // namespace hexmoor
