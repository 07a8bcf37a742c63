// SPDX-License-Identifier: MIT
// The MapInfo TAB writers' common base, and the one that writes through the mitab C API.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "giswriter/mitab_api.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
struct TMitabLibrary;

// Colours go to the MapInfo libraries as 0xRRGGBB; the style records hold 0x00BBGGRR.
constexpr std::uint32_t MapInfoRGB(std::uint32_t Color)
{
    return (Color & 0xFFu) << 16 | (Color & 0xFF00u) | (Color >> 16 & 0xFFu);
}

// Field type codes passed to the three libraries; mitab has none for gfInt64 (0).
struct TTabFieldCodes
{
    int mitab;
    int MFAL;
    int EFAL;
};
TTabFieldCodes TabFieldCodes(TGISField Field);

// A MapInfo TAB table (.tab, .map, .dat, .id) written by one of the outside MapInfo libraries;
// the subclasses hand fields, values, geometry and styles to their library.
class TGISWriterTAB : public TGISWriter
{
public:
    TGISWriterTAB();

    // Close, then delete FileName + ".tab", ".map", ".dat" and ".id".
    void Drop() override;

    // The extended (NativeX) table kind, which has no 2 GB limit.
    void SetnativeX(bool Value) { fnativeX = Value; }

protected:
    // After every completed feature: once WrittenRecords reaches NextFileCheck, measures the
    // .map, .id and .dat files; the largest decides FileIsFull and when to measure next. A read
    // of FileIsFull before the first measurement puts that measurement off until record 10000.
    void CheckFileSize();
    // Text in the layer's code page (8-bit), as the libraries take it; counts the characters
    // replaced (ReplacedCharacters).
    std::string Encode(std::string_view Text);

    bool fnativeX = false;
    std::int32_t NextFileCheck = -1; // record count at which the files are next measured
    // The record count of the next measurement as it stands now: -1 (every record) until the
    // first one, 10000 once FileIsFull was read before it.
    std::int32_t NextFileCheckDue() const
    {
        return NextFileCheck == -1 && FFileIsFullRead ? 10000 : NextFileCheck;
    }
};

// TAB through the mitab C API (mitab_api.h), loaded at run time.
class TGISWriterMITAB final : public TGISWriterTAB
{
public:
    TGISWriterMITAB(); // on the library loaded at start-up (MitabLibrary())
    // On the given entry points, which must outlive the writer.
    explicit TGISWriterMITAB(const TMitabLibrary& Library);
    ~TGISWriterMITAB() override; // closes a table left open, best effort

    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override;
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override;
    // Int64 fields are refused; width 255 becomes 254.
    void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                  std::uint8_t decimals) override;
    // A region of more than 122500 parts is refused.
    void AddObject(std::int32_t NumParts, bool multiPolygon, std::string_view Attrib) override;
    void AddPoint(double X, double Y, std::string_view Attrib) override;
    void Close() override;
    // Creates the table; throws when the library cannot.
    void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes) override;

    // Most parts a region may have.
    static constexpr std::int32_t MaxRegionParts = 122500;

private:
    // Writes and releases the current feature, then checks the file sizes.
    void FinishFeature();
    // Throws EGISWriterError: What, the system's reason when SystemError is one of a failed write
    // (a full disk, a size limit, ...), and the library's last error text.
    [[noreturn]] void RaiseLibraryError(const std::string& What, int SystemError = 0) const;

    const TMitabLibrary& FLib;
    mitab_feature FFH = nullptr; // the feature being built
    mitab_handle FMH = nullptr;  // the open dataset
    TDoubleArray FX, FY;         // coordinates of one section, reused
};
} // namespace hexmoor
