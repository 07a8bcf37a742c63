// SPDX-License-Identifier: MIT
// What the TAB writers share (the size limit, text in the table's code page), and the writer on the
// mitab C API.
#include "giswriter/kelvo_giswriter_tab.h"

#include "giswriter/mapinfo_libraries.h"
#include "support/kelvo_charset.h"
#include "support/kelvo_functions.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace hexmoor
{
namespace
{
constexpr std::int64_t FullTableSize = 2'147'000'000;

bool IsBlank(char c)
{
    const auto Code = static_cast<unsigned char>(c);
    return Code >= 1 && Code <= 32;
}

// The numbers of a "Bounds (xmin, ymin) (xmax, ymax)" clause: the clause with "(" as "," and ")"
// as a blank, split by the comma-list rules of the value line (unquoted values end at a comma or
// a blank); values 1 to 4 are xmin, ymin, xmax, ymax. A missing or bad number reads as 0.
TFloatRect ParseBounds(std::string Clause)
{
    std::replace(Clause.begin(), Clause.end(), '(', ',');
    std::replace(Clause.begin(), Clause.end(), ')', ' ');
    std::vector<std::string_view> Values;
    const std::string_view Text = Clause;
    std::size_t i = 0;
    while (i < Text.size())
    {
        while (i < Text.size() && IsBlank(Text[i]))
            ++i;
        if (i >= Text.size())
            break;
        const std::size_t Start = i;
        while (i < Text.size() && Text[i] != ',' && !IsBlank(Text[i]))
            ++i;
        Values.push_back(Text.substr(Start, i - Start));
        while (i < Text.size() && IsBlank(Text[i]))
            ++i;
        if (i < Text.size() && Text[i] == ',')
        {
            ++i;
            if (i >= Text.size())
                Values.emplace_back();
        }
    }
    auto Number = [&Values](std::size_t Index)
    {
        double Value = 0;
        if (Index < Values.size())
        {
            const std::string_view V = Values[Index];
            if (std::from_chars(V.data(), V.data() + V.size(), Value).ec != std::errc())
                Value = 0;
        }
        return Value;
    };
    return TFloatRect{Number(1), Number(2), Number(3), Number(4)};
}

int Signed(std::uint32_t Color)
{
    return static_cast<int>(MapInfoRGB(Color));
}
} // namespace

TTabFieldCodes TabFieldCodes(TGISField Field)
{
    switch (Field)
    {
    case gfChar:
        return {TABFT_Char, 1, 1};
    case gfInteger:
        return {TABFT_Integer, 3, 3};
    case gfSmallInt:
        return {TABFT_SmallInt, 4, 4};
    case gfDecimal:
        return {TABFT_Decimal, 2, 2};
    case gfFloat:
        return {TABFT_Float, 8, 8};
    case gfDate:
        return {TABFT_Date, 5, 5};
    case gfLogical:
        return {TABFT_Logical, 6, 6};
    case gfTime:
        return {TABFT_Time, 37, 42};
    case gfDateTime:
        return {TABFT_DateTime, 38, 43};
    case gfInt64:
        return {0, 39, 40};
    }
    return {TABFT_Char, 1, 1};
}

// ---------------------------------------------------------------------------------------------
// TGISWriterTAB

TGISWriterTAB::TGISWriterTAB() = default;

void TGISWriterTAB::Drop()
{
    DropFiles({".tab", ".map", ".dat", ".id"});
}

void TGISWriterTAB::CheckFileSize()
{
    NextFileCheck = NextFileCheckDue();
    if (fnativeX || FWrittenRecords < NextFileCheck)
        return;
    // Sizes are taken whole: a file already beyond 2 GB must read as full, not as a negative
    // 32-bit size that would never be.
    const std::int64_t Largest =
        std::max({FileSize64(FileName + ".map"), FileSize64(FileName + ".id"),
                  FileSize64(FileName + ".dat")});
    fFileIsFull = Largest > FullTableSize;
    if (Largest <= 0)
    {
        NextFileCheck = FWrittenRecords + 1; // nothing measurable yet: look again next time
        return;
    }
    // Measure again about when the largest file could have reached half of the limit more.
    const double Next = FWrittenRecords * 0.5 + 1.0735E9 / static_cast<double>(Largest) *
                                                    static_cast<double>(FWrittenRecords);
    NextFileCheck = static_cast<std::int32_t>(
        std::min(std::trunc(Next), static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

std::string TGISWriterTAB::Encode(std::string_view Text)
{
    if (!FEncoding)
        return std::string(Text);
    std::string Bytes;
    FReplacedCharacters += static_cast<std::int64_t>(FEncoding->AppendBytes(Text, Bytes));
    return Bytes;
}

// ---------------------------------------------------------------------------------------------
// TGISWriterMITAB

// UTF-8 is a MapInfo character set too; whether the module can write it, it says when asked.
TGISWriterMITAB::TGISWriterMITAB() : FLib(MitabLibrary())
{
    FCodepageRule = crNoUTF16;
}

TGISWriterMITAB::TGISWriterMITAB(const TMitabLibrary& Library) : FLib(Library)
{
    FCodepageRule = crNoUTF16;
}

TGISWriterMITAB::~TGISWriterMITAB()
{
    try
    {
        if (FFH != nullptr)
            FLib.destroy_feature(FFH);
        if (FMH != nullptr)
            FLib.close(FMH);
    }
    catch (...)
    {
    }
}

namespace
{
// The library says that a write failed but not why; errno, left by its failed write, does. Only
// the reasons a write fails for are taken: any other errno may come from an unrelated call.
bool IsWriteFailure(int SystemError)
{
    switch (SystemError)
    {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
    case EROFS:
    case EIO:
        return true;
    default:
        return false;
    }
}
} // namespace

void TGISWriterMITAB::RaiseLibraryError(const std::string& What, int SystemError) const
{
    const std::string Reason = FLib.LastError();
    if (IsWriteFailure(SystemError))
        throw EGISWriterError(What + ". " + std::strerror(SystemError) +
                              (Reason.empty() ? std::string() : " (" + Reason + ")"));
    throw EGISWriterError(Reason.empty() ? What : What + ": " + Reason);
}

void TGISWriterMITAB::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    if (FLib.create == nullptr)
    {
        Fopen = false; // no usable library: the writer accepts calls and writes nothing
        return;
    }
    const std::string TableFile = FileName + ".tab"; // file names are UTF-8 bytes here
    std::string Upper = CoordSys;
    std::transform(Upper.begin(), Upper.end(), Upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    const std::size_t BoundsAt = Upper.find("BOUNDS");
    if (BoundsAt != std::string::npos)
    {
        const TFloatRect Box = ParseBounds(CoordSys.substr(BoundsAt));
        FMH = FLib.create(TableFile.c_str(), "tab", Encode(CoordSys.substr(0, BoundsAt)).c_str(),
                          Box.ymax, Box.ymin, Box.xmax, Box.xmin);
    }
    else
        FMH = FLib.create(TableFile.c_str(), "tab", Encode(CoordSys).c_str(), 0, 0, 0, 0);
    if (FMH == nullptr)
    {
        // A table that cannot be created is a failure of the run, not an empty success.
        Fopen = false;
        RaiseLibraryError("Cannot create the MapInfo table \"" + TableFile + "\"");
    }
    // A character set the module cannot write would leave texts in bytes the table does not
    // declare: refuse it before any record.
    const std::string Charset = CodePage2Charset(FCodepage);
    if (FLib.set_charset(FMH, Charset.c_str()) == 0)
        RaiseLibraryError("The MapInfo module cannot write \"" + TableFile +
                          "\" in the character set " + Charset);
}

void TGISWriterMITAB::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                               std::uint8_t decimals)
{
    if (Field == gfInt64)
        throw EGISWriterError("Int64 are not supported for MITAB format");
    if (Width == 255)
        Width = 254;
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    if (FMH == nullptr)
        return;
    if (FLib.add_field(FMH, Encode(FieldName).c_str(), TabFieldCodes(Field).mitab, Width, decimals,
                       0, 0) < 0)
        RaiseLibraryError("Cannot add the field \"" + std::string(FieldName) + "\" to \"" +
                          FileName + ".tab\"");
}

void TGISWriterMITAB::AddObject(std::int32_t NumParts, bool multiPolygon, std::string_view Attrib)
{
    if (FObjectTypes == otRegion && NumParts > MaxRegionParts)
        throw EGISWriterError("No more than " + std::to_string(MaxRegionParts) + " parts");
    TGISWriter::AddObject(NumParts, multiPolygon, Attrib);
}

void TGISWriterMITAB::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    if (FMH == nullptr)
        return;
    // The values are checked before anything is created, so a bad line leaves no half record.
    ParseValues(Attrib);
    int Class = TABFC_NoGeom;
    if (NumParts > 0)
        switch (FObjectTypes)
        {
        case otPline:
            Class = TABFC_Polyline;
            break;
        case otPoint:
            Class = TABFC_Point;
            break;
        case otRegion:
            Class = TABFC_Region;
            break;
        case otNone:
            break;
        }
    ++FWrittenRecords;
    FFH = FLib.create_feature(FMH, Class);
    if (FFH == nullptr)
        RaiseLibraryError("Cannot create record " + std::to_string(FWrittenRecords) + " of \"" +
                          FileName + ".tab\"");
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        const TFieldInfo& Field = FFieldInfo[static_cast<std::size_t>(i)];
        if (Field.FieldType == gfLogical && IsTrueValue(Value))
            FLib.set_field(FFH, i - 1, "T");
        else if (Field.FieldType == gfChar && !FEncoding)
            // A width counts bytes: UTF-8 text is cut at a character boundary, not by the
            // library inside a character.
            FLib.set_field(FFH, i - 1,
                           Value.substr(0, UTF8PrefixLength(Value, Field.Width)).c_str());
        else
            FLib.set_field(FFH, i - 1, Encode(Value).c_str());
    }
    // Widths 8 to 10 are no valid MapInfo pen width (pixels end at 7, points begin at 11).
    if (Pen.Width < 8 || Pen.Width > 10)
        FLib.set_pen(FFH, Pen.Width, Pen.pattern, Signed(Pen.Color));
    if (FObjectTypes == otRegion)
        FLib.set_brush(FFH, Signed(Brush.fg_color), Signed(Brush.bg_color), Brush.pattern, 1);
    if (NumParts == 0)
        FinishFeature();
}

void TGISWriterMITAB::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    if (FFH == nullptr)
        return;
    const auto Count = static_cast<std::size_t>(SegList.Count);
    FX.resize(Count);
    FY.resize(Count);
    for (std::size_t i = 0; i < Count; ++i)
    {
        FX[i] = SegList.Pnt[i].x;
        FY[i] = SegList.Pnt[i].y;
    }
    // On regions a negative part number opens a further polygon of a multi-polygon.
    const int Part = Index < 0 && FObjectTypes == otRegion ? 1 - FWrittenParts : FWrittenParts - 1;
    FLib.set_points(FFH, Part, SegList.Count, FX.data(), FY.data());
    if (FWrittenParts == FNumParts)
        FinishFeature();
}

void TGISWriterMITAB::AddPoint(double X, double Y, std::string_view Attrib)
{
    if (FObjectTypes != otPoint)
        return;
    CheckRecordAllowed();
    WriteObject(1, Attrib);
    FWrittenParts = FNumParts; // the point is the object's one part
    if (FFH == nullptr)
        return;
    FLib.set_points(FFH, 0, 1, &X, &Y);
    FLib.set_symbol(FFH, Symbol.Shape, Symbol.Size, Signed(Symbol.Color));
    FinishFeature();
}

void TGISWriterMITAB::FinishFeature()
{
    const mitab_feature Feature = FFH;
    FFH = nullptr;
    errno = 0;
    const int Written = FLib.write_feature(FMH, Feature);
    const int SystemError = errno;
    FLib.destroy_feature(Feature);
    // A record the library could not store would be lost without a word.
    if (Written == 0)
        RaiseLibraryError("Cannot write record " + std::to_string(FWrittenRecords) + " to \"" +
                              FileName + ".tab\"",
                          SystemError);
    CheckFileSize();
}

void TGISWriterMITAB::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    Fopen = false;
    FX = TDoubleArray();
    FY = TDoubleArray();
    if (FFH != nullptr)
    {
        FLib.destroy_feature(FFH); // an object that never received all its sections
        FFH = nullptr;
    }
    if (FMH == nullptr)
        return;
    errno = 0;
    FLib.close(FMH);
    const int SystemError = errno;
    FMH = nullptr;
    if (FObjectTypes == otNone)
    {
        // A pure attribute table needs no geometry files.
        std::remove((FileName + ".map").c_str());
        std::remove((FileName + ".id").c_str());
    }
    // The last records reach the files only now: a table left unfinished is a failure.
    if (!FLib.LastError().empty())
        RaiseLibraryError("Cannot finish the MapInfo table \"" + FileName + ".tab\"", SystemError);
}
} // namespace hexmoor
