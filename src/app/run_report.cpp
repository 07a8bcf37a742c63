// SPDX-License-Identifier: MIT
// The run report page: the XHTML of each section, the map as inline SVG or an embedded PNG, and the
// bar charts as inline SVG.
#include "app/run_report.h"

#include "app/sketch_render.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace hexmoor
{
namespace
{
// Text for an XHTML element or attribute value.
std::string Escape(std::string_view Text)
{
    return EscapeXML(Text);
}

// Plain decimal digits with no grouping and a leading minus for negatives, so a table cell holds
// 1234567 rather than 1,234,567.
std::string Number(std::int64_t Value)
{
    return std::to_string(Value);
}

// std::to_charconv in fixed format writes exactly Decimals digits after the point, with no
// exponent and whatever the locale: Fixed(1.5, 2) gives "1.50" and Fixed(412345.6, 0) gives
// "412346". The text ends where to_chars stopped writing.
std::string Fixed(double Value, int Decimals)
{
    char Text[64];
    const auto Written =
        std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, Decimals);
    return std::string(Text, Written.ptr);
}

// Picks the largest unit the size reaches, up to MiB, with one decimal above bytes. 900 gives "900
// B", 1536 gives "1.5 KiB", and 3145728 gives "3.0 MiB". There is no larger unit, so 5 GiB shows
// as "5120.0 MiB".
std::string Bytes(std::uint64_t Size)
{
    if (Size < 1024)
        return std::to_string(Size) + " B";
    if (Size < 1024 * 1024)
        return Fixed(Size / 1024.0, 1) + " KiB";
    return Fixed(Size / (1024.0 * 1024.0), 1) + " MiB";
}

// Standard base64 with '=' padding, used to put the PNG map into a data: URI. The reserve is the
// exact output length: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
std::string Base64(const std::vector<std::uint8_t>& Data)
{
    static constexpr char Alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string Out;
    Out.reserve((Data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Takes whole groups of three bytes. The test is written as i + 2 < size rather than i < size
    // - 2 so that it cannot wrap when fewer than three bytes are left.
    for (; i + 2 < Data.size(); i += 3)
    {
        // Packs the three bytes into 24 bits, then emits four 6-bit indices at shifts 18, 12, 6
        // and 0.
        const std::uint32_t V = (Data[i] << 16) | (Data[i + 1] << 8) | Data[i + 2];
        for (int Shift = 18; Shift >= 0; Shift -= 6)
            Out.push_back(Alphabet[(V >> Shift) & 63]);
    }
    // One or two bytes are left over. The missing byte counts as zero, and each missing byte turns
    // one output character into '='. The single byte "M" gives "TQ==", and the two bytes "Ma" give
    // "TWE=".
    if (i < Data.size())
    {
        const std::uint32_t V = (Data[i] << 16) | (i + 1 < Data.size() ? Data[i + 1] << 8 : 0u);
        Out.push_back(Alphabet[(V >> 18) & 63]);
        Out.push_back(Alphabet[(V >> 12) & 63]);
        Out.push_back(i + 1 < Data.size() ? Alphabet[(V >> 6) & 63] : '=');
        Out.push_back('=');
    }
    return Out;
}

// One row of a bar chart. The default colour stays for charts whose caller sets none, such as
// forms of way and the largest connected parts.
struct TBar
{
    std::string Label;
    std::int64_t Value = 0;
    std::string Colour = "#4a6fa5";
};

// A horizontal bar chart as inline SVG: one labelled bar per row, its value at its end.
std::string BarChart(const std::vector<TBar>& Bars)
{
    // An empty list gives an empty string. Callers can pass the result to Raw without a check, and
    // a section with nothing to chart shows no chart.
    if (Bars.empty())
        return {};
    constexpr int LabelWidth = 190, BarWidth = 380, RowHeight = 20;
    // Starting at 1 keeps the division below away from zero when every value is zero or negative.
    std::int64_t Largest = 1;
    for (const TBar& Bar : Bars)
        Largest = std::max(Largest, Bar.Value);
    // Each row takes 20 px and 4 px are added as margin, so four bars give a height of 84. The
    // width is 190 + 380 + 80 = 650, and the last 80 px hold the value printed past the longest
    // bar.
    const int Height = RowHeight * static_cast<int>(Bars.size()) + 4;
    std::string Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"chart\" width=\"" +
                      std::to_string(LabelWidth + BarWidth + 80) + "\" height=\"" +
                      std::to_string(Height) + "\" role=\"img\">";
    int y = 2;
    for (const TBar& Bar : Bars)
    {
        // Bar lengths are scaled to the largest value, in 64-bit arithmetic: 50 of a largest 200
        // gives 380 * 50 / 200 = 95 px. Any positive value gets at least 1 px so that a small
        // count stays visible. Zero or negative values get no bar.
        const int Length =
            Bar.Value <= 0 ? 0 : std::max<int>(1, static_cast<int>(BarWidth * Bar.Value / Largest));
        // The label is right-aligned to end 6 px before the bars, with its baseline at y + 14. The
        // 15 px bar starts at y + 2, and the value sits 4 px past the bar's end. Colour is written
        // as given, so it must be a colour value with no quote in it.
        Svg += "<text x=\"" + std::to_string(LabelWidth - 6) + "\" y=\"" + std::to_string(y + 14) +
               "\" text-anchor=\"end\">" + Escape(Bar.Label) + "</text><rect x=\"" +
               std::to_string(LabelWidth) + "\" y=\"" + std::to_string(y + 2) + "\" width=\"" +
               std::to_string(Length) + "\" height=\"15\" fill=\"" + Bar.Colour + "\"/><text x=\"" +
               std::to_string(LabelWidth + Length + 4) + "\" y=\"" + std::to_string(y + 14) +
               "\">" + Number(Bar.Value) + "</text>";
        y += RowHeight;
    }
    return Svg + "</svg>";
}

// Gathers the page in one string. The sections append to it in the order RunReportHtml calls them,
// so that call order is the order of the page.
class TPage
{
public:
    void Raw(std::string_view Text) { FHtml += Text; }
    void Heading(std::string_view Id, std::string_view Title)
    {
        // Id is written as given, not escaped. Callers pass fixed names made of letters and
        // hyphens.
        FHtml += "<h2 id=\"" + std::string(Id) + "\">" + Escape(Title) + "</h2>\n";
    }
    void Paragraph(std::string_view Text) { FHtml += "<p>" + Escape(Text) + "</p>\n"; }
    // A table: a header row, then rows of cells; a cell's id (optional) lets a reader find a
    // number.
    void TableStart(std::string_view Id, const std::vector<std::string>& Header)
    {
        // The table's Id is written unescaped, as in Heading. Header cells are escaped.
        FHtml += "<table id=\"" + std::string(Id) + "\"><thead><tr>";
        for (const std::string& Cell : Header)
            FHtml += "<th>" + Escape(Cell) + "</th>";
        FHtml += "</tr></thead><tbody>\n";
    }
    // The optional Id goes on the last cell, the number. For example, Row({"Road link", "12"},
    // "records-road") gives <td>Road link</td><td class="n" id="records-road">12</td>.
    void Row(const std::vector<std::string>& Cells, std::string_view Id = {})
    {
        FHtml += "<tr>";
        for (std::size_t i = 0; i < Cells.size(); ++i)
        {
            // Numbers right-aligned, the first cell a label.
            FHtml += i == 0 ? "<td" : "<td class=\"n\"";
            if (!Id.empty() && i + 1 == Cells.size())
                FHtml += " id=\"" + std::string(Id) + "\"";
            FHtml += ">" + Escape(Cells[i]) + "</td>";
        }
        FHtml += "</tr>\n";
    }
    void TableEnd() { FHtml += "</tbody></table>\n"; }
    // Returns a mutable reference so that RunReportHtml can move the finished page out instead of
    // copying it.
    std::string& Html() { return FHtml; }

private:
    std::string FHtml;
};

// The page's one stylesheet, placed inside its style element. td.n right-aligns number cells with
// even-width digits, .warn colours the warning headings, #map and .legend serve the map section,
// and .chart text sets the lettering of the SVG bar charts.
constexpr std::string_view Style =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:1250px;color:#222}"
    "h1{font-size:1.6em}h2{font-size:1.25em;margin-top:1.6em;border-bottom:1px solid #ccc}"
    "table{border-collapse:collapse;margin:0.5em 0}"
    "th,td{border:1px solid #ccc;padding:2px 8px;text-align:left}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "th{background:#f0f0f0}#map{border:1px solid #ccc;display:block}"
    ".legend span.swatch{display:inline-block;width:2em;height:0.6em;margin-right:0.4em}"
    ".legend li{list-style:none;margin:2px 0}.legend ul{padding:0}"
    ".chart text{font-size:12px;font-family:sans-serif}.summary{font-weight:bold}"
    ".warn{color:#a0006e}";

// Declared ahead because ClassificationsOf uses it before its definition further down.
std::vector<TBar> TextBars(const TTextCounts& Counts);

// The road classifications the legend's Kind stands for, with their records, as the chart of
// road classifications names them: "Not Classified 34, Unknown 31"; "" when Kind stands for one.
std::string ClassificationsOf(TSketchKind Kind, const TRunStatistics& S)
{
    // The parts follow TextBars' order, largest count first, so the legend names the
    // classifications in the same order as the chart.
    std::vector<std::string> Parts;
    for (const TBar& Bar : TextBars(S.RoadClassifications))
        if (SketchKindOfRoad(Bar.Label) == Kind)
            Parts.push_back(Bar.Label + " " + Number(Bar.Value));
    // With no classification or a single one for Kind, nothing is added: the legend's kind name
    // already says it.
    if (Parts.size() < 2)
        return {};
    std::string Text;
    // Joined with ", ". The first part gets no separator because Text is still empty at that
    // point.
    for (const std::string& Part : Parts)
        Text += (Text.empty() ? "" : ", ") + Part;
    return Text;
}

void MapSection(TPage& Page, const TNetworkSketch& Sketch, const TRunStatistics& S)
{
    Page.Heading("map-heading", "Map of the written network");
    const int Width = ReportMapWidth;
    // The height comes from the sketch for the fixed report width, so the map keeps its
    // proportions.
    const int Height = SketchImageHeight(Sketch, Width);
    Page.Raw("<div id=\"map\">");
    if (SketchNeedsRaster(Sketch))
    {
        // A national network: an image, drawn here, keeps the page small and quick to open.
        Page.Raw("<img alt=\"Map of the written network\" width=\"" + std::to_string(Width) +
                 "\" height=\"" + std::to_string(Height) +
                 "\" style=\"max-width:100%;height:auto\" src=\"data:image/png;base64,");
        // The PNG's base64 goes inside the src attribute, whose opening quote the previous Raw
        // left open. The next Raw closes the quote and the element.
        Page.Raw(Base64(RenderSketchPng(Sketch, Width, Height)));
        Page.Raw("\"/>");
    }
    else
        Page.Raw(RenderSketchSvg(Sketch, Width, Height));
    Page.Raw("</div>\n");
    const TFloatRect Bounds = Sketch.Bounds();
    // Bounds are printed with no decimals, in whole metres.
    Page.Paragraph("British National Grid, north up; easting " + Fixed(Bounds.xmin, 0) + " to " +
                   Fixed(Bounds.xmax, 0) + " m, northing " + Fixed(Bounds.ymin, 0) + " to " +
                   Fixed(Bounds.ymax, 0) + " m.");
    Page.Raw("<div class=\"legend\"><ul>\n");
    const auto& PerKind = Sketch.LinesPerKind();
    // Counts k down from SketchKindCount - 1 to 0. The k-- > 0 form never lets an unsigned k wrap,
    // and the legend lists the line kinds in reverse order of their enumeration.
    for (std::size_t k = SketchKindCount; k-- > 0;)
    {
        const auto Kind = static_cast<TSketchKind>(k);
        Page.Raw("<li><span class=\"swatch\" style=\"background:" + HexColour(SketchColour(Kind)) +
                 "\"></span>" + Escape(SketchKindName(Kind)) + ": " + Number(PerKind[k]) +
                 " records");
        // A colour that stands for several road classifications names them as the chart does.
        if (const std::string Classes = ClassificationsOf(Kind, S); !Classes.empty())
            Page.Raw(" (" + Escape(Classes) + ")");
        Page.Raw("</li>\n");
    }
    Page.Raw("<li><span class=\"swatch\" style=\"background:" + HexColour(OneWayArrowColour) +
             ";height:0.2em\"></span>One-way record: an arrowhead at its middle points in the "
             "direction of travel</li>\n");
    // The array holds one text per marker kind, in the order of TSketchMarkerKind, and the loop
    // below indexes it with the same k as the counts.
    const auto PerMarker = Sketch.MarkersPerKind();
    static constexpr std::string_view Meaning[SketchMarkerKindCount] = {
        "where the first two links of a written turn restriction meet",
        "the middle of a written road link that carries a vehicle restriction",
        "the first vertex of a road link that was read and not written, or beside a purged turn "
        "restriction where it names the link the layer lacks",
        "an end of the largest connected part that only one record reaches (a dead end, or a gap "
        "in the network); pointed at, it gives its easting and northing",
        "the first end of a connected part other than the largest (listed under Connectivity)"};
    for (std::size_t k = 0; k < SketchMarkerKindCount; ++k)
    {
        const auto Kind = static_cast<TSketchMarkerKind>(k);
        Page.Raw("<li><span class=\"swatch\" style=\"background:" + HexColour(SketchColour(Kind)) +
                 ";width:0.6em;border-radius:50%\"></span>" + Escape(SketchKindName(Kind)) + " (" +
                 Number(PerMarker[k]) + "): " + Escape(Meaning[k]) + "</li>\n");
    }
    Page.Raw("</ul></div>\n");
}

// Features with no text are labelled "(none)". The stable sort puts the largest counts first, and
// among equal counts it keeps the order in which Items() gave them.
std::vector<TBar> TextBars(const TTextCounts& Counts)
{
    std::vector<TBar> Bars;
    for (const auto& [Text, Count] : Counts.Items())
        Bars.push_back({Text.empty() ? std::string("(none)") : Text, Count});
    std::stable_sort(Bars.begin(), Bars.end(),
                     [](const TBar& A, const TBar& B) { return A.Value > B.Value; });
    return Bars;
}

void RecordsSection(TPage& Page, const TConversionSummary& Summary)
{
    const TRunStatistics& S = Summary.Statistics;
    Page.Heading("records-heading", "Records written");
    const TLinkRecordCounts& R = Summary.Records;
    // Each link kind takes the colour it is drawn in on the map. Road links use the A-road colour.
    const std::vector<TBar> Kinds{
        {"Road link", R.Road, HexColour(SketchColour(TSketchKind::ARoad))},
        {"Path link", R.Path, HexColour(SketchColour(TSketchKind::Path))},
        {"Connecting link", R.Connecting, HexColour(SketchColour(TSketchKind::Connecting))},
        {"Ferry link", R.Ferry, HexColour(SketchColour(TSketchKind::Ferry))}};
    Page.Raw(BarChart(Kinds));
    Page.TableStart("records", {"Link kind", "Records"});
    Page.Row({"Road link", Number(R.Road)}, "records-road");
    Page.Row({"Path link", Number(R.Path)}, "records-path");
    Page.Row({"Connecting link", Number(R.Connecting)}, "records-connecting");
    Page.Row({"Ferry link", Number(R.Ferry)}, "records-ferry");
    // The "All" row is the sum of the four kinds shown above it.
    Page.Row({"All", Number(R.Road + R.Path + R.Connecting + R.Ferry)}, "records-all");
    Page.TableEnd();

    Page.Raw("<h3>Road link records per road classification</h3>\n");
    const std::vector<TBar> Classes = TextBars(S.RoadClassifications);
    // The chart gets a coloured copy, while the table lists Classes in the same order with the
    // labels unchanged.
    std::vector<TBar> Coloured = Classes;
    for (TBar& Bar : Coloured)
        Bar.Colour = HexColour(SketchColour(SketchKindOfRoad(Bar.Label)));
    Page.Raw(BarChart(Coloured));
    Page.TableStart("classifications", {"Road classification", "Records"});
    for (const TBar& Bar : Classes)
        Page.Row({Bar.Label, Number(Bar.Value)});
    Page.TableEnd();

    Page.Raw("<h3>Road and path link records per form of way</h3>\n");
    const std::vector<TBar> Forms = TextBars(S.FormsOfWay);
    Page.Raw(BarChart(Forms));
    Page.TableStart("forms-of-way", {"Form of way", "Records"});
    for (const TBar& Bar : Forms)
        Page.Row({Bar.Label, Number(Bar.Value)});
    Page.TableEnd();
}

void FeaturesSection(TPage& Page, const TRunStatistics& S)
{
    Page.Heading("features-heading", "Features read, written and dropped");
    Page.Paragraph("A feature is one link as delivered; a written link may make several records "
                   "(pieces at connecting links, closed links split in two). Dropped features are "
                   "in the layer nowhere; the columns give the reason.");
    // One "Dropped" column per drop reason, in the order of TDropReason. Each row's Dropped counts
    // are appended in their stored order below these columns.
    std::vector<std::string> Header{"Feature type", "Read", "Written"};
    for (std::size_t r = 0; r < DropReasonCount; ++r)
        Header.push_back("Dropped: " + std::string(DropReasonName(static_cast<TDropReason>(r))));
    Page.TableStart("features", Header);
    std::vector<TBar> Bars;
    for (std::size_t t = 0; t < FeatureTypeCount; ++t)
    {
        const auto Type = static_cast<TFeatureType>(t);
        const TFeatureCounts& C = S.Of(Type);
        std::vector<std::string> Cells{std::string(FeatureTypeName(Type)), Number(C.Read()),
                                       Number(C.Written)};
        for (const std::int64_t Dropped : C.Dropped)
            Cells.push_back(Number(Dropped));
        Page.Row(Cells);
        // Only feature types that lost something get a bar. When none did, Bars stays empty and
        // BarChart adds nothing after the table.
        if (C.DroppedTotal() > 0)
            Bars.push_back({std::string(FeatureTypeName(Type)) + " dropped", C.DroppedTotal(),
                            HexColour(SketchColour(TSketchMarkerKind::Dropped))});
    }
    Page.TableEnd();
    Page.Raw(BarChart(Bars));
}

// The OSM file's counts and its coordinate transformation; nothing for the other formats.
void OsmSection(TPage& Page, const TOsmWrite& Osm)
{
    // An empty transformation means the run wrote no OSM file, so the whole section is left out.
    if (Osm.Transformation.empty())
        return;
    Page.Heading("osm-heading", "OSM file");
    Page.TableStart("osm", {"OSM file", "Count"});
    Page.Row({"Nodes", Number(Osm.Nodes)}, "osm-nodes");
    Page.Row({"Ways (one per record)", Number(Osm.Ways)}, "osm-ways");
    Page.Row({"Restriction relations", Number(Osm.Relations)}, "osm-relations");
    Page.Row({"Lines of turns.txt no relation can express", Number(Osm.TurnsNotExpressed)},
             "osm-not-expressed");
    // The two left-out rows appear together as soon as either count is nonzero.
    if (Osm.VehicleWordsLeftOut + Osm.TimeIntervalsLeftOut > 0)
    {
        Page.Row({"Vehicle types of restrictions with no OSM key, left out",
                  Number(Osm.VehicleWordsLeftOut)},
                 "osm-vehicles-left-out");
        Page.Row({"Time intervals of restrictions not understood, left out",
                  Number(Osm.TimeIntervalsLeftOut)},
                 "osm-times-left-out");
    }
    Page.TableEnd();
    Page.Paragraph("Coordinates in WGS84 through PROJ: " + Osm.Transformation + ".");
}

void RestrictionsSection(TPage& Page, const TConversionSummary& Summary, bool Turns)
{
    const TRunStatistics& S = Summary.Statistics;
    Page.Heading("turns-heading", "Turn restrictions");
    if (!Turns)
        Page.Paragraph("Turn restrictions were not written (--no-turns).");
    else
    {
        const auto Purged = static_cast<std::int64_t>(S.PurgedTurns.size());
        Page.TableStart("turns", {"Turn restrictions", "Count"});
        Page.Row({"Turn restrictions read", Number(S.TurnRestrictionsRead)}, "turns-read");
        Page.Row({"Turn restrictions written", Number(S.TurnRestrictionsWritten)}, "turns-written");
        Page.Row(
            {"Turn restrictions purged (a link they name is not in the layer)", Number(Purged)},
            "turns-purged");
        Page.Row({"Lines of turns.txt", Number(Summary.TurnLinesWritten)}, "turns-lines");
        // A database name means the run also wrote the pgRouting tables, which adds their rows
        // here and a sentence about them below.
        if (!Summary.Database.empty())
        {
            Page.Row({"Rows of turn_restrictions", Number(Summary.RestrictionRows)}, "turns-rows");
            Page.Row(
                {"Lines of turns.txt that no row can express", Number(Summary.TurnsNotExpressed)},
                "turns-not-expressed");
        }
        Page.TableEnd();
        // The difference is the extra lines from pieces. For example, 120 restrictions written as
        // 125 lines gives "5 more lines than restrictions".
        std::string Why = "Read are written and purged. A written turn restriction is one line of "
                          "turns.txt; one whose first or last link is a closed link written in "
                          "pieces is a line for each piece at the junction, so there are " +
                          Number(Summary.TurnLinesWritten - S.TurnRestrictionsWritten) +
                          " more lines than restrictions here.";
        if (!Summary.Database.empty())
            Why += " A line of turns.txt is a row of turn_restrictions, but a mandatory turn is a "
                   "row for each other way out of its junction (the turns it prohibits), and a "
                   "line whose records do not meet at one vertex is no row (counted above).";
        Page.Paragraph(Why);
        if (!S.PurgedTurns.empty())
        {
            // The list is capped at 1000 rows to keep the page bounded, and a closing sentence
            // gives the full count.
            constexpr std::size_t Listed = 1000;
            Page.Raw("<h3 class=\"warn\">Purged turn restrictions</h3>\n");
            Page.TableStart("purged-turns",
                            {"Kind", "Links in the order of travel", "Link the layer lacks"});
            for (std::size_t i = 0; i < std::min(Listed, S.PurgedTurns.size()); ++i)
            {
                const TPurgedTurn& Turn = S.PurgedTurns[i];
                // The rows are built directly because every cell is text. Row would right-align
                // every cell after the first.
                Page.Raw("<tr><td>" + Escape(Turn.Kind) + "</td><td>" + Escape(Turn.Links) +
                         "</td><td>" + Escape(Turn.MissingLink) + "</td></tr>\n");
            }
            Page.TableEnd();
            if (S.PurgedTurns.size() > Listed)
                Page.Paragraph("The first " + Number(Listed) + " of " +
                               Number(static_cast<std::int64_t>(S.PurgedTurns.size())) +
                               " are listed.");
        }
    }
    // Vehicle restrictions are reported whether or not turns were written.
    Page.Heading("vehicle-heading", "Vehicle restrictions");
    Page.TableStart("vehicle", {"Vehicle restrictions", "Count"});
    Page.Row({"Applied to a written road link", Number(S.VehicleRestrictionsApplied)},
             "vehicle-applied");
    Page.Row({"Not placed (on no written road link)", Number(S.VehicleRestrictionsNotPlaced)},
             "vehicle-not-placed");
    // The left-out row and the paragraph that explains it appear only when the count is above
    // zero.
    if (S.VehicleRestrictionsLeftOutByUpdateAtTheirPlace > 0)
        Page.Row({"Left out with an update of another restriction at their link or node",
                  Number(S.VehicleRestrictionsLeftOutByUpdateAtTheirPlace)},
                 "vehicle-left-out");
    Page.TableEnd();
    if (S.VehicleRestrictionsLeftOutByUpdateAtTheirPlace > 0)
        Page.Paragraph("OS MasterMap Highways Network change-only updates are matched by the link "
                       "or node a vehicle restriction applies to: replacing or deleting one "
                       "restriction there also leaves out the older ones at the same place. OS NGD "
                       "Transport matches each restriction by its own osid, so its form of the "
                       "same supply counts these among the applied.");
}

void SpeedSection(TPage& Page, const TRunStatistics& S)
{
    Page.Heading("speeds-heading", "Speed tables");
    // Without either speed field there is nothing to count, so only the explanation is written.
    if (!S.SpeedLimitField && !S.AverageSpeedFields)
    {
        Page.Paragraph("The layer has no speed fields (neither --speed-limits nor "
                       "--average-speeds, or their tables are missing).");
        return;
    }
    Page.TableStart("speeds", {"Written road links", "With a speed", "Without"});
    if (S.SpeedLimitField)
        Page.Row({"Speed limit", Number(S.RoadLinksWithSpeedLimit),
                  Number(S.RoadLinksWithoutSpeedLimit)});
    if (S.AverageSpeedFields)
        Page.Row({"Average speeds", Number(S.RoadLinksWithAverageSpeeds),
                  Number(S.RoadLinksWithoutAverageSpeeds)});
    Page.TableEnd();
}

void ConnectivitySection(TPage& Page, const TConnectivityResult& C)
{
    Page.Heading("connectivity-heading", "Connectivity of the written network");
    Page.Paragraph("Records meet where their ends share a point and a grade separation level. "
                   "A connected part is a set of records that reach each other; a dangling end is "
                   "an end point only one record reaches (a dead end, or a gap in the network).");
    Page.TableStart("connectivity", {"Connectivity", "Count"});
    Page.Row({"Records", Number(C.Records)}, "connectivity-records");
    Page.Row({"End points", Number(C.Ends)}, "connectivity-ends");
    Page.Row({"Connected parts", Number(C.Parts)}, "connectivity-parts");
    Page.Row({"Dangling ends", Number(C.DanglingEnds)}, "connectivity-dangling");
    Page.TableEnd();
    std::vector<TBar> Bars;
    // The largest parts are charted as Part 1, Part 2 and so on, in the order of C.Largest.
    for (std::size_t i = 0; i < C.Largest.size(); ++i)
        Bars.push_back({"Part " + std::to_string(i + 1), C.Largest[i]});
    if (!Bars.empty())
    {
        Page.Raw("<h3>Records of the largest parts</h3>\n");
        Page.Raw(BarChart(Bars));
    }
    constexpr std::size_t Listed = 1000;
    // Easting and northing are given in whole metres.
    const auto Coordinates = [](const TFloatPoint& P) {
        return std::vector<std::string>{Fixed(P.x, 0), Fixed(P.y, 0)};
    };
    if (!C.OtherParts.empty())
    {
        Page.Raw("<h3 class=\"warn\">Connected parts other than the largest</h3>\n");
        Page.Paragraph("Each is marked on the map at the first end of its first record. A part "
                       "that should reach the rest of the network points to a gap: a missing "
                       "link, or ends that do not meet.");
        Page.TableStart("other-parts",
                        {"Part", "Records", "Easting", "Northing", "First links (TOIDs)"});
        for (std::size_t i = 0; i < std::min(Listed, C.OtherParts.size()); ++i)
        {
            const TConnectedPart& Part = C.OtherParts[i];
            std::string Links;
            for (const std::string& Link : Part.FirstLinks)
                Links += (Links.empty() ? "" : " ") + Link;
            // Other parts are numbered from 2, Part 1 being the largest. Each row gets the id
            // "part-N" so that a link can point at it.
            std::vector<std::string> Cells{"Part " + std::to_string(i + 2), Number(Part.Records)};
            for (std::string& Cell : Coordinates(Part.At))
                Cells.push_back(std::move(Cell));
            // The row is built directly so that the TOID cell stays left-aligned, while the count
            // and the coordinates get class "n".
            Page.Raw("<tr id=\"part-" + std::to_string(i + 2) + "\"><td>" + Escape(Cells[0]) +
                     "</td>");
            for (std::size_t c = 1; c < Cells.size(); ++c)
                Page.Raw("<td class=\"n\">" + Escape(Cells[c]) + "</td>");
            Page.Raw("<td>" + Escape(Links) + "</td></tr>\n");
        }
        Page.TableEnd();
        if (C.OtherParts.size() > Listed)
            Page.Paragraph("The first " + Number(Listed) + " of " +
                           Number(static_cast<std::int64_t>(C.OtherParts.size())) + " are listed.");
    }
    if (!C.LargestPartDanglingEnds.empty())
    {
        Page.Raw("<h3>Dangling ends of the largest part</h3>\n");
        Page.Paragraph(Number(static_cast<std::int64_t>(C.LargestPartDanglingEnds.size())) +
                       " of the dangling ends belong to the largest part; each is marked on the "
                       "map, west to east here.");
        Page.TableStart("dangling-ends", {"Dangling end", "Easting", "Northing"});
        for (std::size_t i = 0; i < std::min(Listed, C.LargestPartDanglingEnds.size()); ++i)
        {
            // Dangling ends are numbered from 1, in the order C.LargestPartDanglingEnds holds
            // them.
            std::vector<std::string> Cells{std::to_string(i + 1)};
            for (std::string& Cell : Coordinates(C.LargestPartDanglingEnds[i]))
                Cells.push_back(std::move(Cell));
            Page.Row(Cells);
        }
        Page.TableEnd();
        if (C.LargestPartDanglingEnds.size() > Listed)
            Page.Paragraph("The first " + Number(Listed) + " of " +
                           Number(static_cast<std::int64_t>(C.LargestPartDanglingEnds.size())) +
                           " are listed.");
    }
}

// Every warning of the run, as the log gave it: what the input lacks, what was left out.
void WarningsSection(TPage& Page, const std::vector<std::string>& Warnings)
{
    // A run with no warnings gets neither a heading nor a list.
    if (Warnings.empty())
        return;
    Page.Raw("<h2 id=\"warnings-heading\" class=\"warn\">Warnings</h2>\n<ul id=\"warnings\">\n");
    for (const std::string& Warning : Warnings)
        Page.Raw("<li>" + Escape(Warning) + "</li>\n");
    Page.Raw("</ul>\n");
}

void StagesSection(TPage& Page, const TRunStatistics& S)
{
    Page.Heading("stages-heading", "Stages");
    Page.TableStart("stages", {"Stage", "Files", "Size", "Seconds"});
    for (const TStageStatistics& Stage : S.Stages)
    {
        // A stage's size is the sum of the sizes of the files it read.
        std::uint64_t Size = 0;
        for (const auto& File : Stage.Files)
            Size += File.second;
        Page.Row({Stage.Name, Number(static_cast<std::int64_t>(Stage.Files.size())), Bytes(Size),
                  Fixed(Stage.Seconds, 2)});
    }
    Page.TableEnd();
    Page.Raw("<h3>Files read</h3>\n");
    Page.TableStart("files", {"Stage", "File", "Size"});
    // One row per file read, in stage order, each naming its stage.
    for (const TStageStatistics& Stage : S.Stages)
        for (const auto& [Path, Size] : Stage.Files)
            Page.Raw("<tr><td>" + Escape(Stage.Name) + "</td><td>" + Escape(Path) +
                     "</td><td class=\"n\">" + Escape(Bytes(Size)) + "</td></tr>\n");
    Page.TableEnd();
}
} // namespace

// Builds the whole page in memory. The head and its inline stylesheet come first, then the summary
// lines, warnings and map, then the sections in the order the table of results reads. The XHTML
// namespace keeps the page well-formed XML.
std::string RunReportHtml(const TConversionSummary& Summary, bool Turns,
                          std::string_view InputFolder)
{
    TPage Page;
    Page.Raw("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n"
             "<head><meta charset=\"utf-8\"/><title>hexmoor run report</title><style>");
    Page.Raw(Style);
    Page.Raw("</style></head>\n<body>\n<h1>hexmoor run report</h1>\n");
    Page.Raw("<p class=\"summary\" id=\"summary\">" + Escape(SummaryLine(Summary, Turns)) +
             "</p>\n");
    Page.Raw("<p id=\"written-format\">" + Escape(WrittenFormatMessage(Summary)) + ".</p>\n");
    // Going through Paragraph escapes InputFolder, so any character in a path is shown as is.
    Page.Paragraph("Read: " + std::string(InputFolder) + " (" +
                   std::string(InputProductInfo(Summary.Product).Caption) + ")");
    // A layer that filled its format is flagged near the top, ahead of every table that counts
    // only the part written.
    if (Summary.LayerFull)
        Page.Raw("<p class=\"warn\">The layer became too big for its format: only part of the "
                 "data was written.</p>\n");
    WarningsSection(Page, Summary.WarningTexts);
    // The map appears only when the summary carries a sketch. Every other section always runs and
    // decides for itself what to show.
    if (Summary.Sketch)
        MapSection(Page, *Summary.Sketch, Summary.Statistics);
    RecordsSection(Page, Summary);
    FeaturesSection(Page, Summary.Statistics);
    RestrictionsSection(Page, Summary, Turns);
    OsmSection(Page, Summary.Osm);
    SpeedSection(Page, Summary.Statistics);
    ConnectivitySection(Page, Summary.Statistics.Connectivity);
    StagesSection(Page, Summary.Statistics);
    Page.Raw("</body>\n</html>\n");
    // The page string is moved out of TPage rather than copied.
    return std::move(Page.Html());
}

void WriteRunReport(const std::string& Path, const TConversionSummary& Summary, bool Turns,
                    std::string_view InputFolder)
{
    // The page is complete before the file is opened. An exception while building it happens
    // before the stream is created.
    const std::string Html = RunReportHtml(Summary, Turns, InputFolder);
    TKvFileStream File(Path, fmCreate);
    File.WriteBuffer(Html);
}
} // namespace hexmoor
