// SPDX-License-Identifier: MIT
// The sketch renderers and the report page: kinds in their colours, marks on top and north up in
// the PNG and the SVG, a large sketch drawn as an image, and the summary's texts escaped.
#include "app/run_report.h"
#include "app/sketch_render.h"
#include "test_support/png_image.h"

#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using namespace hexmoor;
using test_support::TPngImage;
using test_support::TRgb;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
TRgb Rgb(const TSketchColour& C)
{
    return {C.R, C.G, C.B};
}

// An A road running east across a square of 1 km, a path running north through its middle, a
// turn restriction where they cross.
TNetworkSketch Crossing()
{
    TNetworkSketch Sketch;
    Sketch.AddLine(TSketchKind::ARoad, false,
                   std::vector<TFloatPoint>{{100000, 200000}, {101000, 200000}});
    Sketch.AddLine(TSketchKind::Path, false,
                   std::vector<TFloatPoint>{{100500, 199500}, {100500, 200500}});
    Sketch.AddMarker(TSketchMarkerKind::TurnRestriction, {100500, 200000});
    return Sketch;
}

std::vector<std::uint8_t> FromBase64(std::string_view Text)
{
    static const std::string Alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<std::uint8_t> Bytes;
    std::uint32_t Bits = 0;
    int Count = 0;
    for (const char C : Text)
    {
        if (C == '=')
            break;
        Bits = (Bits << 6) | static_cast<std::uint32_t>(Alphabet.find(C));
        if ((Count += 6) >= 8)
        {
            Count -= 8;
            Bytes.push_back(static_cast<std::uint8_t>(Bits >> Count));
        }
    }
    return Bytes;
}
} // namespace

// The image is 200 x 200 pixels with a margin of 8: the network's 1 km spans pixels 8..192, so
// the road lies on row 100, the path on column 100 and the mark at their crossing.
TEST(RenderSketchPng, DrawsKindsInTheirColoursMarksOnTopNorthUp)
{
    const TNetworkSketch Sketch = Crossing();
    ASSERT_EQ(SketchImageHeight(Sketch, 200), 200);
    const TPngImage Image(RenderSketchPng(Sketch, 200, 200));
    ASSERT_EQ(Image.Width(), 200);
    ASSERT_EQ(Image.Height(), 200);
    const auto Is = [](TRgb P, TRgb Q) { return P.R == Q.R && P.G == Q.G && P.B == Q.B; };
    EXPECT_TRUE(Is(Image.At(40, 100), Rgb(SketchColour(TSketchKind::ARoad))));
    EXPECT_TRUE(Is(Image.At(180, 100), Rgb(SketchColour(TSketchKind::ARoad))));
    EXPECT_TRUE(Is(Image.At(100, 30), Rgb(SketchColour(TSketchKind::Path))));
    EXPECT_TRUE(Is(Image.At(100, 100), Rgb(SketchColour(TSketchMarkerKind::TurnRestriction))));
    EXPECT_TRUE(Is(Image.At(3, 3), (TRgb{255, 255, 255})));
    EXPECT_TRUE(Is(Image.At(40, 60), (TRgb{255, 255, 255})));
    // Nothing of the road outside its row (two pixels wide: rows 100 and 101).
    EXPECT_EQ(Image.Count(Rgb(SketchColour(TSketchKind::ARoad)), 0, 0, 0, 200, 99), 0);
    EXPECT_EQ(Image.Count(Rgb(SketchColour(TSketchKind::ARoad)), 0, 0, 102, 200, 200), 0);
}

TEST(RenderSketchSvg, OnePathPerKindInItsColourAndADotPerMark)
{
    const std::string Svg = RenderSketchSvg(Crossing(), 200, 200);
    EXPECT_THAT(Svg, HasSubstr("viewBox=\"0 0 200 200\""));
    EXPECT_THAT(Svg, HasSubstr("stroke=\"#2e9e4f\" stroke-width=\"2\""));
    EXPECT_THAT(Svg, HasSubstr("d=\"M8 100L192 100\""));
    EXPECT_THAT(Svg, HasSubstr("d=\"M100 192L100 8\""));
    EXPECT_THAT(Svg, HasSubstr("<g fill=\"#d62728\""));
    EXPECT_THAT(Svg, HasSubstr("<circle cx=\"100\" cy=\"100\" r=\"2.5\"/>"));
    // A one-way line gets its arrowhead at its middle (x 100), pointing the way of travel: east.
    TNetworkSketch OneWay;
    OneWay.AddLine(TSketchKind::BRoad, true,
                   std::vector<TFloatPoint>{{100000, 200000}, {101000, 200000}});
    EXPECT_THAT(RenderSketchSvg(OneWay, 200, 100), HasSubstr("d=\"M95 52.9L100 49.9L95 46.9\""));
}

// A national network: hundreds of thousands of records make the map an image, and the page
// stays far under 10 MB and quick to make.
TEST(RunReportHtml, ALargeSketchIsDrawnAsAnImageAndTheReportStaysSmall)
{
    auto Sketch = std::make_shared<TNetworkSketch>();
    std::mt19937 Random(17);
    std::uniform_real_distribution<double> East(100000, 650000), North(10000, 1200000),
        Step(-300, 300);
    std::vector<TFloatPoint> Line(8);
    for (int i = 0; i < 400000; ++i)
    {
        Line[0] = {East(Random), North(Random)};
        for (std::size_t p = 1; p < Line.size(); ++p)
            Line[p] = {Line[p - 1].x + Step(Random), Line[p - 1].y + Step(Random)};
        Sketch->AddLine(static_cast<TSketchKind>(i % SketchKindCount), i % 5 == 0, Line);
        if (i % 20 == 0)
            Sketch->AddMarker(static_cast<TSketchMarkerKind>(i / 20 % SketchMarkerKindCount),
                              Line[0]);
    }
    ASSERT_TRUE(SketchNeedsRaster(*Sketch));
    TConversionSummary Summary;
    Summary.Records.Road = 400000;
    Summary.Sketch = Sketch;
    const auto Start = std::chrono::steady_clock::now();
    const std::string Html = RunReportHtml(Summary, true, "/data/gb/");
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    EXPECT_LT(Html.size(), 10u * 1024 * 1024);
    EXPECT_LT(Seconds, 30.0);
    EXPECT_THAT(Html, Not(HasSubstr("<path")));
    const std::string Prefix = "src=\"data:image/png;base64,";
    const std::size_t At = Html.find(Prefix);
    ASSERT_NE(At, std::string::npos);
    const std::size_t End = Html.find('"', At + Prefix.size());
    const TPngImage Image(
        FromBase64(std::string_view(Html).substr(At + Prefix.size(), End - At - Prefix.size())));
    EXPECT_EQ(Image.Width(), ReportMapWidth);
    EXPECT_EQ(Image.Height(), SketchImageHeight(*Sketch, ReportMapWidth));
    // Drawn, not blank: a good share of the pixels carry the kinds' colours.
    EXPECT_GT(Image.Count(Rgb(SketchColour(TSketchKind::Motorway)), 0), 10000);
    EXPECT_GT(Image.Count(Rgb(SketchColour(TSketchMarkerKind::Dropped)), 0), 1000);
}

// The page is XHTML: texts are escaped, the summary and the written format are there.
TEST(RunReportHtml, EscapesTextsAndCarriesTheSummaryAndTheWrittenFormat)
{
    TConversionSummary Summary;
    Summary.Records = {1, 2, 3, 4};
    Summary.RequestedFormat = TLayerFormat::TAB;
    Summary.WrittenFormat = TLayerFormat::MIF;
    Summary.FallbackReason = "the module \"x<y>&z.so\" cannot be loaded";
    Summary.Statistics.PurgedTurns.push_back({"No turn", "A<1> B&2", "B&2"});
    const std::string Html = RunReportHtml(Summary, true, "/in & out/");
    EXPECT_THAT(Html, HasSubstr("<p class=\"summary\" id=\"summary\">" +
                                SummaryLine(Summary, true) + "</p>"));
    EXPECT_THAT(Html,
                HasSubstr("TAB was asked for, but the module &quot;x&lt;y&gt;&amp;z.so&quot;"));
    EXPECT_THAT(Html, HasSubstr("<td>A&lt;1&gt; B&amp;2</td><td>B&amp;2</td>"));
    EXPECT_THAT(Html, HasSubstr("/in &amp; out/"));
    EXPECT_THAT(Html, HasSubstr("id=\"records-all\">10<"));
    EXPECT_THAT(Html, Not(HasSubstr("<script")));
    EXPECT_THAT(Html, Not(HasSubstr("http://fonts")));
}
