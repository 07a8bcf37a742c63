// SPDX-License-Identifier: MIT
// The KML writer: the document with its styles, then each record's Placemark with its values and
// geometry.
#include "giswriter/kelvo_giswriter_kml.h"

#include "giswriter/kelvo_giswriter_textout.h"
#include "support/kelvo_functions.h"

#include <filesystem>

namespace hexmoor
{
namespace
{
// The KML 2.2 namespace of the root element and the icon that the shared point style references.
constexpr std::string_view KmlNamespace = "http://www.opengis.net/kml/2.2";
constexpr std::string_view CircleIcon =
    "http://maps.google.com/mapfiles/kml/shapes/placemark_circle.png";

// Colours are held as 0x00BBGGRR; KML wants aabbggrr, so the low 24 bits print as they are.
std::string SixHexDigits(std::uint32_t Color)
{
    constexpr char Digits[] = "0123456789ABCDEF";
    std::string Text(6, '0');
    // The loop fills the string from its last digit backwards, taking 4 bits per step, so only the
    // low 24 bits appear. For example, Color 0x0000FF gives "0000FF"; with the "FF" alpha prefix
    // this is FF0000FF, opaque red in KML's aabbggrr order.
    for (int i = 5; i >= 0; --i, Color >>= 4)
        Text[static_cast<std::size_t>(i)] = Digits[Color & 0xFu];
    return Text;
}
} // namespace

void TGISWriterKML2::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    // The file is UTF-8 (code page 65001) with a byte-order mark.
    FOutKML = std::make_unique<TTextFileWriter>(FileName + ".kml", 65001, true);
    TTextFileWriter& Out = *FOutKML;
    Out.writeln("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    Out.writeln("<kml xmlns=\"" + std::string(KmlNamespace) + "\">");
    Out.writeln("<Document>");
    // The name is escaped so that a file name holding "&" or "<" still gives well-formed XML.
    Out.writeln("<name>" + EscapeXML(std::filesystem::path(FileName).filename().string()) +
                "</name>");
    // One shared style is written per layer type. Regions get a black outline of width 0 and a
    // half-transparent white fill (alpha 7f). Lines get opaque red at width 2, and points a green
    // circle icon at scale 0.8. A layer without geometry gets none.
    switch (ObjectTypes)
    {
    case otRegion:
        for (const char* Line :
             {"<Style id=\"region\">", "<LineStyle>", "<color>ff000000</color>", "<width>0</width>",
              "</LineStyle>", "<PolyStyle>", "<color>7fffffff</color>", "<outline>0</outline>",
              "</PolyStyle>", "</Style>"})
            Out.writeln(Line);
        break;
    case otPline:
        for (const char* Line : {"<Style id=\"pline\">", "<LineStyle>", "<color>ff0000ff</color>",
                                 "<width>2</width>", "</LineStyle>", "</Style>"})
            Out.writeln(Line);
        break;
    case otPoint:
        for (const char* Line : {"<Style id=\"point\">", "<IconStyle>", "<color>ff00ff00</color>",
                                 "<scale>0.8</scale>", "<Icon>"})
            Out.writeln(Line);
        Out.writeln("<href>" + std::string(CircleIcon) + "</href>");
        for (const char* Line : {"</Icon>", "</IconStyle>", "</Style>"})
            Out.writeln(Line);
        break;
    case otNone:
        break;
    }
}

void TGISWriterKML2::WritePlacemarkName()
{
    // FWrittenRecords is read before WriteDescription increments it, so the name holds the number
    // of records written before this one.
    FOutKML->writeln("<name>Record: " + std::to_string(FWrittenRecords) + "</name>");
}

// <description><![CDATA[name: value<br>name: value<br>]]></description>, the values escaped.
void TGISWriterKML2::WriteDescription(std::string_view Attrib)
{
    ParseValues(Attrib);
    // The record is counted even when the layer has no fields and no description is written.
    ++FWrittenRecords;
    if (FNumFields <= 0)
        return;
    FOutKML->writeln("<description>");
    std::string& Line = FLineBuffer;
    Line.assign("<![CDATA[");
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(i)];
        const std::string& Value = FSL[static_cast<std::size_t>(i - 1)];
        Line += Info.Name;
        Line += ": ";
        // Dates, times and date-times whose text lacks the MID length leave nothing after "name:
        // ". Converted values and the Logical words are not escaped; field names are never
        // escaped.
        switch (Info.FieldType)
        {
        case gfDate:
            if (Value.size() == 8)
                Line += MidDateToXml(Value);
            break;
        case gfTime:
            if (Value.size() == 9)
                Line += MidTimeToXml(Value);
            break;
        case gfDateTime:
            if (Value.size() == 17)
                Line += MidDateTimeToXml(Value);
            break;
        case gfLogical:
            Line += IsTrueValue(Value) ? "True" : "False";
            break;
        default:
            Line += EscapeXML(Value);
            break;
        }
        Line += "<br>";
    }
    Line += "]]>";
    FOutKML->writeln(Line);
    FOutKML->writeln("</description>");
}

void TGISWriterKML2::AddPoint(double X, double Y, std::string_view Attrib)
{
    CheckRecordAllowed();
    if (FObjectTypes != otPoint)
        return;
    TTextFileWriter& Out = *FOutKML;
    Out.writeln("<Placemark>");
    WritePlacemarkName();
    WriteDescription(Attrib);
    Out.writeln("<styleUrl>#point</styleUrl>");
    Out.writeln("<Point>");
    Out.writeln("<coordinates>" + Float2Str(X) + "," + Float2Str(Y) + ",0</coordinates>");
    Out.writeln("</Point>");
    Out.writeln("</Placemark>");
}

void TGISWriterKML2::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    TTextFileWriter& Out = *FOutKML;
    Out.writeln("<Placemark>");
    WritePlacemarkName();
    if (FObjectTypes == otPline)
    {
        // Colour 0 uses the shared #pline style. Any other colour gets an inline opaque style,
        // with the 0x00BBGGRR value printed behind an FF alpha.
        if (Pen.Color == 0)
            Out.writeln("<styleUrl>#pline</styleUrl>");
        else
        {
            Out.writeln("<Style>");
            Out.writeln("<LineStyle>");
            Out.writeln("<color>FF" + SixHexDigits(Pen.Color) + "</color>");
            Out.writeln("<width>2</width>");
            Out.writeln("</LineStyle>");
            Out.writeln("</Style>");
        }
    }
    else if (FObjectTypes == otRegion)
    {
        // White fill (0xFFFFFF) matches the shared #region style. Any other fill colour is written
        // inline with alpha 7F, half transparent, and keeps the black zero-width outline.
        if (Brush.fg_color == 0xFFFFFF)
            Out.writeln("<styleUrl>#region</styleUrl>");
        else
        {
            for (const char* Line : {"<Style>", "<LineStyle>", "<color>ff000000</color>",
                                     "<width>0</width>", "</LineStyle>", "<PolyStyle>"})
                Out.writeln(Line);
            Out.writeln("<color>7F" + SixHexDigits(Brush.fg_color) + "</color>");
            for (const char* Line : {"<outline>0</outline>", "</PolyStyle>", "</Style>"})
                Out.writeln(Line);
        }
    }
    WriteDescription(Attrib);
    // An object without parts is closed at once, with no geometry. Otherwise the MultiGeometry
    // opened here is closed by WriteSection after the last part.
    Out.writeln(NumParts <= 0 ? "</Placemark>" : "<MultiGeometry>");
    // No Polygon is open yet, so the first region section of this placemark opens one.
    Fprevious = false;
}

// <coordinates>x,y,0.00000 x,y,0.00000 </coordinates> - every point keeps its trailing blank.
void TGISWriterKML2::WriteCoordinates(const TFloatPointArrayEx& SegList)
{
    // FLineBuffer is shared with WriteDescription. Their uses never overlap, and reuse keeps the
    // long coordinate lines from allocating anew each time.
    std::string& Line = FLineBuffer;
    Line.assign("<coordinates>");
    for (std::int32_t i = 0; i < SegList.Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        Line += Float2Str(P.x);
        Line += ',';
        Line += Float2Str(P.y);
        // Every point gets a z of 0 and a trailing blank, including the last before the end tag.
        Line += ",0.00000 ";
    }
    Line += "</coordinates>";
    FOutKML->writeln(Line);
}

// Regions: a part with Index <= 0 is the outer ring of a new Polygon, any other part a hole
// of the polygon opened last. The first part always opens a Polygon, so that a first part
// numbered as a hole cannot leave "</Polygon>" without its start tag.
void TGISWriterKML2::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    TTextFileWriter& Out = *FOutKML;
    if (FObjectTypes == otRegion)
    {
        // Example: parts with Index 0, 1, 0 give a Polygon with an outer and an inner ring. The
        // third part closes that Polygon and opens a second one with its own outer ring.
        const bool Outer = Index <= 0 || !Fprevious;
        if (Outer)
        {
            if (Fprevious)
                Out.writeln("</Polygon>");
            Out.writeln("<Polygon>");
            Fprevious = true;
        }
        Out.writeln(Outer ? "<outerBoundaryIs>" : "<innerBoundaryIs>");
        Out.writeln("<LinearRing>");
        WriteCoordinates(SegList);
        Out.writeln("</LinearRing>");
        Out.writeln(Outer ? "</outerBoundaryIs>" : "</innerBoundaryIs>");
    }
    else if (FObjectTypes == otPline)
    {
        Out.writeln("<LineString>");
        WriteCoordinates(SegList);
        Out.writeln("</LineString>");
    }
    // When the announced number of parts has been written, the open Polygon (for regions), the
    // MultiGeometry and the Placemark are closed. Layers of other types still close the
    // MultiGeometry and the Placemark, although their sections write no geometry.
    if (FWrittenParts == FNumParts)
    {
        if (FObjectTypes == otRegion)
            Out.writeln("</Polygon>");
        Out.writeln("</MultiGeometry>");
        Out.writeln("</Placemark>");
    }
}

void TGISWriterKML2::Close()
{
    TGISWriter::Close();
    // A second Close finds Fopen false and writes the closing tags only once.
    if (!Fopen)
        return;
    Fopen = false;
    FinishTextOutput(FOutKML, "</Document>\r\n</kml>\r\n");
}

void TGISWriterKML2::Drop()
{
    // Removes FileName + ".kml" through the base class.
    DropFiles({".kml"});
}
} // namespace hexmoor
