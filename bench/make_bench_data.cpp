// SPDX-License-Identifier: MIT
// hexmoor-make-bench-data: writes the large synthetic Highways inputs of bench/run-bench.sh.
//
// The same sets, with the same bytes, as tools/make_bench_data.py, which stays the reference
// (its functions document every value): a road grid whose values come from an integer hash of
// the feature number, so any feature is computed without holding the network in memory. This
// program renders the XML on worker threads and compresses it with zlib, fast enough for a
// national-scale set (gb-5m: five million road links, about 22 GB of XML).
//
// Two ways to compress a volume:
//   exact     one deflate stream on one thread, as Python's gzip module writes it (level 6,
//             mtime 0): the .gml.gz files are byte for byte those of the Python generator;
//   parallel  every chunk of features deflated on its own on the worker threads and joined
//             into one gzip member (byte-aligned flush points, CRCs combined): the same XML,
//             slightly different compressed bytes, and both cores busy.
// "auto" (the default) keeps the sets of at most one million road links exact and compresses
// larger ones in parallel.

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;

namespace
{

// Grid origin in millimetres. Every coordinate in this program stays an integer number of
// millimetres until Text::Mm prints it as metres in the Srs coordinates.
constexpr std::int64_t X0 = 200'000'000, Y0 = 50'000'000; // millimetres
// Spacing between neighbouring junctions: 150 m between columns and 140 m between rows, before
// NodePoint moves each junction by up to 10 m either way.
constexpr std::int64_t DX = 150'000, DY = 140'000;

// The 32-bit integer hash of (i, salt) of the Python generator.
std::uint32_t Mix(std::uint64_t I, std::uint32_t Salt)
{
    std::uint32_t x =
        static_cast<std::uint32_t>(I) * 0x9E3779B1u + Salt * 0x85EBCA77u + 0x27D4EB2Fu;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    return x ^ (x >> 15);
}

// Mix() as a signed number, for arithmetic that may go below zero.
std::int64_t Hash(std::int64_t I, std::int64_t Salt)
{
    // The uint32 result is widened into a signed 64-bit value, so it always lies in 0..2^32-1. An
    // expression such as Hash(...) % 8'001 - 4'000 can then go below zero instead of wrapping as
    // unsigned arithmetic would.
    return Mix(static_cast<std::uint64_t>(I), static_cast<std::uint32_t>(Salt));
}

// Attributes of one road class. Number is a template in which the text after '%' gives the
// zero-padded width of the road number (see Road); it is empty for unnumbered classes.
struct RoadClass
{
    std::string_view Classification, Hierarchy, Number, Form;
};

// CLASSES of the Python generator, one entry per weight unit.
const std::vector<RoadClass>& Classes()
{
    // Built once on first use. Function-local static initialisation is thread-safe, so the worker
    // threads that call Road at the same time all see the same finished table.
    static const std::vector<RoadClass> classes = []
    {
        std::vector<RoadClass> c;
        // Repeating an entry Times times lets a plain h % size pick classes by weight. The twelve
        // entries below expand to 31 rows, so an unclassified local access road is chosen for 10
        // of every 31 hash values.
        auto add = [&c](int Times, RoadClass Class)
        { c.insert(c.end(), static_cast<std::size_t>(Times), Class); };
        add(10, {"Unclassified", "Local Access Road", "", "Single Carriageway"});
        add(5, {"Unclassified", "Local Road", "", "Single Carriageway"});
        add(2, {"Not Classified", "Restricted Local Access Road", "", "Single Carriageway"});
        add(2, {"Unknown", "Secondary Access Road", "", "Single Carriageway"});
        add(3, {"Classified Unnumbered", "Minor Road", "", "Single Carriageway"});
        add(2, {"B Road", "B Road", "B3%03", "Single Carriageway"});
        add(2, {"A Road", "A Road", "A3%03", "Single Carriageway"});
        add(1, {"A Road", "A Road Primary", "A3%02", "Dual Carriageway"});
        add(1, {"Motorway", "Motorway", "M%", "Dual Carriageway"});
        add(1, {"Unclassified", "Local Access Road", "", "Roundabout"});
        add(1, {"Not Classified", "Restricted Secondary Access Road", "", "Track"});
        add(1, {"Unclassified", "Local Access Road", "", "Slip Road"});
        return c;
    }();
    return classes;
}

// Lookup tables read through Pick. Repeated entries weight the draw: Matches gives "Matched" for
// 12 values in 15, Directions gives "bothDirections" for 8 in 10, and PathForms gives "Path" for 5
// in 11.
constexpr std::string_view StreetWords[] = {
    "MILL", "CHURCH",   "STATION", "HIGH",   "NORTH",  "SOUTH",  "PARK",  "QUEEN",
    "KING", "VICTORIA", "ORCHARD", "MANOR",  "CASTLE", "BRIDGE", "GREEN", "WEST",
    "EAST", "SCHOOL",   "FORE",    "WATER",  "ROWAN",  "BEECH",  "OAK",   "ELM",
    "ASH",  "HAWTHORN", "HOLLY",   "MEADOW", "BROOK",  "HILL"};
constexpr std::string_view StreetTypes[] = {"ROAD",   "STREET", "LANE",     "CLOSE", "WAY",
                                            "AVENUE", "DRIVE",  "CRESCENT", "HILL",  "GARDENS"};
constexpr std::string_view Provenances[] = {"OS Urban And OS Height", "OS Rural And OS Height",
                                            "OS Urban And Interpolated OS Height",
                                            "OS Rural And Interpolated OS Height"};
constexpr std::string_view Matches[] = {
    "Matched", "Matched", "Matched",  "Matched",  "Matched",
    "Matched", "Matched", "Matched",  "Matched",  "Matched",
    "Matched", "Matched", "No Match", "No Match", "Matched With Attribute Discrepancy"};
constexpr std::string_view Directions[] = {
    "bothDirections", "bothDirections", "bothDirections", "bothDirections", "bothDirections",
    "bothDirections", "bothDirections", "bothDirections", "inDirection",    "inOppositeDirection"};
constexpr std::string_view Cycles[] = {"Advisory Cycle Lane Along Road", "Signed Cycle Route",
                                       "Shared Use Cycle Route Along Footway"};
constexpr std::string_view PathForms[] = {
    "Path",       "Path",  "Path",       "Path",  "Path", "Path", "Path With Steps",
    "Footbridge", "Track", "Canal Path", "Subway"};
constexpr std::string_view Reasons[] = {"New", "Modified Attributes", "Modified Geometry",
                                        "Modified Geometry And Attributes"};

struct VehicleKind
{
    std::string_view Code, Title, Uom, Measure;
};
// Vehicle restriction kinds. Vehicle picks one by K % 7, so consecutive restrictions cycle through
// all seven. Measure is written exactly as given here.
constexpr VehicleKind VehicleKinds[] = {
    {"maximumHeight", "maximum height", "m", "4.4"},
    {"maximumWidth", "maximum width", "m", "2.1"},
    {"maximumTotalWeight", "maximum total weight", "t", "7.5"},
    {"maximumSingleAxleWeight", "maximum single axle weight", "t", "10"},
    {"maximumDoubleAxleWeight", "maximum double axle weight", "t", "18"},
    {"maximumTripleAxleWeight", "maximum triple axle weight", "t", "24"},
    {"maximumLength", "maximum length", "m", "16.5"}};

// Chooses an entry by remainder, so any 64-bit value, usually a shifted hash, maps into the table;
// for example Pick(Directions, 23) is Directions[3].
template <class T, std::size_t N> constexpr const T& Pick(const T (&Table)[N], std::uint64_t Value)
{
    return Table[Value % N];
}

// Gives the xlink:title written beside a LinkDirectionValue code. Every code other than the first
// two falls through to "in opposite direction", which covers the third code in Directions.
std::string_view DirectionTitle(std::string_view Code)
{
    if (Code == "bothDirections")
        return "both directions";
    if (Code == "inDirection")
        return "in direction";
    return "in opposite direction";
}

struct Point
{
    std::int64_t X, Y, Z;
};

// Smooth synthetic height in millimetres from a sine of x and a cosine of y. The result stays
// between 17 m and 103 m (60 ± 25 ± 18), and the cast truncates toward zero.
std::int64_t Terrain(std::int64_t X, std::int64_t Y)
{
    const double v = 60'000.0 + 25'000.0 * std::sin(static_cast<double>(X) / 900'000.0) +
                     18'000.0 * std::cos(static_cast<double>(Y) / 700'000.0);
    return static_cast<std::int64_t>(v);
}

// Python's int(a + b * t + c) with integers a, b, c: float arithmetic, truncated.
std::int64_t Lerp(std::int64_t A, std::int64_t Delta, double T, std::int64_t Offset)
{
    // The sum is formed in two separate double additions, A + Delta*T first and Offset after, so
    // it rounds in the same order as Python evaluating a + b * t + c from left to right. Adding
    // Offset to A first could change the last bit and with it the printed millimetre.
    double v = static_cast<double>(A) + static_cast<double>(Delta) * T;
    v = v + static_cast<double>(Offset);
    // The cast truncates toward zero as Python's int() does: 1234.9 becomes 1234 and -0.5 becomes
    // 0.
    return static_cast<std::int64_t>(v);
}

// Road link i joins junction n = i / 2 to its east (even i) or north (odd i) neighbour.
class Grid
{
public:
    // Width becomes the integer square root of Links / 2, never less than 2. For Links = 200,000
    // the floating sqrt of 100,000 gives 316, and the loops keep it because 316² = 99,856 ≤
    // 100,000 < 317² = 100,489. The loops correct any rounding of std::sqrt when counts are large.
    explicit Grid(std::int64_t Links)
        : Width(std::max<std::int64_t>(
              2, static_cast<std::int64_t>(std::sqrt(static_cast<double>(Links / 2)))))
    {
        // integer square root, as math.isqrt
        while (Width * Width > Links / 2 && Width > 2)
            --Width;
        while ((Width + 1) * (Width + 1) <= Links / 2)
            ++Width;
    }

    // Junction columns in the link numbering of Ends. NodePoint and NodeToid index junctions with
    // Width + 1 columns, so an east link from column Width - 1 still reaches a distinct junction
    // at column Width.
    std::int64_t Width;

    // Each junction sits at its regular grid point moved by -10 m..+10 m in x and in y, with a
    // separate hash salt for each axis, and takes its height from Terrain. Mix % 20'001 gives
    // 0..20,000, and subtracting 10,000 centres that range on zero. The uint32 operand is
    // promoted, so the sum is computed in signed 64 bits.
    Point NodePoint(std::int64_t R, std::int64_t C) const
    {
        const std::int64_t n = R * (Width + 1) + C;
        const std::int64_t x =
            X0 + C * DX + Mix(static_cast<std::uint64_t>(n), 1) % 20'001 - 10'000;
        const std::int64_t y =
            Y0 + R * DY + Mix(static_cast<std::uint64_t>(n), 2) % 20'001 - 10'000;
        return {x, y, Terrain(x, y)};
    }

    // A fixed base plus a 32-bit hash of the same (Width + 1)-column index that NodePoint uses. A
    // junction reached from several links therefore gets one TOID in every link that names it.
    std::uint64_t NodeToid(std::int64_t R, std::int64_t C) const
    {
        return 4000010000000000ULL + Mix(static_cast<std::uint64_t>(R * (Width + 1) + C), 98);
    }

    void Ends(std::int64_t I, std::int64_t& R0, std::int64_t& C0, std::int64_t& R1,
              std::int64_t& C1) const
    {
        R0 = (I / 2) / Width;
        C0 = (I / 2) % Width;
        R1 = R0 + (I % 2);
        C1 = C0 + 1 - (I % 2);
    }

    // Fills Out with the start junction, 0 to 12 interior vertices spaced evenly along the
    // straight line, and the end junction: 2 to 14 points in all. Each interior vertex is pushed
    // sideways by -4 m..+4 m from its own hash. North links (odd I) are pushed in x and east links
    // (even I) in y, so the link bends but keeps its ends.
    void Points(std::int64_t I, std::vector<Point>& Out) const
    {
        std::int64_t r0, c0, r1, c1;
        Ends(I, r0, c0, r1, c1);
        const Point p0 = NodePoint(r0, c0), p1 = NodePoint(r1, c1);
        const std::int64_t interior = Mix(static_cast<std::uint64_t>(I), 3) % 13;
        Out.clear();
        Out.push_back(p0);
        for (std::int64_t j = 1; j <= interior; ++j)
        {
            // t = j / (interior + 1); with 3 interior vertices they sit at 0.25, 0.5 and 0.75 of
            // the way along.
            const double t = static_cast<double>(j) / static_cast<double>(interior + 1);
            // Hash is never negative, so % 8'001 gives 0..8,000 and the offset spans -4,000..4,000
            // mm.
            const std::int64_t off = Hash(I, 10 + j) % 8'001 - 4'000;
            const std::int64_t x = Lerp(p0.X, p1.X - p0.X, t, I % 2 ? off : 0);
            const std::int64_t y = Lerp(p0.Y, p1.Y - p0.Y, t, I % 2 ? 0 : off);
            Out.push_back({x, y, Terrain(x, y)});
        }
        Out.push_back(p1);
    }
};

// A fixed base plus a 32-bit hash of the link number. Road, Turn, Vehicle, ConnectingNode and both
// speed tables call this, so they all name the same TOID for a given link number.
std::uint64_t RoadToid(std::int64_t I)
{
    return 4000000000000000ULL + Mix(static_cast<std::uint64_t>(I), 99);
}

// Appends text the way the Python generator formats it.
class Text
{
public:
    std::string S;

    Text& operator<<(std::string_view V)
    {
        S.append(V);
        return *this;
    }
    Text& operator<<(char V)
    {
        S.push_back(V);
        return *this;
    }
    // Writes any minus sign, then zeros up to MinDigits, then the digits of the absolute value;
    // the sign does not count toward MinDigits. Int(7, 2) gives "07" and Int(-5, 3) gives "-005".
    // A 24-byte buffer holds the digits of any 64-bit value.
    Text& Int(std::int64_t V, int MinDigits = 0)
    {
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, V < 0 ? -V : V);
        if (V < 0)
            S.push_back('-');
        for (auto digits = end - buf; digits < MinDigits; ++digits)
            S.push_back('0');
        S.append(buf, end);
        return *this;
    }
    // Always exactly eight uppercase hex digits, most significant first; for example 0x1A gives
    // "0000001A".
    Text& Hex8(std::uint32_t V)
    {
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int shift = 28; shift >= 0; shift -= 4)
            S.push_back(digits[(V >> shift) & 15]);
        return *this;
    }
    // f"{value:.{Precision}f}": correctly rounded, ties to even, like Python.
    Text& Fixed(double V, int Precision)
    {
        char buf[64];
        // std::to_chars with a precision rounds the exact binary value. A double holds 2.25
        // exactly, so at one decimal the tie goes to even and prints "2.2".
        auto [end, ec] =
            std::to_chars(buf, buf + sizeof buf, V, std::chars_format::fixed, Precision);
        S.append(buf, end);
        return *this;
    }
    // Millimetres as metres with three decimals (f"{v / 1000:.3f}", exact for integers).
    Text& Mm(std::int64_t V)
    {
        // Splits the absolute value into whole metres and three-digit millimetres with no floating
        // point: -1,500 gives "-1.500" and 200,000,123 gives "200000.123".
        const std::int64_t a = V < 0 ? -V : V;
        if (V < 0)
            S.push_back('-');
        Int(a / 1000);
        S.push_back('.');
        return Int(a % 1000, 3);
    }
};

constexpr std::string_view Ind = "        ";
constexpr std::string_view Codelists = "http://www.os.uk/xml/codelists/highways/";
constexpr std::string_view ChangeCodes = "http://www.os.uk/xml/codelists/ChangeTypeValue.xml";
constexpr std::string_view LinkDirection =
    "http://inspire.ec.europa.eu/codelist/LinkDirectionValue/";
constexpr std::string_view RestrictionType =
    "http://inspire.ec.europa.eu/codelist/RestrictionTypeValue/";
constexpr std::string_view Srs = "urn:ogc:def:crs:EPSG::27700";

// Builds the XML declaration, the publication-date comment and the opening FeatureCollection tag
// with one xmlns attribute per line. WriteVolume places this text only at the front of chunk 0.
std::string DocumentStart()
{
    static constexpr std::pair<std::string_view, std::string_view> namespaces[] = {
        {"os", "http://namespaces.os.uk/product/1.0"},
        {"highway", "http://namespaces.os.uk/mastermap/highwayNetwork/2.0"},
        {"ram", "http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1"},
        {"hwtn", "http://namespaces.os.uk/mastermap/highwaysWaterTransportNetwork/1.0"},
        {"network", "http://namespaces.os.uk/mastermap/generalNetwork/2.0"},
        {"dedication", "http://namespaces.os.uk/mastermap/highwayDedication/1.0"},
        {"net", "http://inspire.ec.europa.eu/schemas/net/4.0"},
        {"tn", "http://inspire.ec.europa.eu/schemas/tn/4.0"},
        {"tn-ro", "http://inspire.ec.europa.eu/schemas/tn-ro/4.0"},
        {"tn-w", "http://inspire.ec.europa.eu/schemas/tn-w/4.0"},
        {"base", "http://inspire.ec.europa.eu/schemas/base/3.3"},
        {"base2", "http://inspire.ec.europa.eu/schemas/base2/2.0"},
        {"ad", "http://inspire.ec.europa.eu/schemas/ad/4.0"},
        {"au", "http://inspire.ec.europa.eu/schemas/au/4.0"},
        {"gn", "http://inspire.ec.europa.eu/schemas/gn/4.0"},
        {"gmd", "http://www.isotc211.org/2005/gmd"},
        {"gco", "http://www.isotc211.org/2005/gco"},
        {"gml", "http://www.opengis.net/gml/3.2"},
        {"xlink", "http://www.w3.org/1999/xlink"},
        {"xsi", "http://www.w3.org/2001/XMLSchema-instance"}};
    Text t;
    t << "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      << "<!--PUBLICATION_DATE_2026-10-01-->\n<os:FeatureCollection\n";
    // Newlines go between namespace attributes, not after the last one, because the literal that
    // follows the loop begins with its own line break.
    bool first = true;
    for (const auto& [prefix, uri] : namespaces)
    {
        if (!first)
            t << '\n';
        first = false;
        t << "    xmlns:" << prefix << "=\"" << uri << '"';
    }
    t << "\n    gml:id=\"OS_HIGHWAYS\"\n"
      << "    xsi:schemaLocation=\""
      << "http://namespaces.os.uk/mastermap/highwayNetwork/2.0 "
         "https://www.ordnancesurvey.co.uk/xml/schema/highways/2.0/LinearHighwayNetwork.xsd "
         "http://namespaces.os.uk/product/1.0 "
         "https://www.ordnancesurvey.co.uk/xml/schema/product/1.0/OSProduct.xsd "
         "http://namespaces.os.uk/mastermap/routingAndAssetManagement/2.1 "
         "https://www.ordnancesurvey.co.uk/xml/schema/highways/2.1/RoutingAndAssetManagement.xsd"
      << "\">\n"
      << "<os:metadata xlink:href=\"http://www.os.uk/xml/products/Highways.xml\"/>\n";
    return t.S;
}

constexpr std::string_view DocumentEnd = "</os:FeatureCollection>\n";

// Printed as plain decimal with at least 16 digits. Every base used here is a 16-digit number well
// below 2^63, so the signed cast keeps the value.
void Toid(Text& T, std::uint64_t Value)
{
    T.Int(static_cast<std::int64_t>(Value), 16);
}

// Writes the identifier, lifespan start and inspireId block that every feature kind shares. The
// TOID appears twice, in the identifier URI and as localId. Lifespan is a yyyy-mm-dd date to which
// a midnight time is appended.
void Identity(Text& T, std::uint64_t TheToid, std::string_view Lifespan)
{
    T << Ind
      << "<gml:identifier codeSpace=\"http://inspire.jrc.ec.europa.eu/ids\">http://data.os.uk/id/";
    Toid(T, TheToid);
    T << "</gml:identifier>\n"
      << Ind << "<net:beginLifespanVersion>" << Lifespan
      << "T00:00:00.000</net:beginLifespanVersion>\n"
      << Ind << "<net:inspireId>\n"
      << Ind << "  <base:Identifier>\n"
      << Ind << "    <base:localId>";
    Toid(T, TheToid);
    T << "</base:localId>\n"
      << Ind << "    <base:namespace>http://data.os.uk/</base:namespace>\n"
      << Ind << "  </base:Identifier>\n"
      << Ind << "</net:inspireId>\n";
}

// Writes a 3D gml:LineString. The count attribute is the number of points, and posList gives x y z
// of each point in metres, separated by single spaces with none after the last value.
void LineString(Text& T, std::string_view Tag, std::string_view GeomId,
                const std::vector<Point>& Pts)
{
    T << Ind << '<' << Tag << ">\n"
      << Ind << "  <gml:LineString gml:id=\"" << GeomId << "\" srsName=\"" << Srs << "\">\n"
      << Ind << "    <gml:posList srsDimension=\"3\" count=\"";
    T.Int(static_cast<std::int64_t>(Pts.size())) << "\">";
    for (std::size_t k = 0; k < Pts.size(); ++k)
    {
        if (k)
            T << ' ';
        T.Mm(Pts[k].X) << ' ';
        T.Mm(Pts[k].Y) << ' ';
        T.Mm(Pts[k].Z);
    }
    T << "</gml:posList>\n" << Ind << "  </gml:LineString>\n" << Ind << "</" << Tag << ">\n";
}

// Same layout as LineString, for a single 3D gml:Point.
void PointGeometry(Text& T, std::string_view Tag, std::string_view GeomId, Point P)
{
    T << Ind << '<' << Tag << ">\n"
      << Ind << "  <gml:Point gml:id=\"" << GeomId << "\" srsName=\"" << Srs << "\">\n"
      << Ind << "    <gml:pos>";
    T.Mm(P.X) << ' ';
    T.Mm(P.Y) << ' ';
    T.Mm(P.Z) << "</gml:pos>\n" << Ind << "  </gml:Point>\n" << Ind << "</" << Tag << ">\n";
}

// Writes a coded value whose codeSpace is the Highways codelist URL with Codelist and ".xml"
// appended.
void Code(Text& T, std::string_view Tag, std::string_view Codelist, std::string_view Value)
{
    T << Ind << '<' << Tag << " codeSpace=\"" << Codelists << Codelist << ".xml\">" << Value << "</"
      << Tag << ">\n";
}

// Prefix selects the namespace of the reasonForChange element (highway, ram or hwtn), so the same
// helper serves every feature kind.
void Change(Text& T, std::string_view Prefix, std::string_view Reason)
{
    T << Ind << '<' << Prefix << ":reasonForChange codeSpace=\"" << ChangeCodes << "\">" << Reason
      << "</" << Prefix << ":reasonForChange>\n";
}

// Plan length in metres: the sum of horizontal segment lengths, ignoring Z, divided by 1000. For
// example, one segment with dx 3,000 and dy 4,000 gives 5.0.
double Length2d(const std::vector<Point>& Pts)
{
    double total = 0.0;
    for (std::size_t k = 1; k < Pts.size(); ++k)
    {
        // dx^2 + dy^2 is exact in 64 bits and in a double (below 2^53): sqrt rounds it once,
        // which is the correctly rounded hypot that Python's math.hypot gives.
        const std::int64_t dx = Pts[k].X - Pts[k - 1].X, dy = Pts[k].Y - Pts[k - 1].Y;
        total += std::sqrt(static_cast<double>(dx * dx + dy * dy));
    }
    return total / 1000.0;
}

// Writes the opening of every link feature in a fixed element order: start tag with its "osgb" id,
// identity, network membership, centreline, fictitious flag, end node before start node, unknown
// validFrom, then reasonForChange. Callers append their own attributes and close the element.
void LinkHead(Text& T, std::string_view Element, std::uint64_t TheToid, std::string_view Lifespan,
              std::string_view GeomId, const std::vector<Point>& Pts, std::string_view Fictitious,
              std::uint64_t StartNode, std::uint64_t EndNode, std::string_view ChangePrefix,
              std::string_view Reason)
{
    T << '<' << Element << " gml:id=\"osgb";
    Toid(T, TheToid);
    T << "\">\n";
    Identity(T, TheToid, Lifespan);
    T << Ind << "<net:inNetwork xlink:href=\"#OSHighwayNetwork\"/>\n";
    LineString(T, "net:centrelineGeometry", GeomId, Pts);
    T << Ind << "<net:fictitious>" << Fictitious << "</net:fictitious>\n"
      << Ind << "<net:endNode xlink:href=\"#osgb";
    Toid(T, EndNode);
    T << "\"/>\n" << Ind << "<net:startNode xlink:href=\"#osgb";
    Toid(T, StartNode);
    T << "\"/>\n" << Ind << "<tn:validFrom nilReason=\"unknown\" xsi:nil=\"true\"/>\n";
    Change(T, ChangePrefix, Reason);
}

// WholeLink is a complete XML element inserted as given: Road passes a nil element and Path passes
// an explicit true.
void CycleFacility(Text& T, std::string_view Value, std::string_view WholeLink)
{
    T << Ind << "<highway:cycleFacility>\n"
      << Ind << "  <highway:CycleFacilityType>\n"
      << Ind << "    <highway:cycleFacility codeSpace=\"" << Codelists
      << "CycleFacilityValue.xml\">" << Value << "</highway:cycleFacility>\n"
      << Ind << "    " << WholeLink << '\n'
      << Ind << "  </highway:CycleFacilityType>\n"
      << Ind << "</highway:cycleFacility>\n";
}

// Each feature is wrapped in its own featureMember element.
void ContainerStart(Text& T)
{
    T << "<os:featureMember>\n";
}
void ContainerEnd(Text& T)
{
    T << "</os:featureMember>\n";
}

// One feature renderer per kind; each owns its scratch vectors (one per worker thread).
class Renderer
{
public:
    // Every render call in WriteVolume builds its own Renderer, so FPts and FScratch are never
    // shared between threads. FConnecting is Links / 10, the same number as Counts::Connecting.
    explicit Renderer(std::int64_t Links) : FLinks(Links), FGrid(Links), FConnecting(Links / 10) {}

    void Road(Text& T, std::int64_t I)
    {
        const std::uint32_t h = Mix(static_cast<std::uint64_t>(I), 4);
        // Classes() has 31 rows, so the class is row h % 31.
        const RoadClass& cls = Classes()[h % Classes().size()];
        std::int64_t r0, c0, r1, c1;
        FGrid.Ends(I, r0, c0, r1, c1);
        FGrid.Points(I, FPts);
        const std::uint64_t toid = RoadToid(I);
        // The lifespan date comes from three slices of h: year 2017..2025, month 01..12 and day
        // 01..28. Every combination is therefore a real date.
        Text lifespan;
        lifespan << "20";
        lifespan.Int(17 + (h >> 20) % 9) << '-';
        lifespan.Int(1 + (h >> 4) % 12, 2) << '-';
        lifespan.Int(1 + (h >> 9) % 28, 2);
        Text geomId;
        geomId << "LOCAL_ID_";
        // Geometry id is "LOCAL_ID_", then I + 100000, then '_' and the eight hex digits of h; I =
        // 7 gives "LOCAL_ID_100007_" followed by the hash.
        geomId.Int(I + 100000) << '_';
        geomId.Hex8(h);
        // One link in four carries a USRN: those where bits 17 and 18 of h are both zero.
        const bool hasUsrn = ((h >> 17) & 3) == 0;
        // Three consecutive links share one USRN. Links 0, 1 and 2 get 10,000,000, links 3 to 5
        // get 10,000,001, and the remainder keeps the number at eight digits.
        const std::int64_t usrn = 10'000'000 + (I / 3) % 89'999'999;

        ContainerStart(T);
        // The start node is the link's first junction and the end node its second, from the
        // junction numbering of NodePoint.
        LinkHead(T, "highway:RoadLink", toid, lifespan.S, geomId.S, FPts, "false",
                 FGrid.NodeToid(r0, c0), FGrid.NodeToid(r1, c1), "highway", Pick(Reasons, h >> 3));
        Code(T, "highway:roadClassification", "RoadClassificationValue", cls.Classification);
        Code(T, "highway:routeHierarchy", "RoadFunctionValue", cls.Hierarchy);
        Code(T, "highway:formOfWay", "FormOfWayValue", cls.Form);
        // A trunk road needs a motorway or A-road classification and bit 6 of h clear. Primary
        // route follows the hierarchy alone.
        const bool trunk =
            (cls.Classification == "Motorway" || cls.Classification == "A Road") && (h & 64) == 0;
        const bool primary = cls.Hierarchy == "Motorway" || cls.Hierarchy == "A Road Primary";
        T << Ind << "<highway:trunkRoad>" << (trunk ? "true" : "false") << "</highway:trunkRoad>\n";
        T << Ind << "<highway:primaryRoute>" << (primary ? "true" : "false")
          << "</highway:primaryRoute>\n";
        if (!cls.Number.empty())
        {
            // "B3%03" is "B3{:03d}", "M%" is "M{:d}" of (h >> 11) % 100
            const auto percent = cls.Number.find('%');
            // Reads the pad width from the template. For "B3%03" the '%' is at index 2 and the
            // size is 5, so character 4, '3', gives width 3. For "M%" the '%' is the last
            // character, so the width is 0. The text before '%' is written first, then (h >> 11) %
            // 100 at that width: 7 gives "B3007", "A307" or "M7".
            const int width = percent + 1 < cls.Number.size() ? cls.Number[percent + 2] - '0' : 0;
            T << Ind << "<highway:roadClassificationNumber>" << cls.Number.substr(0, percent);
            T.Int((h >> 11) % 100, width) << "</highway:roadClassificationNumber>\n";
        }
        // A road name is written on seven links in eight: those where bits 19 to 21 of h are not
        // all zero.
        if ((h >> 19) & 7)
            T << Ind << "<highway:roadName>" << Pick(StreetWords, h >> 8) << ' '
              << Pick(StreetTypes, h >> 13) << "</highway:roadName>\n";
        // "Under Construction" only when bits 22 to 27 of h are all zero, one hash value in 64.
        Code(T, "highway:operationalState", "OperationalStateValue",
             ((h >> 22) & 63) ? "Open" : "Under Construction");
        Code(T, "highway:provenance", "ProvenanceSourceValue", Pick(Provenances, h >> 6));
        const std::string_view direction = Pick(Directions, h >> 14);
        T << Ind << "<highway:directionality xlink:href=\"" << LinkDirection << direction
          << "\" xlink:title=\"" << DirectionTitle(direction) << "\"/>\n";
        T << Ind << "<highway:length uom=\"m\">";
        // The length comes from the vertices FPts holds since FGrid.Points above, printed with one
        // decimal.
        T.Fixed(Length2d(FPts), 1) << "</highway:length>\n";
        Code(T, "highway:matchStatus", "MatchStatusValue", Pick(Matches, h >> 23));
        if (hasUsrn)
        {
            T << Ind << "<highway:alternateIdentifier>\n"
              << Ind << "  <base2:ThematicIdentifier>\n"
              << Ind << "    <base2:identifier>";
            T.Int(usrn) << "</base2:identifier>\n"
                        << Ind << "    <base2:identifierScheme>USRN</base2:identifierScheme>\n"
                        << Ind << "  </base2:ThematicIdentifier>\n"
                        << Ind << "</highway:alternateIdentifier>\n";
        }
        // Start grade separation is 1 when the top five bits of h are zero, one link in 32. The
        // end grade separation is always 0.
        T << Ind << "<highway:startGradeSeparation>" << (((h >> 27) & 31) == 0 ? "1" : "0")
          << "</highway:startGradeSeparation>\n";
        T << Ind << "<highway:endGradeSeparation>0</highway:endGradeSeparation>\n";
        // A cycle facility is written when the top four bits of h are zero, one link in 16.
        if ((h >> 28) == 0)
            CycleFacility(T, Pick(Cycles, h >> 25),
                          "<highway:wholeLink nilReason=\"unknown\" xsi:nil=\"true\"/>");
        if (((h >> 26) & 7) == 0)
        {
            // Average width runs from 4.5 m to 9.4 m in steps of 0.1 m. The minimum is 0.85 of
            // that double, so Fixed prints the rounding of the product, not a separately drawn
            // value.
            const double width = static_cast<double>(45 + (h >> 5) % 50) / 10.0;
            T << Ind << "<highway:roadWidth>\n"
              << Ind << "  <highway:RoadWidthType>\n"
              << Ind << "    <highway:averageWidth uom=\"m\">";
            T.Fixed(width, 1) << "</highway:averageWidth>\n"
                              << Ind << "    <highway:minimumWidth uom=\"m\">";
            T.Fixed(width * 0.85, 1)
                << "</highway:minimumWidth>\n"
                << Ind << "    <highway:confidenceLevel codeSpace=\"" << Codelists
                << "RoadWidthConfidenceLevelValue.xml\">OS Width "
                   "Estimate</highway:confidenceLevel>\n"
                << Ind << "  </highway:RoadWidthType>\n"
                << Ind << "</highway:roadWidth>\n";
        }
        // Elevation gain is written on one link in four. Rises and falls between consecutive
        // vertices are summed separately in millimetres, then printed in metres with one decimal;
        // a level step adds zero to the fall.
        if (((h >> 29) & 3) == 0)
        {
            std::int64_t up = 0, down = 0;
            for (std::size_t k = 1; k < FPts.size(); ++k)
            {
                if (FPts[k].Z > FPts[k - 1].Z)
                    up += FPts[k].Z - FPts[k - 1].Z;
                else
                    down += FPts[k - 1].Z - FPts[k].Z;
            }
            T << Ind << "<highway:elevationGain>\n"
              << Ind << "  <highway:ElevationGainType>\n"
              << Ind << "    <highway:inDirection uom=\"m\">";
            T.Fixed(static_cast<double>(up) / 1000.0, 1)
                << "</highway:inDirection>\n"
                << Ind << "    <highway:inOppositeDirection uom=\"m\">";
            T.Fixed(static_cast<double>(down) / 1000.0, 1)
                << "</highway:inOppositeDirection>\n"
                << Ind << "  </highway:ElevationGainType>\n"
                << Ind << "</highway:elevationGain>\n";
        }
        // Refers to the same USRN that alternateIdentifier wrote above.
        if (hasUsrn)
        {
            T << Ind << "<highway:formsPartOf xlink:role=\"Street\" xlink:href=\"#usrn";
            T.Int(usrn) << "\"/>\n";
        }
        T << "      </highway:RoadLink>\n";
        ContainerEnd(T);
    }

    // Road link met by connecting link k: every 10th link, at its first interior vertex.
    static std::int64_t ConnectedRoad(std::int64_t K) { return 10 * K + 5; }

    // Gives the point where connecting link K meets road 10K + 5: that road's first interior
    // vertex when it has one, otherwise its end junction. The road's vertices go into FScratch, so
    // FPts, which callers pass to PathPoints, is left as it is.
    Point ConnectingTarget(std::int64_t K)
    {
        FGrid.Points(ConnectedRoad(K), FScratch);
        return FScratch.size() > 2 ? FScratch[1] : FScratch.back();
    }

    // Path K has 2 to 5 evenly spaced vertices and runs from a start 40 to 60 m east and 45 m
    // north of its end. The first FConnecting paths end 8.5 m east and north of their connecting
    // target. The others end half a grid spacing east and north of junction (7K) % (Links / 2),
    // shifted by -15 m..+15 m in x.
    void PathPoints(std::int64_t K, std::vector<Point>& Out)
    {
        std::int64_t endX, endY;
        if (K < FConnecting)
        {
            const Point target = ConnectingTarget(K);
            endX = target.X + 8'500;
            endY = target.Y + 8'500;
        }
        else
        {
            const std::int64_t n = (7 * K) % (FLinks / 2);
            // Junction n becomes a row and column by the same Width-column division as Grid::Ends.
            const Point p = FGrid.NodePoint(n / FGrid.Width, n % FGrid.Width);
            endX = p.X + DX / 2 + Mix(static_cast<std::uint64_t>(K), 30) % 30'001 - 15'000;
            endY = p.Y + DY / 2;
        }
        const std::int64_t startX = endX + 40'000 + Mix(static_cast<std::uint64_t>(K), 31) % 20'000;
        const std::int64_t startY = endY + 45'000;
        const std::int64_t n = 2 + Mix(static_cast<std::uint64_t>(K), 32) % 4;
        Out.clear();
        for (std::int64_t j = 0; j < n; ++j)
        {
            // t runs from 0 at j = 0 to 1 at j = n - 1. The first vertex is therefore the start
            // and the last is exactly the end, which ConnectingLink takes as its starting point.
            // With n = 2 there are no interior vertices and no wiggle.
            const double t = static_cast<double>(j) / static_cast<double>(n - 1);
            const std::int64_t wiggle = 0 < j && j < n - 1 ? Hash(K, 33 + j) % 3'001 - 1'500 : 0;
            const std::int64_t x = Lerp(startX, endX - startX, t, wiggle);
            // y is interpolated without any offset; the wiggle moves only x.
            const std::int64_t y = static_cast<std::int64_t>(
                static_cast<double>(startY) + static_cast<double>(endY - startY) * t);
            Out.push_back({x, y, Terrain(x, y)});
        }
    }

    // Attributes come from h = Mix(K, 40). The TOID and both node TOIDs are plain offsets of K,
    // with the start node at 2K and the end node at 2K + 1 above one base, so ConnectingLink can
    // name the end node without rendering the path.
    void Path(Text& T, std::int64_t K)
    {
        const std::uint32_t h = Mix(static_cast<std::uint64_t>(K), 40);
        PathPoints(K, FPts);
        Text geomId;
        geomId << "LOCAL_ID_P";
        geomId.Int(K) << '_';
        geomId.Hex8(h);
        ContainerStart(T);
        LinkHead(T, "highway:PathLink", 5000005400000000ULL + static_cast<std::uint64_t>(K),
                 "2022-07-21", geomId.S, FPts, "false",
                 5000005450000000ULL + 2 * static_cast<std::uint64_t>(K),
                 5000005450000000ULL + 2 * static_cast<std::uint64_t>(K) + 1, "highway", "New");
        Code(T, "highway:formOfWay", "FormOfWayValue", Pick(PathForms, h));
        // Path name on one path in four: those where bits 8 and 9 of h are zero.
        if ((h & 0x300) == 0)
            T << Ind << "<highway:pathName>" << Pick(StreetWords, h >> 8)
              << " PATH</highway:pathName>\n";
        Code(T, "highway:provenance", "ProvenanceSourceValue", Pick(Provenances, h >> 4));
        Code(T, "highway:surfaceType", "SurfaceTypeValue", "Made Sealed");
        Code(T, "highway:matchStatus", "MatchStatusValue", Pick(Matches, h >> 12));
        T << Ind << "<highway:length uom=\"m\">";
        T.Fixed(Length2d(FPts), 1) << "</highway:length>\n";
        T << Ind << "<highway:startGradeSeparation>0</highway:startGradeSeparation>\n";
        T << Ind << "<highway:endGradeSeparation>0</highway:endGradeSeparation>\n";
        // Cycle facility when bits 20 to 23 of h are zero, one path in 16.
        if (((h >> 20) & 15) == 0)
            CycleFacility(T, "Shared Use Cycle Route Along Footway",
                          "<highway:wholeLink>true</highway:wholeLink>");
        T << "      </highway:PathLink>\n";
        ContainerEnd(T);
    }

    // Rebuilds path K only to take its last vertex, 8.5 m east and north of the target, then
    // replaces FPts with a straight two-point line from there to the road vertex. WriteVolume
    // renders only K below Counts::Connecting, so PathPoints always takes its connecting branch
    // here.
    void ConnectingLink(Text& T, std::int64_t K)
    {
        const std::uint64_t toid = 5000005500000000ULL + static_cast<std::uint64_t>(K);
        PathPoints(K, FPts);
        const Point from = FPts.back();
        FPts.assign({from, ConnectingTarget(K)});
        Text geomId;
        geomId << "LOCAL_ID_C";
        geomId.Int(K);
        ContainerStart(T);
        T << "<highway:ConnectingLink gml:id=\"osgb";
        Toid(T, toid);
        T << "\">\n";
        Identity(T, toid, "2022-07-21");
        T << Ind << "<highway:fictitious>true</highway:fictitious>\n";
        Change(T, "highway", "New");
        T << Ind << "<highway:connectingNode xlink:href=\"#osgb";
        // connectingNode points at ConnectingNode K's TOID, and pathNode at path K's end node, 2K
        // + 1 above the path-node base.
        Toid(T, 5000005600000000ULL + static_cast<std::uint64_t>(K));
        T << "\"/>\n" << Ind << "<highway:pathNode xlink:href=\"#osgb";
        Toid(T, 5000005450000000ULL + 2 * static_cast<std::uint64_t>(K) + 1);
        T << "\"/>\n";
        LineString(T, "highway:geometry", geomId.S, FPts);
        T << "      </highway:ConnectingLink>\n";
        ContainerEnd(T);
    }

    // A point feature at the road vertex that connecting link K reaches, with a reference to road
    // link 10K + 5.
    void ConnectingNode(Text& T, std::int64_t K)
    {
        const std::uint64_t toid = 5000005600000000ULL + static_cast<std::uint64_t>(K);
        Text geomId;
        geomId << "LOCAL_ID_N";
        geomId.Int(K);
        ContainerStart(T);
        T << "<highway:ConnectingNode gml:id=\"osgb";
        Toid(T, toid);
        T << "\">\n";
        Identity(T, toid, "2022-07-21");
        Change(T, "highway", "New");
        PointGeometry(T, "highway:geometry", geomId.S, ConnectingTarget(K));
        T << Ind << "<highway:roadLink xlink:href=\"#osgb";
        Toid(T, RoadToid(ConnectedRoad(K)));
        T << "\"/>\n      </highway:ConnectingNode>\n";
        ContainerEnd(T);
    }

    void Turn(Text& T, std::int64_t K)
    {
        // East link of junction n, then the north link of its east neighbour: they share a node.
        static constexpr std::string_view kinds[] = {"No Turn", "No Turn", "Mandatory Turn",
                                                     "One Way"};
        // n lies in 0..Links/2 - 2. The three links are 2n (the east link of junction n), 2(n+1)+1
        // (the north link of junction n + 1) and 2(n+1+Width) (the east link of junction n + 1 +
        // Width). For K = 0 and Width 316 they are links 0, 3 and 634.
        const std::int64_t n = (97 * K) % (FLinks / 2 - 1);
        std::int64_t links[3] = {2 * n, 2 * (n + 1) + 1, 2 * (n + 1 + FGrid.Width)};
        // Every seventh restriction names all three links; the rest name the first two.
        const int count = K % 7 == 0 ? 3 : 2;
        const std::uint64_t toid = 5000005700000000ULL + static_cast<std::uint64_t>(K);
        ContainerStart(T);
        T << "<ram:TurnRestriction gml:id=\"osgb";
        Toid(T, toid);
        T << "\">\n";
        Identity(T, toid, "2019-06-27");
        for (int k = 0; k < count; ++k)
        {
            T << Ind << "<net:networkRef>\n"
              << Ind << "  <net:LinkReference>\n"
              << Ind << "    <net:element xlink:href=\"#osgb";
            Toid(T, RoadToid(links[k]));
            T << "\"/>\n"
              << Ind << "    <net:applicableDirection xlink:href=\"" << LinkDirection
              << "inDirection\" xlink:title=\"in direction\"/>\n"
              << Ind << "  </net:LinkReference>\n"
              << Ind << "</net:networkRef>\n";
        }
        T << Ind << "<tn:validFrom nilReason=\"unknown\" xsi:nil=\"true\"/>\n";
        // kinds[K % 4] gives No Turn to half the restrictions and Mandatory Turn and One Way to a
        // quarter each.
        T << Ind << "<ram:restriction codeSpace=\"" << Codelists << "TurnRestrictionValue.xml\">"
          << kinds[K % 4] << "</ram:restriction>\n";
        // A bus exemption is written on every eleventh restriction, K % 11 == 0.
        if (K % 11 == 0)
            T << Ind << "<ram:exemption>\n"
              << Ind << "  <ram:VehicleQualifier>\n"
              << Ind << "    <ram:vehicle codeSpace=\"" << Codelists
              << "VehicleTypeValue.xml\">Buses</ram:vehicle>\n"
              << Ind << "  </ram:VehicleQualifier>\n"
              << Ind << "</ram:exemption>\n";
        Change(T, "ram", "New");
        T << "      </ram:TurnRestriction>\n";
        ContainerEnd(T);
    }

    // Restriction K applies to link (131K) % Links and sits at that link's first vertex, its start
    // junction. Its kind cycles with K through VehicleKinds.
    void Vehicle(Text& T, std::int64_t K)
    {
        const VehicleKind& kind = Pick(VehicleKinds, static_cast<std::uint64_t>(K));
        const std::int64_t link = (131 * K) % FLinks;
        FGrid.Points(link, FPts);
        const Point p = FPts.front();
        const std::uint64_t toid = 5000005800000000ULL + static_cast<std::uint64_t>(K);
        ContainerStart(T);
        T << "<ram:RestrictionForVehicles gml:id=\"osgb";
        Toid(T, toid);
        T << "\">\n";
        Identity(T, toid, "2020-02-13");
        T << Ind << "<net:networkRef>\n"
          << Ind << "  <network:PointReference>\n"
          << Ind << "    <net:element xlink:href=\"#osgb";
        Toid(T, RoadToid(link));
        T << "\"/>\n"
          << Ind << "    <net:applicableDirection xlink:href=\"" << LinkDirection
          << "bothDirections\" xlink:title=\"both directions\"/>\n"
          << Ind << "    <net:atPosition uom=\"m\">10.0</net:atPosition>\n"
          << Ind << "    <network:atPositionGeometry>\n"
          << Ind << "      <gml:Point gml:id=\"LOCAL_ID_V";
        T.Int(K) << "\" srsName=\"" << Srs << "\">\n" << Ind << "        <gml:pos>";
        T.Mm(p.X) << ' ';
        T.Mm(p.Y) << ' ';
        T.Mm(p.Z) << "</gml:pos>\n"
                  << Ind << "      </gml:Point>\n"
                  << Ind << "    </network:atPositionGeometry>\n"
                  << Ind << "  </network:PointReference>\n"
                  << Ind << "</net:networkRef>\n";
        T << Ind << "<tn:validFrom nilReason=\"unknown\" xsi:nil=\"true\"/>\n";
        T << Ind << "<tn:measure uom=\"" << kind.Uom << "\">" << kind.Measure << "</tn:measure>\n";
        T << Ind << "<tn:restrictionType xlink:href=\"" << RestrictionType << kind.Code
          << "\" xlink:title=\"" << kind.Title << "\"/>\n";
        Change(T, "ram", "New");
        T << "      </ram:RestrictionForVehicles>\n";
        ContainerEnd(T);
    }

    // Ferry K starts from the junction in row 3 + 11K, column 0. It has three vertices 2 km, 1.5
    // km and 1 km west of that junction, the middle one 200 m north and the last 50 m north, all
    // at height 0. Its node TOIDs, as for paths, are one base plus 2K and 2K + 1.
    void Ferry(Text& T, std::int64_t K)
    {
        const Point p = FGrid.NodePoint(3 + 11 * K, 0);
        FPts.assign({{p.X - 2'000'000, p.Y, 0},
                     {p.X - 1'500'000, p.Y + 200'000, 0},
                     {p.X - 1'000'000, p.Y + 50'000, 0}});
        Text geomId;
        geomId << "LOCAL_ID_F";
        geomId.Int(K);
        const auto k = static_cast<std::uint64_t>(K);
        ContainerStart(T);
        LinkHead(T, "hwtn:FerryLink", 5000005900000000ULL + k, "2021-03-18", geomId.S, FPts, "true",
                 5000005950000000ULL + 2 * k, 5000005950000000ULL + 2 * k + 1, "hwtn", "New");
        // Two ferries in three are vehicular; those with K divisible by 3 are not.
        T << Ind << "<hwtn:vehicularFerry>" << (K % 3 != 0 ? "true" : "false")
          << "</hwtn:vehicularFerry>\n";
        T << Ind << "<hwtn:routeOperator>EXAMPLE FERRY COMPANY</hwtn:routeOperator>\n";
        T << "      </hwtn:FerryLink>\n";
        ContainerEnd(T);
    }

private:
    // Road-link count of the set. It is the modulus for Vehicle's link choice and sets the ranges
    // used by Turn and by unconnected paths.
    std::int64_t FLinks;
    Grid FGrid;
    // Number of paths that end at a connecting link. It equals Counts::Connecting, so connecting
    // links and nodes line up with those paths.
    std::int64_t FConnecting;
    // Vertices of the feature being rendered, reused from feature to feature.
    std::vector<Point> FPts;
    // Vertices of the connected road, kept apart from FPts.
    std::vector<Point> FScratch;
};

// Feature kind of one volume. WriteVolume maps it to a count and a Renderer method.
enum class Kind
{
    Road,
    Path,
    ConnectingLink,
    ConnectingNode,
    Turn,
    Vehicle,
    Ferry
};

// The counts of one set, as the Python generator's Mix class has them.
struct Counts
{
    std::int64_t Links, Paths, Connecting, Restrictions, Ferries;
    // For L = 200,000 this gives 100,000 paths, 20,000 connecting links and as many connecting
    // nodes, 5,000 each of turn and vehicle restrictions, and 40 ferries. Small sets still get at
    // least 50 restrictions and 2 ferries.
    explicit Counts(std::int64_t L)
        : Links(L), Paths(L / 2), Connecting(L / 10),
          Restrictions(std::max<std::int64_t>(50, L / 40)),
          Ferries(std::max<std::int64_t>(2, L / 5000))
    {
    }
};

enum class GzipMode
{
    Exact,
    Parallel
};

// Writes a gzip header as Python's gzip module does (level 6, mtime 0, OS 255, file name).
void WriteHeader(std::FILE* F, const std::string& Name)
{
    const unsigned char head[10] = {0x1f, 0x8b, 8, 8, 0, 0, 0, 0, 0, 0xff};
    std::fwrite(head, 1, sizeof head, F);
    // Name.size() + 1 includes the terminating zero byte that ends the gzip file-name field.
    std::fwrite(Name.c_str(), 1, Name.size() + 1, F);
}

// Little-endian byte order, as in the gzip trailer's CRC and size fields.
void WriteLe32(std::FILE* F, std::uint32_t V)
{
    const unsigned char b[4] = {static_cast<unsigned char>(V), static_cast<unsigned char>(V >> 8),
                                static_cast<unsigned char>(V >> 16),
                                static_cast<unsigned char>(V >> 24)};
    std::fwrite(b, 1, 4, F);
}

// One chunk's output, passed from a worker thread to the writer through a future. In exact mode
// only Text is filled, and WriteVolume computes CRC and size itself. In parallel mode Text is
// emptied after deflating, and Crc and Size describe the uncompressed XML.
struct Piece
{
    std::string Text;     // the XML of one chunk of features
    std::string Deflated; // parallel mode: its raw deflate data, ending at a byte boundary
    // CRC-32 of this chunk's XML alone, to be merged with crc32_combine.
    std::uint32_t Crc = 0;
    // Uncompressed byte count, needed by crc32_combine and by the gzip size field.
    std::uint64_t Size = 0;
};

// Owns one zlib deflate stream. Copying is deleted because deflateEnd must release the stream's
// state exactly once.
class Deflater
{
public:
    Deflater()
    {
        std::memset(&FStream, 0, sizeof FStream);
        // Negative window bits ask zlib for raw deflate data with no zlib header or checksum,
        // because WriteVolume writes the gzip header and trailer itself. Level 6 and memory level
        // 8 are the settings used for every volume.
        if (deflateInit2(&FStream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib: deflateInit2 failed");
    }
    ~Deflater() { deflateEnd(&FStream); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates Input with Flush and appends the output to Out.
    void Run(std::string_view Input, int Flush, std::string& Out)
    {
        FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Input.data()));
        FStream.avail_in = static_cast<uInt>(Input.size());
        // 64 KiB output buffer on the stack. Each pass appends whatever deflate produced to Out.
        unsigned char buf[1 << 16];
        int rc;
        // Repeats while deflate fills the whole buffer, since more output may be waiting, and
        // under Z_FINISH until Z_STREAM_END. Under Z_NO_FLUSH the loop stops once the input is
        // consumed, and zlib may keep some output buffered for a later call.
        do
        {
            FStream.next_out = buf;
            FStream.avail_out = sizeof buf;
            rc = deflate(&FStream, Flush);
            if (rc == Z_STREAM_ERROR)
                throw std::runtime_error("zlib: deflate failed");
            Out.append(reinterpret_cast<char*>(buf), sizeof buf - FStream.avail_out);
        } while (FStream.avail_out == 0 || (Flush == Z_FINISH && rc != Z_STREAM_END));
    }

private:
    z_stream FStream;
};

// Renders `Count` features of one kind into one .gml.gz volume.
// Features per chunk: a unit of work of the threads, and in parallel mode of compression.
std::int64_t ChunkFeatures = 0;

// Splits the features into chunks, renders up to Jobs chunks at once on async threads, and writes
// them in chunk order into "<Path>.part". That file is renamed to Path only after the trailer is
// written and it closes without error. Returns the uncompressed XML size.
std::uint64_t WriteVolume(const fs::path& Path, Kind TheKind, const Counts& C, GzipMode Mode,
                          unsigned Jobs)
{
    // --chunk overrides the defaults of 2,000 road links or 4,000 other features per chunk.
    const std::int64_t perChunk = ChunkFeatures > 0       ? ChunkFeatures
                                  : TheKind == Kind::Road ? 2000
                                                          : 4000;
    // Turn and vehicle restrictions share Counts::Restrictions.
    const std::int64_t count = TheKind == Kind::Road             ? C.Links
                               : TheKind == Kind::Path           ? C.Paths
                               : TheKind == Kind::ConnectingLink ? C.Connecting
                               : TheKind == Kind::ConnectingNode ? C.Connecting
                               : TheKind == Kind::Ferry          ? C.Ferries
                                                                 : C.Restrictions;
    // Ceiling division with at least one chunk, so even a count of zero gets chunk 0 carrying both
    // the document start and end. 5,000 features at 2,000 per chunk give 3 chunks: 0-1999,
    // 2000-3999 and 4000-4999.
    const std::int64_t chunks = std::max<std::int64_t>(1, (count + perChunk - 1) / perChunk);
    const std::string start = DocumentStart();

    // Runs on a worker thread and captures by reference. Futures from std::async block in their
    // destructor, so no render call outlives this frame, even when a write throws.
    auto render = [&](std::int64_t J)
    {
        Piece piece;
        Renderer r(C.Links);
        Text t;
        // Reserves about 3,500 bytes per feature to limit reallocation while appending.
        t.S.reserve(static_cast<std::size_t>(perChunk) * 3500);
        if (J == 0)
            t << start;
        // Chunk J covers features from J*perChunk up to, but not including, min(count,
        // (J+1)*perChunk).
        const std::int64_t end = std::min(count, (J + 1) * perChunk);
        for (std::int64_t k = J * perChunk; k < end; ++k)
        {
            switch (TheKind)
            {
            case Kind::Road:
                r.Road(t, k);
                break;
            case Kind::Path:
                r.Path(t, k);
                break;
            case Kind::ConnectingLink:
                r.ConnectingLink(t, k);
                break;
            case Kind::ConnectingNode:
                r.ConnectingNode(t, k);
                break;
            case Kind::Turn:
                r.Turn(t, k);
                break;
            case Kind::Vehicle:
                r.Vehicle(t, k);
                break;
            case Kind::Ferry:
                r.Ferry(t, k);
                break;
            }
        }
        if (J == chunks - 1)
            t << DocumentEnd;
        piece.Text = std::move(t.S);
        if (Mode == GzipMode::Parallel)
        {
            Deflater d;
            piece.Deflated.reserve(piece.Text.size() / 8);
            // Z_SYNC_FLUSH ends each chunk with a non-final block aligned to a byte, so the pieces
            // join into one valid deflate stream; only the last chunk uses Z_FINISH to mark the
            // final block. Each chunk starts with an empty history and cannot refer back to
            // earlier chunks, which is why its bytes differ from exact mode.
            d.Run(piece.Text, J == chunks - 1 ? Z_FINISH : Z_SYNC_FLUSH, piece.Deflated);
            piece.Crc = static_cast<std::uint32_t>(
                crc32(0, reinterpret_cast<const Bytef*>(piece.Text.data()),
                      static_cast<uInt>(piece.Text.size())));
            piece.Size = piece.Text.size();
            // The XML is freed once deflated, so a finished piece waiting in the queue holds only
            // compressed data.
            piece.Text.clear();
            piece.Text.shrink_to_fit();
        }
        return piece;
    };

    fs::path tmp = Path;
    tmp += ".part";
    // Because output goes to the ".part" file and is renamed at the end, a run that fails midway
    // never leaves a file under the final name.
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + tmp.string());
    std::vector<char> fileBuffer(1 << 20);
    // setvbuf must come before any other operation on the stream, hence right after fopen.
    std::setvbuf(f, fileBuffer.data(), _IOFBF, fileBuffer.size());
    // The Python generator names the file it compresses into, the ".part" one.
    WriteHeader(f, tmp.filename().string());

    // Used only in exact mode. One stream runs across all chunks with Z_NO_FLUSH, so the output is
    // the same as deflating the whole XML at once.
    Deflater single;
    std::string out;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::deque<std::future<Piece>> pending;
    std::int64_t next = 0;
    // At most Jobs chunks render at once. With Jobs = 4, step 0 launches chunks 0 to 3, and each
    // later step launches one more, such as chunk 4 at step 1.
    const std::int64_t window = std::max<unsigned>(1, Jobs);
    for (std::int64_t j = 0; j < chunks; ++j)
    {
        while (next < chunks && next < j + window)
            pending.push_back(std::async(std::launch::async, render, next++));
        // Taking futures from the front keeps the output in chunk order, whatever order the
        // threads finish in. get() rethrows any exception thrown by render.
        Piece piece = pending.front().get();
        pending.pop_front();
        if (Mode == GzipMode::Parallel)
        {
            // crc32_combine extends the running CRC as if the piece's bytes followed it, using
            // only the piece's CRC and length. Since crc starts at 0, the CRC of nothing, the
            // first combine yields the first piece's CRC.
            crc = static_cast<std::uint32_t>(
                crc32_combine(crc, piece.Crc, static_cast<z_off_t>(piece.Size)));
            size += piece.Size;
            std::fwrite(piece.Deflated.data(), 1, piece.Deflated.size(), f);
            continue;
        }
        // Exact mode feeds the running CRC and the deflate stream directly, and only the final
        // chunk finishes the stream.
        crc =
            static_cast<std::uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(piece.Text.data()),
                                             static_cast<uInt>(piece.Text.size())));
        size += piece.Text.size();
        // Cleared per chunk so each fwrite writes only this chunk's output, which may be empty
        // while zlib buffers.
        out.clear();
        single.Run(piece.Text, j == chunks - 1 ? Z_FINISH : Z_NO_FLUSH, out);
        std::fwrite(out.data(), 1, out.size(), f);
    }
    // Gzip trailer: the CRC-32, then the uncompressed size modulo 2^32, both little-endian. A 22
    // GB volume stores only the low 32 bits of its size.
    WriteLe32(f, crc);
    WriteLe32(f, static_cast<std::uint32_t>(size));
    // ferror is checked before fclose, which can also fail while flushing the buffer. Either
    // failure throws and leaves the .part file unrenamed.
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed)
        throw std::runtime_error("cannot write " + tmp.string());
    // fs::rename replaces any file already at Path.
    fs::rename(tmp, Path);
    return size;
}

// Writes an uncompressed file batch by batch. Produce appends one batch to the cleared Text and
// sets Done with its last one, so the whole file is never held in memory. Uses the same .part and
// rename scheme as WriteVolume.
void WriteFile(const fs::path& Path, const std::function<void(Text&, bool& Done)>& Produce)
{
    fs::path tmp = Path;
    tmp += ".part";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot create " + tmp.string());
    Text t;
    bool done = false;
    while (!done)
    {
        t.S.clear();
        Produce(t, done);
        std::fwrite(t.S.data(), 1, t.S.size(), f);
    }
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed)
        throw std::runtime_error("cannot write " + tmp.string());
    fs::rename(tmp, Path);
}

// Highways_AverageSpeed_GB.csv and Highways_SpeedLimits_GB.csv, CRLF line ends.
void WriteSpeedTables(const fs::path& Folder, std::int64_t Links)
{
    // i is shared with both producers through reference capture. It is the next link number, so
    // each call resumes there, and i == 0 marks the first call, which writes the header.
    std::int64_t i = 0;
    WriteFile(Folder / "Highways_AverageSpeed_GB.csv",
              [&](Text& T, bool& Done)
              {
                  if (i == 0)
                  {
                      T << "RoadLinkId,RoadLinkLength,Directionality,Confidence";
                      for (std::string_view band :
                           {"PeakAM0709MonFri", "PeakPM1619MonFri", "OffPeak1016MonFri",
                            "EveningSpeed1923EveryDay", "NightTime0004EveryDay", "Weekend0719"})
                          T << ',' << band << "_A," << band << "_B";
                      T << "\r\n";
                  }
                  // At most 50,000 rows per batch.
                  for (const std::int64_t end = std::min(Links, i + 50'000); i < end; ++i)
                  {
                      const std::uint32_t h = Mix(static_cast<std::uint64_t>(i), 50);
                      // Base speed is 15 to 74. In each band the A value is base plus 0..8 with
                      // one decimal digit taken from another slice of h, and the B value is base
                      // plus 0..6. With base 20 and slices 5, 3 and 4, the band prints "25.3,24".
                      const std::int64_t base = 15 + h % 60;
                      T << "osgb";
                      Toid(T, RoadToid(i));
                      T << ',';
                      // The length 100.0 to 399.9 comes from h % 300 and h % 10, not from the
                      // link's geometry.
                      T.Int(100 + h % 300) << '.';
                      T.Int(h % 10) << ",both directions,0.8";
                      // Six passes, one per time band in the header, each shifting h two bits
                      // further.
                      for (int shift = 0; shift < 12; shift += 2)
                      {
                          T << ',';
                          T.Int(base + (h >> shift) % 9) << '.';
                          T.Int((h >> (shift + 4)) % 10) << ',';
                          T.Int(base + (h >> (shift + 2)) % 7);
                      }
                      T << "\r\n";
                  }
                  Done = i >= Links;
              });
    // Resetting the shared counter makes the second file start at link 0 and write its own header.
    i = 0;
    WriteFile(Folder / "Highways_SpeedLimits_GB.csv",
              [&](Text& T, bool& Done)
              {
                  // Eight entries with 30 listed three times, so Mix(i, 51) % 8 gives 30 to three
                  // links in eight.
                  static constexpr int limits[] = {20, 30, 30, 30, 40, 50, 60, 70};
                  if (i == 0)
                      T << "Os_link_id,Speed\r\n";
                  for (const std::int64_t end = std::min(Links, i + 100'000); i < end; ++i)
                  {
                      T << "osgb";
                      Toid(T, RoadToid(i));
                      T << ',';
                      T.Int(limits[Mix(static_cast<std::uint64_t>(i), 51) % 8]) << "\r\n";
                  }
                  Done = i >= Links;
              });
}

// One requested set: its folder name, whether it is the full mix, and its road-link count.
struct BenchSet
{
    std::string Name;
    bool Mix = false; // the full mix, else road links only
    std::int64_t Links = 0;
};

// "roads-200k", "mix-1m", "gb-5m" (the mix at five million road links) or any "roads-N" and
// "mix-N" with N a number with an optional k or m.
std::optional<BenchSet> ParseSet(const std::string& Name)
{
    // gb-5m does not follow the prefix pattern, so it is matched by its whole name.
    if (Name == "gb-5m")
        return BenchSet{Name, true, 5'000'000};
    BenchSet entry{Name, false, 0};
    std::string_view rest;
    if (Name.rfind("roads-", 0) == 0)
        rest = std::string_view(Name).substr(6);
    else if (Name.rfind("mix-", 0) == 0)
    {
        entry.Mix = true;
        rest = std::string_view(Name).substr(4);
    }
    else
        return std::nullopt;
    std::int64_t number = 0;
    // from_chars reads an optional minus sign and decimal digits and stops at the first other
    // character; number <= 0 then rejects 0 and negatives. "200k" gives 200 and suffix "k", hence
    // 200,000, while "1.5m" stops at '.' and its suffix ".5m" is rejected.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (ec != std::errc() || number <= 0)
        return std::nullopt;
    const std::string_view suffix(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
    if (suffix == "k")
        number *= 1000;
    else if (suffix == "m")
        number *= 1'000'000;
    else if (!suffix.empty())
        return std::nullopt;
    entry.Links = number;
    return entry;
}

// Shortest folder suffix for a count: 1,000,000 gives "1m", 200,000 gives "200k" and 1,500 gives
// "1500". MakeSet uses it to find the road-only set of the same size, so mix-1m looks in roads-1m
// and gb-5m in roads-5m.
std::string LinksSuffix(std::int64_t Links)
{
    if (Links % 1'000'000 == 0)
        return std::to_string(Links / 1'000'000) + "m";
    if (Links % 1000 == 0)
        return std::to_string(Links / 1000) + "k";
    return std::to_string(Links);
}

// Sums regular files directly in Folder without descending into subfolders. A hard-linked road
// volume counts in full in each set.
std::uint64_t FolderSize(const fs::path& Folder)
{
    std::uint64_t total = 0;
    for (const auto& entry : fs::directory_iterator(Folder))
        if (entry.is_regular_file())
            total += entry.file_size();
    return total;
}

// A road-only set gets one volume. A mix set gets the road volume, six further volumes and the two
// CSV tables, all in its own folder under Out.
void MakeSet(const fs::path& Out, const BenchSet& Set, GzipMode Mode, unsigned Jobs)
{
    const fs::path folder = Out / Set.Name;
    fs::create_directories(folder);
    const Counts counts(Set.Links);
    const fs::path roadPath = folder / "Highways_Rrami_RoadLink_FULL_001.gml.gz";
    if (!Set.Mix)
    {
        WriteVolume(roadPath, Kind::Road, counts, Mode, Jobs);
        return;
    }
    // The mix shares its road-link volume with the road-link set of the same size.
    const fs::path roadVolume = Out / ("roads-" + LinksSuffix(Set.Links)) / roadPath.filename();
    std::error_code ec;
    // A hard link reuses an existing roads-N volume without a second copy on disk. If linking
    // fails, ec absorbs the error and the check below renders the volume instead. A road volume
    // already present in the set folder is kept as it is.
    if (fs::exists(roadVolume) && !fs::exists(roadPath))
        fs::create_hard_link(roadVolume, roadPath, ec);
    if (!fs::exists(roadPath))
        WriteVolume(roadPath, Kind::Road, counts, Mode, Jobs);
    const std::pair<const char*, Kind> volumes[] = {
        {"Highways_Paths_PathLink_FULL_001", Kind::Path},
        {"Highways_Paths_ConnectingLink_FULL_001", Kind::ConnectingLink},
        {"Highways_Paths_ConnectingNode_FULL_001", Kind::ConnectingNode},
        {"Highways_Rrami_TurnRestriction_FULL_001", Kind::Turn},
        {"Highways_Rrami_RestrictionForVehicles_FULL_001", Kind::Vehicle},
        {"Highways_Rrami_FerryLink_FULL_001", Kind::Ferry},
    };
    // Volumes are written one after another; the threads work only within a volume.
    for (const auto& [name, kind] : volumes)
        WriteVolume(folder / (std::string(name) + ".gml.gz"), kind, counts, Mode, Jobs);
    WriteSpeedTables(folder, Set.Links);
}

constexpr const char* Usage =
    "Usage: hexmoor-make-bench-data [--out DIR] [--sets "
    "roads-200k,roads-1m,mix-200k,mix-1m,gb-5m]\n"
    "                               [--force] [--jobs N] [--gzip auto|exact|parallel]\n"
    "Writes the synthetic Highways inputs of bench/run-bench.sh (default DIR: bench/data beside\n"
    "the working folder's bench/; default sets: roads-200k,roads-1m,mix-200k). A set whose\n"
    "folder is complete is skipped unless --force is given. --jobs: worker threads (default: the\n"
    "number of cores). --gzip exact writes the bytes of tools/make_bench_data.py; parallel\n"
    "deflates chunks on the workers; auto: exact up to one million road links. --chunk N: N\n"
    "features per chunk (default 2,000 road links, 4,000 other features; tests use small ones).\n";

} // namespace

int main(int argc, char** argv)
{
    fs::path out = "bench/data";
    std::string sets = "roads-200k,roads-1m,mix-200k";
    bool force = false;
    // hardware_concurrency returns 0 when the count is unknown, so at least one worker is used.
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    std::string gzip = "auto";
    for (int k = 1; k < argc; ++k)
    {
        const std::string_view arg = argv[k];
        // Consumes the next argument as the option's value and advances k. An option with no value
        // left exits with status 2 and prints the usage text.
        auto value = [&]() -> std::string
        {
            if (k + 1 >= argc)
            {
                std::cerr << "hexmoor-make-bench-data: " << arg << " needs a value\n" << Usage;
                std::exit(2);
            }
            return argv[++k];
        };
        if (arg == "--out")
            out = value();
        else if (arg == "--sets")
            sets = value();
        else if (arg == "--force")
            force = true;
        else if (arg == "--jobs")
            jobs = static_cast<unsigned>(std::max(1, std::atoi(value().c_str())));
        else if (arg == "--gzip")
            gzip = value();
        else if (arg == "--chunk")
            ChunkFeatures = std::max(1, std::atoi(value().c_str()));
        else if (arg == "-h" || arg == "--help")
        {
            std::cout << Usage;
            return 0;
        }
        else
        {
            std::cerr << "hexmoor-make-bench-data: unknown option " << arg << "\n" << Usage;
            return 2;
        }
    }
    if (gzip != "auto" && gzip != "exact" && gzip != "parallel")
    {
        std::cerr << "hexmoor-make-bench-data: --gzip takes auto, exact or parallel\n";
        return 2;
    }
    std::vector<BenchSet> benchSets;
    // Splits the list on commas and skips any empty name from a doubled or trailing comma. The <=
    // bound reads the text after the last comma, and an empty list yields one empty name, which
    // ends the loop.
    for (std::size_t pos = 0; pos <= sets.size();)
    {
        const std::size_t comma = std::min(sets.find(',', pos), sets.size());
        const std::string name = sets.substr(pos, comma - pos);
        pos = comma + 1;
        if (name.empty())
            continue;
        const auto entry = ParseSet(name);
        if (!entry)
        {
            std::cerr << "hexmoor-make-bench-data: unknown set \"" << name << "\"\n";
            return 2;
        }
        benchSets.push_back(*entry);
    }
    // Filesystem and write errors end the run with status 1; usage errors above return 2.
    try
    {
        out = fs::absolute(out);
        for (const BenchSet& entry : benchSets)
        {
            // The marker is created only after MakeSet returns, so a set interrupted midway lacks
            // it and is rebuilt on the next run. --force rebuilds even complete sets.
            const fs::path marker = out / entry.Name / ".complete";
            if (fs::exists(marker) && !force)
            {
                std::cout << "make_bench_data: " << entry.Name << " present" << std::endl;
                continue;
            }
            // auto uses exact mode up to 1,000,000 links and parallel mode above, so mix-1m is
            // exact and gb-5m parallel.
            const GzipMode mode = gzip == "exact"            ? GzipMode::Exact
                                  : gzip == "parallel"       ? GzipMode::Parallel
                                  : entry.Links <= 1'000'000 ? GzipMode::Exact
                                                             : GzipMode::Parallel;
            const auto started = std::chrono::steady_clock::now();
            MakeSet(out, entry, mode, jobs);
            // An empty marker file. If it cannot be created, nothing is reported, and the set is
            // simply rebuilt next time.
            std::FILE* m = std::fopen(marker.c_str(), "wb");
            if (m)
                std::fclose(m);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // Size is rounded to the nearest megabyte by adding half a million bytes before
            // dividing, and time to the nearest second.
            std::cout << "make_bench_data: " << entry.Name << ": "
                      << (FolderSize(out / entry.Name) + 500'000) / 1'000'000 << " MB in "
                      << static_cast<long>(seconds + 0.5) << " s" << std::endl;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "hexmoor-make-bench-data: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
