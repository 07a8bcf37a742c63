// SPDX-License-Identifier: MIT
// The TAB writer on MapInfo's MFAL library.
#pragma once

#include "giswriter/kelvo_giswriter_tab.h"
#include "giswriter/mfal_api.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// TAB through MapInfo's MFAL library (mfal_api.h): the table is created with the last field;
// every record goes in as one TAB-separated value text plus one MI_OBJ.
class TGISWriterMFAL final : public TGISWriterTAB
{
public:
    TGISWriterMFAL(); // on the library loaded at start-up (MFALLibrary())
    // On the given entry points, which must outlive the writer.
    explicit TGISWriterMFAL(const TMFALLibrary& Library);
    ~TGISWriterMFAL() override; // closes a table left open, best effort

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    // Names longer than 31 bytes in code page 1252 are refused.
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

    static constexpr std::size_t MaxFieldName = 31;

    // The values of FSL joined by TAB characters; a value holding a character of code 1 to 32 or
    // a double quote is enclosed in double quotes with inner quotes doubled. UTF-8.
    static std::string TabSeparated(const std::vector<std::string>& Values);

private:
    void CreateTable();
    MI_CPEN CurrentPen() const;
    void SetPointObject(double X, double Y); // miobject := the point with the symbol
    // Inserts miobject with attrib_tab, counts the record and checks the file sizes.
    void InsertObject();

    const TMFALLibrary& FLib;
    std::string attrib_tab; // the current value text as sent (code page of the layer)
    std::int32_t FieldIndex = 0;
    std::vector<MI_ATTRDEF> Fields;
    MI_OBJ miobject{};
    std::vector<MI_POLY> mipolys;
    std::vector<std::vector<DPNT>> pointsM; // points of each part, reused
    std::int64_t TId = 0;                   // the open table; 0 = none
    std::int32_t Fpartsindex = 0;
};
} // namespace hexmoor
