// SPDX-License-Identifier: MIT
// The GPX writer: one waypoint or route per record, its values in the extension namespace.
#include "giswriter/kelvo_giswriter_gpx.h"

#include "giswriter/kelvo_giswriter_textout.h"
#include "support/kelvo_functions.h"

#include <string>

namespace hexmoor
{
#ifndef HEXMOOR_GPX_NAMESPACE
#error "HEXMOOR_GPX_NAMESPACE (the GPX extension namespace) is set by the build"
#endif

std::string_view GPXExtensionNamespace()
{
    return HEXMOOR_GPX_NAMESPACE;
}

namespace
{
constexpr std::string_view XsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view GpxNamespace = "http://www.topografix.com/GPX/1/1";
constexpr std::string_view GpxSchema = "http://www.topografix.com/GPX/1/1/gpx.xsd";
} // namespace

void TGISWriterGPX::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    // Regions are refused only after the base class has taken the header; Fopen is cleared before
    // the throw, because Close returns early when it is false.
    if (ObjectTypes == otRegion)
    {
        Fopen = false; // no file exists, so a later Close has nothing to finish
        throw EGISWriterError("GPX format do not support polygon output");
    }
    // 65001 is the UTF-8 code page and true asks for the byte-order mark.
    FOutGPX = std::make_unique<TTextFileWriter>(FileName + ".gpx", 65001, true);
    TTextFileWriter& Out = *FOutGPX;
    Out.writeln("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    Out.write("<gpx version=\"1.1\" creator=\"kelvo4\" xmlns:xsi=\"" + std::string(XsiNamespace) +
              "\" ");
    // Only the build-supplied namespace is escaped, since it may hold characters such as "&"; the
    // fixed namespace and schema constants need none.
    Out.writeln("xmlns:kelvo4=\"" + EscapeXML(GPXExtensionNamespace()) + "\" xmlns=\"" +
                std::string(GpxNamespace) + "\" xsi:schemaLocation=\"" + std::string(GpxNamespace) +
                " " + std::string(GpxSchema) + "\">");
    // Each placeholder is 16 characters wide: PatchBounds overwrites them in place at Close.
    Out.writeln("<metadata><bounds minlon=\"0.00000000000000\" minlat=\"0.00000000000000\" "
                "maxlon=\"0.00000000000000\" maxlat=\"0.00000000000000\"/></metadata>");
}

//   <extensions>
//     <kelvo4:NAME>value</kelvo4:NAME>
//   </extensions>
void TGISWriterGPX::WriteExtensions(std::string_view Attrib)
{
    // ParseValues splits Attrib into FSL, one text per field; FFieldInfo is indexed from 1 and FSL
    // from 0, hence i and i - 1.
    ParseValues(Attrib);
    ++FWrittenRecords;
    TTextFileWriter& Out = *FOutGPX;
    Out.writeln("  <extensions>");
    std::string Line;
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Info = FFieldInfo[static_cast<std::size_t>(i)];
        const std::string& Text = FSL[static_cast<std::size_t>(i - 1)];
        std::string Value;
        // Dates, times and date-times are converted only when the text has the MID length (8, 9 or
        // 17 characters); any other length is written unchanged.
        if (Info.FieldType == gfDate && Text.size() == 8)
            Value = MidDateToXml(Text);
        else if (Info.FieldType == gfTime && Text.size() == 9)
            Value = MidTimeToXml(Text);
        else if (Info.FieldType == gfDateTime && Text.size() == 17)
            Value = MidDateTimeToXml(Text);
        else if (Info.FieldType == gfLogical)
            Value = IsTrueValue(Text) ? "True" : "False";
        else
            Value = Text;
        // The tag name is the field name as declared, unescaped; only the value goes through
        // EscapeXML.
        Line.assign("    <kelvo4:");
        Line += Info.Name;
        Line += '>';
        Line += EscapeXML(Value);
        Line += "</kelvo4:";
        Line += Info.Name;
        Line += '>';
        Out.writeln(Line);
    }
    Out.writeln("  </extensions>");
}

void TGISWriterGPX::AddPoint(double X, double Y, std::string_view Attrib)
{
    // The record check runs before the layer type is tested, so a record sent out of turn throws
    // even on a line layer, where points are otherwise ignored.
    CheckRecordAllowed();
    if (FObjectTypes != otPoint)
        return;
    FOutGPX->writeln("<wpt lon=\"" + Float2Str(X) + "\" lat=\"" + Float2Str(Y) + "\">");
    WriteExtensions(Attrib);
    FOutGPX->writeln("</wpt>");
    ExtendBounds(X, Y);
}

// Only single-part objects become routes; records without geometry or with several parts are
// skipped entirely.
void TGISWriterGPX::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    // The base bookkeeping runs for every object, but only one-part objects open an <rte>.
    TGISWriter::WriteObject(NumParts, Attrib);
    if (NumParts != 1)
        return;
    FOutGPX->writeln("<rte>");
    WriteExtensions(Attrib);
}

void TGISWriterGPX::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    // Sections of objects that WriteObject skipped write nothing either, and the single section of
    // a route closes the <rte> opened there.
    if (FNumParts != 1)
        return;
    TTextFileWriter& Out = *FOutGPX;
    for (std::int32_t i = 0; i < SegList.Count; ++i)
    {
        const TFloatPoint& P = SegList.Pnt[static_cast<std::size_t>(i)];
        // Each route point is written as an empty element, with x as lon and y as lat.
        Out.writeln("  <rtept lon=\"" + Float2Str(P.x) + "\" lat=\"" + Float2Str(P.y) + "\">");
        Out.writeln("  </rtept>");
        ExtendBounds(P.x, P.y);
    }
    Out.writeln("</rte>");
}

void TGISWriterGPX::Close()
{
    TGISWriter::Close();
    // After a refused region or an earlier Close, Fopen is false and nothing is finished twice.
    if (!Fopen)
        return;
    Fopen = false;
    FinishTextOutput(FOutGPX, "</gpx>"); // the last line has no line break
    if (FXMinG != EmptyBox)              // no coordinate: the zero placeholders stay
        PatchBounds(".gpx", "minlon=\"", "minlat=\"", "maxlon=\"", "maxlat=\"");
}

void TGISWriterGPX::Drop()
{
    // Removes FileName + ".gpx" through the base class.
    DropFiles({".gpx"});
}
} // namespace hexmoor
