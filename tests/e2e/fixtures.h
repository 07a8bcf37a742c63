// SPDX-License-Identifier: MIT
// Small input folders for conversion tests: gzip files made on the fly and Highways GML text in
// the product's nesting.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace fixtures
{
// One gzip member (RFC 1952) holding Content.
inline std::string GzipMember(const std::string& Content)
{
    z_stream Stream{};
    // Window bits 15 + 16 select zlib's gzip wrapper (header and CRC-32 trailer) with a 32 KiB
    // window, so the result is one gzip member that gunzip reads; memLevel 8 is zlib's default.
    if (deflateInit2(&Stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives a worst-case compressed size for this stream's settings, and the extra 64
    // bytes add slack, so the single Z_FINISH call below has room to write the whole member.
    std::string Out(deflateBound(&Stream, Content.size()) + 64, '\0');
    // zlib's next_in is a non-const Bytef pointer, hence the const_cast; deflate only reads the
    // input through it.
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Content.data()));
    Stream.avail_in = static_cast<uInt>(Content.size());
    Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
    Stream.avail_out = static_cast<uInt>(Out.size());
    // With Z_FINISH and enough output space, one call compresses all input, writes the trailer and
    // returns Z_STREAM_END; any other result means the stream did not finish.
    const int Result = deflate(&Stream, Z_FINISH);
    // Cuts the padded buffer down to the bytes written, reading total_out before deflateEnd
    // releases the stream.
    Out.resize(Stream.total_out);
    // deflateEnd runs before the result check, so zlib's state is freed on the failure path too.
    deflateEnd(&Stream);
    if (Result != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return Out;
}

// Writes Bytes as they are to Path, in binary mode so no line ends are translated, creating
// missing parent folders first.
inline void WriteBytes(const std::string& Path, const std::string& Bytes)
{
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path());
    std::ofstream File(Path, std::ios::binary);
    // Inserting a std::string writes every byte, zero bytes included, so compressed data arrives
    // intact.
    File << Bytes;
    // The stream state after the insertion reports a failed open as well as a failed write.
    if (!File)
        throw std::runtime_error("cannot write " + Path);
}

// Compresses Content in memory and hands the bytes to WriteBytes, which also creates the folders.
inline void WriteGzip(const std::string& Path, const std::string& Content)
{
    WriteBytes(Path, GzipMember(Content));
}

// A missing or unreadable file gives an empty string, not an exception: the unopened buffer yields
// no characters.
inline std::string ReadText(const std::string& Path)
{
    std::ifstream File(Path, std::ios::binary);
    std::ostringstream Text;
    Text << File.rdbuf();
    return Text.str();
}

// A product document: the prolog, the root ("os:FeatureCollection" for supplies,
// "os:Transaction" for change-only updates), "os:metadata" first, then Body.
inline std::string Document(const std::string& Body, bool ChangeOnly = false)
{
    // Supplies and change-only updates differ only in the root element, and the same name closes
    // the document.
    const std::string Root = ChangeOnly ? "os:Transaction" : "os:FeatureCollection";
    // The root declares every prefix that the builders below emit (os, highway, ram, hwtn,
    // network, net, tn, gml, xlink), so any Body made from them is namespace-well-formed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<!--PUBLICATION_DATE_2025-01-01-->\n<" +
           Root +
           " xmlns:os=\"http://namespaces.os.uk/product/1.0\" "
           "xmlns:highway=\"http://namespaces.os.uk/mastermap/highwayNetwork/2.0\" "
           "xmlns:ram=\"http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1\" "
           "xmlns:hwtn=\"http://namespaces.os.uk/mastermap/highwaysWaterTransportNetwork/1.0\" "
           "xmlns:network=\"http://namespaces.os.uk/mastermap/generalNetwork/2.0\" "
           "xmlns:net=\"http://inspire.ec.europa.eu/schemas/net/4.0\" "
           "xmlns:tn=\"http://inspire.ec.europa.eu/schemas/tn/4.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" gml:id=\"OS_HIGHWAYS\">\n"
           "<os:metadata xlink:href=\"http://www.os.uk/xml/products/Highways.xml\"/>\n" +
           Body + "</" + Root + ">\n";
}

// One road link in container Operation ("featureMember", "insert", "replace", "delete").
inline std::string RoadLink(const std::string& Operation, const std::string& Toid,
                            const std::string& PosList, const std::string& Name = "HIGH STREET",
                            const std::string& Dimension = "3")
{
    // Toid is passed without its prefix: "4000000000000001" becomes gml:id "osgb4000000000000001",
    // the same form the "#osgb" references in other builders use, so one string ties features
    // together. Dimension is the count of numbers per position: with "3", "100 200 10 150 200 12"
    // is two points of heights 10 and 12.
    return "<os:" + Operation + ">\n<highway:RoadLink gml:id=\"osgb" + Toid +
           "\">\n"
           "        <net:centrelineGeometry>\n"
           "          <gml:LineString srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
           "            <gml:posList srsDimension=\"" +
           Dimension + "\">" + PosList +
           "</gml:posList>\n"
           "          </gml:LineString>\n"
           "        </net:centrelineGeometry>\n"
           "        <highway:roadClassification>B Road</highway:roadClassification>\n"
           "        <highway:routeHierarchy>B Road</highway:routeHierarchy>\n"
           "        <highway:formOfWay>Single Carriageway</highway:formOfWay>\n"
           "        <highway:trunkRoad>false</highway:trunkRoad>\n"
           "        <highway:primaryRoute>false</highway:primaryRoute>\n"
           "        <highway:roadName>" +
           Name +
           "</highway:roadName>\n"
           "        <highway:operationalState>Open</highway:operationalState>\n"
           "        <highway:directionality xlink:title=\"both directions\"/>\n"
           "        <highway:startGradeSeparation>0</highway:startGradeSeparation>\n"
           "        <highway:endGradeSeparation>0</highway:endGradeSeparation>\n"
           "      </highway:RoadLink>\n</os:" +
           Operation + ">\n";
}

// One path link in container Operation.
inline std::string PathLink(const std::string& Operation, const std::string& Toid,
                            const std::string& PosList, const std::string& Name = "MILL LANE")
{
    // Same layout as RoadLink with pathName in place of roadName and no classification fields;
    // positions are always three numbers each.
    return "<os:" + Operation + ">\n<highway:PathLink gml:id=\"osgb" + Toid +
           "\">\n"
           "        <net:centrelineGeometry>\n"
           "          <gml:LineString srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
           "            <gml:posList srsDimension=\"3\">" +
           PosList +
           "</gml:posList>\n"
           "          </gml:LineString>\n"
           "        </net:centrelineGeometry>\n"
           "        <highway:formOfWay>Path</highway:formOfWay>\n"
           "        <highway:pathName>" +
           Name +
           "</highway:pathName>\n"
           "        <highway:startGradeSeparation>0</highway:startGradeSeparation>\n"
           "        <highway:endGradeSeparation>0</highway:endGradeSeparation>\n"
           "      </highway:PathLink>\n</os:" +
           Operation + ">\n";
}

// One connecting node on road link RoadLink at Pos ("x y z").
inline std::string ConnectingNode(const std::string& Operation, const std::string& Toid,
                                  const std::string& RoadLink, const std::string& Pos)
{
    // Pos is a single "x y z" position; RoadLink is a bare TOID that becomes the "#osgb" reference
    // to the link the node lies on.
    return "<os:" + Operation + ">\n<highway:ConnectingNode gml:id=\"osgb" + Toid +
           "\">\n"
           "        <highway:geometry>\n"
           "          <gml:Point srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
           "            <gml:pos>" +
           Pos +
           "</gml:pos>\n"
           "          </gml:Point>\n"
           "        </highway:geometry>\n"
           "        <highway:roadLink xlink:href=\"#osgb" +
           RoadLink + "\"/>\n      </highway:ConnectingNode>\n</os:" + Operation + ">\n";
}

// One connecting link to connecting node Node; its second position lies on the road link.
inline std::string ConnectingLink(const std::string& Operation, const std::string& Toid,
                                  const std::string& Node, const std::string& PosList)
{
    // The link is always marked fictitious and points at Node by the same "#osgb" reference form;
    // PosList holds three numbers per position.
    return "<os:" + Operation + ">\n<highway:ConnectingLink gml:id=\"osgb" + Toid +
           "\">\n"
           "        <highway:fictitious>true</highway:fictitious>\n"
           "        <highway:connectingNode xlink:href=\"#osgb" +
           Node +
           "\"/>\n"
           "        <highway:geometry>\n"
           "          <gml:LineString srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
           "            <gml:posList srsDimension=\"3\">" +
           PosList +
           "</gml:posList>\n"
           "          </gml:LineString>\n"
           "        </highway:geometry>\n"
           "      </highway:ConnectingLink>\n</os:" +
           Operation + ">\n";
}

// One vehicular ferry link.
inline std::string FerryLink(const std::string& Operation, const std::string& Toid,
                             const std::string& PosList)
{
    // Only geometry and the vehicular-ferry flag are written; the element lives in the hwtn
    // namespace, not highway.
    return "<os:" + Operation + ">\n<hwtn:FerryLink gml:id=\"osgb" + Toid +
           "\">\n"
           "        <net:centrelineGeometry>\n"
           "          <gml:LineString srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
           "            <gml:posList srsDimension=\"3\">" +
           PosList +
           "</gml:posList>\n"
           "          </gml:LineString>\n"
           "        </net:centrelineGeometry>\n"
           "        <hwtn:vehicularFerry>true</hwtn:vehicularFerry>\n"
           "      </hwtn:FerryLink>\n</os:" +
           Operation + ">\n";
}

// The property of a vehicle restriction with Measure (metres or tonnes) of Type
// ("maximum height").
inline std::string RestrictionValue(const std::string& Measure, const std::string& Type)
{
    // Any Type containing "weight" gets tonnes, every other type metres: "maximum weight" gives
    // "t", "maximum height" gives "m". Measure is inserted as written, unconverted.
    const std::string Unit = Type.find("weight") == std::string::npos ? "m" : "t";
    return "        <tn:measure uom=\"" + Unit + "\">" + Measure +
           "</tn:measure>\n"
           "        <tn:restrictionType xlink:title=\"" +
           Type + "\"/>\n";
}

// A vehicle restriction at a point of road link Link.
inline std::string PointRestriction(const std::string& Operation, const std::string& Toid,
                                    const std::string& Link, const std::string& Measure,
                                    const std::string& Type = "maximum height")
{
    // The restriction always sits 12.5 m along the link; only the link, measure and type vary
    // between calls.
    return "<os:" + Operation + ">\n<ram:RestrictionForVehicles gml:id=\"osgb" + Toid +
           "\">\n"
           "        <net:networkRef>\n"
           "          <network:PointReference>\n"
           "            <net:element xlink:href=\"#osgb" +
           Link +
           "\"/>\n"
           "            <net:atPosition uom=\"m\">12.5</net:atPosition>\n"
           "          </network:PointReference>\n"
           "        </net:networkRef>\n" +
           RestrictionValue(Measure, Type) +
           "      </ram:RestrictionForVehicles>\n</os:" + Operation + ">\n";
}

// A vehicle restriction at road node Node applying to the road links Links (at a
// grade-separated node only those at the restricted level, such as the road under a bridge).
inline std::string NodeRestriction(const std::string& Operation, const std::string& Toid,
                                   const std::string& Node, const std::vector<std::string>& Links,
                                   const std::string& Measure,
                                   const std::string& Type = "maximum height")
{
    // The node's location is always 150 200 12, whatever Node names.
    std::string Text = "<os:" + Operation + ">\n<ram:RestrictionForVehicles gml:id=\"osgb" + Toid +
                       "\">\n"
                       "        <net:networkRef>\n"
                       "          <ram:NodeReference>\n"
                       "            <net:element xlink:href=\"#osgb" +
                       Node +
                       "\"/>\n"
                       "            <ram:location>\n"
                       "              <gml:Point srsName=\"urn:ogc:def:crs:EPSG::27700\">\n"
                       "                <gml:pos>150.000 200.000 12.000</gml:pos>\n"
                       "              </gml:Point>\n"
                       "            </ram:location>\n";
    // One linkReference per entry of Links, in their order; an empty Links yields a NodeReference
    // with no link references.
    for (const std::string& Link : Links)
        Text += "            <ram:linkReference xlink:href=\"#osgb" + Link + "\"/>\n";
    // The link references close the NodeReference, then measure and type follow, in the same order
    // PointRestriction uses.
    return Text +
           "          </ram:NodeReference>\n"
           "        </net:networkRef>\n" +
           RestrictionValue(Measure, Type) +
           "      </ram:RestrictionForVehicles>\n</os:" + Operation + ">\n";
}

// Lines of a text, without their line ends (LF or CR LF).
inline std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> Result;
    std::istringstream Stream(Text);
    std::string Line;
    // getline splits on LF only and drops it; a final line without a line end is still returned, a
    // trailing LF adds no empty line, and an empty text gives no lines.
    while (std::getline(Stream, Line))
    {
        // Removes one CR left from a CR LF end, so "a\r\n\r\nb" gives "a", "", "b".
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Result.push_back(Line);
    }
    return Result;
}
} // namespace fixtures
