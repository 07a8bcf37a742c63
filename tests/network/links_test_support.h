// SPDX-License-Identifier: MIT
// Test support for the link readers, the network layer and the turn output: a writer that
// records what it is sent, a run's worth of network state, and small GML documents that the
// Highways readers hand to the network.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "network/network_context.h"
#include "network/network_layer.h"
#include "network/speed_tables.h"
#include "network/turn_restrictions.h"
#include "network/vehicle_restrictions.h"
#include "products/highways/gml_walk.h"
#include "products/highways/link_readers.h"
#include "products/highways/restriction_readers.h"
#include "xml/xml_document.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace hexmoor::test
{
// One object sent to the writer: its value line, the values as the writer parsed them and the
// points of its sections.
struct TRecordedObject
{
    std::string Line;
    std::vector<std::string> Values;
    std::vector<TFloatPointArray> Sections;
};

// Parses every value line against the declared fields (so a line whose value count differs
// from the layout throws) and keeps objects and sections.
class TRecordingWriter final : public TGISWriter
{
public:
    void WriteObject(std::int32_t NumParts, std::string_view Attrib) override
    {
        TGISWriter::WriteObject(NumParts, Attrib);
        ParseValues(Attrib);
        Objects.push_back(TRecordedObject{std::string(Attrib), FSL, {}});
    }
    void WriteSection(std::int32_t Index, const TFloatPointArrayEx& SegList) override
    {
        TGISWriter::WriteSection(Index, SegList);
        Objects.back().Sections.emplace_back(SegList.Pnt.begin(),
                                             SegList.Pnt.begin() + SegList.Count);
    }
    void AddPoint(double, double, std::string_view) override {}

    // Value of the field Name in object Index.
    std::string Value(std::size_t Index, std::string_view Name) const
    {
        for (std::size_t f = 1; f < FieldInfo().size(); ++f)
            if (FieldInfo()[f].Name == Name)
                return Objects.at(Index).Values.at(f - 1);
        return "<no field " + std::string(Name) + ">";
    }
    std::vector<std::string> FieldNames() const
    {
        std::vector<std::string> Names;
        for (std::size_t f = 1; f < FieldInfo().size(); ++f)
            Names.push_back(FieldInfo()[f].Name);
        return Names;
    }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> Result;
        for (const TRecordedObject& Object : Objects)
            Result.push_back(Object.Line);
        return Result;
    }

    std::vector<TRecordedObject> Objects;
};

class TRecordingLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view Text) override { Lines.emplace_back(Text); }
    std::vector<std::string> Lines;
};

// The network state of one run, wired like the run's context, with the recording writer as the
// layer. Change Settings before Start().
struct TLinkRun
{
    TNetworkOptions Settings;
    TRecordingLog Log;
    TWalkState Walk;
    TSupersededIds Superseded;
    TSupersededIds RestrictionSuperseded;
    TLinkGeometry Geometry;
    TVehicleRestrictions Restrictions;
    TSpeedTables Speeds;
    TTurnRestrictionData Turns;
    TSplitList SplitList;
    TLinkEnds LinkEnds;
    TNetworkContext Context{Settings, Log,   Geometry,  Restrictions,
                            Speeds,   Turns, SplitList, LinkEnds};
    TNetworkBuilder Builder{Context};
    TRecordingWriter Writer;
    // The readers of the tables, as a run wires them.
    TVehicleRestrictionReader RestrictionReader{Restrictions, Walk, RestrictionSuperseded};
    TConnectingNodeReader NodeReader{Turns, Walk};
    TTurnRestrictionReader TurnReader{Turns, Walk, Superseded};

    // Declares the layout of the settings on the recording writer and makes it the layer.
    void Start()
    {
        Context.Layout = NetworkLayoutFor(Settings, Restrictions.Present(), Speeds.HasSpeedLimits(),
                                          Speeds.FieldNames());
        DeclareNetworkFields(Context.Layout, false, Writer);
        Context.Layer = &Writer;
    }

    // Walks one document with Reader, as the run does for one file.
    bool WalkText(TFeatureReader& Reader, std::string Xml, const std::string& FileName = "test.gml")
    {
        Documents.push_back(std::move(Xml));
        std::string& Bytes = Documents.back();
        Document.Load(Bytes.data(), Bytes.size(), FileName);
        Walk.FileName = FileName;
        return WalkDocument(Document, Reader, Walk);
    }

    TXmlDocument Document;
    std::vector<std::string> Documents; // the walked bytes stay alive with their document
};

// "x y x y ..." of 2D points, or "x y z ..." when Heights is given.
inline std::string PosList(const std::vector<TFloatPoint>& Points,
                           const std::vector<double>& Heights = {})
{
    std::string Text;
    for (std::size_t i = 0; i < Points.size(); ++i)
    {
        if (i > 0)
            Text += ' ';
        Text += std::to_string(Points[i].x) + ' ' + std::to_string(Points[i].y);
        if (!Heights.empty())
            Text += ' ' + std::to_string(Heights[i]);
    }
    return Text;
}

// A gml:LineString property at depth 4 whose posList sits at depth 6.
inline std::string Geometry(std::string_view Property, const std::string& Coordinates,
                            int Dimension)
{
    return "<" + std::string(Property) + "><gml:LineString gml:id=\"LOCAL_ID_1\">" +
           "<gml:posList srsDimension=\"" + std::to_string(Dimension) + "\">" + Coordinates +
           "</gml:posList></gml:LineString></" + std::string(Property) + ">";
}

// One feature element (depth 3) with gml:id "osgb" + Toid and the given property elements.
inline std::string Feature(std::string_view Element, const std::string& Toid,
                           const std::string& Properties)
{
    return "<" + std::string(Element) + " gml:id=\"osgb" + Toid + "\">" + Properties + "</" +
           std::string(Element) + ">";
}

// A document of features, each in a container "os:" + Operation (depth 2), with the metadata
// container first as in the product. Root element os:FeatureCollection.
inline std::string Document(const std::vector<std::string>& Features,
                            const std::string& Operation = "featureMember")
{
    std::string Xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<os:FeatureCollection xmlns:os=\"http://namespaces.os.uk/product/1.0\" "
        "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
        "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "xmlns:highway=\"http://namespaces.os.uk/mastermap/highwayNetwork/2.0\" "
        "xmlns:hwtn=\"http://namespaces.os.uk/mastermap/highwayTransportNetwork/1.0\" "
        "xmlns:net=\"http://inspire.ec.europa.eu/schemas/net/4.0\" "
        "xmlns:ram=\"http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.0\" "
        "gml:id=\"OS_HIGHWAYS\">\n"
        "  <os:metadata xlink:href=\"https://example.invalid/metadata\"/>\n";
    for (const std::string& F : Features)
        Xml += "  <os:" + Operation + ">\n    " + F + "\n  </os:" + Operation + ">\n";
    return Xml + "</os:FeatureCollection>\n";
}

// A highway:RoadLink with the usual properties; Extra holds further depth-4 elements.
inline std::string RoadLink(const std::string& Toid, const std::string& Coordinates,
                            const std::string& Extra = "", int Dimension = 2)
{
    return Feature("highway:RoadLink", Toid,
                   Geometry("net:centrelineGeometry", Coordinates, Dimension) +
                       "<highway:roadClassification>Unclassified</highway:roadClassification>"
                       "<highway:routeHierarchy>Local Road</highway:routeHierarchy>"
                       "<highway:formOfWay>Single Carriageway</highway:formOfWay>"
                       "<highway:operationalState>Open</highway:operationalState>" +
                       Extra);
}

// A ram:TurnRestriction of Type over Links (TOIDs).
inline std::string TurnRestriction(const std::string& Toid, const std::string& Type,
                                   const std::vector<std::string>& Links)
{
    std::string Properties = "<ram:restriction>" + Type + "</ram:restriction>";
    for (const std::string& Link : Links)
        Properties += "<ram:networkRef><net:SimpleLinkReference><net:element xlink:href=\"#osgb" +
                      Link + "\"/></net:SimpleLinkReference></ram:networkRef>";
    return Feature("ram:TurnRestriction", Toid, Properties);
}

// A highway:ConnectingNode on road link RoadLink.
inline std::string ConnectingNode(const std::string& Toid, const std::string& RoadLink)
{
    return Feature("highway:ConnectingNode", Toid,
                   "<highway:roadLink xlink:href=\"#osgb" + RoadLink + "\"/>");
}

// A highway:ConnectingLink to connecting node Node.
inline std::string ConnectingLink(const std::string& Toid, const std::string& Node,
                                  const std::string& Coordinates)
{
    return Feature("highway:ConnectingLink", Toid,
                   "<highway:connectingNode xlink:href=\"#osgb" + Node + "\"/>" +
                       Geometry("highway:geometry", Coordinates, 2));
}
// Standard output of a shell command (an independent reader such as ogrinfo).
inline std::string RunCommand(const std::string& Command)
{
    std::string Output;
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen(Command.c_str(), "r"), pclose);
    char Buffer[4096];
    while (Pipe && fgets(Buffer, sizeof Buffer, Pipe.get()) != nullptr)
        Output += Buffer;
    return Output;
}
} // namespace hexmoor::test
