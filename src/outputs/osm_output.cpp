// SPDX-License-Identifier: MIT
// The OpenStreetMap output: the records kept as ways with their tags and WGS84 points, the record
// ends numbered as the pgRouting output numbers its vertices, the lines of "turns.txt" as
// restriction relations, and the file written through libosmium in one pass at the end.
#include "outputs/osm_output.h"

#include "network/network_layer.h"
#include "outputs/osm_tags.h"
#include "outputs/record_vertices.h"
#include "outputs/record_writer.h"
#include "outputs/wgs84_transform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <osmium/builder/osm_object_builder.hpp>
#include <osmium/io/error.hpp>
#include <osmium/io/header.hpp>
#include <osmium/io/pbf_output.hpp>
#include <osmium/io/writer.hpp>
#include <osmium/io/xml_output.hpp>
#include <osmium/osm/box.hpp>
#include <osmium/osm/location.hpp>
#include <system_error>
#include <unordered_map>

namespace hexmoor
{
namespace
{
// The whole trimmed text must parse, or the result is 0: "12a", "" and values that overflow int64
// all give 0.
std::int64_t IntOf(std::string_view Text)
{
    Text = WithoutBlanks(Text);
    std::int64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc{} && End == Text.data() + Text.size() ? Value : 0;
}

// Same rule as IntOf for decimals: anything left over or out of range gives 0.
double NumberOf(std::string_view Text)
{
    Text = WithoutBlanks(Text);
    double Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    return Error == std::errc{} && End == Text.data() + Text.size() ? Value : 0;
}

// The grid bearing from A to B in degrees clockwise from north.
double Bearing(const TFloatPoint& A, const TFloatPoint& B)
{
    // atan2 takes the x difference first, so north is 0 and east 90, in the range -180 to 180.
    // From (0,0) to (1,0) it gives atan2(1, 0) = 90.
    return std::atan2(B.x - A.x, B.y - A.y) * 180 / std::numbers::pi;
}

constexpr std::uint16_t UTF8CodePage = 65001;
// Compared with the low five bits of the ITN attribute; such records get NotVehicularBit ORed into
// Attribute2 and keep their own classification.
constexpr std::int32_t ItnPathCode = 15;
constexpr std::int32_t NotVehicularBit = 64;
// 1 << 20 is 1048576 bytes. The buffer is made twice that size, so one more object seldom has to
// grow it.
constexpr std::size_t FlushBytes = 1 << 20; // a buffer this full goes to the writer

// What a way keeps of its record.
struct TWay
{
    std::int64_t Id = 0;
    std::int64_t Source = 0; // node id of the first point (a record end)
    std::int64_t Target = 0; // of the last point
    std::uint32_t FirstPoint = 0;
    std::uint32_t PointCount = 0;
    std::uint32_t TagOffset = 0; // key NUL value NUL ... in Tags
    std::uint32_t TagCount = 0;
    std::uint32_t NameOffset = 0; // the TOID with its piece suffix, in Names
    std::uint32_t NameLength = 0;
    float StartBearing = 0; // of the first segment, in the digitised direction
    float EndBearing = 0;   // of the last segment, in the digitised direction
    bool Reversed = false;  // one-way against the digitised direction: nodes written reversed
};
} // namespace

struct TOsmOutput::TImpl final : TRecordSourceSink
{
    LogSink& Log;
    const TCancelToken* Cancel;
    std::string FilePath;
    bool Xml = false;
    bool Written = false;
    TWgs84Transform Transform;
    TOsmWrite Counts;

    // Field indexes, 0-based in the values of a record; -1 where the layout lacks the field.
    std::int32_t IdField = -1, NameField = -1, LevelFromField = -1, LevelToField = -1;
    std::int32_t ClassField = -1, HierarchyField = -1, FormField = -1, PrimaryField = -1;
    std::int32_t NumberField = -1, RoadNameField = -1, AttributeField = -1, OnewayField = -1;
    std::int32_t ItnAttributeField = -1, SpeedLimitField = -1;
    std::int32_t HeightField = -1, WidthField = -1, LengthField = -1, WeightField = -1,
                 AxleField = -1, ItnHeightField = -1;
    bool WholeUnits = false; // decimetres and half tonnes rather than metres and tonnes

    TVertexTable Vertices;
    // A location is appended only when IdOf returns an id above the count kept, so the vector
    // stays indexed by id - 1 as long as new ids come one above the last.
    std::vector<osmium::Location> VertexLocations; // node id - 1
    std::vector<osmium::Location> Points;          // every record's points, digitised order
    std::vector<TWay> Ways;
    std::string Tags;
    std::string Names;
    std::vector<double> X, Y; // the record being transformed

    // NGD: the osid of every record by its TOID (with its piece suffix), written as os:osid beside
    // os:toid.
    std::unordered_map<std::string, std::string> Osids;
    TNetworkContext* Context = nullptr; // while the layer is open

    TImpl(LogSink& ALog, const TCancelToken* ACancel) : Log(ALog), Cancel(ACancel) {}

    void RecordSource(std::string_view Record, std::string_view Source) override
    {
        Osids.emplace(std::string(Record), std::string(Source));
    }
    // The osid of a way named Name (a TOID, with a piece suffix when the link was split), or
    // none.
    const std::string* OsidOf(std::string_view Name) const
    {
        // An empty map means the product reported no osids, and no key string is built.
        if (Osids.empty())
            return nullptr;
        auto Found = Osids.find(std::string(Name));
        // A split link's piece "X_2" falls back to the osid of "X", the part before the last
        // underscore.
        if (Found == Osids.end() && Name.rfind('_') != std::string_view::npos)
            Found = Osids.find(std::string(Name.substr(0, Name.rfind('_'))));
        return Found == Osids.end() ? nullptr : &Found->second;
    }

    std::string_view Value(const std::vector<std::string>& Values, std::int32_t Field) const
    {
        // A field the layout lacks reads as empty, which IntOf and NumberOf turn into 0.
        return Field < 0 ? std::string_view()
                         : WithoutBlanks(Values[static_cast<std::size_t>(Field)]);
    }

    void Begin(const TFieldInfoArray& Info);
    void AddRecord(const std::vector<std::string>& Values, const TFloatPointArrayEx& Line);
    void Write(const TTurnLines& Turns);
};

void TOsmOutput::TImpl::Begin(const TFieldInfoArray& Info)
{
    const TFieldPositions At = FieldPositions(Context->Layout);
    IdField = At[TLayoutField::Id];
    NameField = At[TLayoutField::PieceId];
    LevelFromField = At[TLayoutField::ZlevelFrom];
    LevelToField = At[TLayoutField::ZlevelTo];
    ClassField = At[TLayoutField::RoadClassification];
    HierarchyField = At[TLayoutField::RouteHierarchy];
    FormField = At[TLayoutField::FormOfWay];
    // An absent field is -1, so max picks whichever of the two the layout has.
    PrimaryField = std::max(At[TLayoutField::PrimaryRoute], At[TLayoutField::ItnPrimary]);
    NumberField = At[TLayoutField::RoadClassificationNumber];
    RoadNameField = std::max(At[TLayoutField::Roadname], At[TLayoutField::ItnRoadName]);
    AttributeField = At[TLayoutField::Attribute2];
    ItnAttributeField = At[TLayoutField::Attribute];
    OnewayField = At[TLayoutField::Oneway];
    SpeedLimitField = At[TLayoutField::SpeedLimit];
    ItnHeightField = At[TLayoutField::MaxHeight];
    const std::int32_t Limits = At[TLayoutField::Restrictions];
    for (std::int32_t k = 0; k < At.CountOf(TLayoutField::Restrictions); ++k)
    {
        // Info is read one place further on than the value index that is stored; the two
        // numberings are offset by one.
        const TFieldInfo& Field = Info[static_cast<std::size_t>(Limits + k + 1)];
        const std::pair<std::string_view, std::int32_t*> Known[] = {{"vrHeight", &HeightField},
                                                                    {"vrWidth", &WidthField},
                                                                    {"vrLength", &LengthField},
                                                                    {"vrWeight", &WeightField},
                                                                    {"vrWeight1", &AxleField}};
        for (const auto& [Name, Index] : Known)
            if (Field.Name == Name)
                *Index = Limits + k;
        // Integer restriction fields mean AppendValues wrote decimetres and half tonnes rather
        // than metres and tonnes.
        if (Field.Name == "vrHeight")
            WholeUnits = Field.decimals == 0;
    }
    // The ID and the two z-levels number the nodes, and the TOID names the way, so the output
    // cannot work without them.
    if (IdField < 0 || NameField < 0 || LevelFromField < 0 || LevelToField < 0)
        throw EGISWriterError("The layout lacks ID, TOID, ZlevelFrom or ZlevelTo, which the OSM "
                              "output needs");
}

void TOsmOutput::TImpl::AddRecord(const std::vector<std::string>& Values,
                                  const TFloatPointArrayEx& Line)
{
    // Cancellation is checked once per record.
    ThrowIfCancelled(Cancel);
    const std::int64_t Id = IntOf(Values[static_cast<std::size_t>(IdField)]);
    if (Id <= 0)
        throw EGISWriterError("A record's ID is not a whole number above 0: \"" +
                              Values[static_cast<std::size_t>(IdField)] + "\"");
    if (Line.Count < 2)
        throw EGISWriterError("Record " + std::to_string(Id) + " has fewer than two points");

    TOsmRecordValues R;
    R.Toid = Value(Values, NameField);
    R.RoadClassification = Value(Values, ClassField);
    R.RouteHierarchy = Value(Values, HierarchyField);
    R.FormOfWay = Value(Values, FormField);
    // ConvertValue turns logical values into "1" or "0"; "T" is accepted as well.
    R.PrimaryRoute = Value(Values, PrimaryField) == "1" || Value(Values, PrimaryField) == "T";
    R.Number = Value(Values, NumberField);
    R.Name = Value(Values, RoadNameField);
    if (AttributeField >= 0)
    {
        R.Attribute2 = static_cast<std::int32_t>(IntOf(Value(Values, AttributeField)));
        // 512: one-way in the digitised direction, 1024: against it.
        if ((R.Attribute2 & 512) != 0)
            R.Oneway = TOsmOneway::Forward;
        else if ((R.Attribute2 & 1024) != 0)
            R.Oneway = TOsmOneway::Backward;
    }
    else if (ItnAttributeField >= 0)
    {
        const auto Attribute = static_cast<std::int32_t>(IntOf(Value(Values, ItnAttributeField)));
        const std::int32_t Code = Attribute & 31;
        // The class of the code is applied only when the record is not a path and bit 4096 is
        // clear; otherwise the classification fields read from the record stay.
        R.Attribute2 = Attribute | (Code == ItnPathCode ? NotVehicularBit : 0);
        if (Code != ItnPathCode && (Attribute & 4096) == 0)
        {
            const TItnClass Class = ItnClass(Code);
            R.RoadClassification = Class.Classification;
            R.RouteHierarchy = Class.Hierarchy;
            if (!Class.Form.empty())
                R.FormOfWay = Class.Form;
        }
        const std::int64_t Direction = IntOf(Value(Values, OnewayField));
        // A missing or unparsable value gives 0, which counts as two-way.
        R.Oneway = Direction == 1   ? TOsmOneway::Forward
                   : Direction == 2 ? TOsmOneway::Backward
                                    : TOsmOneway::Both;
    }
    const double LengthUnit = WholeUnits ? 0.1 : 1;
    const double WeightUnit = WholeUnits ? 0.5 : 1;
    // With whole units, 23 dm times 0.1 gives 2.3 m, and 15 half tonnes times 0.5 give 7.5 t.
    R.MaxHeight = NumberOf(Value(Values, HeightField)) * LengthUnit;
    if (ItnHeightField >= 0)
        R.MaxHeight = NumberOf(Value(Values, ItnHeightField)) * 0.0254; // whole inches
    R.MaxWidth = NumberOf(Value(Values, WidthField)) * LengthUnit;
    R.MaxLength = NumberOf(Value(Values, LengthField)) * LengthUnit;
    R.MaxWeight = NumberOf(Value(Values, WeightField)) * WeightUnit;
    R.MaxAxleLoad = NumberOf(Value(Values, AxleField)) * WeightUnit;
    R.SpeedLimit = static_cast<std::int32_t>(IntOf(Value(Values, SpeedLimitField)));

    TWay Way;
    Way.Id = Id;
    Way.Reversed = R.Oneway == TOsmOneway::Backward;
    Way.TagOffset = static_cast<std::uint32_t>(Tags.size());
    // Tags are packed into one string as key NUL value NUL, and TagCount says how many pairs Write
    // reads back.
    for (const auto& [Key, Text] : OsmWayTags(R))
    {
        Tags.append(Key);
        Tags.push_back('\0');
        Tags.append(Text);
        Tags.push_back('\0');
        ++Way.TagCount;
    }
    Way.NameOffset = static_cast<std::uint32_t>(Names.size());
    Way.NameLength = static_cast<std::uint32_t>(R.Toid.size());
    Names.append(R.Toid);

    const auto Count = static_cast<std::size_t>(Line.Count);
    const TFloatPoint* P = Line.Pnt.data();
    // Repeated points at the start are skipped so that the bearing does not come from atan2(0, 0).
    // For (0,0), (0,0), (3,4) it is taken to the third point: 36.87 degrees. When every point is
    // the same, the bearing ends up 0.
    std::size_t k = 1;
    while (k + 1 < Count && P[k].x == P[0].x && P[k].y == P[0].y)
        ++k;
    Way.StartBearing = static_cast<float>(Bearing(P[0], P[k]));
    // The same search from the end; k stops at 0 at the latest.
    k = Count - 2;
    while (k > 0 && P[k].x == P[Count - 1].x && P[k].y == P[Count - 1].y)
        --k;
    Way.EndBearing = static_cast<float>(Bearing(P[k], P[Count - 1]));

    X.resize(Count);
    Y.resize(Count);
    for (std::size_t i = 0; i < Count; ++i)
        X[i] = P[i].x, Y[i] = P[i].y;
    // The grid coordinates are copied out because the transform works in place; P keeps the grid
    // values for the bearings and the node keys.
    Transform.Transform(X.data(), Y.data(), Count);
    Way.FirstPoint = static_cast<std::uint32_t>(Points.size());
    Way.PointCount = static_cast<std::uint32_t>(Count);
    for (std::size_t i = 0; i < Count; ++i)
        Points.emplace_back(X[i], Y[i]);

    const auto Node =
        [this](const TFloatPoint& At, std::string_view Level, const osmium::Location& Location)
    {
        // Nodes are keyed on grid coordinates and z-level, so two records meet at a node only
        // where both agree; the same point at another level is a separate node.
        const std::int64_t NodeId =
            Vertices.IdOf({At.x, At.y, static_cast<std::int32_t>(IntOf(Level))});
        if (static_cast<std::size_t>(NodeId) > VertexLocations.size())
            VertexLocations.push_back(Location);
        return NodeId;
    };
    Way.Source = Node(P[0], Value(Values, LevelFromField), Points[Way.FirstPoint]);
    Way.Target = Node(P[Count - 1], Value(Values, LevelToField), Points.back());
    Ways.push_back(Way);
}

void TOsmOutput::TImpl::Write(const TTurnLines& Turns)
{
    // Ways in ascending id; interior vertices numbered after the record ends, in way order.
    std::vector<std::uint32_t> Order(Ways.size());
    for (std::size_t w = 0; w < Ways.size(); ++w)
        Order[w] = static_cast<std::uint32_t>(w);
    // Ways are written in ascending id, and stable_sort keeps input order among equal ids, which
    // the next loop then rejects.
    std::stable_sort(Order.begin(), Order.end(),
                     [this](std::uint32_t A, std::uint32_t B) { return Ways[A].Id < Ways[B].Id; });
    for (std::size_t k = 1; k < Order.size(); ++k)
        if (Ways[Order[k]].Id == Ways[Order[k - 1]].Id)
            throw EGISWriterError("Two records have the ID " + std::to_string(Ways[Order[k]].Id) +
                                  ": a way id is unique");
    // Record ends take node ids 1 to Junctions; interior points are numbered after them.
    const auto Junctions = static_cast<std::int64_t>(VertexLocations.size());

    osmium::Box Box;
    for (const osmium::Location& Location : Points)
        Box.extend(Location);

    osmium::io::File File(FilePath, Xml ? "osm" : "pbf");
    File.set("add_metadata", "false");
    if (!Xml)
    {
        File.set("pbf_compression", "zlib");
        File.set("pbf_dense_nodes", "true");
    }
    osmium::io::Header Header;
    Header.set("generator", "hexmoor " HEXMOOR_VERSION);
    Header.set("sorting", "Type_then_ID");
    // The bounding box goes into the header only when at least one point extended it.
    if (!Points.empty())
        Header.add_box(Box);
    osmium::io::Writer Writer(File, Header, osmium::io::overwrite::allow);
    osmium::memory::Buffer Buffer(FlushBytes * 2, osmium::memory::Buffer::auto_grow::yes);
    // The buffer goes to the writer once it holds at least FlushBytes of committed data, and a
    // fresh one takes its place.
    const auto Flush = [&]
    {
        if (Buffer.committed() < FlushBytes)
            return;
        ThrowIfCancelled(Cancel);
        Writer(std::move(Buffer));
        Buffer = osmium::memory::Buffer(FlushBytes * 2, osmium::memory::Buffer::auto_grow::yes);
    };
    const auto AddNode = [&](std::int64_t NodeId, const osmium::Location& Location)
    {
        {
            osmium::builder::NodeBuilder Builder(Buffer);
            Builder.set_id(NodeId);
            Builder.set_location(Location);
        }
        Buffer.commit();
        Flush();
    };

    // Nodes are written in ascending id, junctions first and then interior points, which matches
    // the sorting set in the header.
    for (std::int64_t v = 0; v < Junctions; ++v)
        AddNode(v + 1, VertexLocations[static_cast<std::size_t>(v)]);
    std::int64_t NextNode = Junctions + 1;
    for (const std::uint32_t w : Order)
    {
        const TWay& Way = Ways[w];
        for (std::uint32_t p = 1; p + 1 < Way.PointCount; ++p)
            AddNode(NextNode++, Points[Way.FirstPoint + p]);
    }
    // The last id handed out is the number of nodes written.
    Counts.Nodes = NextNode - 1;

    // The same walk again numbers each way's interior vertices.
    NextNode = Junctions + 1;
    std::vector<std::int64_t> Refs;
    for (const std::uint32_t w : Order)
    {
        const TWay& Way = Ways[w];
        Refs.clear();
        Refs.push_back(Way.Source);
        for (std::uint32_t p = 1; p + 1 < Way.PointCount; ++p)
            Refs.push_back(NextNode++);
        Refs.push_back(Way.Target);
        // A way that is one-way against its digitisation is written in the direction of travel.
        // Source and Target keep their digitised meaning, and the junction search relies on that.
        if (Way.Reversed)
            std::reverse(Refs.begin(), Refs.end());
        {
            osmium::builder::WayBuilder Builder(Buffer);
            Builder.set_id(Way.Id);
            {
                osmium::builder::WayNodeListBuilder Nodes(Builder);
                for (const std::int64_t Ref : Refs)
                    Nodes.add_node_ref(osmium::NodeRef(Ref));
            }
            osmium::builder::TagListBuilder TagList(Builder);
            const char* Text = Tags.data() + Way.TagOffset;
            for (std::uint32_t t = 0; t < Way.TagCount; ++t)
            {
                // Each value starts after the key's NUL, and the next key after the value's.
                const char* TagValue = Text + std::strlen(Text) + 1;
                TagList.add_tag(Text, TagValue);
                Text = TagValue + std::strlen(TagValue) + 1;
            }
            if (const std::string* Osid =
                    OsidOf(std::string_view(Names).substr(Way.NameOffset, Way.NameLength)))
                TagList.add_tag("os:osid", *Osid);
        }
        Buffer.commit();
        Flush();
    }
    Counts.Ways = static_cast<std::int64_t>(Ways.size());

    // The restrictions. A line is written whole or not at all: every record it names must be a
    // way, and each must meet the next at exactly one node.
    std::unordered_map<std::string_view, std::uint32_t> ByName;
    ByName.reserve(Ways.size());
    for (std::size_t w = 0; w < Ways.size(); ++w)
        ByName.emplace(std::string_view(Names).substr(Ways[w].NameOffset, Ways[w].NameLength),
                       static_cast<std::uint32_t>(w));
    // Returns the node two ways share, or 0 when they share none or meet at both ends through two
    // different nodes: Source 5 and Target 9 against Source 9 and Target 5 gives 0.
    const auto Junction = [this](std::uint32_t A, std::uint32_t B) -> std::int64_t
    {
        const TWay& WA = Ways[A];
        const TWay& WB = Ways[B];
        std::int64_t Found = 0;
        for (const std::int64_t V : {WA.Source, WA.Target})
            if (V == WB.Source || V == WB.Target)
            {
                if (Found != 0 && Found != V)
                    return 0;
                Found = V;
            }
        return Found;
    };
    std::vector<std::uint32_t> Path;
    std::vector<std::int64_t> Via;
    std::int64_t RelationId = 0;
    TOsmLeftOut LeftOut;
    for (const TTurnLines::TLine& Line : Turns.Lines())
    {
        const TTurnQualifiers& Qualifiers = Turns.QualifiersOf(Line);
        ThrowIfCancelled(Cancel);
        Path.clear();
        Via.clear();
        for (std::uint32_t r = Line.First; r < Line.First + Line.Count; ++r)
        {
            const auto Found = ByName.find(WithoutBlanks(Turns.Record(r)));
            // An unknown record ends the path early, and the size check below then rejects the
            // line.
            if (Found == ByName.end())
                break;
            Path.push_back(Found->second);
        }
        // A line needs at least two records, each found as a way, and every neighbouring pair must
        // meet.
        bool Expressed = Path.size() == Line.Count && Path.size() >= 2;
        for (std::size_t k = 1; Expressed && k < Path.size(); ++k)
        {
            Via.push_back(Junction(Path[k - 1], Path[k]));
            Expressed = Via.back() != 0;
        }
        if (!Expressed)
        {
            ++Counts.TurnsNotExpressed;
            continue;
        }
        // The direction of travel on the first way as it reaches the junction, and on the last
        // as it leaves its junction.
        const TWay& From = Ways[Path.front()];
        const TWay& To = Ways[Path.back()];
        // A first way that reaches the junction at its Target is travelled as digitised, so its
        // end bearing counts; otherwise it is travelled backwards and its start bearing turns
        // around: 30 becomes 210.
        const double In = From.Target == Via.front() ? From.EndBearing : From.StartBearing + 180;
        const double Out = To.Source == Via.back() ? To.StartBearing : To.EndBearing + 180;
        const std::string Restriction =
            std::string(Line.Kind == 3 ? "only_" : "no_") +
            std::string(Path.front() == Path.back() ? "u_turn" : TurnDirection(In, Out));
        {
            osmium::builder::RelationBuilder Builder(Buffer);
            Builder.set_id(++RelationId);
            {
                osmium::builder::RelationMemberListBuilder Members(Builder);
                Members.add_member(osmium::item_type::way, From.Id, "from");
                // With two ways the via is their shared node; with more, every way between the
                // first and the last is a via way.
                if (Path.size() == 2)
                    Members.add_member(osmium::item_type::node, Via.front(), "via");
                else
                    for (std::size_t k = 1; k + 1 < Path.size(); ++k)
                        Members.add_member(osmium::item_type::way, Ways[Path[k]].Id, "via");
                Members.add_member(osmium::item_type::way, To.Id, "to");
            }
            osmium::builder::TagListBuilder TagList(Builder);
            // OsmRestrictionTags also adds to LeftOut what it cannot express, and those counts go
            // into the report below.
            for (const auto& [Key, Value] : OsmRestrictionTags(Restriction, Qualifiers, LeftOut))
                TagList.add_tag(Key, Value);
        }
        Buffer.commit();
        Flush();
    }
    // Relation ids start at 1, so the last one given is the number of relations.
    Counts.Relations = RelationId;
    Counts.VehicleWordsLeftOut = LeftOut.VehicleWords;
    Counts.TimeIntervalsLeftOut = LeftOut.TimeIntervals;

    // The last buffer is sent even when it is below FlushBytes.
    if (Buffer.committed() > 0)
        Writer(std::move(Buffer));
    Writer.close();
    // Set only after Close succeeds, so the destructor removes a file that Write did not finish.
    Written = true;
}

namespace
{
// The "highways" layer as the ways of the OSM file.
class TGISWriterOsm final : public TRecordWriter
{
public:
    explicit TGISWriterOsm(TOsmOutput::TImpl& Output)
        : TRecordWriter("An OSM way", "The OSM network"), FOutput(Output)
    {
        // OSM texts are UTF-8.
        ApplyCodepage(UTF8CodePage);
        // The code page is fixed to UTF-8, whatever the options ask for.
        FCodepageRule = crFixed;
    }

private:
    void BeginRecords(const TFieldInfoArray& Info) override { FOutput.Begin(Info); }
    void ConvertValue(TGISField Type, std::string& Value) override
    {
        if (Type == gfLogical)
            Value = IsTrueValue(Value) ? "1" : "0";
    }
    void AddRecord(const std::vector<std::string>& Values, const TFloatPointArrayEx& Line) override
    {
        FOutput.AddRecord(Values, Line);
    }

    TOsmOutput::TImpl& FOutput;
};
} // namespace

TOsmOutput::TOsmOutput(const TLayerFormatInfo& Format, const TOutputOptions& Options, LogSink& Log,
                       const TCancelToken* Cancel)
    : TRecordOutput(Format), F(std::make_unique<TImpl>(Log, Cancel))
{
    // The path is the output folder, the layer name and the first extension of the format.
    F->Xml = Format.Format == TLayerFormat::OsmXml;
    F->FilePath = Options.OutputFolder + std::string(NetworkLayerName) +
                  std::string(Format.Extensions.front());
    F->Counts.Transformation = F->Transform.Description();
    Log.AppendLogLine("Coordinates to WGS84 with PROJ: " + F->Counts.Transformation);
}

TOsmOutput::~TOsmOutput()
{
    // Clears the context's pointer to the sink when the output dies with the layer open.
    if (F->Context != nullptr)
        F->Context->RecordSources = nullptr;
    if (F->Written)
        return;
    std::error_code Ignored;
    // Removing the unfinished file may fail; the error is ignored because a destructor must not
    // throw.
    std::filesystem::remove(F->FilePath, Ignored);
}

void TOsmOutput::DeclareLayer(TNetworkContext& Context)
{
    // The layout's fields are found when the last is declared.
    F->Context = &Context;
    DeclareLayerOn(Context, std::make_unique<TGISWriterOsm>(*F));
    // From here the context reports each record's osid, which RecordSource keeps in Osids.
    Context.RecordSources = F.get();
}

void TOsmOutput::CloseLayer()
{
    // Assumes DeclareLayer ran, as the context is dereferenced.
    F->Context->RecordSources = nullptr;
    F->Context = nullptr;
    TRecordOutput::CloseLayer();
}

void TOsmOutput::MandatoryTurnRecords(std::span<const std::string> Records)
{
    // The records of mandatory turns are kept with the other turn lines until Finish writes the
    // relations.
    FTurns.ExtendMandatory(Records);
}

void TOsmOutput::Finish()
{
    // A full disk or a lost device: the message names the file.
    try
    {
        // Write runs only here, after the layer and turns are complete; errors of the file system
        // or of libosmium are rethrown with the file's path.
        F->Write(FTurns);
    }
    catch (const std::system_error& Error)
    {
        throw EGISWriterError("Cannot write \"" + F->FilePath + "\": " + Error.what());
    }
    catch (const osmium::io_error& Error)
    {
        throw EGISWriterError("Cannot write \"" + F->FilePath + "\": " + Error.what());
    }
    // The counts go into the report only when the write succeeded.
    FReport.Osm = F->Counts;
    F->Log.AppendLogLine(
        "OSM file: " + std::to_string(F->Counts.Nodes) + " nodes, " +
        std::to_string(F->Counts.Ways) + " ways, " + std::to_string(F->Counts.Relations) +
        " restriction relations" +
        (F->Counts.TurnsNotExpressed > 0 ? "; " + std::to_string(F->Counts.TurnsNotExpressed) +
                                               " lines of turns.txt could not be expressed"
                                         : std::string()) +
        (F->Counts.VehicleWordsLeftOut > 0
             ? "; " + std::to_string(F->Counts.VehicleWordsLeftOut) +
                   " vehicle types of restrictions have no OSM key and are left out"
             : std::string()) +
        (F->Counts.TimeIntervalsLeftOut > 0
             ? "; " + std::to_string(F->Counts.TimeIntervalsLeftOut) +
                   " time intervals of restrictions are not understood and are left out"
             : std::string()));
}
} // namespace hexmoor
