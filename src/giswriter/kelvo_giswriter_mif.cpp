// SPDX-License-Identifier: MIT
// The MIF/MID writers: the header with its columns and coordinate system, then each object's
// geometry and styles in the .mif and its values in the .mid.
#include "giswriter/kelvo_giswriter_mif.h"

#include "support/kelvo_charset.h"
#include "support/kelvo_functions.h"

#include <string>

namespace hexmoor
{
namespace
{
constexpr std::uint16_t UTF16CodePage = 1200;
constexpr std::uint16_t UTF8CodePage = 65001;

// MIF wants colours as the decimal value of 0xRRGGBB; they are held as 0x00BBGGRR.
std::uint32_t MifColor(std::uint32_t Color)
{
    return (Color & 0xFF00FF00u) | ((Color & 0xFFu) << 16) | ((Color >> 16) & 0xFFu);
}

const char* TypeText(TGISField Field)
{
    switch (Field)
    {
    case gfChar:
        return " Char(";
    case gfInteger:
        return " Integer";
    case gfSmallInt:
        return " Smallint";
    case gfDecimal:
        return " Decimal(";
    case gfFloat:
        return " Float";
    case gfDate:
        return " Date";
    case gfLogical:
        return " Logical";
    case gfTime:
        return " Time";
    case gfDateTime:
        return " DateTime";
    case gfInt64:
        return " LargeInt";
    }
    return " Char(";
}
} // namespace

// UTF-8 is a MapInfo character set ("CharSet \"UTF-8\"", Version 1520); UTF-16 is none.
TGISWriterMIF::TGISWriterMIF()
{
    FCodepageRule = crNoUTF16;
}

TGISWriterMIF::~TGISWriterMIF() = default;

// .mif object layout written here and in WriteSection (one line each, CR LF):
//   None                                  object without geometry (.mid line only)
//   Line x1 y1 x2 y2                      one-part polyline of exactly 2 points
//   Pline n / n points                    one-part polyline
//   Pline multiple k / k x (n / n points) polyline of k >= 2 parts
//   Region k / k x (n / n points)         region of k rings
//   Point x y                             point
// followed, unless CompactMIF, by the non-default "    Brush(...)", "    Pen(...)" or
// "    Symbol(...)" clause of the object kind.
void TGISWriterMIF::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    BeginRecord();
    TGISWriter::WriteObject(NumParts, Attrib);
    if (NumParts <= 0 || FObjectTypes == otNone)
        FOutMIF->writeln("None");
    WriteRecordValues(Attrib);
}

void TGISWriterMIF::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    if (!FOutMIF)
        BeginRecord(); // throws, saying why no file exists yet
    TGISWriter::WriteSection(Index, SegList);
    if (FObjectTypes == otNone)
        return; // a pure attribute table: the object was written as None
    FText.clear();
    const bool FirstSection = FWrittenParts == 1;
    bool PointsWritten = false;
    if (FObjectTypes == otPoint)
    {
        // A point layer object sent as a section: MIF has no other form than one point.
        if (FNumParts != 1 || SegList.Count != 1)
            throw EGISWriterError("A MIF point object must have exactly one part of one point. "
                                  "NumParts = " +
                                  std::to_string(FNumParts) +
                                  ", points = " + std::to_string(SegList.Count));
        FText += "Point ";
        AppendPoint(SegList.Pnt[0].x, SegList.Pnt[0].y);
        FText += "\r\n";
        PointsWritten = true;
    }
    else if (FirstSection && FObjectTypes == otPline && FNumParts == 1 && SegList.Count == 2)
    {
        FText += "Line ";
        AppendPoint(SegList.Pnt[0].x, SegList.Pnt[0].y);
        FText += ' ';
        AppendPoint(SegList.Pnt[1].x, SegList.Pnt[1].y);
        FText += "\r\n";
        PointsWritten = true;
    }
    else if (FirstSection && FObjectTypes == otPline)
    {
        // "Pline " is completed by the point count below.
        FText += FNumParts >= 2 ? "Pline multiple " + std::to_string(FNumParts) + "\r\n" : "Pline ";
    }
    else if (FirstSection && FObjectTypes == otRegion)
        FText += "Region " + std::to_string(FNumParts) + "\r\n";
    if (!PointsWritten)
    {
        FText += std::to_string(SegList.Count);
        FText += "\r\n";
        for (std::int32_t i = 0; i < SegList.Count; ++i)
        {
            const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
            AppendPoint(P.x, P.y);
            FText += "\r\n";
        }
    }
    if (FWrittenParts == FNumParts && !CompactMIF)
    {
        if (FObjectTypes == otRegion)
            AppendBrushClause();
        if (FObjectTypes == otPoint)
            AppendSymbolClause();
        else
            AppendPenClause();
    }
    FOutMIF->write(FText);
}

void TGISWriterMIF::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                             std::uint8_t decimals)
{
    if (Width == 255)
        Width = 254;
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    std::string Line = "  ";
    Line += FieldName;
    Line += TypeText(Field);
    if (Field == gfChar)
        Line += std::to_string(Width) + ")";
    else if (Field == gfDecimal)
        Line += std::to_string(Width) + "," + std::to_string(decimals) + ")";
    else if (Field == gfTime || Field == gfDateTime || Field == gfInt64)
        fVersion = 900;
    fields.push_back(std::move(Line));
    if (FWrittenFields == FNumFields)
        WriteHeader();
}

void TGISWriterMIF::AddLine(double X1, double Y1, double X2, double Y2, std::string_view Attrib)
{
    if (FObjectTypes != otPline)
        return;
    BeginRecord();
    FText = "Line ";
    AppendPoint(X1, Y1);
    FText += ' ';
    AppendPoint(X2, Y2);
    FText += "\r\n";
    if (!CompactMIF)
        AppendPenClause();
    FOutMIF->write(FText);
    WriteRecordValues(Attrib);
}

void TGISWriterMIF::AddLine2(const TFloatPoint& P1, const TFloatPoint& P2, std::string_view Attrib)
{
    AddLine(P1.x, P1.y, P2.x, P2.y, Attrib);
}

void TGISWriterMIF::AddPoint(double X, double Y, std::string_view Attrib)
{
    if (FObjectTypes != otPoint)
        return;
    BeginRecord();
    FText = "Point ";
    AppendPoint(X, Y);
    FText += "\r\n";
    if (!CompactMIF)
        AppendSymbolClause();
    FOutMIF->write(FText);
    WriteRecordValues(Attrib);
}

void TGISWriterMIF::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    Fopen = false;
    // Both files are released even when finishing the first one fails.
    std::unique_ptr<TTextFileWriter> Mif = std::move(FOutMIF);
    std::unique_ptr<TTextFileWriter> Mid = std::move(FOutMID);
    if (Mif)
        Mif->Close();
    if (Mid)
        Mid->Close();
}

void TGISWriterMIF::Drop()
{
    DropFiles({".mif", ".mid"});
}

void TGISWriterMIF::WriteHeader()
{
    if (FCodepage == UTF8CodePage || FCodepage == UTF16CodePage)
        fVersion = 1520;
    FOutMIF = std::make_unique<TTextFileWriter>(FileName + ".mif", FCodepage, FByteOrderMarks);
    FOutMID = std::make_unique<TTextFileWriter>(FileName + ".mid", FCodepage, FByteOrderMarks);
    FOutMIF->writeln("Version " + std::to_string(fVersion));
    const std::string Charset = CodePage2Charset(FCodepage);
    if (!Charset.empty())
        FOutMIF->writeln("CharSet \"" + Charset + "\"");
    FOutMIF->writeln("Delimiter \",\"");
    if (!CoordSys.empty() && FObjectTypes != otNone)
        FOutMIF->writeln(CoordSys);
    FOutMIF->writeln("Columns " + std::to_string(FNumFields));
    for (const std::string& Line : fields)
        FOutMIF->writeln(Line);
    FOutMIF->writeln("Data");
    fields.clear();
}

void TGISWriterMIF::BeginRecord() const
{
    CheckRecordAllowed();
    if (!FOutMIF)
        throw EGISWriterError("A MIF/MID layer needs at least one field before its first record");
}

void TGISWriterMIF::WriteRecordValues(std::string_view Attrib)
{
    // A Char width counts bytes: in UTF-8 a text longer than its field is cut here, at a
    // character boundary, rather than by the reader in the middle of a character. Only a line
    // with a byte from 0x80 up can hold such a text.
    if (FCodepage == UTF8CodePage && !IsASCIIText(Attrib) && FitTextsToWidths(Attrib))
        Attrib = FFitted;
    FOutMID->writeln(Attrib);
    FReplacedCharacters = FOutMID->ReplacedCharacters();
    ++FWrittenRecords;
}

bool TGISWriterMIF::FitTextsToWidths(std::string_view Attrib)
{
    ParseValues(Attrib);
    bool Cut = false;
    for (std::int32_t i = 1; i <= FNumFields && !Cut; ++i)
        Cut = FFieldInfo[static_cast<std::size_t>(i)].FieldType == gfChar &&
              FSL[static_cast<std::size_t>(i - 1)].size() >
                  FFieldInfo[static_cast<std::size_t>(i)].Width;
    if (!Cut)
        return false;
    // The line again, texts quoted (quotes doubled) and cut, every other value as it came.
    FFitted.clear();
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Field = FFieldInfo[static_cast<std::size_t>(i)];
        std::string_view Value = FSL[static_cast<std::size_t>(i - 1)];
        if (i > 1)
            FFitted += ',';
        if (Field.FieldType != gfChar)
        {
            FFitted += Value;
            continue;
        }
        Value = Value.substr(0, UTF8PrefixLength(Value, Field.Width));
        FFitted += '"';
        for (const char c : Value)
        {
            if (c == '"')
                FFitted += '"';
            FFitted += c;
        }
        FFitted += '"';
    }
    return true;
}

void TGISWriterMIF::AppendPenClause()
{
    if (Pen == TMIPen{})
        return;
    FText += "    Pen(" + std::to_string(Pen.Width) + "," + std::to_string(Pen.pattern) + "," +
             std::to_string(MifColor(Pen.Color)) + ")\r\n";
}

void TGISWriterMIF::AppendBrushClause()
{
    if (Brush == TMIBrush{})
        return;
    FText += "    Brush(" + std::to_string(Brush.pattern) + "," +
             std::to_string(MifColor(Brush.fg_color)) + "," +
             std::to_string(MifColor(Brush.bg_color)) + ")\r\n";
}

void TGISWriterMIF::AppendSymbolClause()
{
    if (Symbol == TMISymbol{})
        return;
    FText += "    Symbol(" + std::to_string(Symbol.Shape) + "," +
             std::to_string(MifColor(Symbol.Color)) + "," + std::to_string(Symbol.Size) + ")\r\n";
}

void TGISWriterMIF::AppendPoint(double X, double Y)
{
    AppendFloat2Str(FText, X);
    FText += ' ';
    AppendFloat2Str(FText, Y);
}

TGISWriterMIF8::TGISWriterMIF8()
{
    ApplyCodepage(UTF8CodePage);
    FCodepageRule = crFixed;
    FByteOrderMarks = true;
}
} // namespace hexmoor
