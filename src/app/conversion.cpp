// SPDX-License-Identifier: MIT
#include "app/conversion.h"

#include "network/network_layer.h"
#include "network/turn_output.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <locale.h>
#include <signal.h>
#include <stdexcept>
#include <unistd.h>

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

bool IsRegularFile(const std::string& Path)
{
    std::error_code Error;
    return std::filesystem::is_regular_file(Path, Error);
}

// Removes the staging folders that runs which no longer exist (killed, or interrupted with
// Ctrl+C) left in Folder. The folder of a run that is still going is kept.
void RemoveAbandonedStaging(const std::string& Folder)
{
    constexpr std::string_view Prefix = ".hexmoor-";
    constexpr std::string_view Suffix = ".partial";
    std::error_code Error;
    std::filesystem::directory_iterator Entries(Folder.empty() ? "." : Folder, Error);
    if (Error)
        return;
    for (const auto& Entry : Entries)
    {
        const std::string Name = Entry.path().filename().string();
        if (Name.size() <= Prefix.size() + Suffix.size() || !Name.starts_with(Prefix) ||
            !Name.ends_with(Suffix))
            continue;
        const std::string Digits =
            Name.substr(Prefix.size(), Name.size() - Prefix.size() - Suffix.size());
        if (Digits.size() > 9 ||
            !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
            continue;
        const pid_t Pid = static_cast<pid_t>(std::stol(Digits));
        if (Pid > 0 && ::kill(Pid, 0) == -1 && errno == ESRCH)
            std::filesystem::remove_all(Entry.path(), Error);
    }
}

// The run writes into a fresh hidden folder inside the output folder; Commit() moves what was
// written into the output folder itself (replacing files of the same names). Without Commit()
// the folder and everything in it is removed, so a failed run neither leaves a layer that looks
// complete nor touches the files of an earlier run.
class TOutputStaging
{
public:
    explicit TOutputStaging(const std::string& OutputFolder) : FOutputFolder(OutputFolder)
    {
        FFolder = OutputFolder + ".hexmoor-" + std::to_string(::getpid()) + ".partial/";
        RemoveAbandonedStaging(OutputFolder);
        std::error_code Error;
        std::filesystem::remove_all(FFolder, Error);
        if (!std::filesystem::create_directory(FFolder, Error) || Error)
            throw std::runtime_error(
                "Cannot write into the output folder \"" +
                (OutputFolder.empty() ? std::string(".") : OutputFolder) + "\". " +
                (Error ? Error.message() : std::string("It cannot be created")));
    }
    TOutputStaging(const TOutputStaging&) = delete;
    TOutputStaging& operator=(const TOutputStaging&) = delete;
    ~TOutputStaging()
    {
        std::error_code Error;
        std::filesystem::remove_all(FFolder, Error); // best effort; nothing left after Commit
    }

    const std::string& Folder() const { return FFolder; }

    // Moves every file of the staging folder into the output folder; returns their names.
    std::vector<std::string> Commit()
    {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(FFolder))
            Names.push_back(Entry.path().filename().string());
        std::sort(Names.begin(), Names.end());
        for (const std::string& Name : Names)
        {
            std::error_code Error;
            std::filesystem::rename(FFolder + Name, FOutputFolder + Name, Error);
            if (Error)
                throw std::runtime_error("Cannot move \"" + Name + "\" into the output folder \"" +
                                         FOutputFolder + "\". " + Error.message());
        }
        return Names;
    }

private:
    std::string FOutputFolder;
    std::string FFolder;
};

// Runs the stages of one conversion over a context.
class TRun
{
public:
    TRun(ConversionContext& Context, TProgressSink* Progress)
        : FContext(Context), FProgress(Progress)
    {
    }

    // Reads every file of the stage with Reader. Returns false when the reader stopped the walk
    // (the layer is full): the remaining files are then not read.
    bool ProcessStage(TStage Stage, TFeatureReader& Reader, void (*BeforeFile)(ConversionContext&))
    {
        const ConversionSettings& Settings = FContext.Settings;
        FContext.FileList =
            FindStageFiles(Stage, Settings.inputFolder, FContext.ChangeFolderCount, Settings.paths);
        TProgress Progress{StageName(Stage), 0, static_cast<std::int32_t>(FContext.FileList.size()),
                           0, 0};
        if (FProgress != nullptr)
            for (const std::string& Path : FContext.FileList)
                Progress.BytesTotal += RecordedGzipSize(Path);
        const bool PumpAfterLoad = Stage == TStage::PathLinks || Stage == TStage::ConnectingLinks ||
                                   Stage == TStage::RoadLinks;
        for (const std::string& Path : FContext.FileList)
        {
            ++Progress.FileIndex;
            if (BeforeFile != nullptr)
                BeforeFile(FContext);
            if (!ProcessFile(Path, Reader, PumpAfterLoad, Progress))
                return false;
        }
        return true;
    }

private:
    bool ProcessFile(const std::string& Path, TFeatureReader& Reader, bool PumpAfterLoad,
                     TProgress& Progress)
    {
        FContext.Log.AppendLogLine(Path);
        FContext.Log.PumpMessages();
        if (FProgress != nullptr)
            FProgress->OnProgress(Progress);
        // The file is decompressed on a second thread while the walk reads its nodes; neither
        // the decompressed file nor a document of it is ever held whole.
        FContext.Walk.FileName = Path;
        FContext.Stream.Open(Path);
        FContext.Xml.Start(FContext.Stream, Path);
        bool Completed = false;
        try
        {
            Completed = WalkDocument(FContext.Xml, Reader, FContext.Walk);
        }
        catch (const EWriteError&)
        {
            throw; // the output failed, not this file: RunConversion names the output folder
        }
        catch (const EDecompressError&)
        {
            throw; // names the file already
        }
        catch (const EXmlError&)
        {
            throw; // names the file already
        }
        catch (const std::exception& Error)
        {
            // Readers and the writer know nothing of files: name the one being read.
            throw EInputFileError(Path + ": " + Error.what());
        }
        FContext.Stream.Stop();
        if (PumpAfterLoad)
            FContext.Log.PumpMessages();
        Progress.BytesDone += FContext.Stream.BytesRead();
        if (FProgress != nullptr)
            FProgress->OnProgress(Progress);
        return Completed;
    }

    ConversionContext& FContext;
    TProgressSink* FProgress;
};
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

ConversionContext::ConversionContext(const ConversionSettings& ASettings, LogSink& ALog)
    : Settings(ASettings), Log(ALog), Restrictions(Walk, RestrictionSupersededIds),
      Turns(Walk, SupersededIds), Network(Settings, Log, Walk, SupersededIds, Geometry,
                                          Restrictions, Speeds, Turns, SplitList, LinkEnds)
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

TConversionSummary RunConversion(ConversionSettings Settings, LogSink& Log, TProgressSink* Progress)
{
    const auto Start = std::chrono::steady_clock::now();
    if (Settings.outputFormat < 0 || Settings.outputFormat > 3)
        throw std::invalid_argument("No output format is selected: choose MIF, SHP, TAB or GML2");
    TConversionSummary Summary;
    Log.AppendLogLine(LogDateTime());

    const std::string OutputFolder = Settings.outputFolder;
    TOutputStaging Staging(Settings.outputFolder);
    Settings.outputFolder = Staging.Folder();
    try
    {
        ConversionContext Context(Settings, Log);
        TRun Run(Context, Progress);
        const ConversionSettings& S = Context.Settings;
        Context.ChangeFolderCount = S.changeFolders ? CountChangeFolders(S.inputFolder) : 0;

        // Vehicle restrictions: the layer gets their fields only when a file exists.
        if (!FindStageFiles(TStage::VehicleRestrictions, S.inputFolder, Context.ChangeFolderCount,
                            S.paths)
                 .empty())
        {
            Context.Restrictions.SetPresent();
            Run.ProcessStage(TStage::VehicleRestrictions, Context.Restrictions.Reader(),
                             [](ConversionContext& C) { C.Restrictions.Reset(); });
        }
        if (S.paths)
        {
            Context.Turns.ResetConnectingNode();
            Run.ProcessStage(TStage::ConnectingNodes, Context.Turns.ConnectingNodeReader(),
                             nullptr);
        }
        if (S.turns)
            Run.ProcessStage(TStage::TurnRestrictions, Context.Turns.TurnRestrictionReader(),
                             nullptr);
        const bool IsShapefile = S.outputFormat == 1;
        if (S.averageSpeeds != 0 && IsRegularFile(S.inputFolder + AverageSpeedFileName))
            Context.Speeds.ReadAverageSpeeds(S.inputFolder + AverageSpeedFileName, S.averageSpeeds,
                                             IsShapefile);
        if (S.speedLimits && IsRegularFile(S.inputFolder + SpeedLimitFileName))
            Context.Speeds.ReadSpeedLimits(S.inputFolder + SpeedLimitFileName);

        Context.Writer = CreateNetworkLayer(Context.Network);
        Context.Network.Layer = Context.Writer.get();
        Context.Network.RecordCounter = 0;

        if (S.paths)
        {
            TPathLinkReader PathLinks(Context.Network);
            PathLinks.Reset();
            Run.ProcessStage(TStage::PathLinks, PathLinks, nullptr);
            TConnectingLinkReader ConnectingLinks(Context.Network);
            ConnectingLinks.Reset();
            Run.ProcessStage(TStage::ConnectingLinks, ConnectingLinks, nullptr);
        }
        TRoadLinkReader RoadLinks(Context.Network);
        RoadLinks.Reset();
        Run.ProcessStage(TStage::RoadLinks, RoadLinks, nullptr);
        if (!Context.Writer->FileIsFull() && S.ferries)
        {
            TFerryLinkReader FerryLinks(Context.Network);
            FerryLinks.Reset();
            Run.ProcessStage(TStage::FerryLinks, FerryLinks, nullptr);
        }
        Summary.LayerFull = Context.Writer->FileIsFull();

        Context.Network.Layer = nullptr;
        Context.Writer->Close();
        Context.Writer.reset();
        Context.Speeds.Release();

        if (S.turns)
            WriteTurns(Context.Network, Context.Turns);
        Summary.Records = Context.Network.Counts;
        Summary.TurnLinesWritten = Context.Network.TurnLinesWritten;
    }
    catch (const EWriteError& Error)
    {
        // A full disk, a size limit or a lost device while writing the layer or "turns.txt".
        // The files concerned are in the staging folder, which is removed: name the folder.
        throw EWriteError("Cannot write into the output folder \"" + OutputFolder + "\". " +
                          Error.what());
    }
    Summary.OutputFiles = Staging.Commit();
    Log.AppendLogLine(LogDateTime());
    Log.PumpMessages();
    Summary.ElapsedSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    return Summary;
}
} // namespace hexmoor
