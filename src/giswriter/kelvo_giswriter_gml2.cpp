// SPDX-License-Identifier: MIT
// The GML 2 writer: the schema built from the fields, the features written as one line, the
// collection's box patched at the end, and the feature class file that GDAL reads beside them.
#include "giswriter/kelvo_giswriter_gml2.h"

#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <charconv>
#include <filesystem>
#include <utility>

namespace hexmoor
{
namespace
{
// Base of the feature collection's target namespace; the feature type name follows it.
constexpr std::string_view NamespaceBase = "http://www.hexmoor.org/gml/";
constexpr std::string_view GMLNamespace = "http://www.opengis.net/gml";
constexpr std::string_view XSINamespace = "http://www.w3.org/2001/XMLSchema-instance";
constexpr std::string_view XSDNamespace = "http://www.w3.org/2001/XMLSchema";
constexpr std::string_view GMLSchema = "http://schemas.opengis.net/gml/2.1.2/feature.xsd";

// One corner of the collection's box; each number is a 16-character placeholder that Close
// overwrites with the real value (PatchBounds).
constexpr std::string_view BoxCorner =
    "<gml:coord><gml:X>0.00000000000000</gml:X><gml:Y>0.00000000000000</"
    "gml:Y></gml:coord>";

// Returns the tail of an XSD element declaration, starting with the quote that closes the name
// attribute AddField has opened. A gfInteger field ROAD thus becomes <element name="ROAD"
// type="integer"/>. Dates, times and date-times are nillable because WriteAttributes writes
// xsi:nil for values of the wrong length.
std::string_view SchemaType(TGISField Field)
{
    switch (Field)
    {
    case gfChar:
        return "\" type=\"string\"/>";
    case gfInteger:
    case gfSmallInt:
        return "\" type=\"integer\"/>";
    case gfDecimal:
    case gfFloat:
        return "\" type=\"double\"/>";
    case gfDate:
        return "\" type=\"date\" nillable=\"true\"/>";
    case gfLogical:
        return "\" type=\"boolean\"/>";
    case gfTime:
        return "\" type=\"time\" nillable=\"true\"/>";
    case gfDateTime:
        return "\" type=\"dateTime\" nillable=\"true\"/>";
    case gfInt64:
        return "\" type=\"long\"/>";
    }
    // A value outside the listed cases is declared as a string.
    return "\" type=\"string\"/>";
}

// Content is written verbatim, without XML escaping, so callers pass text that needs none or has
// already been escaped.
void AppendElement(std::string& Out, std::string_view Name, std::string_view Content)
{
    Out.append("<").append(Name).append(">").append(Content).append("</").append(Name).append(">");
}

// std::to_chars without a format gives the shortest text that reads back to the same double. 32
// characters hold any such form.
void AppendNumber(std::string& Out, double Value)
{
    char Text[32];
    Out.append(Text, std::to_chars(Text, Text + sizeof Text, Value).ptr);
}

// The type of a field as GDAL's GML reader declares it from a .gfs file: Type, then Subtype,
// Width and Precision where they say more. Whole-number decimals are integers, as in a
// GeoPackage; dates and times are texts of a date subtype, as the reader takes them.
void AppendGfsType(std::string& Out, const TFieldInfo& Field)
{
    // The defaults are a String with no subtype, width or precision, so a field of width 0 emits
    // only <Type>.
    std::string_view Type = "String", Subtype;
    std::uint8_t Width = 0, Precision = 0;
    switch (Field.FieldType)
    {
    case gfChar:
        Width = Field.Width;
        break;
    case gfInteger:
        Type = "Integer";
        break;
    case gfSmallInt:
        Type = "Integer";
        Subtype = "Short";
        break;
    case gfInt64:
        Type = "Integer";
        Subtype = "Integer64";
        break;
    case gfDecimal:
        Width = Field.Width;
        // A decimal with digits after the point is a Real whose Precision is the declared
        // decimals.
        if (Field.decimals > 0)
        {
            Type = "Real";
            Precision = Field.decimals;
        }
        else
        {
            Type = "Integer";
            // Nine digits always fit a 32-bit integer, but ten can exceed it. Width 9 stays
            // Integer, while width 10 becomes Integer64.
            if (Field.Width > 9)
                Subtype = "Integer64";
        }
        break;
    case gfFloat:
        Type = "Real";
        break;
    case gfLogical:
        Subtype = "Boolean";
        break;
    case gfDate:
        Subtype = "Date";
        break;
    case gfTime:
        Subtype = "Time";
        break;
    case gfDateTime:
        Subtype = "Datetime";
        break;
    }
    AppendElement(Out, "Type", Type);
    if (!Subtype.empty())
        AppendElement(Out, "Subtype", Subtype);
    if (Width > 0)
        AppendElement(Out, "Width", std::to_string(Width));
    if (Precision > 0)
        AppendElement(Out, "Precision", std::to_string(Precision));
}
} // namespace

void TGISWriterGML2::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
    // The feature type, element and namespace suffix all use this name. A FileName of out/roads
    // gives roads, and the files become out/roads.xml, .xsd and .gfs.
    FFileName2 = std::filesystem::path(FileName).filename().string();
    const std::string& name = FFileName2;

    FOutGML = std::make_unique<TTextFileWriter>(FileName + ".xml", 65001, true);
    std::string text;
    text.append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    text.append("<Features xmlns=\"").append(NamespaceBase).append(name);
    text.append("\" xmlns:gml=\"").append(GMLNamespace);
    text.append("\" xmlns:xsi=\"").append(XSINamespace);
    text.append("\" xsi:schemaLocation=\"").append(NamespaceBase).append(name);
    text.append(" ").append(name).append(".xsd\">");
    // The two corners are the lower and upper bounds. Their placeholders keep a fixed length so
    // that Close can overwrite them in place.
    text.append("<gml:boundedBy><gml:Box>").append(BoxCorner).append(BoxCorner);
    text.append("</gml:Box></gml:boundedBy>");
    // The collection's header is written in one call, and every feature then follows on the same
    // line.
    FOutGML->write(text);

    FOutXSD = std::make_unique<TTextFileWriter>(FileName + ".xsd", 65001, true);
    text.clear();
    text.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    text.append("<schema targetNamespace=\"").append(NamespaceBase).append(name);
    text.append("\" xmlns:wfs=\"").append(NamespaceBase).append(name);
    text.append("\" xmlns:gml=\"").append(GMLNamespace);
    // The default namespace is XML Schema, so schema elements go unprefixed. The wfs prefix names
    // this layer's own target namespace.
    text.append("\" xmlns=\"").append(XSDNamespace).append("\" elementFormDefault=\"qualified\">");
    text.append("<import namespace=\"").append(GMLNamespace);
    text.append("\" schemaLocation=\"").append(GMLSchema).append("\"/>");
    text.append("<element name=\"Features\" type=\"wfs:featuresType\" "
                "substitutionGroup=\"gml:_FeatureCollection\"/>");
    text.append("<complexType name=\"featuresType\"><complexContent>"
                "<extension base=\"gml:AbstractFeatureCollectionType\"/>"
                "</complexContent></complexType>");
    // The feature element is named after the file, with type name + "Type". Its sequence stays
    // open for AddField to fill and close.
    text.append("<element name=\"").append(name).append("\" type=\"wfs:").append(name);
    text.append("Type\" substitutionGroup=\"gml:_Feature\"/>");
    text.append("<complexType name=\"").append(name).append("Type\">");
    text.append("<complexContent><extension base=\"gml:AbstractFeatureType\"><sequence>");
    FOutXSD->write(text);
}

void TGISWriterGML2::AddField(std::string_view FieldName, TGISField Field, std::uint8_t Width,
                              std::uint8_t decimals)
{
    TGISWriter::AddField(FieldName, Field, Width, decimals);
    std::string text("<element name=\"");
    text.append(FieldName).append(SchemaType(Field));
    // On the last declared field, the geometry element _SHAPE_ is appended and every open tag is
    // closed. An attribute table gets no _SHAPE_ at all.
    if (FWrittenFields == FNumFields)
    {
        switch (FObjectTypes)
        {
        case otPline:
            text.append("<element name=\"_SHAPE_\" "
                        "type=\"gml:MultiLineStringPropertyType\"/>");
            break;
        case otRegion:
            text.append("<element name=\"_SHAPE_\" type=\"gml:MultiPolygonPropertyType\"/>");
            break;
        case otPoint:
            text.append("<element name=\"_SHAPE_\" type=\"gml:PointPropertyType\"/>");
            break;
        case otNone:
            break;
        }
        text.append("</sequence></extension></complexContent></complexType></schema>");
    }
    FOutXSD->write(text);
    // Resetting the writer after the closing tags tells Close that the schema is complete and
    // already closed.
    if (FWrittenFields == FNumFields)
    {
        FOutXSD->Close();
        FOutXSD.reset();
    }
}

// Appends <gml:featureMember><{name}> and one element per field to FText.
void TGISWriterGML2::WriteAttributes(std::string_view Attrib)
{
    // ParseValues splits Attrib into FSL, where FSL is 0-based and FFieldInfo 1-based.
    // FWrittenRecords counts each feature, and the .gfs reports it as FeatureCount.
    ParseValues(Attrib);
    ++FWrittenRecords;
    // FText is shared by all pieces of a feature. Each piece is written out before the next one
    // clears it.
    FText.clear();
    FText.append("<gml:featureMember><").append(FFileName2).append(">");
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& field = FFieldInfo[i];
        const std::string& value = FSL[static_cast<std::size_t>(i - 1)];
        std::size_t dateLength = 0;
        switch (field.FieldType)
        {
        case gfLogical:
            // Booleans are written as 1 or 0, whatever text IsTrueValue accepts as true.
            AppendElement(FText, field.Name, IsTrueValue(value) ? "1" : "0");
            continue;
        case gfDate:
            // A date value must be exactly 8 characters, a time 9 and a date-time 17, or the
            // element becomes xsi:nil. An empty value therefore yields <NAME xsi:nil="true"/>.
            dateLength = 8;
            break;
        case gfTime:
            dateLength = 9;
            break;
        case gfDateTime:
            dateLength = 17;
            break;
        // Text and number fields are written with XML escaping.
        default:
            FText.append("<").append(field.Name).append(">");
            AppendEscapeXML(FText, value);
            FText.append("</").append(field.Name).append(">");
            continue;
        }
        if (value.size() != dateLength)
            FText.append("<").append(field.Name).append(" xsi:nil=\"true\"/>");
        else if (field.FieldType == gfDate)
            AppendElement(FText, field.Name, MidDateToXml(value));
        else if (field.FieldType == gfTime)
            AppendElement(FText, field.Name, MidTimeToXml(value));
        else
            AppendElement(FText, field.Name, MidDateTimeToXml(value));
    }
}

void TGISWriterGML2::CloseFeature()
{
    // This closes the feature element and the featureMember that WriteAttributes opened.
    FText.append("</").append(FFileName2).append("></gml:featureMember>");
}

void TGISWriterGML2::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    // Attributes go first because the _SHAPE_ element follows them inside the same feature.
    WriteAttributes(Attrib);
    // An attribute table has no geometry element at all; its sections are ignored.
    if (FObjectTypes == otNone)
        CloseFeature();
    else
    {
        FText.append("<_SHAPE_>");
        // An object without parts gets an empty _SHAPE_ and is closed here, since no section will
        // follow. For lines and regions the Multi element is opened, and the last section closes
        // it.
        if (NumParts <= 0)
        {
            FText.append("</_SHAPE_>");
            CloseFeature();
        }
        else if (FObjectTypes == otPline)
            FText.append("<gml:MultiLineString srsName = 'epsg:")
                .append(std::to_string(epsg))
                .append("'>");
        else if (FObjectTypes == otRegion)
            FText.append("<gml:MultiPolygon srsName = 'epsg:")
                .append(std::to_string(epsg))
                .append("'>");
    }
    // The feature is written out as far as it goes now. WriteSection continues it in the same
    // stream.
    FOutGML->write(FText);
    // No polygon of the new object is open yet.
    Fprevious = false;
}

void TGISWriterGML2::AppendCoordinate(double X, double Y)
{
    // A coordinate is written as "x,y", and ExtendBounds grows the box that Close patches and that
    // the .gfs reports.
    AppendFloat2Str(FText, X);
    FText.push_back(',');
    AppendFloat2Str(FText, Y);
    ExtendBounds(X, Y);
}

void TGISWriterGML2::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
    // Sections of an attribute table add nothing, but the base has already counted them.
    if (FObjectTypes == otNone)
        return;
    FText.clear();
    bool hole = false;
    switch (FObjectTypes)
    {
    case otPline:
        FText.append("<gml:lineStringMember><gml:LineString>");
        break;
    case otRegion:
        // Section 0 opens a polygon, first closing any polygon still open from earlier. Every
        // later section is an inner ring of that polygon, so sections 0, 1 and 2 give one polygon
        // with two holes.
        hole = Index > 0;
        if (hole)
            FText.append("<gml:innerBoundaryIs>");
        else
        {
            if (Fprevious)
                FText.append("</gml:Polygon></gml:polygonMember>");
            FText.append("<gml:polygonMember><gml:Polygon><gml:outerBoundaryIs>");
            Fprevious = true;
        }
        FText.append("<gml:LinearRing>");
        break;
    default:
        // A point object sent as a section: its first point, as AddPoint writes it.
        FText.append("<gml:Point srsName = 'epsg:").append(std::to_string(epsg)).append("'>");
        break;
    }
    FText.append("<gml:coordinates>");
    // A point section contributes only its first point.
    if (FObjectTypes == otPoint)
        AppendCoordinate(SegList.Pnt[0].x, SegList.Pnt[0].y);
    else
        for (std::int32_t i = 0; i < SegList.Count; ++i)
        {
            const TFloatPoint& p = SegList.Pnt[static_cast<std::size_t>(i)];
            AppendCoordinate(p.x, p.y);
            // The blank separates coordinate tuples and also follows the last one.
            FText.append(" ");
        }
    FText.append("</gml:coordinates>");
    switch (FObjectTypes)
    {
    case otPline:
        FText.append("</gml:LineString></gml:lineStringMember>");
        break;
    case otRegion:
        FText.append(hole ? "</gml:LinearRing></gml:innerBoundaryIs>"
                          : "</gml:LinearRing></gml:outerBoundaryIs>");
        break;
    default:
        FText.append("</gml:Point>");
        break;
    }
    // Once the parts written reach the object's part count, the open polygon, the Multi element,
    // _SHAPE_ and the feature are all closed.
    if (FWrittenParts == FNumParts)
    {
        // A region's last polygon is still open because a new one is closed only when the next one
        // starts.
        if (FObjectTypes == otRegion)
            FText.append("</gml:Polygon></gml:polygonMember></gml:MultiPolygon>");
        else if (FObjectTypes == otPline)
            FText.append("</gml:MultiLineString>");
        FText.append("</_SHAPE_>");
        CloseFeature();
    }
    FOutGML->write(FText);
}

void TGISWriterGML2::AddPoint(double X, double Y, std::string_view Attrib)
{
    // Points are taken only by a point layer. Each call writes one complete feature at once.
    if (FObjectTypes != otPoint)
        return;
    CheckRecordAllowed();
    WriteAttributes(Attrib);
    FText.append("<_SHAPE_><gml:Point srsName = 'epsg:").append(std::to_string(epsg));
    FText.append("'><gml:coordinates>");
    AppendCoordinate(X, Y);
    FText.append("</gml:coordinates></gml:Point></_SHAPE_>");
    CloseFeature();
    FOutGML->write(FText);
}

void TGISWriterGML2::Close()
{
    // The base forgets the fields, which the feature schema declares.
    const std::string featureSchema = Fopen && FOutGML ? FeatureSchema() : std::string();
    TGISWriter::Close();
    if (!Fopen)
        return;
    // The writer counts as closed before anything that can fail, so that a Drop after a failed
    // Close (or after a failed StartHeader, when a file may be missing) only deletes.
    Fopen = false;
    // Moving the writers out leaves both members empty even if a later step throws.
    const std::unique_ptr<TTextFileWriter> schema = std::move(FOutXSD);
    const std::unique_ptr<TTextFileWriter> document = std::move(FOutGML);
    // A schema whose fields were not all declared is closed as it stands.
    if (schema)
        schema->Close();
    // Without a document, nothing is patched and no .gfs is written.
    if (!document)
        return;
    document->write("</Features>");
    document->Close();
    // The box is patched only if some coordinate was written. The four tag arguments locate the
    // lower X and Y, then the upper X and Y, matching the two corners StartHeader wrote.
    if (FXMinG != EmptyBox)
        PatchBounds(".xml", "<gml:X>", "<gml:Y>", "<gml:X>", "<gml:Y>");
    // GDAL's GML reader ignores a .gfs file older than its document: it is written last.
    TTextFileWriter gfs(FileName + ".gfs", 65001, false);
    gfs.write(featureSchema);
    gfs.Close();
}

std::string TGISWriterGML2::FeatureSchema() const
{
    // Unlike the single-line GML, the .gfs is indented over several lines.
    std::string Text = "<GMLFeatureClassList>\n  <GMLFeatureClass>\n    ";
    AppendElement(Text, "Name", FFileName2);
    Text.append("\n    ");
    AppendElement(Text, "ElementPath", FFileName2);
    Text.append("\n    ");
    std::string_view GeometryType = "None";
    switch (FObjectTypes)
    {
    case otPline:
        GeometryType = "MultiLineString";
        break;
    case otRegion:
        GeometryType = "MultiPolygon";
        break;
    case otPoint:
        GeometryType = "Point";
        break;
    case otNone:
        break;
    }
    // The geometry elements are listed only when there is geometry. GeometryType None still
    // appears for an attribute table.
    if (FObjectTypes != otNone)
    {
        AppendElement(Text, "GeometryName", "_SHAPE_");
        Text.append("\n    ");
        AppendElement(Text, "GeometryElementPath", "_SHAPE_");
        Text.append("\n    ");
    }
    AppendElement(Text, "GeometryType", GeometryType);
    Text.append("\n    ");
    // The reference system is listed only for a positive epsg on a layer with geometry.
    if (epsg > 0 && FObjectTypes != otNone)
    {
        AppendElement(Text, "SRSName", "EPSG:" + std::to_string(epsg));
        Text.append("\n    ");
    }
    Text.append("<DatasetSpecificInfo>\n      ");
    AppendElement(Text, "FeatureCount", std::to_string(FWrittenRecords));
    // The extent is left out when no coordinate was written. Otherwise it uses the same bounds as
    // the patched box, in shortest round-trip form.
    if (FXMinG != EmptyBox)
    {
        const std::pair<std::string_view, double> Extent[] = {{"ExtentXMin", FXMinG},
                                                              {"ExtentXMax", FXMaxG},
                                                              {"ExtentYMin", FYMinG},
                                                              {"ExtentYMax", FYMaxG}};
        for (const auto& [Name, Value] : Extent)
        {
            Text.append("\n      <").append(Name).append(">");
            AppendNumber(Text, Value);
            Text.append("</").append(Name).append(">");
        }
    }
    Text.append("\n    </DatasetSpecificInfo>");
    for (std::int32_t i = 1; i <= FNumFields; ++i)
    {
        const TFieldInfo& Field = FFieldInfo[static_cast<std::size_t>(i)];
        Text.append("\n    <PropertyDefn>\n      <Name>");
        // Field names are escaped here, while WriteAttributes uses them raw as element names.
        AppendEscapeXML(Text, Field.Name);
        Text.append("</Name>\n      <ElementPath>");
        AppendEscapeXML(Text, Field.Name);
        Text.append("</ElementPath>\n      ");
        AppendGfsType(Text, Field);
        Text.append("\n    </PropertyDefn>");
    }
    Text.append("\n  </GMLFeatureClass>\n</GMLFeatureClassList>\n");
    return Text;
}

void TGISWriterGML2::Drop()
{
    // All three files are deleted, whether or not Close ran or succeeded.
    DropFiles({".xml", ".xsd", ".gfs"});
}
} // namespace hexmoor
