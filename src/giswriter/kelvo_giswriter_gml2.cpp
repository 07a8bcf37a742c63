// SPDX-License-Identifier: MIT
// The GML 2 writer: the schema built from the fields, the features written as one line, the
// collection's box patched at the end.
#include "giswriter/kelvo_giswriter_gml2.h"

#include "support/kelvo_functions.h"
#include "support/kelvo_types.h"

#include <filesystem>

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
    return "\" type=\"string\"/>";
}

void AppendElement(std::string& Out, std::string_view Name, std::string_view Content)
{
    Out.append("<").append(Name).append(">").append(Content).append("</").append(Name).append(">");
}
} // namespace

void TGISWriterGML2::StartHeader(std::int32_t NumFields, TObjectTypes ObjectTypes)
{
    TGISWriter::StartHeader(NumFields, ObjectTypes);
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
    text.append("<gml:boundedBy><gml:Box>").append(BoxCorner).append(BoxCorner);
    text.append("</gml:Box></gml:boundedBy>");
    FOutGML->write(text);

    FOutXSD = std::make_unique<TTextFileWriter>(FileName + ".xsd", 65001, true);
    text.clear();
    text.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    text.append("<schema targetNamespace=\"").append(NamespaceBase).append(name);
    text.append("\" xmlns:wfs=\"").append(NamespaceBase).append(name);
    text.append("\" xmlns:gml=\"").append(GMLNamespace);
    text.append("\" xmlns=\"").append(XSDNamespace).append("\" elementFormDefault=\"qualified\">");
    text.append("<import namespace=\"").append(GMLNamespace);
    text.append("\" schemaLocation=\"").append(GMLSchema).append("\"/>");
    text.append("<element name=\"Features\" type=\"wfs:featuresType\" "
                "substitutionGroup=\"gml:_FeatureCollection\"/>");
    text.append("<complexType name=\"featuresType\"><complexContent>"
                "<extension base=\"gml:AbstractFeatureCollectionType\"/>"
                "</complexContent></complexType>");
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
    if (FWrittenFields == FNumFields)
    {
        FOutXSD->Close();
        FOutXSD.reset();
    }
}

// Appends <gml:featureMember><{name}> and one element per field to FText.
void TGISWriterGML2::WriteAttributes(std::string_view Attrib)
{
    ParseValues(Attrib);
    ++FWrittenRecords;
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
            AppendElement(FText, field.Name, IsTrueValue(value) ? "1" : "0");
            continue;
        case gfDate:
            dateLength = 8;
            break;
        case gfTime:
            dateLength = 9;
            break;
        case gfDateTime:
            dateLength = 17;
            break;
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
    FText.append("</").append(FFileName2).append("></gml:featureMember>");
}

void TGISWriterGML2::WriteObject(std::int32_t NumParts, std::string_view Attrib)
{
    TGISWriter::WriteObject(NumParts, Attrib);
    WriteAttributes(Attrib);
    // An attribute table has no geometry element at all; its sections are ignored.
    if (FObjectTypes == otNone)
        CloseFeature();
    else
    {
        FText.append("<_SHAPE_>");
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
    FOutGML->write(FText);
    Fprevious = false;
}

void TGISWriterGML2::AppendCoordinate(double X, double Y)
{
    AppendFloat2Str(FText, X);
    FText.push_back(',');
    AppendFloat2Str(FText, Y);
    ExtendBounds(X, Y);
}

void TGISWriterGML2::WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList)
{
    TGISWriter::WriteSection(Index, SegList);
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
    if (FObjectTypes == otPoint)
        AppendCoordinate(SegList.Pnt[0].x, SegList.Pnt[0].y);
    else
        for (std::int32_t i = 0; i < SegList.Count; ++i)
        {
            const TFloatPoint& p = SegList.Pnt[static_cast<std::size_t>(i)];
            AppendCoordinate(p.x, p.y);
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
    if (FWrittenParts == FNumParts)
    {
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
    TGISWriter::Close();
    if (!Fopen)
        return;
    // The writer counts as closed before anything that can fail, so that a Drop after a failed
    // Close (or after a failed StartHeader, when a file may be missing) only deletes.
    Fopen = false;
    const std::unique_ptr<TTextFileWriter> schema = std::move(FOutXSD);
    const std::unique_ptr<TTextFileWriter> document = std::move(FOutGML);
    // A schema whose fields were not all declared is closed as it stands.
    if (schema)
        schema->Close();
    if (!document)
        return;
    document->write("</Features>");
    document->Close();
    if (FXMinG != EmptyBox)
        PatchBounds(".xml", "<gml:X>", "<gml:Y>", "<gml:X>", "<gml:Y>");
}

void TGISWriterGML2::Drop()
{
    DropFiles({".xml", ".xsd"});
}
} // namespace hexmoor
