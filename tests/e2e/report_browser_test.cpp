// SPDX-License-Identifier: MIT
// The sample's report in a real browser: headless Chromium (Debian's "chromium") renders it
// without JavaScript or network, takes a screenshot, and dumps the rendered document.
#include "app/conversion.h"
#include "e2e/fixtures.h"
#include "network/network_sketch.h"
#include "test_support/png_image.h"
#include "test_support/temp_folder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace hexmoor;
using test_support::TPngImage;
using test_support::TRgb;
using test_support::TTempFolder;
using ::testing::HasSubstr;

namespace
{
class TQuietLog final : public LogSink
{
public:
    void AppendLogLine(std::string_view) override {}
    void PumpMessages() override {}
};

std::string Quoted(const std::string& Text)
{
    return "'" + Text + "'";
}

// The browser, or "" when it is not installed.
std::string Chromium()
{
    for (const char* Path : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
        if (::access(Path, X_OK) == 0)
            return Path;
    return "";
}

// Runs the browser headless on Page with its own profile folder inside Scratch, killed after two
// minutes at the latest; Extra: the output option. Returns the exit status.
int RunChromium(const TTempFolder& Scratch, const std::string& Page, const std::string& Extra,
                const std::string& Stdout)
{
    const std::string Command =
        "timeout --kill-after=10 120 " + Chromium() +
        " --headless --no-sandbox --disable-gpu --hide-scrollbars --no-first-run "
        "--disable-extensions --disable-background-networking --disable-sync "
        "--user-data-dir=" +
        Quoted(Scratch / "profile") + " --window-size=1280,1600 " + Extra + " " +
        Quoted("file://" + Page) + " > " + Quoted(Stdout) + " 2> " + Quoted(Scratch / "stderr");
    return std::system(Command.c_str());
}

// Whether a process still running names Folder on its command line.
bool ProcessesUse(const std::string& Folder)
{
    for (const auto& Entry : std::filesystem::directory_iterator("/proc"))
    {
        std::ifstream In(Entry.path() / "cmdline", std::ios::binary);
        const std::string Line((std::istreambuf_iterator<char>(In)),
                               std::istreambuf_iterator<char>());
        if (Line.find(Folder) != std::string::npos)
            return true;
    }
    return false;
}

TRgb Rgb(const TSketchColour& C)
{
    return {C.R, C.G, C.B};
}
} // namespace

// The map is drawn in the kinds' colours with the marks on top, and the rendered tables hold the
// summary's numbers. Leaves no browser process and no profile behind.
TEST(ReportInBrowser, TheSampleReportShowsTheMapAndTheSummaryNumbers)
{
    if (Chromium().empty())
        GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh installs it)";
    TTempFolder Output("browser_report_out");
    TTempFolder Scratch("browser_report_chromium");
    ConversionSettings Settings;
    Settings.inputFolder = std::string(HEXMOOR_SOURCE_DIR) + "/samples/";
    Settings.outputFolder = Output.Folder();
    Settings.outputFormat = TLayerFormat::MIF;
    Settings.report = true;
    TQuietLog Log;
    const TConversionSummary Summary = RunConversion(Settings, Log);
    ASSERT_FALSE(Summary.ReportFile.empty());

    const std::string Shot = Scratch / "report.png";
    ASSERT_EQ(RunChromium(Scratch, Summary.ReportFile, "--screenshot=" + Quoted(Shot),
                          Scratch / "screenshot.out"),
              0)
        << fixtures::ReadText(Scratch / "stderr");
    const TPngImage Image = TPngImage::FromFile(Shot);
    ASSERT_EQ(Image.Width(), 1280);
    // The map fills the page's width below the heading: its region is rows 200..1000. Every
    // kind the sample has is drawn in its colour there (thin lines are smoothed, so only some of
    // their pixels keep the colour exactly), and the marks on top.
    const auto Pixels = [&](const TSketchColour& Colour)
    { return Image.Count(Rgb(Colour), 10, 0, 200, Image.Width(), 1000); };
    for (const TSketchKind Kind :
         {TSketchKind::Motorway, TSketchKind::ARoad, TSketchKind::BRoad, TSketchKind::Unclassified,
          TSketchKind::Path, TSketchKind::Ferry})
        EXPECT_GT(Pixels(SketchColour(Kind)), 5) << SketchKindName(Kind);
    EXPECT_GT(Pixels(SketchColour(TSketchMarkerKind::TurnRestriction)), 10);
    EXPECT_GT(Pixels(SketchColour(TSketchMarkerKind::Dropped)), 10);
    // Not blank: far more than a few pixels differ from white.
    EXPECT_GT(Image.Width() * 800 - Image.Count({255, 255, 255}, 8, 0, 200, Image.Width(), 1000),
              10000);

    const std::string DomFile = Scratch / "dom.html";
    ASSERT_EQ(RunChromium(Scratch, Summary.ReportFile, "--dump-dom", DomFile), 0)
        << fixtures::ReadText(Scratch / "stderr");
    const std::string Dom = fixtures::ReadText(DomFile);
    const std::string Line = SummaryLine(Summary, true);
    EXPECT_THAT(Dom, HasSubstr(Line.substr(0, Line.find(" written in "))));
    EXPECT_THAT(Dom, HasSubstr(WrittenFormatMessage(Summary)));
    for (const auto& [Id, Value] :
         {std::pair{"records-road", Summary.Records.Road},
          std::pair{"records-path", Summary.Records.Path},
          std::pair{"records-connecting", Summary.Records.Connecting},
          std::pair{"records-ferry", Summary.Records.Ferry},
          std::pair{"turns-lines", Summary.TurnLinesWritten},
          std::pair{"vehicle-not-placed", Summary.RestrictionsWithoutRecord}})
        EXPECT_THAT(Dom,
                    HasSubstr("id=\"" + std::string(Id) + "\">" + std::to_string(Value) + "</td>"));

    // The browser is gone once it has answered; its profile goes with the scratch folder.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProcessesUse(Scratch.Path().string()) && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(ProcessesUse(Scratch.Path().string()));
}
