// SPDX-License-Identifier: MIT
// The Highways reader: its two supplies (a folder of gzip files, documents in memory) and its
// stages, each walking its files through the feature readers.
#include "products/highways/highways_reader.h"

#include "giswriter/kelvo_giswriter.h"
#include "products/highways/gzip_reader.h"
#include "products/highways/highways_product.h"
#include "products/highways/link_readers.h"
#include "products/highways/restriction_readers.h"
#include "products/highways/speed_files.h"
#include "support/kelvo_io.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>

namespace hexmoor
{
// ---- the product's folder

namespace
{
// Memory ran out while Path was read. A bare std::bad_alloc, or the "Resource temporarily
// unavailable" of a thread that cannot start, would say neither that nor where.
[[noreturn]] void ThrowOutOfMemory(const std::string& Path)
{
    throw EOutOfMemory("out of memory while reading " + Path);
}

// Runs Read, a reading of the table Path, turning running out of memory into saying so.
template <typename TRead> void ReadingTable(const std::string& Path, TRead Read)
{
    try
    {
        Read();
    }
    catch (const std::bad_alloc&)
    {
        ThrowOutOfMemory(Path);
    }
}

// How many misnamed files a message lists before it only counts the rest.
constexpr std::size_t ListedFilesMax = 5;

// Throws, naming the folder, the masks looked for and the product-like files that match none,
// when Files (the road link files found) is empty: a folder without road links would convert to
// an empty layer, which is never what the user meant.
void RequireRoadLinkFiles(const std::vector<std::string>& Files, const std::string& InputFolder,
                          bool ChangeFolders)
{
    if (!Files.empty())
        return;
    std::string Message =
        "No road link file in the input folder \"" + InputFolder + "\": expected files named ";
    bool First = true;
    for (const std::string_view Mask : StageMasks(TStage::RoadLinks, false))
    {
        Message += (First ? "" : ", ") + std::string(Mask);
        First = false;
    }
    Message += ChangeFolders ? " (the COU files in change folders COU1, COU2, ...)"
                             : " (change folders are not read)";
    const std::vector<std::string> Unmatched = UnmatchedProductFiles(InputFolder, ChangeFolders);
    if (!Unmatched.empty())
    {
        Message += "; these files match no product file name: ";
        for (std::size_t Index = 0; Index < Unmatched.size() && Index < ListedFilesMax; ++Index)
            Message += (Index == 0 ? "" : ", ") + Unmatched[Index];
        if (Unmatched.size() > ListedFilesMax)
            Message += " and " + std::to_string(Unmatched.size() - ListedFilesMax) + " more";
    }
    throw EInputFileError(Message);
}
} // namespace

THighwaysFolder::THighwaysFolder(const std::string& InputFolder, bool ChangeFolders, bool Paths,
                                 const TCancelToken* Cancel)
    : FInputFolder(InputFolder),
      FChangeFolderCount(ChangeFolders ? CountChangeFolders(InputFolder) : 0), FPaths(Paths),
      FStream(Cancel)
{
    RequireRoadLinkFiles(StageFiles(TStage::RoadLinks), FInputFolder, ChangeFolders);
}

std::vector<std::string> THighwaysFolder::StageFiles(TStage Stage)
{
    return FindStageFiles(Stage, FInputFolder, FChangeFolderCount, FPaths);
}

TXmlByteSource& THighwaysFolder::Open(const std::string& Path)
{
    FStream.Open(Path);
    return FStream;
}

std::uint64_t THighwaysFolder::SizeHint(const std::string& Path) const
{
    return RecordedGzipSize(Path);
}

std::string THighwaysFolder::SpeedTable(std::string_view Name) const
{
    // Anything but a folder counts as there: a FIFO or a device by the table's name is refused
    // by name when read, not taken for a missing table.
    std::string Path = FInputFolder + std::string(Name);
    std::error_code Error;
    const std::filesystem::file_status Status = std::filesystem::status(Path, Error);
    return std::filesystem::exists(Status) && !std::filesystem::is_directory(Status)
               ? Path
               : std::string();
}

std::vector<std::string> THighwaysFolder::ShapefileTables() const
{
    std::error_code Error;
    std::vector<std::string> Tables;
    for (const auto& Entry : std::filesystem::directory_iterator(FInputFolder, Error))
    {
        const std::filesystem::path& Path = Entry.path();
        const std::string Extension = Path.extension().string();
        if (Extension.size() != 4 || !TCaseInsensitiveEqual{}(Extension, ".shp") ||
            !Entry.is_regular_file(Error))
            continue;
        for (const char* TableExtension : {".dbf", ".DBF"})
        {
            std::filesystem::path Table = Path;
            Table.replace_extension(TableExtension);
            if (std::filesystem::is_regular_file(Table, Error))
            {
                Tables.push_back(Table.string());
                break;
            }
        }
    }
    std::sort(Tables.begin(), Tables.end());
    return Tables;
}

// ---- documents in memory

void THighwaysMemory::Add(TStage Stage, std::string Name, std::string Bytes)
{
    FStageDocuments[Stage].push_back(Name);
    FDocuments.insert_or_assign(std::move(Name), std::move(Bytes));
}

std::vector<std::string> THighwaysMemory::StageFiles(TStage Stage)
{
    const auto Entry = FStageDocuments.find(Stage);
    return Entry == FStageDocuments.end() ? std::vector<std::string>{} : Entry->second;
}

TXmlByteSource& THighwaysMemory::Open(const std::string& Path)
{
    FSource.Bytes = FDocuments.at(Path);
    FSource.Position = 0;
    return FSource;
}

std::uint64_t THighwaysMemory::SizeHint(const std::string& Path) const
{
    const auto Entry = FDocuments.find(Path);
    return Entry == FDocuments.end() ? 0 : Entry->second.size();
}

std::size_t THighwaysMemory::TSource::Read(char* Dest, std::size_t Capacity)
{
    const std::size_t At = Position.load(std::memory_order_relaxed);
    const std::size_t Count = std::min(Capacity, Bytes.size() - At);
    if (Count > 0)
        std::memcpy(Dest, Bytes.data() + At, Count);
    Position.store(At + Count, std::memory_order_relaxed);
    return Count;
}

// ---- the reader

THighwaysReader::THighwaysReader(THighwaysSupply& Supply, const TNetworkOptions& Options,
                                 LogSink& Log, TProgressSink* Progress, const TCancelToken* Cancel)
    : FSupply(Supply), FOptions(Options), FLog(Log), FProgress(Progress)
{
    FWalk.Cancel = Cancel;
    if (Progress != nullptr)
        FWalk.Progress = this;
}

THighwaysReader::THighwaysReader(std::unique_ptr<THighwaysSupply> Supply,
                                 const TNetworkOptions& Options, LogSink& Log,
                                 TProgressSink* Progress, const TCancelToken* Cancel)
    : THighwaysReader(*Supply, Options, Log, Progress, Cancel)
{
    FOwnedSupply = std::move(Supply);
}

std::string_view THighwaysReader::ProductName() const
{
    return HighwaysProductName;
}

template <typename TBeforeFile>
bool THighwaysReader::ProcessStage(TStage Stage, const std::vector<std::string>& Files,
                                   TFeatureReader& Reader, TBeforeFile BeforeFile)
{
    TProgress Progress{StageName(Stage), 0, static_cast<std::int32_t>(Files.size()), 0, 0};
    if (FProgress != nullptr)
        for (const std::string& Path : Files)
            Progress.BytesTotal += FSupply.SizeHint(Path);
    const bool PumpAfterLoad = Stage == TStage::PathLinks || Stage == TStage::ConnectingLinks ||
                               Stage == TStage::RoadLinks;
    for (const std::string& Path : Files)
    {
        ++Progress.FileIndex;
        BeforeFile();
        if (!ProcessFile(Path, Reader, PumpAfterLoad, Progress))
            return false;
    }
    return true;
}

bool THighwaysReader::ProcessFile(const std::string& Path, TFeatureReader& Reader,
                                  bool PumpAfterLoad, TProgress& Progress)
{
    FLog.AppendLogLine(Path);
    FLog.PumpMessages();
    if (FProgress != nullptr)
        FProgress->OnProgress(Progress);
    // The file is decompressed on a second thread while the walk reads its nodes; neither
    // the decompressed file nor a document of it is ever held whole.
    FWalk.FileName = Path;
    FWalk.FeaturesSinceProgress = 0;
    FFileProgress = &Progress;
    struct TFileProgressScope
    {
        TProgress*& Slot;
        ~TFileProgressScope() { Slot = nullptr; }
    } FileProgressScope{FFileProgress};
    bool Completed = false;
    try
    {
        // The XML is parsed on its own thread too, ahead of the walk that converts the
        // features; the pipe stops before the file's stream is closed or reused, also when
        // the walk ends early.
        struct TStopPipe
        {
            TXmlNodePipe& Pipe;
            ~TStopPipe() { Pipe.Stop(); }
        } StopPipe{FPipe};
        FXml.Start(FSupply.Open(Path), Path);
        FPipe.Start(FXml);
        Completed = WalkDocument(FPipe, Reader, FWalk);
    }
    catch (const EStreamError&)
    {
        throw; // the output failed, not this file: the message names the output file
    }
    catch (const EGISWriterError&)
    {
        throw; // the same, from the layer's writer
    }
    catch (const EOSError&)
    {
        throw; // the same, from a layer's file (truncating it)
    }
    catch (const ERunCancelled&)
    {
        throw; // no file is at fault
    }
    catch (const EDecompressError&)
    {
        throw; // names the file already
    }
    catch (const EXmlError&)
    {
        throw; // names the file already
    }
    catch (const std::bad_alloc&)
    {
        ThrowOutOfMemory(Path);
    }
    catch (const std::system_error& Error)
    {
        // A thread (decompression, write-behind) that cannot start for want of memory.
        if (Error.code() == std::errc::resource_unavailable_try_again)
            ThrowOutOfMemory(Path);
        throw EInputFileError(Path + ": " + Error.what());
    }
    catch (const std::exception& Error)
    {
        // Readers and the writer know nothing of files: name the one being read.
        throw EInputFileError(Path + ": " + Error.what());
    }
    FSupply.Close();
    if (PumpAfterLoad)
        FLog.PumpMessages();
    Progress.BytesDone += FSupply.BytesRead();
    if (FProgress != nullptr)
        FProgress->OnProgress(Progress);
    return Completed;
}

void THighwaysReader::OnFeatures()
{
    if (FFileProgress == nullptr || FProgress == nullptr)
        return;
    TProgress Within = *FFileProgress;
    Within.BytesDone += FSupply.BytesRead();
    FProgress->OnProgress(Within);
}

void THighwaysReader::ReadVehicleRestrictions(TVehicleRestrictions& Restrictions)
{
    // The layer gets the restriction fields only when a restriction file exists.
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::VehicleRestrictions);
    if (Files.empty())
        return;
    Restrictions.SetPresent();
    TVehicleRestrictionReader Reader(Restrictions, FWalk, FRestrictionSuperseded);
    ProcessStage(TStage::VehicleRestrictions, Files, Reader, [&Reader] { Reader.Reset(); });
}

void THighwaysReader::ReadConnectingNodes(TTurnRestrictionData& Turns)
{
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::ConnectingNodes);
    // A Roads or RAMI order without its Paths order: say so, the layer then lacks what the
    // options asked for.
    if (Files.empty() && FSupply.StageFiles(TStage::PathLinks).empty() &&
        FSupply.StageFiles(TStage::ConnectingLinks).empty())
        FLog.OnWarning("the input folder holds no file of the Paths theme "
                       "(*_Paths_PathLink_*, *_Paths_ConnectingLink_*, *_Paths_ConnectingNode_*"
                       ".gml.gz): the layer has no path or connecting links");
    TConnectingNodeReader Reader(Turns, FWalk, HasChangeFiles(Files) ? &FNodeSuperseded : nullptr);
    Reader.Reset();
    ProcessStage(TStage::ConnectingNodes, Files, Reader, [] {});
}

void THighwaysReader::ReadTurnRestrictions(TTurnRestrictionData& Turns)
{
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::TurnRestrictions);
    if (Files.empty())
        FLog.OnWarning("the input folder holds no turn restriction file "
                       "(*_Rrami_TurnRestriction_*.gml.gz, of a RAMI order): turns.txt is empty");
    TTurnRestrictionReader Reader(Turns, FWalk, FSuperseded);
    ProcessStage(TStage::TurnRestrictions, Files, Reader, [] {});
}

void THighwaysReader::ReadSpeedTables(TSpeedTables& Speeds, bool ShortFieldNames)
{
    // A table asked for but not supplied leaves its fields out; the user is told, as the layer
    // then lacks what was asked for. Here only the headers are read, which is all the layer's
    // declaration needs; the rows are read on a thread of their own while the path and
    // connecting links are converted (those records carry no speeds), one table after the
    // other, as both fill the one entry per link of the speed tables.
    std::vector<std::function<void()>> Rows;
    const auto FinishRowsFirst = [&Rows]
    {
        // A failure here comes after the rows already found to read: those are read first,
        // so that a fault in them is still the one reported.
        for (const std::function<void()>& Read : Rows)
            Read();
    };
    if (FOptions.averageSpeeds != TAverageSpeeds::Skip)
    {
        if (const std::string Path = FSupply.SpeedTable(AverageSpeedFileName); !Path.empty())
        {
            const TAverageSpeeds Mode = FOptions.averageSpeeds;
            ReadingTable(Path,
                         [&] { ReadAverageSpeedHeader(Speeds, Path, Mode, ShortFieldNames); });
            Rows.emplace_back(
                [&Speeds, Path, Mode]
                { ReadingTable(Path, [&] { ReadAverageSpeedRows(Speeds, Path, Mode); }); });
        }
        else
            FLog.OnWarning("average speeds were asked for, but the input folder holds no " +
                           std::string(AverageSpeedFileName) +
                           ": the layer has no average speed fields");
    }
    if (FOptions.speedLimits)
    {
        bool Found = false;
        try
        {
            Found = DeclareSpeedLimitTable(Speeds, Rows);
        }
        catch (...)
        {
            FinishRowsFirst();
            throw;
        }
        if (!Found)
            FLog.OnWarning("speed limits were asked for, but the input folder holds neither " +
                           std::string(SpeedLimitFileName) + " nor a shapefile with the fields " +
                           SpeedLimitIdField + " and " + SpeedLimitSpeedField +
                           ": the layer has no SpeedLimit field");
    }
    if (!Rows.empty())
        Speeds.ReadInBackground(std::move(Rows));
}

bool THighwaysReader::DeclareSpeedLimitTable(TSpeedTables& Speeds,
                                             std::vector<std::function<void()>>& Rows) const
{
    // The CSV when there is one (an export of the delivered table), else the shapefile.
    if (const std::string Path = FSupply.SpeedTable(SpeedLimitFileName); !Path.empty())
        Rows.emplace_back([&Speeds, Path]
                          { ReadingTable(Path, [&] { ReadSpeedLimitRows(Speeds, Path); }); });
    else if (const std::string Table = SpeedLimitShapefile(FSupply); !Table.empty())
        Rows.emplace_back(
            [&Speeds, Table]
            { ReadingTable(Table, [&] { ReadSpeedLimitTableRows(Speeds, Table); }); });
    else
        return false;
    Speeds.DeclareSpeedLimits();
    return true;
}

std::string SpeedLimitShapefile(const THighwaysSupply& Supply)
{
    std::vector<std::string> Found;
    for (const std::string& Table : Supply.ShapefileTables())
        if (HoldsSpeedLimits(Table))
            Found.push_back(Table);
    if (Found.size() > 1)
    {
        std::string Names;
        for (const std::string& Table : Found)
            Names += (Names.empty() ? "" : ", ") + Table;
        throw EInputFileError(Names + ": each of these shapefiles holds speed limits (" +
                              SpeedLimitIdField + ", " + SpeedLimitSpeedField +
                              "); leave only one of them in the input folder");
    }
    return Found.empty() ? std::string() : Found.front();
}

bool THighwaysReader::ReadPathLinks(TNetworkBuilder& Network)
{
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::PathLinks);
    TPathLinkReader Reader(Network, FWalk, HasChangeFiles(Files) ? &FSuperseded : nullptr);
    Reader.Reset();
    return ProcessStage(TStage::PathLinks, Files, Reader, [] {});
}

bool THighwaysReader::ReadConnectingLinks(TNetworkBuilder& Network)
{
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::ConnectingLinks);
    TConnectingLinkReader Reader(Network, FWalk, HasChangeFiles(Files) ? &FSuperseded : nullptr);
    Reader.Reset();
    return ProcessStage(TStage::ConnectingLinks, Files, Reader, [] {});
}

bool THighwaysReader::ReadRoadLinks(TNetworkBuilder& Network)
{
    // The identifiers taken are kept only while a link may come again: when the files span
    // several themes, and only for this stage.
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::RoadLinks);
    TLinkIdSet Taken;
    TRoadLinkReader Reader(Network, FWalk, FSuperseded, SpansThemes(Files) ? &Taken : nullptr);
    Reader.Reset();
    const bool Completed = ProcessStage(TStage::RoadLinks, Files, Reader, [] {});
    FDuplicateLinks += Taken.Duplicates();
    if (Taken.Size() > 0)
        FLinkIdMemory.Note("road links taken", Taken.MemoryBytes(), Taken.Size());
    return Completed;
}

bool THighwaysReader::ReadFerryLinks(TNetworkBuilder& Network)
{
    const std::vector<std::string> Files = FSupply.StageFiles(TStage::FerryLinks);
    TLinkIdSet Taken;
    TFerryLinkReader Reader(Network, FWalk, FSuperseded, SpansThemes(Files) ? &Taken : nullptr);
    Reader.Reset();
    const bool Completed = ProcessStage(TStage::FerryLinks, Files, Reader, [] {});
    FDuplicateLinks += Taken.Duplicates();
    if (Taken.Size() > 0)
        FLinkIdMemory.Note("ferry links taken", Taken.MemoryBytes(), Taken.Size());
    return Completed;
}

TProductCounts THighwaysReader::Finish(TNetworkBuilder& /*Network*/)
{
    TProductCounts Counts;
    Counts.DuplicateLinksSkipped = FDuplicateLinks;
    return Counts;
}

void THighwaysReader::NoteMemory(TMemoryReport& Report) const
{
    Report.Merge(FLinkIdMemory);
}
} // namespace hexmoor
