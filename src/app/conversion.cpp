// SPDX-License-Identifier: MIT
// The conversion run: RunConversion checks the settings, resolves the product and the output from
// their tables and stages the output folder; RunStages calls the stages in their one order.
#include "app/conversion.h"

#include "app/conversion_run.h"
#include "app/output_staging.h"
#include "app/run_report.h"
#include "network/turn_output.h"
#include "outputs/output_formats.h"
#include "support/kelvo_functions.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <locale.h>
#include <new>
#include <stdexcept>
#include <system_error>

namespace hexmoor
{
namespace
{
bool LessIgnoringCase(const std::string& A, const std::string& B)
{
    return std::lexicographical_compare(
        A.begin(), A.end(), B.begin(), B.end(),
        [](char X, char Y)
        {
            const auto Lower = [](char C)
            { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
            return Lower(X) < Lower(Y);
        });
}

// Passes everything on to the front end's log and counts the warnings, for the summary. With
// Statistics set, a log line that names a file (the readers name each file just before they read
// it) adds the file and its size to the stage under way.
class TWarningCounter final : public LogSink
{
public:
    explicit TWarningCounter(LogSink& Inner) : FInner(Inner) {}
    void AppendLogLine(std::string_view Text) override
    {
        FInner.AppendLogLine(Text);
        if (Statistics == nullptr || Statistics->Stages.empty())
            return;
        std::error_code Error;
        const std::filesystem::path File(Text);
        if (std::filesystem::is_regular_file(File, Error))
            Statistics->Stages.back().Files.emplace_back(std::string(Text),
                                                         std::filesystem::file_size(File, Error));
    }
    void PumpMessages() override { FInner.PumpMessages(); }
    void OnWarning(std::string_view Text) override
    {
        ++Count;
        Texts.emplace_back(Text);
        FInner.OnWarning(Text);
    }
    std::int32_t Count = 0;
    std::vector<std::string> Texts; // every warning, for the report
    TRunStatistics* Statistics = nullptr;

private:
    LogSink& FInner;
};

// Times one stage of the run into Statistics.Stages.
template <typename TCall>
auto TimedStage(TRunStatistics& Statistics, std::string_view Name, TCall Call)
{
    Statistics.Stages.push_back({std::string(Name), {}, 0});
    const std::size_t Index = Statistics.Stages.size() - 1;
    const auto Start = std::chrono::steady_clock::now();
    struct TStop
    {
        TRunStatistics& Statistics;
        std::size_t Index;
        std::chrono::steady_clock::time_point Start;
        ~TStop()
        {
            Statistics.Stages[Index].Seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
        }
    } Stop{Statistics, Index, Start};
    return Call();
}
// Files of the layer in another format, left by an earlier run (highways.tab beside a new
// highways.shp, also after TAB fell back to MIF), stay: they may be wanted. Say so.
void WarnOfOtherLayers(const std::string& OutputFolder, const std::vector<std::string>& Written,
                       LogSink& Log)
{
    std::vector<std::string> Left;
    for (const TLayerFormatInfo& Format : LayerFormats())
        for (const std::string& Name : LayerFileNames(Format))
        {
            std::error_code Error;
            if (std::find(Written.begin(), Written.end(), Name) == Written.end() &&
                std::filesystem::is_regular_file(OutputFolder + Name, Error))
                Left.push_back(Name);
        }
    if (Left.empty())
        return;
    std::string Text = "the output folder still holds ";
    for (std::size_t i = 0; i < Left.size(); ++i)
        Text += (i == 0 ? "" : i + 1 == Left.size() ? " and " : ", ") + Left[i];
    Log.OnWarning(Text + " of an earlier run in another format");
}

std::string OutOfMemoryMessage(const std::string& InputFolder, const std::string& OutputFolder)
{
    return "out of memory while converting \"" + InputFolder + "\" into \"" + OutputFolder + "\"";
}

// Throws Error again, as it is when it names no file of the staging folder, else as an error of
// its type that names the file as published.
template <typename TError>
[[noreturn]] void RethrowPublished(const TError& Error, const TOutputStaging& Staging)
{
    std::string Text = Staging.Published(Error.what());
    if (Text == Error.what())
        throw;
    throw TError(Text);
}

// How to keep the characters a code page replaced, for a run that wrote Written: --charset utf-8
// where the format takes it; for a format that takes it only with a capable library, the formats
// that always do.
std::string KeepCharactersAdvice(TLayerFormat Written)
{
    const TLayerFormatInfo& Row = LayerFormatInfo(Written);
    if (Row.Utf8 != TUtf8Text::WithModule)
        return "use --charset utf-8 to keep them";
    std::string OnRequest;
    std::string Always;
    for (const TLayerFormatInfo& Other : LayerFormats())
    {
        // OSM keeps every character too, but is no GIS layer to take instead of a table.
        const bool Osm = Other.Format == TLayerFormat::Osm || Other.Format == TLayerFormat::OsmXml;
        if (Other.DatabaseOutput || Other.Utf8 == TUtf8Text::WithModule || Osm)
            continue;
        std::string& List = Other.Utf8 == TUtf8Text::OnRequest ? OnRequest : Always;
        List += (List.empty() ? "--format " : " or ") + std::string(Other.CommandName);
    }
    return "to keep them use " + OnRequest + " with --charset utf-8, or " + Always + " (" +
           std::string(Row.Caption) + " in UTF-8 needs a MapInfo module that writes it)";
}

// Names the texts the code page could not hold, once for the run.
void WarnOfReplacedCharacters(const TReplacedCharacters& Replaced, std::uint16_t CodePage,
                              TLayerFormat Written, LogSink& Log)
{
    if (Replaced.Characters == 0)
        return;
    std::string Text = Counted(Replaced.Characters, "character") + " in " +
                       Counted(Replaced.Records, "record") + " could not be written in code page " +
                       std::to_string(CodePage) + " and were replaced by \"?\" (first: ";
    for (std::size_t i = 0; i < Replaced.FirstToids.size(); ++i)
        Text += (i == 0 ? "" : ", ") + Replaced.FirstToids[i];
    Log.OnWarning(Text + "); " + KeepCharactersAdvice(Written));
}

// The reader of Product over Input. Where the folder showed no product at all (Detected false), a
// refusal of its files also names the files of the other products, which were not found either.
std::unique_ptr<TProductReader> CreateProductReader(TInputProduct Product, bool Detected,
                                                    const TProductInput& Input)
{
    try
    {
        return InputProductInfo(Product).CreateReader(Input);
    }
    catch (const EInputFileError& Error)
    {
        if (Detected)
            throw;
        throw EInputFileError(Error.what() + OtherProductsNotFound(Product));
    }
}

// What the output of a run with Settings needs of them.
TOutputOptions OutputOptionsOf(const ConversionSettings& Settings)
{
    TOutputOptions Options;
    Options.OutputFolder = Settings.outputFolder;
    Options.CodePage = OutputCharsetInfo(Settings.outputCharset).CodePage;
    Options.PgConnInfo = Settings.pgConnInfo;
    Options.PgSchema = Settings.pgSchema;
    Options.PgOverwrite = Settings.pgOverwrite;
    return Options;
}
} // namespace

TInputProduct ResolveProduct(const ConversionSettings& Settings)
{
    if (Settings.product != TInputProduct::Detect)
        return Settings.product;
    const std::vector<TInputProduct> Products = ProductsInFolder(Settings.inputFolder);
    if (Products.size() > 1)
    {
        std::string Held;
        std::string Choices;
        for (std::size_t i = 0; i < Products.size(); ++i)
        {
            const TInputProductInfo& Row = InputProductInfo(Products[i]);
            if (i > 0)
            {
                const bool Last = i + 1 == Products.size();
                Held += Last ? " and " : ", ";
                Choices += Last ? " or " : ", ";
            }
            Held += std::string(Row.Caption) + " " + std::string(Row.FilesHint);
            Choices += "--product " + std::string(Row.CommandName);
        }
        throw EInputFileError("The input folder \"" + Settings.inputFolder + "\" holds " +
                              (Products.size() == 2 ? "both " : "") + Held +
                              ": choose the product to read (" + Choices + ")");
    }
    return Products.empty() ? InputProducts().front().Product : Products.front();
}

std::string LogDateTime()
{
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Text[128];
    // The user's regional formats (LC_TIME of the environment), "C" when none is set.
    const locale_t UserLocale = newlocale(LC_TIME_MASK, "", locale_t{});
    std::size_t Length = 0;
    if (UserLocale != locale_t{})
    {
        Length = strftime_l(Text, sizeof(Text), "%x %X", &Local, UserLocale);
        freelocale(UserLocale);
    }
    else
        Length = std::strftime(Text, sizeof(Text), "%x %X", &Local);
    return std::string(Text, Length);
}

ConversionContext::ConversionContext(const ConversionSettings& ASettings, LogSink& ALog,
                                     const TCancelToken* ACancel)
    : Settings(ASettings), Log(ALog), Cancel(ACancel),
      Network(Settings, Log, Geometry, Restrictions, Speeds, Turns, SplitList, LinkEnds)
{
    Speeds.SetCancelToken(Cancel);
    std::sort(Settings.operationalStates.begin(), Settings.operationalStates.end(),
              LessIgnoringCase);
}

ConversionContext::~ConversionContext()
{
    Network.Layer = nullptr;
    Output.reset();
}

TStagesResult RunStages(ConversionContext& Context, TProductReader& Product)
{
    const ConversionSettings& S = Context.Settings;
    const TLayerFormatInfo& Format = LayerFormatInfo(S.outputFormat);
    TStagesResult Result;

    TRunStatistics& Statistics = Context.Network.Statistics;
    Context.Output =
        CreateNetworkOutput(Format.Format, OutputOptionsOf(S), Context.Log, Context.Cancel);
    TNetworkOutput& Output = *Context.Output;
    TimedStage(Statistics, "vehicle restrictions",
               [&] { Product.ReadVehicleRestrictions(Context.Restrictions); });
    if (S.paths)
        TimedStage(Statistics, "connecting nodes",
                   [&] { Product.ReadConnectingNodes(Context.Turns); });
    if (S.turns)
        TimedStage(Statistics, "turn restrictions",
                   [&] { Product.ReadTurnRestrictions(Context.Turns); });
    TimedStage(Statistics, "speed tables",
               [&] { Product.ReadSpeedTables(Context.Speeds, Format.ShortFieldNames); });
    // The speed rows may still be read while the layer is created and the path and connecting
    // links are converted. A failure meanwhile comes after them in the run's order: when the
    // rows fail too, theirs is the failure reported.
    try
    {
        ThrowIfCancelled(Context.Cancel);

        Output.DeclareLayer(Context.Network);
        Context.Network.RecordCounter = 0;
        Statistics.SpeedLimitField = Context.Network.Layout.SpeedLimit;
        Statistics.AverageSpeedFields = !Context.Network.Layout.SpeedFieldNames.empty();

        if (S.paths)
        {
            TimedStage(Statistics, "path links", [&] { Product.ReadPathLinks(Context.Builder); });
            TimedStage(Statistics, "connecting links",
                       [&] { Product.ReadConnectingLinks(Context.Builder); });
        }
    }
    catch (...)
    {
        Context.Speeds.WaitForReads();
        throw;
    }
    if (Context.Speeds.ReadsPending())
        TimedStage(Statistics, "waiting for the speed tables",
                   [&] { Context.Speeds.WaitForReads(); });
    TGISWriter& Layer = *Context.Network.Layer;
    TimedStage(Statistics, "road links", [&] { Product.ReadRoadLinks(Context.Builder); });
    if (!Layer.FileIsFull() && S.ferries)
        TimedStage(Statistics, "ferry links", [&] { Product.ReadFerryLinks(Context.Builder); });
    Result.LayerFull = Layer.FileIsFull();

    Context.Network.Layer = nullptr;
    TimedStage(Statistics, "closing the layer", [&] { Output.CloseLayer(); });
    const bool ReportMemory = TMemoryReport::Requested();
    TMemoryReport Memory;
    if (ReportMemory)
        NoteNetworkMemory(Context.Network, Memory);
    Context.Speeds.Release();

    ThrowIfCancelled(Context.Cancel);
    TimedStage(Statistics, "turn restriction output",
               [&]
               {
                   if (!S.turns)
                       return;
                   Output.StartTurns();
                   WriteTurns(Context.Network, Context.Turns, &Output);
                   Output.EndTurns();
               });
    if (const std::string_view Stage = Output.FinishStage(); !Stage.empty())
        TimedStage(Statistics, Stage, [&] { Output.Finish(); });
    else
        Output.Finish();
    static_cast<TOutputReport&>(Result) = Output.Report();
    if (ReportMemory)
    {
        NoteNetworkMemory(Context.Network, Memory);
        Product.NoteMemory(Memory);
        std::fputs(Memory.Text().c_str(), stderr);
    }
    return Result;
}

TConversionSummary RunConversion(ConversionSettings Settings, LogSink& FrontLog,
                                 TProgressSink* Progress, const TCancelToken* Cancel)
{
    TWarningCounter Log(FrontLog);
    const auto Start = std::chrono::steady_clock::now();
    if (!IsLayerFormat(Settings.outputFormat))
        throw std::invalid_argument(
            "No output format is selected: choose MIF, SHP, TAB, GML2, GPKG, OSM, OSM-XML or "
            "pgRouting");
    if (static_cast<std::size_t>(Settings.outputCharset) >= OutputCharsets().size())
        throw std::invalid_argument("No character set is selected: choose Windows-1252 or UTF-8");
    TConversionSummary Summary;
    Summary.RequestedFormat = Settings.outputFormat;
    Summary.Product = ResolveProduct(Settings);
    const bool Detected = Settings.product != TInputProduct::Detect ||
                          !ProductsInFolder(Settings.inputFolder).empty();
    Log.AppendLogLine(LogDateTime());

    const std::string OutputFolder = Settings.outputFolder;
    TOutputStaging Staging(Settings.outputFolder);
    Settings.outputFolder = Staging.Folder();
    try
    {
        if (const TOutputCheck Check = LayerFormatInfo(Settings.outputFormat).Check)
            Check(OutputOptionsOf(Settings));
        ConversionContext Context(Settings, Log, Cancel);
        std::shared_ptr<TNetworkSketch> Sketch;
        if (Settings.sketch || Settings.report)
        {
            Sketch = std::make_shared<TNetworkSketch>();
            Context.Network.Sketch = Sketch.get();
        }
        // The report's costlier counts: the ends of every record, the files' sizes.
        TConnectivity Connectivity;
        if (Settings.report)
        {
            Context.Network.Connectivity = &Connectivity;
            Log.Statistics = &Context.Network.Statistics;
        }
        TStagesResult Result;
        {
            const std::unique_ptr<TProductReader> Product = CreateProductReader(
                Summary.Product, Detected,
                {Settings.inputFolder, Context.Settings, Log, Progress, Cancel});
            Result = RunStages(Context, *Product);
            const TProductCounts Counts = Product->Finish(Context.Builder);
            Summary.SpeedRowsWithoutLink = Counts.SpeedRowsWithoutLink;
            Summary.DuplicateLinksSkipped = Counts.DuplicateLinksSkipped;
        }
        // The gaps of the network, marked on the map: where each part but the largest starts, and
        // the dangling ends of the largest.
        TConnectivityResult Connected;
        if (Settings.report)
        {
            Connected = Connectivity.Result();
            if (Sketch)
            {
                for (const TConnectedPart& Part : Connected.OtherParts)
                    Sketch->AddMarker(TSketchMarkerKind::OtherPart, Part.At);
                for (const TFloatPoint& End : Connected.LargestPartDanglingEnds)
                    Sketch->AddMarker(TSketchMarkerKind::DanglingEnd, End);
            }
        }
        Summary.LayerFull = Result.LayerFull;
        Summary.WrittenFormat = Result.WrittenFormat;
        Summary.FallbackReason = Result.FallbackReason;
        Summary.Records = Context.Network.Counts;
        Summary.Sketch = std::move(Sketch);
        Summary.TurnLinesWritten = Context.Network.TurnLinesWritten;
        Summary.RestrictionsWithoutRecord = Context.Restrictions.RestrictionsWithoutRecord();
        Summary.ReplacedCharacters = Context.Network.Replaced.Characters;
        Summary.RecordsWithReplacedCharacters = Context.Network.Replaced.Records;
        WarnOfReplacedCharacters(Context.Network.Replaced, Result.CodePage, Result.WrittenFormat,
                                 Log);
        Summary.Database = Result.Database.Server;
        Summary.Vertices = Result.Database.Vertices;
        Summary.RestrictionRows = Result.Database.RestrictionRows;
        Summary.TurnsNotExpressed = Result.Database.TurnsNotExpressed;
        Summary.Osm = Result.Osm;
        Log.Statistics = nullptr;
        Summary.Statistics = std::move(Context.Network.Statistics);
        Summary.Statistics.VehicleRestrictionsNotPlaced = Summary.RestrictionsWithoutRecord;
        Summary.Statistics.VehicleRestrictionsApplied =
            Context.Restrictions.RestrictionCount() - Summary.RestrictionsWithoutRecord;
        Summary.Statistics.VehicleRestrictionsLeftOutByUpdateAtTheirPlace =
            Context.Restrictions.LeftOutByUpdateAtTheirPlace();
        if (Settings.report)
        {
            Summary.Statistics.Connectivity = std::move(Connected);
            // The summary as it stands: the time so far, and the warning of a format fallback,
            // which the run gives once the files are published.
            TConversionSummary Reported = Summary;
            Reported.WarningTexts = Log.Texts;
            if (Summary.WrittenFormat != Summary.RequestedFormat)
                Reported.WarningTexts.push_back(WrittenFormatMessage(Summary));
            Reported.Warnings = static_cast<std::int32_t>(Reported.WarningTexts.size());
            Reported.ElapsedSeconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
            WriteRunReport(Settings.outputFolder + std::string(RunReportFileName), Reported,
                           Settings.turns, Settings.inputFolder);
        }
    }
    // A full disk, a size limit or a lost device while writing the layer or "turns.txt": the
    // message names the file in the staging folder, which is removed. Name it as it would have
    // been published instead, in the output folder the user chose.
    catch (const EWriteError& Error)
    {
        throw EWriteError(Staging.Published(Error.what()));
    }
    catch (const EStreamError& Error)
    {
        RethrowPublished(Error, Staging);
    }
    catch (const EGISWriterError& Error)
    {
        RethrowPublished(Error, Staging);
    }
    catch (const EOSError& Error)
    {
        RethrowPublished(Error, Staging);
    }
    // Out of memory outside the reading of a product file (which names the file).
    catch (const std::bad_alloc&)
    {
        throw EOutOfMemory(OutOfMemoryMessage(Settings.inputFolder, OutputFolder));
    }
    catch (const std::system_error& Error)
    {
        if (Error.code() == std::errc::resource_unavailable_try_again) // a thread cannot start
            throw EOutOfMemory(OutOfMemoryMessage(Settings.inputFolder, OutputFolder));
        throw;
    }
    // The last moment a stop leaves the output folder as it was; once the publication has
    // begun it runs to its end, so a cancel from then on comes too late and the run succeeds.
    // A database load was published at its commit.
    if (Summary.Database.empty())
        ThrowIfCancelled(Cancel);
    // "turns.txt" and a product's own files ("identifiers.csv") name records of the layer beside
    // them: those of an earlier run must not stay beside a layer written without them.
    std::vector<std::string> Retired;
    if (!Settings.turns)
        Retired.emplace_back("turns.txt");
    for (const std::string_view File : OtherProductsFiles(Summary.Product))
        Retired.emplace_back(File);
    // A report describes the layer beside it: one of an earlier run would mislead.
    if (!Settings.report)
        Retired.emplace_back(RunReportFileName);
    Summary.OutputFiles = Staging.Commit(Retired);
    if (Settings.report)
        Summary.ReportFile = OutputFolder + std::string(RunReportFileName);
    // Not the format asked for: the layer may not suit its purpose, so it is a warning.
    if (Summary.WrittenFormat != Summary.RequestedFormat)
        Log.OnWarning(WrittenFormatMessage(Summary));
    WarnOfOtherLayers(OutputFolder, Summary.OutputFiles, Log);
    Summary.Warnings = Log.Count;
    Summary.WarningTexts = std::move(Log.Texts);
    Log.AppendLogLine(LogDateTime());
    Log.PumpMessages();
    Summary.ElapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return Summary;
}
} // namespace hexmoor
