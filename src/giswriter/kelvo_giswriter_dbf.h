// SPDX-License-Identifier: MIT
// The dBase writer: a layer's attribute table as a .dbf file, also the attribute half of the
// shapefile writer, with its file size limit.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
// Size above which a dBase table or a shapefile main file counts as full: 32-bit readers of these
// formats break beyond 2 GiB, so the writers stop a little short of it.
inline constexpr std::int64_t DBFMaxFileSize = 2'147'000'000;

// Test hooks that lower the size limit of the dBase and shapefile writers, so that tests reach a
// full layer without writing gigabytes. A writer takes its limit when its layer starts
// (StartHeader): the value set here when it is above 0, else the environment variable
// HEXMOOR_TEST_MAX_FILE_SIZE (a positive number of bytes; for tests of the command line), else
// the shipped DBFMaxFileSize. Never set either in production.
void SetDBFMaxFileSizeForTesting(std::int64_t Limit);
inline constexpr const char* MaxFileSizeTestVariable = "HEXMOOR_TEST_MAX_FILE_SIZE";

// Writes a layer's attribute table as a dBase III table (FileName + ".dbf"), without geometry.
// Also the attribute half of the shapefile writer.
//
// File layout (little-endian; bytes not listed are 0):
//   offset             size  content                                    written by
//   0                  1     3 (dBase III, no memo)                     StartHeader
//   1                  3     local date: year - 1900, month, day        StartHeader
//   4                  4     number of records (uint32)                 Close
//   8                  2     header length 32 * NumFields + 33 (uint16) StartHeader
//   10                 2     record length (uint16)                     last AddField
//   29                 1     language driver byte of the code page      StartHeader
//   32 * i             32    descriptor of field i (i = 1..NumFields)   AddField
//   32 * NumFields+32  1     0x0D, end of header                        StartHeader
//   then the records, each " " (not deleted) plus every field in its width; then 0x1A.
class TGISWriterDBF : public TGISWriter
{
public:
    TGISWriterDBF() = default;
    TGISWriterDBF(const TGISWriterDBF&) = delete;
    TGISWriterDBF& operator=(const TGISWriterDBF&) = delete;

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override; // writes record count and end mark; may throw
    void Drop() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

protected:
    // Appends one record for the value line. The line is split and counted before any byte is
    // written, so a bad line leaves the table as it was.
    void WriteRecord(std::string_view Attrib);
    // True when Stream's write position lies beyond the size limit.
    bool BeyondSizeLimit(TKvStream& Stream);

    std::uint32_t FNumRec = 0;
    std::unique_ptr<TKvBufferedStream> FOutDBF; // owns its file stream
    std::uint16_t FTotalWidth = 0;              // 1 (deletion flag) + widths declared so far
    std::int64_t FMaxFileSize = DBFMaxFileSize; // lower only in tests (taken at StartHeader)

private:
    // Converts Text to the table's code page into FEncoded.
    void Encode(std::string_view Text);

    std::string FRecord;  // one record's bytes, reused
    std::string FEncoded; // one encoded text, reused
};
} // namespace hexmoor
