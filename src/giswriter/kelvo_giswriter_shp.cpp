// SPDX-License-Identifier: MIT
// The shapefile writer: each record written in place as its sections arrive, the headers patched
// when the layer closes.
#include "giswriter/kelvo_giswriter_shp.h"

#include "support/kelvo_functions.h"
#include "support/kelvo_textfilewriter.h"
#include "support/kelvo_types.h"

#include <algorithm>
#include <exception>
#include <string>

namespace hexmoor
{
namespace
{
constexpr std::uint32_t FileCode = 9994;
constexpr std::uint32_t Version = 1000;
constexpr std::uint32_t HeaderSize = 100;
// Offsets in the 100-byte header of both .shp and .shx that Close patches: the file length in
// 16-bit words at 24 and the layer box at 36.
constexpr std::int64_t FileLengthOffset = 24;
constexpr std::int64_t LayerBoxOffset = 36;

constexpr std::uint32_t ShapeNull = 0;
constexpr std::uint32_t ShapePoint = 1;
constexpr std::uint32_t ShapePolyLine = 3;
constexpr std::uint32_t ShapePolygon = 5;

// Offsets inside a .shp record (from the record number on).
constexpr std::uint32_t RecordHeaderSize = 8;
constexpr std::uint32_t RecordShapeTypeOffset = 8;
constexpr std::uint32_t RecordBoxOffset = 12;   // PolyLine/Polygon: the object box
constexpr std::uint32_t RecordPointOffset = 12; // Point: X, Y
constexpr std::uint32_t RecordNumPartsOffset = 44;
constexpr std::uint32_t RecordNumPointsOffset = 48;
constexpr std::uint32_t RecordPartsOffset = 52;
constexpr std::uint32_t NullContentLength = 4;
constexpr std::uint32_t PointContentLength = 20;
// 44 content bytes before the part indexes: shape type 4, object box 32, number of parts 4 and
// number of points 4.
constexpr std::uint32_t PolyContentLength = 44; // before the part indexes and points

// Writes a text file without byte order mark or line end in code page 1252.
void WriteSideFile(const std::string& Path, std::string_view Text)
{
    TTextFileWriter file(Path, 1252, false);
    file.write(Text);
    file.Close();
}
} // namespace

TGISWriterSHP::TGISWriterSHP()
{
    FCodepageRule = crNoUTF16;
}

// The most significant byte goes first, so the file code 9994 (0x270A) is written as 00 00 27 0A.
// Every other header and record number goes through the stream's own writers.
void TGISWriterSHP::WriteBigEndian(TKvStream& Stream, std::uint32_t Value)
{
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(Value >> 24), static_cast<std::uint8_t>(Value >> 16),
        static_cast<std::uint8_t>(Value >> 8), static_cast<std::uint8_t>(Value)};
    Stream.WriteBuffer(bytes, sizeof bytes);
}

// A layer without geometry, or any object type not listed, maps to the Null shape.
std::uint32_t TGISWriterSHP::ShapeType() const
{
    switch (FObjectTypes)
    {
    case otPline:
        return ShapePolyLine;
    case otRegion:
        return ShapePolygon;
    case otPoint:
        return ShapePoint;
    case otNone:
        break;
    }
    return ShapeNull;
}

void TGISWriterSHP::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriterDBF::StartHeader(NumFields, ObjectTypes);
    // A pure attribute layer gets no .prj, .cpg, .shp or .shx, and no stream is opened.
    if (FObjectTypes != otNone)
    {
        if (!PRJ.empty())
            WriteSideFile(FileName + ".prj", PRJ);
        // Readers take "UTF-8" in the .cpg; the dBase language driver byte stays 0 for it.
        if (Codepage() != 0)
            WriteSideFile(FileName + ".cpg",
                          IsUTF8CodePage(Codepage()) ? "UTF-8" : std::to_string(Codepage()));
        FOutSHP = std::make_unique<TKvBufferedStream>(
            std::make_unique<TKvFileStream>(FileName + ".shp", fmCreate));
        FOutSHX = std::make_unique<TKvBufferedStream>(
            std::make_unique<TKvFileStream>(FileName + ".shx", fmCreate));
        for (TKvStream* stream :
             {static_cast<TKvStream*>(FOutSHP.get()), static_cast<TKvStream*>(FOutSHX.get())})
        {
            WriteBigEndian(*stream, FileCode);
            // Six zero words cover bytes 4 to 27, so the file length at 24 stays 0 until Close
            // patches it.
            for (int i = 0; i < 6; ++i)
                stream->WriteUInt32(0);
            stream->WriteUInt32(Version);
            stream->WriteUInt32(ShapeType());
            // Eight zero doubles hold the layer box (patched at Close) and the unused Z and M
            // ranges.
            for (int i = 0; i < 8; ++i)
                stream->WriteDouble(0.0);
        }
        FNumRec = 0;
        // The first record begins right after the 100-byte header.
        FSHPOffset = HeaderSize;
    }
    // Set even without geometry, so Close can tell whether StartHeader ran. Close still skips the
    // .shp work when FObjectTypes is otNone.
    FSHPopen = true;
}

void TGISWriterSHP::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriterDBF::WriteObject(NumParts, Attrib);
    if (FObjectTypes == otNone)
        return;
    // The .shx entry starts with the record's offset in words: the first record at byte 100 gives
    // 50. Its content length follows in FinishRecord.
    WriteBigEndian(*FOutSHX, FSHPOffset / 2);
    // Earlier patches leave the stream elsewhere, so each field is reached by an absolute seek
    // from FSHPOffset.
    FOutSHP->Seek(FSHPOffset, soBeginning);
    WriteBigEndian(*FOutSHP, FNumRec);
    // An object without parts is a Null shape (a negative count is taken as none).
    const std::uint32_t type = NumParts <= 0 ? ShapeNull : ShapeType();
    FOutSHP->Seek(FSHPOffset + RecordShapeTypeOffset, soBeginning);
    FOutSHP->WriteUInt32(type);
    if (type == ShapePolyLine || type == ShapePolygon)
    {
        FOutSHP->Seek(FSHPOffset + RecordNumPartsOffset, soBeginning);
        FOutSHP->WriteUInt32(static_cast<std::uint32_t>(NumParts));
        // Counts this object's points. Each part's first-point index and the next point's file
        // position are derived from it.
        FNumPoints = 0;
    }
    if (type == ShapeNull)
    {
        FContentLength = NullContentLength;
        // A Null record is complete at once: 4 content bytes plus the 8-byte header, so the next
        // record starts 12 bytes later.
        FinishRecord();
    }
    else
    {
        // The box starts inverted, so the first point sets both its minimum and its maximum.
        FXMinO = FYMinO = EmptyBox;
        FXMaxO = FYMaxO = -EmptyBox;
    }
    UpdateFileIsFull();
}

void TGISWriterSHP::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    if (FObjectTypes == otNone)
        return;
    const bool point = FObjectTypes == otPoint;
    // A Point record holds exactly one point: only the section's first one is stored.
    const std::int32_t count = point ? 1 : SegList.Count;
    // Points of the next part follow the index slots and the points already written. For example,
    // with 2 parts and a first section of 3 points, the second section starts at 52 + 8 + 48 =
    // 108.
    FOutSHP->Seek(point ? FSHPOffset + RecordPointOffset
                        : FSHPOffset + RecordPartsOffset +
                              4 * static_cast<std::uint32_t>(FNumParts) + 16 * FNumPoints,
                  soBeginning);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const TFloatPoint& p = SegList.Pnt[static_cast<std::size_t>(i)];
        FOutSHP->WriteDouble(p.x);
        FOutSHP->WriteDouble(p.y);
        FXMinO = std::min(FXMinO, p.x);
        FYMinO = std::min(FYMinO, p.y);
        FXMaxO = std::max(FXMaxO, p.x);
        FYMaxO = std::max(FYMaxO, p.y);
    }
    if (!point)
    {
        // With FWrittenParts at 1 for the first section, the slot is 48 + 4 = 52, the first part
        // index. That part then records FNumPoints before it grows.
        FOutSHP->Seek(FSHPOffset + RecordNumPointsOffset +
                          4 * static_cast<std::uint32_t>(FWrittenParts),
                      soBeginning);
        FOutSHP->WriteUInt32(FNumPoints);
        FNumPoints += static_cast<std::uint32_t>(count);
    }
    // The object's box joins the layer box only once its last announced part has arrived.
    if (FWrittenParts == FNumParts)
    {
        FXMinG = std::min(FXMinG, FXMinO);
        FYMinG = std::min(FYMinG, FYMinO);
        FXMaxG = std::max(FXMaxG, FXMaxO);
        FYMaxG = std::max(FYMaxG, FYMaxO);
        if (point)
            FContentLength = PointContentLength;
        else
        {
            FOutSHP->Seek(FSHPOffset + RecordBoxOffset, soBeginning);
            FOutSHP->WriteDouble(FXMinO);
            FOutSHP->WriteDouble(FYMinO);
            FOutSHP->WriteDouble(FXMaxO);
            FOutSHP->WriteDouble(FYMaxO);
            // For example, 1 part of 3 points gives 44 + 4 + 48 = 96 bytes, which is 48 words.
            FContentLength =
                PolyContentLength + 4 * static_cast<std::uint32_t>(FNumParts) + 16 * FNumPoints;
            FOutSHP->Seek(FSHPOffset + RecordNumPointsOffset, soBeginning);
            FOutSHP->WriteUInt32(FNumPoints);
        }
        FinishRecord();
    }
    UpdateFileIsFull();
}

// Writes the content length in words to the .shp record header and to the .shx entry, then steps
// FSHPOffset past this record.
void TGISWriterSHP::FinishRecord()
{
    FOutSHP->Seek(FSHPOffset + 4, soBeginning);
    WriteBigEndian(*FOutSHP, FContentLength / 2);
    WriteBigEndian(*FOutSHX, FContentLength / 2);
    FSHPOffset += FContentLength + RecordHeaderSize;
}

void TGISWriterSHP::UpdateFileIsFull()
{
    // The flag is only ever set here, never cleared, and either the table or the geometry file
    // reaching the limit sets it.
    if (BeyondSizeLimit(*FOutDBF) || BeyondSizeLimit(*FOutSHP))
        fFileIsFull = true;
}

void TGISWriterSHP::AddPoint(double X, double Y, std::string_view Attrib)
{
    // Points on a layer of another type are silently ignored.
    if (FObjectTypes != otPoint)
        return;
    CheckRecordAllowed();
    WriteObject(1, Attrib);
    // FPoint is a reused one-point section. Its first point carries the coordinates through
    // AddSection.
    FPoint.Pnt[0] = TFloatPoint{X, Y};
    AddSection(0, FPoint);
}

void TGISWriterSHP::Close()
{
    // The geometry files are finished even when the table fails to close; the first failure is
    // reported afterwards.
    std::exception_ptr failure;
    try
    {
        TGISWriterDBF::Close();
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    if (FObjectTypes != otNone && FSHPopen)
    {
        FSHPopen = false;
        // Moved into locals so that both streams are destroyed when this block ends, even when
        // patching throws.
        const std::unique_ptr<TKvBufferedStream> shp = std::move(FOutSHP);
        const std::unique_ptr<TKvBufferedStream> shx = std::move(FOutSHX);
        const auto finish = [this](TKvBufferedStream& stream, std::uint32_t lengthInWords)
        {
            stream.Seek(FileLengthOffset, soBeginning);
            WriteBigEndian(stream, lengthInWords);
            stream.Seek(LayerBoxOffset, soBeginning);
            stream.WriteDouble(FXMinG);
            stream.WriteDouble(FYMinG);
            stream.WriteDouble(FXMaxG);
            stream.WriteDouble(FYMaxG);
            stream.Flush();
        };
        try
        {
            finish(*shp, FSHPOffset / 2);
            // The .shx holds the header plus 8 bytes per record: 10 records give 180 bytes, or 90
            // words.
            finish(*shx, (8 * FNumRec + HeaderSize) / 2);
        }
        catch (...)
        {
            // Only the first failure is kept; a table failure from above wins over a geometry
            // failure.
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void TGISWriterSHP::Drop()
{
    // The list covers every file StartHeader may create.
    DropFiles({".dbf", ".shp", ".shx", ".prj", ".cpg"});
}
} // namespace hexmoor
