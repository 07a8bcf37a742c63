// SPDX-License-Identifier: MIT
// The MapInfo interchange writers: a layer as a .mif and .mid pair in a chosen code page or in
// UTF-8.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_textfilewriter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// A layer as the MapInfo interchange pair: FileName + ".mif" (header and geometry) and
// FileName + ".mid" (one value line per object, in step with the .mif objects). Both are text
// in Codepage with CR LF line ends; both files are created when the last field is declared.
// Code page 65001 writes UTF-8 (Version 1520, CharSet "UTF-8") without byte order marks: the
// header names the character set, and a mark before the first value would become part of it
// for GDAL's reader.
class TGISWriterMIF : public TGISWriter
{
public:
    TGISWriterMIF();
    ~TGISWriterMIF() override;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddLine(double X1, double Y1, double X2, double Y2, std::string_view Attrib) override;
    void AddLine2(const TFloatPoint& P1, const TFloatPoint& P2, std::string_view Attrib) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    // Finishes both files; throws EWriteError when the last bytes cannot be written.
    void Close() override;
    void Drop() override;

protected:
    std::int32_t fVersion = 300;     // number on the "Version " line
    bool FByteOrderMarks = false;    // UTF-8 files start with EF BB BF (the MIF8 writer)
    std::vector<std::string> fields; // column lines, kept until the header is written
    std::unique_ptr<TTextFileWriter> FOutMIF;
    std::unique_ptr<TTextFileWriter> FOutMID;

private:
    void WriteHeader();
    // Throws unless a record may start now and both files exist.
    void BeginRecord() const;
    void WriteRecordValues(std::string_view Attrib);
    // Rebuilds Attrib into FFitted with every text cut to its field's width in bytes (at a UTF-8
    // character boundary); false, and FFitted untouched, when every text fits.
    bool FitTextsToWidths(std::string_view Attrib);
    void AppendPenClause();
    void AppendBrushClause();
    void AppendSymbolClause();
    void AppendPoint(double X, double Y); // "x y" to FText

    std::string FText;   // text of the current .mif object, reused
    std::string FFitted; // a value line with its texts cut to their widths, reused
};

// The MIF/MID pair in UTF-8 with byte order mark; the code page cannot be changed.
class TGISWriterMIF8 final : public TGISWriterMIF
{
public:
    TGISWriterMIF8();
};
} // namespace hexmoor
