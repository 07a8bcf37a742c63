// SPDX-License-Identifier: MIT
#include "app/conversion.h"

#include "app/conversion_run.h"
#include "app/highways_reader.h"
#include "app/output_staging.h"
#include "network/network_layer.h"
#include "network/turn_output.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <locale.h>
#include <stdexcept>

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

// Passes everything on to the front end's log and counts the warnings, for the summary.
class TWarningCounter final : public LogSink
{
public:
    explicit TWarningCounter(LogSink& Inner) : FInner(Inner) {}
    void AppendLogLine(std::string_view Text) override { FInner.AppendLogLine(Text); }
    void PumpMessages() override { FInner.PumpMessages(); }
    void OnWarning(std::string_view Text) override
    {
        ++Count;
        FInner.OnWarning(Text);
    }
    std::int32_t Count = 0;

private:
    LogSink& FInner;
};
// Files of the layer in another format, left by an earlier run (highways.tab beside a new
// highways.shp, also after TAB fell back to MIF), stay: they may be wanted. Say so.
void WarnOfOtherLayers(const std::string& OutputFolder, const std::vector<std::string>& Written,
                       LogSink& Log)
{
    static const std::vector<std::string> LayerFiles{
        "highways.mif", "highways.mid", "highways.shp", "highways.shx", "highways.dbf",
        "highways.prj", "highways.cpg", "highways.tab", "highways.dat", "highways.map",
        "highways.id",  "highways.xml", "highways.xsd"};
    std::vector<std::string> Left;
    for (const std::string& Name : LayerFiles)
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
} // namespace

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

std::string WrittenFormatMessage(const TConversionSummary& Summary)
{
    std::string Message =
        "the layer was written as " + std::string(LayerFormatInfo(Summary.WrittenFormat).Caption);
    if (Summary.RequestedFormat == TLayerFormat::TAB && Summary.WrittenFormat != TLayerFormat::TAB)
        Message += " (no MapInfo library found)";
    return Message;
}

ConversionContext::ConversionContext(const ConversionSettings& ASettings, LogSink& ALog)
    : Settings(ASettings), Log(ALog),
      Network(Settings, Log, Geometry, Restrictions, Speeds, Turns, SplitList, LinkEnds)
{
    std::sort(Settings.operationalStates.begin(), Settings.operationalStates.end(),
              LessIgnoringCase);
}

ConversionContext::~ConversionContext()
{
    Network.Layer = nullptr;
    if (Writer)
    {
        // The run failed while the layer was open: remove what was written.
        try
        {
            Writer->Drop();
        }
        catch (...)
        {
        }
    }
}

TStagesResult RunStages(ConversionContext& Context, TProductReader& Product)
{
    const ConversionSettings& S = Context.Settings;
    const TLayerFormatInfo& Format = LayerFormatInfo(S.outputFormat);
    TStagesResult Result;

    if (Format.DatabaseOutput)
        Context.PgRouting = std::make_unique<TPgRoutingOutput>(S, Context.Log);
    Product.ReadVehicleRestrictions(Context.Restrictions);
    if (S.paths)
        Product.ReadConnectingNodes(Context.Turns);
    if (S.turns)
        Product.ReadTurnRestrictions(Context.Turns);
    Product.ReadSpeedTables(Context.Speeds, Format.ShortFieldNames);

    Context.Writer =
        Context.PgRouting
            ? CreateNetworkLayer(Context.Network, Context.PgRouting->CreateLayerWriter(),
                                 Format.ShortFieldNames)
            : CreateNetworkLayer(Context.Network, Format.WriterFormat, Format.ShortFieldNames);
    Result.WrittenFormat = Context.Writer->Format();
    Context.Network.RecordCounter = 0;

    if (S.paths)
    {
        Product.ReadPathLinks(Context.Builder);
        Product.ReadConnectingLinks(Context.Builder);
    }
    Product.ReadRoadLinks(Context.Builder);
    if (!Context.Writer->FileIsFull() && S.ferries)
        Product.ReadFerryLinks(Context.Builder);
    Result.LayerFull = Context.Writer->FileIsFull();

    Context.Network.Layer = nullptr;
    Context.Writer->Close();
    Context.Writer.reset();
    Context.Speeds.Release();

    std::vector<TTurnLine> TurnLines;
    if (S.turns)
        WriteTurns(Context.Network, Context.Turns, Context.PgRouting ? &TurnLines : nullptr);
    if (Context.PgRouting)
    {
        Context.PgRouting->Finish(TurnLines);
        Result.PgRouting = Context.PgRouting->Counts();
    }
    return Result;
}

TConversionSummary RunConversion(ConversionSettings Settings, LogSink& FrontLog,
                                 TProgressSink* Progress)
{
    TWarningCounter Log(FrontLog);
    const auto Start = std::chrono::steady_clock::now();
    if (!IsLayerFormat(Settings.outputFormat))
        throw std::invalid_argument("No output format is selected: choose MIF, SHP, TAB or GML2");
    TConversionSummary Summary;
    Summary.RequestedFormat = Settings.outputFormat;
    Log.AppendLogLine(LogDateTime());

    const std::string OutputFolder = Settings.outputFolder;
    TOutputStaging Staging(Settings.outputFolder);
    Settings.outputFolder = Staging.Folder();
    try
    {
        ConversionContext Context(Settings, Log);
        THighwaysFolder Supply(Settings.inputFolder, Settings.changeFolders, Settings.paths);
        THighwaysReader Product(Supply, Context.Settings, Log, Progress);
        const TStagesResult Result = RunStages(Context, Product);
        Summary.LayerFull = Result.LayerFull;
        // A writer format of no layer format cannot come from the factory; MIF is its fallback.
        Summary.WrittenFormat =
            LayerFormatOfWriter(Result.WrittenFormat).value_or(TLayerFormat::MIF);
        Summary.Records = Context.Network.Counts;
        Summary.TurnLinesWritten = Context.Network.TurnLinesWritten;
        Summary.DuplicateLinksSkipped = Product.DuplicateLinksSkipped();
        Summary.RestrictionsWithoutRecord = Context.Restrictions.RestrictionsWithoutRecord();
        Summary.Database = Result.PgRouting.Server;
        Summary.Vertices = Result.PgRouting.Vertices;
        Summary.RestrictionRows = Result.PgRouting.RestrictionRows;
        Summary.TurnsNotExpressed = Result.PgRouting.TurnsNotExpressed;
    }
    catch (const EWriteError& Error)
    {
        // A full disk, a size limit or a lost device while writing the layer or "turns.txt".
        // The files concerned are in the staging folder, which is removed: name the folder.
        throw EWriteError("Cannot write into the output folder \"" + OutputFolder + "\". " +
                          Error.what());
    }
    // "turns.txt" names records of the layer beside it: one of an earlier run must not stay
    // beside a layer written without turns.
    Summary.OutputFiles = Staging.Commit(Settings.turns ? std::vector<std::string>{}
                                                        : std::vector<std::string>{"turns.txt"});
    WarnOfOtherLayers(OutputFolder, Summary.OutputFiles, Log);
    Summary.Warnings = Log.Count;
    Log.AppendLogLine(LogDateTime());
    Log.PumpMessages();
    Summary.ElapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return Summary;
}
} // namespace hexmoor
