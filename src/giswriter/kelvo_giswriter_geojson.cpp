// SPDX-License-Identifier: MIT
// The GeoJSON writer: each record a Feature with its values as properties and its geometry as
// coordinates in JSON.
#include "giswriter/kelvo_giswriter_geojson.h"

#include "giswriter/kelvo_giswriter_textout.h"
#include "support/kelvo_functions.h"

namespace hexmoor
{
TFlexWriter::TFlexWriter(const std::string& filename) : fFileStyle(!filename.empty())
{
    if (fFileStyle)
        f = std::make_unique<TTextFileWriter>(filename, 65001, false);
}

void TFlexWriter::append(std::string_view Text)
{
    if (fFileStyle)
        f->write(Text);
    else
        SB += Text;
}

void TFlexWriter::clear()
{
    SB.clear();
}

std::string TFlexWriter::ToString() const
{
    return SB;
}

void TFlexWriter::Close()
{
    if (f)
        f->Close();
}

namespace
{
constexpr char HexDigits[] = "0123456789ABCDEF";

void AppendUnicodeEscape(std::string& Out, std::uint32_t Unit)
{
    Out += "\\u";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        Out += HexDigits[(Unit >> Shift) & 0xFu];
}

// Decodes one UTF-8 sequence at Text[i] and advances i; a malformed byte gives U+FFFD.
std::uint32_t NextCodePoint(std::string_view Text, std::size_t& i)
{
    const auto Lead = static_cast<unsigned char>(Text[i++]);
    if (Lead < 0x80)
        return Lead;
    int Extra = 0;
    std::uint32_t Code = 0;
    std::uint32_t Min = 0;
    if ((Lead & 0xE0) == 0xC0)
        Extra = 1, Code = Lead & 0x1Fu, Min = 0x80;
    else if ((Lead & 0xF0) == 0xE0)
        Extra = 2, Code = Lead & 0x0Fu, Min = 0x800;
    else if ((Lead & 0xF8) == 0xF0)
        Extra = 3, Code = Lead & 0x07u, Min = 0x10000;
    else
        return 0xFFFD;
    std::size_t j = i;
    for (int k = 0; k < Extra; ++k, ++j)
    {
        if (j >= Text.size() || (static_cast<unsigned char>(Text[j]) & 0xC0) != 0x80)
            return 0xFFFD;
        Code = (Code << 6) | (static_cast<unsigned char>(Text[j]) & 0x3Fu);
    }
    i = j;
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0xFFFD;
    return Code;
}

void AppendJsonEscaped(std::string& Out, std::string_view Text)
{
    std::size_t i = 0;
    while (i < Text.size())
    {
        const std::uint32_t Code = NextCodePoint(Text, i);
        switch (Code)
        {
        case '\b':
            Out += "\\b";
            break;
        case '\t':
            Out += "\\t";
            break;
        case '\n':
            Out += "\\n";
            break;
        case '\f':
            Out += "\\f";
            break;
        case '\r':
            Out += "\\r";
            break;
        case '"':
            Out += "\\\"";
            break;
        case '/':
            Out += "\\/";
            break;
        case '\\':
            Out += "\\\\";
            break;
        default:
            if (Code < 32 || Code > 126)
            {
                if (Code > 0xFFFF) // outside the basic plane: a UTF-16 surrogate pair
                {
                    AppendUnicodeEscape(Out, 0xD800 + ((Code - 0x10000) >> 10));
                    AppendUnicodeEscape(Out, 0xDC00 + ((Code - 0x10000) & 0x3FFu));
                }
                else
                    AppendUnicodeEscape(Out, Code);
            }
            else
                Out += static_cast<char>(Code);
        }
    }
}

// A JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view Text)
{
    std::size_t i = 0;
    const auto Digits = [&]
    {
        const std::size_t Start = i;
        while (i < Text.size() && Text[i] >= '0' && Text[i] <= '9')
            ++i;
        return i - Start;
    };
    if (i < Text.size() && Text[i] == '-')
        ++i;
    if (i < Text.size() && Text[i] == '0')
        ++i;
    else if (Digits() == 0)
        return false;
    if (i < Text.size() && Text[i] == '.')
    {
        ++i;
        if (Digits() == 0)
            return false;
    }
    if (i < Text.size() && (Text[i] == 'e' || Text[i] == 'E'))
    {
        ++i;
        if (i < Text.size() && (Text[i] == '+' || Text[i] == '-'))
            ++i;
        if (Digits() == 0)
            return false;
    }
    return i == Text.size();
}
} // namespace

std::string JsonEscape(std::string_view Text)
{
    std::string Out;
    Out.reserve(Text.size());
    AppendJsonEscaped(Out, Text);
    return Out;
}

TGISWriterGeoJSON::TGISWriterGeoJSON() = default;

TGISWriterGeoJSON::~TGISWriterGeoJSON() = default;

void TGISWriterGeoJSON::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    FGeoJSON.clear();
    s = std::make_unique<TFlexWriter>(FileName.empty() ? std::string() : FileName + ".geojson");
    s->append("{\"type\":\"FeatureCollection\",");
    if (epsg != 4326)
        s->append("\"crs\":{\"type\":\"name\",\"properties\":{\"name\":\"EPSG:" +
                  std::to_string(epsg) + "\"}},");
    s->append("\"features\":[");
}

// A date, time or date-time of its full length (8, 9, 17 characters) in ISO form; an empty value
// is null, and a value of any other length is kept as the text it is rather than cut into
// pieces.
void TGISWriterGeoJSON::AppendTemporal(std::string& Out, TGISField FieldType,
                                       std::string_view Value)
{
    if (Value.empty())
    {
        Out += "null";
        return;
    }
    Out += '"';
    if (FieldType == gfDate && Value.size() == 8)
        AppendJsonEscaped(Out, MidDateToXml(Value));
    else if (FieldType == gfTime && Value.size() == 9)
        AppendJsonEscaped(Out, MidTimeToXml(Value));
    else if (FieldType == gfDateTime && Value.size() == 17)
        AppendJsonEscaped(Out, MidDateTimeToXml(Value));
    else
        AppendJsonEscaped(Out, Value);
    Out += '"';
}

// {"type":"Feature","properties":{"NAME":value,...},"geometry":
void TGISWriterGeoJSON::StartFeature(std::string_view Attrib)
{
    ParseValues(Attrib);
    std::string& Out = FScratch;
    Out.clear();
    if (FWrittenRecords > 0)
        Out += ',';
    ++FWrittenRecords;
    Out += "{\"type\":\"Feature\",\"properties\":{";
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(i)];
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        if (i > 1)
            Out += ',';
        Out += '"';
        AppendJsonEscaped(Out, Info.Name); // a name with a quote must not end the key early
        Out += "\":";
        switch (Info.FieldType)
        {
        case gfInteger:
        case gfSmallInt:
        case gfDecimal:
        case gfFloat:
        case gfInt64:
            // Numbers go out as written; an empty value is null and any text that JSON would
            // not read as a number is kept as a string, so the document always parses.
            if (IsJsonNumber(Value))
                Out += Value;
            else if (Value.empty())
                Out += "null";
            else
            {
                Out += '"';
                AppendJsonEscaped(Out, Value);
                Out += '"';
            }
            break;
        case gfDate:
        case gfTime:
        case gfDateTime:
            AppendTemporal(Out, Info.FieldType, Value);
            break;
        case gfLogical:
            Out += IsTrueValue(Value) ? "\"true\"" : "\"false\"";
            break;
        case gfChar:
        default:
            Out += '"';
            AppendJsonEscaped(Out, Value);
            Out += '"';
            break;
        }
    }
    Out += "},\"geometry\":";
    s->append(Out);
}

void TGISWriterGeoJSON::AddPoint(double X, double Y, std::string_view Attrib)
{
    CheckRecordAllowed();
    StartFeature(Attrib);
    s->append("{\"type\":\"Point\",\"coordinates\":[" + Float2Str(X) + "," + Float2Str(Y) + "]}}");
}

void TGISWriterGeoJSON::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    StartFeature(Attrib);
    if (NumParts == 0)
    {
        s->append("null}");
        return;
    }
    // Objects of point and attribute-only layers are written as lines, the only other kind
    // whose sections need no rings.
    if (FObjectTypes == otRegion)
        s->append(FmultiPolygon ? "{\"type\":\"MultiPolygon" : "{\"type\":\"Polygon");
    else
        s->append(NumParts < 2 ? "{\"type\":\"LineString" : "{\"type\":\"MultiLineString");
    s->append("\",\"coordinates\":");
}

// [[x,y],[x,y],...]
void TGISWriterGeoJSON::AppendRing(const TFloatPointArrayEx& SegList)
{
    std::string& Out = FScratch;
    Out.clear();
    Out += '[';
    for (std::int32_t i = 0; i < SegList.Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        if (i > 0)
            Out += ',';
        Out += '[';
        Out += Float2Str(P.x);
        Out += ',';
        Out += Float2Str(P.y);
        Out += ']';
    }
    Out += ']';
    s->append(Out);
}

// Nesting of the coordinates by kind (P parts, W = sections written so far, this one
// included):
//   LineString       ring                        MultiLineString  [ring,ring]
//   Polygon          [outer,hole,...]            MultiPolygon     [[outer,hole],[outer]]
// A region part with Index <= 0 starts a new polygon; the rings of a polygon follow its outer
// ring.
void TGISWriterGeoJSON::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    const std::int32_t P = FNumParts;
    const std::int32_t W = FWrittenParts;
    if (FObjectTypes != otRegion)
    {
        if (P > 1 && W == 1)
            s->append("[");
        AppendRing(SegList);
        if (P > 1)
            s->append(W < P ? "," : "]");
        if (W == P)
            s->append("}}");
        return;
    }
    if (P == 1)
    {
        s->append(FmultiPolygon ? "[[" : "[");
        AppendRing(SegList);
        s->append(FmultiPolygon ? "]]}}" : "]}}");
        return;
    }
    // Only a multi-polygon opens further polygons, and its first ring is always an outer one,
    // so the brackets balance whatever Index the caller gives.
    const bool NewPolygon = W == 1 || (FmultiPolygon && Index <= 0);
    if (FmultiPolygon && W == 1)
        s->append("[");
    if (NewPolygon && W > 1)
        s->append("]");
    if (W > 1)
        s->append(",");
    if (NewPolygon)
        s->append("[");
    AppendRing(SegList);
    if (FmultiPolygon && W == P)
        s->append("]");
    if (W == P)
        s->append("]}}");
}

void TGISWriterGeoJSON::Close()
{
    if (!Fopen)
        return;
    TGISWriter::Close();
    Fopen = false;
    std::unique_ptr<TFlexWriter> Out = std::move(s);
    if (!Out)
        return;
    Out->append("]}");
    FGeoJSON = Out->ToString();
    Out->Close();
}

// Dropping a layer removes its file as every other writer does; the in-memory result is
// discarded.
void TGISWriterGeoJSON::Drop()
{
    DropFiles({".geojson"});
    FGeoJSON.clear();
}
} // namespace hexmoor
