// SPDX-License-Identifier: MIT
// The MFAL TAB writer: the fields and the records handed to MFAL, values as one TAB-separated text,
// geometry as one MI_OBJ.
#include "giswriter/kelvo_giswriter_tab_mfal.h"

#include "giswriter/mapinfo_libraries.h"
#include "support/kelvo_charset.h"
#include "support/kelvo_functions.h"

#include <cstring>

namespace hexmoor
{
namespace
{
// Field names and the CoordSys clause are both converted to this code page (Windows-1252) before
// MFAL sees them, and a name's length limit is counted in those bytes.
constexpr std::uint16_t FieldNameCodePage = 1252;

// True for a value holding a double quote or a byte from 1 to 32, which includes tab, line breaks
// and space; the zero byte and bytes of 128 and above, as in UTF-8 sequences, never need quotes.
bool NeedsQuotes(std::string_view Value)
{
    for (const char c : Value)
        if (c == '"' || (static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32))
            return true;
    return false;
}
} // namespace

TGISWriterMFAL::TGISWriterMFAL() : TGISWriterMFAL(MFALLibrary()) {}

TGISWriterMFAL::TGISWriterMFAL(const TMFALLibrary& Library) : FLib(Library) {}

TGISWriterMFAL::~TGISWriterMFAL()
{
    // A destructor must not throw, so any failure of CloseTable is swallowed; Close sets TId to 0,
    // so a table already closed is not closed again here.
    try
    {
        if (TId != 0)
            FLib.CloseTable(TId);
    }
    catch (...)
    {
    }
}

// For the values a b, x"y and z the text is "a b"<TAB>"x""y"<TAB>z; an empty list gives an empty
// text, and an empty value is nothing between two TABs.
std::string TGISWriterMFAL::TabSeparated(const std::vector<std::string>& Values)
{
    std::string Text;
    for (std::size_t i = 0; i < Values.size(); ++i)
    {
        if (i > 0)
            Text += '\t';
        const std::string& Value = Values[i];
        if (!NeedsQuotes(Value))
        {
            Text += Value;
            continue;
        }
        Text += '"';
        for (const char c : Value)
        {
            if (c == '"')
                Text += '"';
            Text += c;
        }
        Text += '"';
    }
    return Text;
}

void TGISWriterMFAL::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    // One zeroed definition per announced field, a negative count giving none; AddField fills them
    // in order through FieldIndex, so it must not be called more often than NumFields.
    Fields.assign(static_cast<std::size_t>(std::max(NumFields, 0)), MI_ATTRDEF{});
    FieldIndex = 0;
    if (FLib.CreateTable == nullptr)
        Fopen = false; // no usable library: the writer accepts calls and writes nothing
}

void TGISWriterMFAL::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                              std::uint8_t decimals)
{
    // Checked first, so a refused field leaves the layer as it was.
    const std::string Name = Str2CodePage(FieldName, FieldNameCodePage);
    if (Name.size() > MaxFieldName)
        throw EGISWriterError("Field name is longer than " + std::to_string(MaxFieldName));
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    MI_ATTRDEF& Definition = Fields[static_cast<std::size_t>(FieldIndex++)];
    std::memset(&Definition, 0, sizeof Definition);
    std::memcpy(Definition.name, Name.data(), Name.size());
    Definition.fieldtype = static_cast<std::uint8_t>(TabFieldCodes(Field).MFAL);
    Definition.width = Width;
    Definition.decPlaces = decimals;
    Definition.bIndexed = 0;
    // The table is created once FWrittenFields reaches FNumFields, that is with the last announced
    // field, so MFAL sees every definition filled in.
    if (FWrittenFields == FNumFields && FLib.CreateTable != nullptr)
        CreateTable();
}

void TGISWriterMFAL::CreateTable()
{
    MI_COORDSYS Parsed{};
    // Parsed receives MFAL's form of the layer's CoordSys; the charset is set before the table is
    // created so that the new table takes the layer's code page.
    FLib.ParseCoordSys(Str2CodePage(CoordSys, FieldNameCodePage).c_str(), &Parsed);
    FLib.SetCharset(CodePage2ID(FCodepage));
    const std::string TableFile = FileName + ".tab"; // file names are UTF-8 bytes here
    TId = FLib.CreateTable(TableFile.c_str(), Fields.data(), FNumFields, &Parsed, 5);
    if (TId == 0)
    {
        // A table that cannot be created is a failure of the run, not an empty success.
        Fopen = false;
        throw EGISWriterError("Cannot create the MapInfo table \"" + TableFile + "\"");
    }
}

MI_CPEN TGISWriterMFAL::CurrentPen() const
{
    MI_CPEN Result{};
    Result.width = static_cast<std::int16_t>(Pen.Width);
    Result.pat = Pen.pattern;
    Result.style = 2;
    Result.color = static_cast<std::int32_t>(MapInfoRGB(Pen.Color));
    return Result;
}

void TGISWriterMFAL::InsertObject()
{
    FLib.InsertFeature(TId, attrib_tab.c_str(), &miobject);
    // Each insert counts as one record, including one without geometry, and CheckFileSize runs
    // after every insert.
    ++FWrittenRecords;
    CheckFileSize();
}

void TGISWriterMFAL::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    // With no open table, for example when there is no library, the base class has counted the
    // object and nothing goes to MFAL.
    if (TId == 0)
        return;
    ParseValues(Attrib);
    // The joined text is kept in a member because MFAL is handed a pointer to it only when
    // InsertObject runs.
    attrib_tab = Encode(TabSeparated(FSL));
    // Cleared so that no field of the previous object carries over into this one.
    std::memset(&miobject, 0, sizeof miobject);
    if (NumParts == 0)
    {
        miobject.objtype = MI_OBJ_NONE;
        InsertObject();
        return;
    }
    if (NumParts > 1 || FObjectTypes == otRegion)
    {
        // Multi-part lines and every region, even one with a single ring, collect their parts in
        // mipolys; pointsM only grows, so its point buffers are reused from object to object.
        mipolys.assign(static_cast<std::size_t>(NumParts), MI_POLY{});
        if (pointsM.size() < static_cast<std::size_t>(NumParts))
            pointsM.resize(static_cast<std::size_t>(NumParts));
    }
    else if (pointsM.empty())
        pointsM.resize(1);
    Fpartsindex = 0;
}

void TGISWriterMFAL::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    if (TId == 0)
        return;
    const auto Count = static_cast<std::size_t>(SegList.Count);
    if (FObjectTypes == otPoint)
    {
        // A point sent as a section: the first point is the object.
        SetPointObject(SegList.Pnt[0].x, SegList.Pnt[0].y);
        if (FWrittenParts == FNumParts)
            InsertObject();
        return;
    }
    // A single-part line always uses pointsM[0], because Fpartsindex stays 0 for it; miobject only
    // points into this buffer, so the buffer must stay unchanged until InsertObject.
    std::vector<DPNT>& Points = pointsM[static_cast<std::size_t>(Fpartsindex)];
    Points.resize(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Points[i] = DPNT{SegList.Pnt[i].x, SegList.Pnt[i].y};

    if (FNumParts == 1 && FObjectTypes != otRegion)
    {
        // Exactly two points make an MI_OBJ_LINE; any other count makes a polyline of
        // SegList.Count points.
        if (Count == 2)
        {
            miobject.objtype = MI_OBJ_LINE;
            miobject.line.lbeg = Points[0];
            miobject.line.lend = Points[1];
            miobject.line.pen = CurrentPen();
        }
        else
        {
            miobject.objtype = MI_OBJ_PLINE;
            miobject.pline.points = SegList.Count;
            miobject.pline.bSmooth = 0;
            miobject.pline.pen = CurrentPen();
            miobject.pline.data = Points.data();
        }
        InsertObject();
        return;
    }

    MI_POLY& Poly = mipolys[static_cast<std::size_t>(Fpartsindex)];
    Poly.points = SegList.Count;
    Poly.noOfHOles = 0;
    Poly.pPnts = Points.data();
    ++Fpartsindex;
    // Example: a region announced with 3 parts fills mipolys[0], [1] and [2] and is inserted on
    // the third call, when FWrittenParts equals FNumParts.
    if (FWrittenParts != FNumParts)
        return;
    if (FObjectTypes == otRegion)
    {
        miobject.objtype = MI_OBJ_REGION;
        miobject.region.regions = FNumParts;
        miobject.region.pen = CurrentPen();
        miobject.region.brush.pat = Brush.pattern;
        miobject.region.brush.forecolor = static_cast<std::int32_t>(MapInfoRGB(Brush.fg_color));
        miobject.region.brush.backcolor = static_cast<std::int32_t>(MapInfoRGB(Brush.bg_color));
        miobject.region.brush.transparent = 0;
        miobject.region.data = mipolys.data();
    }
    else
    {
        miobject.objtype = MI_OBJ_MULTIPLINE;
        miobject.multipline.plines = FNumParts;
        miobject.multipline.bSmooth = 0;
        miobject.multipline.pen = CurrentPen();
        miobject.multipline.data = mipolys.data();
    }
    InsertObject();
}

void TGISWriterMFAL::AddPoint(double X, double Y, std::string_view Attrib)
{
    if (FObjectTypes != otPoint)
        return;
    CheckRecordAllowed();
    WriteObject(1, Attrib);
    // Marks the object's single announced part as written, since no WriteSection call follows for
    // a point.
    FWrittenParts = FNumParts; // the point is the object's one part
    if (TId == 0)
        return;
    SetPointObject(X, Y);
    InsertObject();
}

void TGISWriterMFAL::SetPointObject(double X, double Y)
{
    miobject.objtype = MI_OBJ_POINT;
    miobject.point.pnt = DPNT{X, Y};
    miobject.point.symbol.code = static_cast<std::int16_t>(Symbol.Shape);
    miobject.point.symbol.color = static_cast<std::int32_t>(MapInfoRGB(Symbol.Color));
    miobject.point.symbol.pointsize = static_cast<std::int16_t>(Symbol.Size);
}

void TGISWriterMFAL::Close()
{
    TGISWriter::Close();
    if (!Fopen)
        return;
    // Cleared first so that a second Close returns at once; TId is zeroed before CloseTable so
    // that a throw there leaves nothing for the destructor to close again.
    Fopen = false;
    if (TId != 0)
    {
        const std::int64_t Table = TId;
        TId = 0;
        FLib.CloseTable(Table);
    }
}
} // namespace hexmoor
