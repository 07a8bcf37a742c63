// SPDX-License-Identifier: MIT
// The writer of one GIS layer, whatever its format: the formats, the field and object types, the
// style records, and TGISWriter with its calling protocol.
#pragma once

#include "support/kelvo_types.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Output formats of the writer library; the ordinal is stored and compared.
enum TGISFormat : std::uint8_t
{
    gfMIF = 0,
    gfDBF = 1,
    gfSHP = 2,
    gfCSV = 3,
    gfArray = 4,
    gfMITAB = 5,
    gfGML2 = 6,
    gfKML2 = 7,
    gfGeoJSON = 8,
    gfMFAL = 9,
    gfMIF8 = 10,
    gfEFAL = 11,
    gfEFALx = 12,
    gfGPX = 13,
    gfGPKG = 14
};
static_assert(gfGPKG == 14, "TGISFormat ordinals are stored");

// Column types of a layer.
enum TGISField : std::uint8_t
{
    gfChar = 0,
    gfInteger = 1,
    gfSmallInt = 2,
    gfDecimal = 3,
    gfFloat = 4,
    gfDate = 5,
    gfLogical = 6,
    gfTime = 7,
    gfDateTime = 8,
    gfInt64 = 9
};
static_assert(gfInt64 == 9, "TGISField ordinals are stored");

// The one kind of object a layer holds; otNone is a pure attribute table.
enum TObjectTypes : std::uint8_t
{
    otPline = 0,
    otRegion = 1,
    otPoint = 2,
    otNone = 3
};
static_assert(otNone == 3, "TObjectTypes ordinals are stored");

// Failures of the writer protocol (value count, ring checks, empty sections...).
class EGISWriterError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct TFieldInfo
{
    TGISField FieldType = gfChar;
    std::uint8_t Width = 0;
    std::uint8_t decimals = 0;
    std::string Name; // UTF-8
};
// NumFields + 1 entries: entry 0 stays empty, field i (1-based, declaration order) is entry i.
using TFieldInfoArray = std::vector<TFieldInfo>;

// Style records of the MapInfo formats. Colours are 0x00BBGGRR (red in the low byte).
struct TMIPen
{
    std::int32_t Width = 1;
    std::int32_t pattern = 2;
    std::uint32_t Color = 0;
    bool operator==(const TMIPen&) const = default;
};

struct TMIBrush
{
    std::int32_t pattern = 2;
    std::uint32_t fg_color = 0xFFFFFF;
    std::uint32_t bg_color = 0;
    bool operator==(const TMIBrush&) const = default;
};

struct TMISymbol
{
    std::int32_t Shape = 33;
    std::uint32_t Color = 0;
    std::int32_t Size = 12;
    bool operator==(const TMISymbol&) const = default;
};

// Converts UTF-8 text to the bytes of one Windows code page; characters the code page cannot
// hold become its default character. Never used for 1200 or 65001.
class TCodePageEncoder
{
public:
    explicit TCodePageEncoder(std::uint16_t CodePage) : FCodePage(CodePage) {}
    std::string GetBytes(std::string_view Text) const;
    // The same, appended to Out (reuses Out's storage on hot paths); returns the number of
    // characters replaced.
    std::size_t AppendBytes(std::string_view Text, std::string& Out) const;

private:
    std::uint16_t FCodePage;
};

// Format-neutral writer of one layer: a schema, then per record one value line plus optional
// point, polyline or region geometry. Obtain one from GetGISObject only.
//
// Calling protocol: set FileName, CoordSys, epsg, PRJ (and optionally the styles, Codepage,
// CompactMIF...); StartHeader(NumFields, kind); exactly NumFields AddField calls; then per record
// AddObject(NumParts, ...) plus NumParts AddSection calls, or AddLine/AddLine2, or
// AddPoint/AddPoint2; read FileIsFull() after a record if a size limit matters; Close() or Drop().
//
// The value line (Attrib) is one MapInfo MID data line: values in field order, comma separated,
// texts in double quotes with embedded quotes doubled; numbers, dates YYYYMMDD, times hhmmssfff,
// date-times YYYYMMDDhhmmssfff and logicals unquoted. UTF-8 in memory.
class TGISWriter
{
public:
    TGISWriter();
    virtual ~TGISWriter();
    TGISWriter(const TGISWriter&) = delete;
    TGISWriter& operator=(const TGISWriter&) = delete;

    // Virtual operations in their fixed slot order; every subclass keeps it.
    virtual void BeginMergedObject(std::int32_t NumParts, std::string_view Attrib); // 0
    virtual void CollectSection(const TFloatPointArrayEx& SegList);                 // 1
    virtual void WriteObject(std::int32_t NumParts, std::string_view Attrib);       // 2
    // 3: throws on an empty section, counts the part; subclasses call it first.
    virtual void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList);
    virtual void AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                          std::uint8_t decimals);                                              // 4
    virtual void AddLine(double X1, double Y1, double X2, double Y2, std::string_view Attrib); // 5
    virtual void AddLine2(const TFloatPoint& P1, const TFloatPoint& P2,
                          std::string_view Attrib);                                            // 6
    virtual void AddObject(std::int32_t NumParts, bool multiPolygon, std::string_view Attrib); // 7
    virtual void AddPoint(double X, double Y, std::string_view Attrib) = 0;                    // 8
    virtual void Close();                                                                      // 9
    virtual void Drop();                                                                       // 10
    virtual void StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes);                // 11

    // The factory: the only TGISFormat-to-class map. A TAB format whose library is missing yields
    // a MIF/MID writer; a value that is no TGISFormat is refused with EGISWriterError.
    static std::unique_ptr<TGISWriter> GetGISObject(TGISFormat Inp);

    // The outside MapInfo libraries (defined with the TAB back-ends).
    static void EFAL_Load(const std::string& libpath);
    static bool MITAB_supported();
    static bool MFAL_supported();
    static bool EFAL_supported();

    void AddPoint2(const TFloatPoint& P, std::string_view Attrib) { AddPoint(P.x, P.y, Attrib); }
    // One part of the current object. Index is 0 for the first part; for regions a later part
    // carries its part number, negated when it is the outer ring of a further polygon of a
    // multi-polygon and positive for a hole. SegList may be densified in place.
    void AddSection(std::int32_t Index, TFloatPointArrayEx& SegList);
    // Points 0..Last of SegList, reversed when swapdirection.
    void AddSection1(std::int32_t Index, const TFloatPointArrayEx2& SegList, bool swapdirection);
    void AddSection2(std::int32_t Index, double X1, double Y1, double X2, double Y2);
    void AddSection3(std::int32_t Index, const TFloatPoint& P1, const TFloatPoint& P2);
    // Heights of the points of the next section sent through AddSection (one per point, the
    // first for its first point), or null: none. Only formats with a third dimension keep them;
    // the next AddSection clears them.
    void SetSectionHeights(const double* Heights) { FSectionHeights = Heights; }

    // Infers a column type (gfInteger or gfChar) and width (>= 1) from sample values.
    TGISField SL2GISField(const std::vector<std::string>& SL, std::int32_t& width) const;

    std::uint16_t Codepage() const { return FCodepage; }
    void SetCodepage(std::uint16_t Value);
    const TFieldInfoArray& FieldInfo() const { return FFieldInfo; }
    // True once a size limit of the format was reached; the caller should stop feeding.
    // Read after every node of a large input: kept small and inline.
    bool GetFileIsFull()
    {
        FFileIsFullRead = true;
        return fFileIsFull;
    }
    bool FileIsFull() { return GetFileIsFull(); }
    bool OptimizePLinesSections() const { return FOptimizePLinesSections; }
    void SetOptimizePLinesSections(bool Value);
    std::int32_t WrittenRecords() const { return FWrittenRecords; }
    // Characters of the texts written so far that the code page cannot hold and that were
    // written as "?" instead. Read after every record: kept inline.
    std::int64_t ReplacedCharacters() const { return FReplacedCharacters; }
    // The format this writer writes: the one asked of GetGISObject, or gfMIF where that format's
    // library is missing.
    TGISFormat Format() const { return FFormat; }

protected:
    // Which code pages the Codepage setter accepts.
    enum TCodepageRule : std::uint8_t
    {
        crNoUnicode = 0, // every code page except 1200 and 65001
        crFixed = 1,     // none: the constructor chose the code page
        crAny = 2,       // every code page
        crNoUTF16 = 3    // every code page except 1200 (UTF-8 included)
    };

    // Splits a value line into FSL; throws when the count differs from FNumFields.
    void ParseValues(std::string_view Attrib);
    // Inserts great-circle points so that no segment is longer than GreatCircleDist km.
    void DensifyGreatCircle(TFloatPointArrayEx& SegList);
    // Writes the merged object collected by CollectSection and frees the buffer's slots.
    void WriteMergedObject();
    void ApplyCodepage(std::uint16_t CodePage);
    void ExtendBounds(double x, double y);
    // Overwrites the 16-character placeholders after Tag1..Tag4 in FileName + Ext with
    // FXMinG, FYMinG, FXMaxG, FYMaxG.
    void PatchBounds(std::string_view Ext, std::string_view Tag1, std::string_view Tag2,
                     std::string_view Tag3, std::string_view Tag4);
    // Drop of a layer kept in FileName + each of Extensions: closes it, then deletes those files
    // also when closing fails (that failure is thrown afterwards). Without a file name nothing is
    // deleted.
    void DropFiles(std::initializer_list<std::string_view> Extensions);
    // Call at the start of a record, before WriteObject. Throws unless the layer is open, every
    // announced field has been declared (several formats create their files with the last
    // field) and the previous object has received all its sections.
    void CheckRecordAllowed() const;

    static bool IsTrueValue(std::string_view Value);
    static std::string MidDateToXml(std::string_view Value);     // YYYYMMDD -> YYYY-MM-DD
    static std::string MidDateTimeToXml(std::string_view Value); // -> YYYY-MM-DDThh:mm:ss.fff
    static std::string MidTimeToXml(std::string_view Value);     // hhmmssfff -> hh:mm:ss.fff

    double FXMinG = 0, FYMinG = 0, FXMaxG = 0, FYMaxG = 0; // running bounding box
    std::uint16_t FCodepage = 0;
    std::unique_ptr<TCodePageEncoder> FEncoding; // absent for 1200 and 65001
    std::string FAttrib;                         // value line of the object being merged
    TFieldInfoArray FFieldInfo;
    std::int32_t FFreeIndex = -1; // merge buffer: next free slot
    std::int32_t FFreeItems = 0;  // merge buffer: free slots left
    std::vector<std::int32_t> FIndexArray;
    TFloatPointArrayEx FLine; // 2-point scratch, reused
    std::int32_t FNumFields = 0;
    std::int32_t FNumParts = 0;
    TFloatPointArrayEx FPoint; // 1-point scratch, reused
    TObjectTypes FObjectTypes = otPline;
    std::int32_t FOptimizedParts = 0;
    bool FOptimizePLinesSections = false;
    TFloatPointArrayExArray FSegments; // merge buffer
    std::vector<std::string> FSL;      // values of the current record after ParseValues
    std::int32_t FWrittenFields = 0;
    std::int32_t FWrittenParts = 0;
    std::int32_t FWrittenRecords = 0;
    std::int64_t FReplacedCharacters = 0; // see ReplacedCharacters
    bool Fopen = false;
    bool FmultiPolygon = false;
    bool fFileIsFull = false;
    bool FFileIsFullRead = false; // the caller has read FileIsFull (TAB times its checks by it)
    TCodepageRule FCodepageRule = crNoUnicode;
    TGISFormat FFormat = gfMIF;              // set by GetGISObject
    TFloatPointArrayEx FSection1;            // scratch of AddSection1, reused
    const double* FSectionHeights = nullptr; // heights of the section being written, or null

public:
    TMIBrush Brush;
    std::string CoordSys; // MapInfo coordinate system line
    bool CompactMIF = false;
    std::int32_t epsg = 0;
    std::string FileName;       // output path without extension
    double GreatCircleDist = 0; // densification step in km; 0 = off
    TMIPen Pen;
    std::string PRJ; // ESRI projection text
    TMISymbol Symbol;
    std::int32_t BlockSize = 512;
};
} // namespace hexmoor
