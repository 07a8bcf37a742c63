// SPDX-License-Identifier: MIT
// The EFAL TAB writers: the table created through EFAL, records inserted through prepared
// statements with the geometry as a GeoPackage binary geometry.
#include "giswriter/kelvo_giswriter_tab_efal.h"

#include "giswriter/mapinfo_libraries.h"
#include "support/kelvo_charset.h"
#include "support/kelvo_functions.h"

#include <charconv>
#include <filesystem>

namespace hexmoor
{
namespace
{
// GeoPackage binary geometry header (little-endian throughout):
//   0  "GP"            2 bytes
//   2  version         byte, 0
//   3  flags           byte: bit 0 little-endian, bits 1-3 envelope kind (1 = minx, maxx, miny,
//                      maxy), bit 4 empty geometry
//   4  SRS id          int32, 0
//   8  envelope        4 doubles when the flags name one
//   .. geometry        OGC well-known binary: byte order 1, uint32 type, then its parts
constexpr std::uint8_t FlagsPoint = 1;    // little-endian, no envelope
constexpr std::uint8_t FlagsEnvelope = 3; // little-endian, envelope minx, maxx, miny, maxy
constexpr std::uint8_t FlagsEmpty = 0x11; // little-endian, empty, no envelope
// Eight bytes lie before the envelope: "GP" (2), the version (1), the flags (1) and the SRS id
// (4).
constexpr std::int64_t EnvelopeOffset = 8;
// BeginGeometry writes ± this value as the envelope and starts LL at +1.0E38 and UR at -1.0E38, so
// the first point that AppendPoints sees replaces both corners.
constexpr double EnvelopePlaceholder = 1.0E38;

// These are the OGC well-known binary geometry type codes written after the byte-order byte.
constexpr std::uint32_t WkbPoint = 1;
constexpr std::uint32_t WkbLineString = 2;
constexpr std::uint32_t WkbPolygon = 3;
constexpr std::uint32_t WkbMultiLineString = 5;
constexpr std::uint32_t WkbMultiPolygon = 6;
constexpr std::uint32_t WkbGeometryCollection = 7;

// These are the type codes AddColumn gets for the geometry column "obj" and the style column
// "style".
constexpr int ColumnGeometry = 13;
constexpr int ColumnStyle = 36;

// UTF-8 to the UTF-16 text EFAL takes.
std::u16string U16(std::string_view Text)
{
    const std::string Bytes = Str2CodePage(Text, 1200); // UTF-16LE, no byte order mark
    // Each pair of bytes is read low byte first to make one char16_t, so "A" (0x41 0x00) becomes
    // u'A'; an odd trailing byte is dropped by the halving.
    std::u16string Result(Bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < Result.size(); ++i)
        Result[i] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * i]) |
                                          static_cast<unsigned char>(Bytes[2 * i + 1]) << 8);
    return Result;
}

// Each search resumes after the text just inserted, so replaced text is never scanned again; ", "
// to "," turns "a, b, c" into "a,b,c".
void ReplaceAll(std::string& Text, std::string_view From, std::string_view To)
{
    for (std::size_t At = Text.find(From); At != std::string::npos;
         At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
}

// Digits Start..Start+Count of Text as a number; 0 when missing or not digits.
int Digits(std::string_view Text, std::size_t Start, std::size_t Count)
{
    // A digit missing or not a digit anywhere in the range makes the whole field 0, not a partial
    // value; Digits("12345", 1, 3) is 234.
    int Value = 0;
    for (std::size_t i = Start; i < Start + Count; ++i)
    {
        if (i >= Text.size() || Text[i] < '0' || Text[i] > '9')
            return 0;
        Value = Value * 10 + (Text[i] - '0');
    }
    return Value;
}

// An integer or decimal value of the value line; empty or bad text reads as 0.
template <typename T> T Number(std::string_view Text)
{
    // std::from_chars accepts a leading minus but not a plus, so the plus is stripped; only the
    // error code is checked, so "12abc" reads as 12.
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    T Value{};
    if (std::from_chars(Text.data(), Text.data() + Text.size(), Value).ec != std::errc())
        Value = T{};
    return Value;
}

std::string ColumnVariable(std::int32_t i)
{
    // ColumnVariable(3) is "@col3var"; CreateTable, SetValues and Close must build the same names
    // for column i.
    return "@col" + std::to_string(i) + "var";
}
} // namespace

// The MapInfo CoordSys text becomes the "mapinfo:" form EFAL takes. For example, "Earth Projection
// 1, 104" is lowercased, loses "earth projection ", gets the prefix and loses the spaces after
// commas: "mapinfo:1,104".
std::string EFALCoordSys(std::string_view CoordSys)
{
    std::string Text(CoordSys);
    for (char& c : Text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Lowercasing first lets this match, and the later "bounds" search, find any capitalisation.
    ReplaceAll(Text, "earth projection ", "");
    // The quotes are part of each key, so "\"m\"" cannot match inside "\"mm\"" and "\"ft\"" cannot
    // match inside "\"survey ft\""; the order of the pairs therefore does not matter.
    static constexpr std::pair<std::string_view, std::string_view> Units[] = {
        {"\"mi\"", "0"},        {"\"km\"", "1"},  {"\"in\"", "2"},  {"\"ft\"", "3"},
        {"\"yd\"", "4"},        {"\"mm\"", "5"},  {"\"cm\"", "6"},  {"\"m\"", "7"},
        {"\"survey ft\"", "8"}, {"\"nmi\"", "9"}, {"\"li\"", "30"}, {"\"ch\"", "31"},
        {"\"rd\"", "32"}};
    for (const auto& [Unit, Number] : Units)
        ReplaceAll(Text, Unit, Number);
    Text.insert(0, "mapinfo:");
    ReplaceAll(Text, ", ", ",");
    // Everything from "bounds" to the end is cut off, leaving the part before it.
    if (const std::size_t Bounds = Text.find("bounds"); Bounds != std::string::npos)
        Text.erase(Bounds);
    return Text;
}

TGISWriterEFAL::TGISWriterEFAL() : TGISWriterEFAL(EFALLibrary()) {}

TGISWriterEFAL::TGISWriterEFAL(const TEFALLibrary& Library) : FLib(Library) {}

// Close may throw, and an exception must not leave a destructor, so any failure here is swallowed.
TGISWriterEFAL::~TGISWriterEFAL()
{
    try
    {
        Close();
    }
    catch (...)
    {
    }
}

TGISWriterEFALx::TGISWriterEFALx() : TGISWriterEFALx(EFALLibrary()) {}

TGISWriterEFALx::TGISWriterEFALx(const TEFALLibrary& Library) : TGISWriterEFAL(Library)
{
    // StartHeader reads this flag to choose CreateNativeXTableMetadata over
    // CreateNativeTableMetadata.
    fnativeX = true;
    FCodepageRule = crAny;
}

void TGISWriterEFAL::CheckVariable(bool Done, const std::string& Name) const
{
    if (!Done)
        throw EGISWriterError("EFAL: Failed to create variable " + Name);
}

void TGISWriterEFAL::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    // The base call runs first, so the writer's bookkeeping holds even when no library is loaded.
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    if (FLib.InitializeSession == nullptr)
    {
        // Close returns early while Fopen is false, so nothing is released that was never made.
        Fopen = false; // no usable library: the writer accepts calls and writes nothing
        return;
    }
    Session = FLib.InitializeSession(nullptr);
    // The bare file name without its directory is the table alias, and the insert statements name
    // the table by it.
    alias = std::filesystem::path(FileName).filename().string();
    const auto Create = fnativeX ? FLib.CreateNativeXTableMetadata : FLib.CreateNativeTableMetadata;
    TableMetadata =
        Create(Session, U16(alias).c_str(), U16(FileName + ".tab").c_str(), CodePage2ID(FCodepage));
    if (TableMetadata == 0)
        throw EGISWriterError("EFAL: Failed to create table metadata");
    // The block size is set in the metadata only when it exceeds 511.
    if (BlockSize > 511)
        FLib.SetMetadata(Session, TableMetadata, u"\\BlockSizeMapFile",
                         U16(std::to_string(BlockSize)).c_str());
    // A table without geometry gets neither the obj and style columns nor the two object
    // variables.
    if (FObjectTypes == otNone)
        return;
    coord = U16(EFALCoordSys(CoordSys));
    FLib.AddColumn(Session, TableMetadata, u"obj", ColumnGeometry, false, 0, 0, coord.c_str());
    FLib.AddColumn(Session, TableMetadata, u"style", ColumnStyle, false, 0, 0, u"");
    // The flag is set before either variable is made, so a throw from the second CheckVariable
    // still leaves both to be dropped at Close.
    FObjectVariables = true; // dropped at Close even when only one of them was made
    CheckVariable(FLib.CreateVariable(Session, u"@objvar"), "@objvar");
    CheckVariable(FLib.CreateVariable(Session, u"@stylevar"), "@stylevar");
}

void TGISWriterEFAL::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                              std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    // TableMetadata is 0 when no library is loaded or when the table already exists; either way
    // the field is only recorded by the base.
    if (TableMetadata == 0)
        return;
    // Only character and decimal columns get a width, and only decimal ones get decimals.
    const bool Sized = Field == gfChar || Field == gfDecimal;
    FLib.AddColumn(Session, TableMetadata, U16(FieldName).c_str(), TabFieldCodes(Field).EFAL, false,
                   Sized ? Width : 0u, Field == gfDecimal ? decimals : 0u, u"");
    // The last AddField creates the table, because the metadata must hold every column first.
    if (FWrittenFields == FNumFields)
        CreateTable();
}

void TGISWriterEFAL::CreateTable()
{
    Table = FLib.CreateTable(Session, TableMetadata);
    if (Table == 0)
        throw EGISWriterError("EFAL: Failed to create a table");
    // The metadata is freed and zeroed once the table exists, so Close does not destroy it a
    // second time.
    FLib.DestroyTableMetadata(Session, TableMetadata);
    TableMetadata = 0;
    if (!FLib.BeginWriteAccess(Session, Table))
        throw EGISWriterError("EFAL: Failed to BeginWriteAccess");
    std::string Names;
    std::string Variables;
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const std::string Variable = ColumnVariable(i);
        CheckVariable(FLib.CreateVariable(Session, U16(Variable).c_str()), Variable);
        // The count rises only after each variable is made, so Close drops exactly the ones that
        // exist even if a later one fails.
        FCreatedColumnVariables = i;
        if (i > 1)
        {
            Names += ',';
            Variables += ',';
        }
        // FFieldInfo is indexed from 1, matching the column numbers used for the variables.
        Names += FFieldInfo[static_cast<std::size_t>(i)].Name; // unquoted
        Variables += Variable;
    }
    // "insert into highways (obj,style,ID,RoadName) values (@objvar,@stylevar,@col1var,@col2var)"
    const bool Geometry = FObjectTypes != otNone;
    // Two statements are prepared, one that also sets the style; InsertRecord picks the style one
    // only when the record has non-default style text.
    InsertStringStyle = "insert into " + alias + " (" + (Geometry ? "obj,style," : "") + Names +
                        ") values (" + (Geometry ? "@objvar,@stylevar," : "") + Variables + ")";
    InsertString = "insert into " + alias + " (" + (Geometry ? "obj," : "") + Names + ") values (" +
                   (Geometry ? "@objvar," : "") + Variables + ")";
    // Each pair points at a statement text and its handle, so one loop prepares and checks both.
    for (auto [Statement, Handle] : {std::pair{&InsertStringStyle, &InsertStringStyleHandle},
                                     std::pair{&InsertString, &InsertStringHandle}})
    {
        *Handle = FLib.Prepare(Session, U16(*Statement).c_str());
        if (*Handle == 0)
            throw EGISWriterError("EFAL: Failed to prepare \"" + *Statement + "\"");
    }
}

void TGISWriterEFAL::SetValues(std::string_view Attrib)
{
    ParseValues(Attrib);
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        // FSL holds the parsed values from index 0, while FFieldInfo starts at 1.
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        const std::string Variable = ColumnVariable(i);
        const std::u16string Name = U16(Variable);
        bool Done = false;
        // The switch has no default, so a field type not listed leaves Done false and throws
        // below.
        switch (FFieldInfo[static_cast<std::size_t>(i)].FieldType)
        {
        case gfChar:
            Done = FLib.SetVariableValueString(Session, Name.c_str(), U16(Value).c_str());
            break;
        case gfInteger:
            Done = FLib.SetVariableValueInt32(Session, Name.c_str(), Number<int>(Value));
            break;
        case gfSmallInt:
            Done = FLib.SetVariableValueInt16(Session, Name.c_str(), Number<short>(Value));
            break;
        case gfInt64:
            Done = FLib.SetVariableValueInt64(Session, Name.c_str(), Number<long long>(Value));
            break;
        case gfDecimal:
        case gfFloat:
            Done = FLib.SetVariableValueDouble(Session, Name.c_str(), Number<double>(Value));
            break;
        case gfLogical:
            Done = FLib.SetVariableValueBoolean(Session, Name.c_str(), IsTrueValue(Value));
            break;
        // Dates are read as eight digits, year(4) month(2) day(2); a malformed part becomes 0.
        case gfDate:
            Done = FLib.SetVariableValueDate(
                Session, Name.c_str(),
                EFAL::EFALDATE{Digits(Value, 0, 4), Digits(Value, 4, 2), Digits(Value, 6, 2)});
            break;
        // Times are read as HHMMSS plus three fraction digits; "123045500" gives 12, 30, 45, 500.
        case gfTime:
            Done =
                FLib.SetVariableValueTime(Session, Name.c_str(),
                                          EFAL::EFALTIME{Digits(Value, 0, 2), Digits(Value, 2, 2),
                                                         Digits(Value, 4, 2), Digits(Value, 6, 3)});
            break;
        case gfDateTime:
            // Date-times are read as the date digits followed by the time digits, 17 in all.
            Done = FLib.SetVariableValueDateTime(
                Session, Name.c_str(),
                EFAL::EFALDATETIME{Digits(Value, 0, 4), Digits(Value, 4, 2), Digits(Value, 6, 2),
                                   Digits(Value, 8, 2), Digits(Value, 10, 2), Digits(Value, 12, 2),
                                   Digits(Value, 14, 3)});
            break;
        }
        if (!Done)
            throw EGISWriterError("EFAL: Failed to set variable " + Variable);
    }
}

void TGISWriterEFAL::BeginGeometry(bool Point)
{
    // The stream is emptied and rewound, so no bytes from the previous record survive.
    geo.SetSize(0);
    geo.Seek(0, soBeginning);
    geo.WriteBuffer("GP");
    geo.WriteByte(0);
    geo.WriteByte(Point ? FlagsPoint : FlagsEnvelope);
    geo.WriteInt32(0);
    // Point geometry carries no envelope; for the others, the four placeholder doubles reserve the
    // space WriteSection overwrites after the last section.
    if (!Point)
        for (const double Placeholder :
             {EnvelopePlaceholder, -EnvelopePlaceholder, EnvelopePlaceholder, -EnvelopePlaceholder})
            geo.WriteDouble(Placeholder);
    LL = TFloatPoint{EnvelopePlaceholder, EnvelopePlaceholder};
    UR = TFloatPoint{-EnvelopePlaceholder, -EnvelopePlaceholder};
}

void TGISWriterEFAL::AppendPoints(const TFloatPointArrayEx& SegList, bool WithCount)
{
    // The count is the WKB point count of one line string or ring.
    if (WithCount)
        geo.WriteUInt32(static_cast<std::uint32_t>(SegList.Count));
    for (std::int32_t i = 0; i < SegList.Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        geo.WriteDouble(P.x);
        geo.WriteDouble(P.y);
        LL.x = std::min(LL.x, P.x);
        LL.y = std::min(LL.y, P.y);
        UR.x = std::max(UR.x, P.x);
        UR.y = std::max(UR.y, P.y);
    }
}

void TGISWriterEFAL::PatchInt32(std::int64_t Position, std::int32_t Value)
{
    // The write position is restored afterwards, so appending continues at the end of the
    // geometry.
    const std::int64_t End = geo.Position();
    geo.Seek(Position, soBeginning);
    geo.WriteInt32(Value);
    geo.Seek(End, soBeginning);
}

std::string TGISWriterEFAL::RecordStyle() const
{
    const bool Region = FObjectTypes == otRegion;
    // An empty result means a default pen, plus a default brush on regions; InsertRecord then uses
    // the statement without style. A brush on a non-region is ignored.
    if (Pen == TMIPen{} && !(Region && Brush != TMIBrush{}))
        return {};
    std::string Style = "Pen (" + std::to_string(Pen.Width) + "," + std::to_string(Pen.pattern) +
                        "," + std::to_string(MapInfoRGB(Pen.Color)) + ")";
    if (Region)
        Style += " Brush (" + std::to_string(Brush.pattern) + "," +
                 std::to_string(MapInfoRGB(Brush.fg_color)) + "," +
                 std::to_string(MapInfoRGB(Brush.bg_color)) + ")";
    return Style;
}

void TGISWriterEFAL::InsertRecord(const std::string& StyleText)
{
    // Attribute-only tables have no @objvar, so the geometry is bound only when there is an obj
    // column.
    if (FObjectTypes != otNone)
        FLib.SetVariableValueGeometry(Session, u"@objvar", static_cast<unsigned long>(geo.Size()),
                                      static_cast<const char*>(geo.Memory()), coord.c_str());
    if (StyleText.empty())
        FLib.ExecuteInsert(Session, InsertStringHandle);
    else
    {
        FLib.SetVariableValueStyle(Session, u"@stylevar", U16(StyleText).c_str());
        FLib.ExecuteInsert(Session, InsertStringStyleHandle);
    }
    // The count rises before CheckFileSize, which compares it with the next measurement point.
    ++FWrittenRecords;
    CheckFileSize();
}

void TGISWriterEFAL::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    // Table is 0 when no library is loaded; the base call above still keeps the record counts.
    if (Table == 0)
        return;
    SetValues(Attrib);
    if (NumParts == 0 || FObjectTypes == otNone)
    {
        // No geometry: "@objvar" gets an empty one rather than keeping the previous record's.
        geo.SetSize(0);
        geo.Seek(0, soBeginning);
        geo.WriteBuffer("GP");
        geo.WriteByte(0);
        geo.WriteByte(FlagsEmpty);
        geo.WriteInt32(0);
        geo.WriteByte(1);
        geo.WriteUInt32(WkbGeometryCollection);
        geo.WriteUInt32(0);
        InsertRecord({});
        FWrittenParts = FNumParts; // sections of an attribute table carry nothing
        return;
    }
    // These are reset per object; -1 positions mean there is nothing to patch later.
    NumberOfPolygons = 0;
    NumberOfRings = 0;
    PosNumberOfRings = -1;
    PosNumberOfPolygons = -1;
    if (FObjectTypes == otPoint)
        return; // the section's first point becomes the geometry
    BeginGeometry(false);
    geo.WriteByte(1);
    if (FObjectTypes == otPline)
    {
        // A single-part line is one bare LineString, while several parts give a MultiLineString
        // whose members each get their own header in WriteSection.
        geo.WriteUInt32(NumParts == 1 ? WkbLineString : WkbMultiLineString);
        if (NumParts > 1)
            geo.WriteUInt32(static_cast<std::uint32_t>(NumParts));
    }
    else if (FmultiPolygon)
    {
        geo.WriteUInt32(WkbMultiPolygon);
        // The polygon count is not known until the last section, so its position is kept and 0 is
        // written for now.
        PosNumberOfPolygons = geo.Position();
        geo.WriteUInt32(0); // patched after the last section
    }
    else
    {
        geo.WriteUInt32(WkbPolygon);
        // A single polygon's ring count is known in advance: one ring per part.
        geo.WriteUInt32(static_cast<std::uint32_t>(NumParts));
    }
}

void TGISWriterEFAL::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    if (Table == 0 || FObjectTypes == otNone)
        return;
    // This relies on the base WriteSection having already counted this section in FWrittenParts.
    const bool Last = FWrittenParts == FNumParts;
    if (FObjectTypes == otPoint)
    {
        // Only the first point of the first section is used; the record is inserted when the last
        // section arrives.
        if (FWrittenParts == 1)
        {
            BeginGeometry(true);
            geo.WriteByte(1);
            geo.WriteUInt32(WkbPoint);
            geo.WriteDouble(SegList.Pnt[0].x);
            geo.WriteDouble(SegList.Pnt[0].y);
        }
        if (Last)
            InsertRecord(PointStyle());
        return;
    }
    if (FObjectTypes == otPline)
    {
        if (FNumParts > 1)
        {
            geo.WriteByte(1);
            geo.WriteUInt32(WkbLineString);
        }
    }
    else if (FmultiPolygon && (Index <= 0 || PosNumberOfRings < 0))
    {
        // A further polygon: the open one's ring count is final now.
        if (PosNumberOfRings >= 0)
            PatchInt32(PosNumberOfRings, NumberOfRings);
        geo.WriteByte(1);
        geo.WriteUInt32(WkbPolygon);
        PosNumberOfRings = geo.Position();
        geo.WriteUInt32(0);
        ++NumberOfPolygons;
        NumberOfRings = 0;
    }
    AppendPoints(SegList, true);
    // This also rises for lines and single polygons, where PosNumberOfRings stays -1 and it is
    // never patched.
    ++NumberOfRings;
    if (!Last)
        return;
    if (PosNumberOfRings >= 0)
        PatchInt32(PosNumberOfRings, NumberOfRings);
    if (PosNumberOfPolygons >= 0)
        PatchInt32(PosNumberOfPolygons, NumberOfPolygons);
    const std::int64_t End = geo.Position();
    geo.Seek(EnvelopeOffset, soBeginning);
    // The order minx, maxx, miny, maxy matches envelope kind 1 in FlagsEnvelope.
    for (const double Value : {LL.x, UR.x, LL.y, UR.y})
        geo.WriteDouble(Value);
    geo.Seek(End, soBeginning);
    InsertRecord(RecordStyle());
}

std::string TGISWriterEFAL::PointStyle() const
{
    // A default symbol yields no style text, and the point is inserted with the plain statement.
    if (Symbol == TMISymbol{})
        return {};
    return "Symbol (" + std::to_string(Symbol.Shape) + "," +
           std::to_string(MapInfoRGB(Symbol.Color)) + "," + std::to_string(Symbol.Size) +
           ",\"MapInfo Symbols\",0,0)";
}

void TGISWriterEFAL::AddPoint(double X, double Y, std::string_view Attrib)
{
    // On layers that are not point layers the call is ignored without error.
    if (FObjectTypes != otPoint)
        return;
    CheckRecordAllowed();
    TGISWriter::WriteObject(1, Attrib);
    // Marking every part written keeps the base counts consistent, since no WriteSection follows
    // for this point.
    FWrittenParts = FNumParts; // the point is the object's one part
    if (Table == 0)
        return;
    SetValues(Attrib);
    BeginGeometry(true);
    geo.WriteByte(1);
    geo.WriteUInt32(WkbPoint);
    geo.WriteDouble(X);
    geo.WriteDouble(Y);
    InsertRecord(PointStyle());
}

void TGISWriterEFAL::Close()
{
    TGISWriter::Close();
    // The early return lets the destructor's Close after an explicit Close do nothing.
    if (!Fopen)
        return;
    Fopen = false;
    if (FLib.InitializeSession == nullptr)
        return;
    // Write access is ended before the statements are disposed and the table is closed. The
    // session is destroyed last because every call here needs it.
    if (Table != 0)
        FLib.EndAccess(Session, Table);
    for (EFAL::EFALHANDLE* Statement : {&InsertStringStyleHandle, &InsertStringHandle})
        if (*Statement != 0)
        {
            FLib.DisposeStmt(Session, *Statement);
            *Statement = 0;
        }
    if (Table != 0)
        FLib.CloseTable(Session, Table);
    Table = 0;
    if (TableMetadata != 0)
        FLib.DestroyTableMetadata(Session, TableMetadata); // the table was never created
    TableMetadata = 0;
    if (FObjectVariables)
    {
        FLib.DropVariable(Session, u"@objvar");
        FLib.DropVariable(Session, u"@stylevar");
        FObjectVariables = false;
    }
    for (std::int32_t i = 1; i <= FCreatedColumnVariables; ++i)
        FLib.DropVariable(Session, U16(ColumnVariable(i)).c_str());
    FCreatedColumnVariables = 0;
    FLib.DestroySession(Session);
    Session = 0;
}
} // namespace hexmoor
