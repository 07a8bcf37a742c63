// SPDX-License-Identifier: MIT
// Finding and loading the outside MapInfo libraries at run time, and resolving their entry points.
#include "giswriter/mapinfo_libraries.h"

#include "giswriter/kelvo_giswriter.h"
#include "support/kelvo_io.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace hexmoor
{
namespace
{
// dlsym's result as a function pointer of the wanted type.
template <typename T> bool Resolve(void* Library, const char* Name, T& Entry)
{
    // dlsym returns null for a missing name and sets the loader's error text, which LoaderError
    // then reads.
    Entry = reinterpret_cast<T>(::dlsym(Library, Name));
    return Entry != nullptr;
}

std::string ExecutableFolder()
{
    std::error_code Error;
    // Linux's /proc/self/exe links to the running executable; when it cannot be read the result is
    // empty, and the folders beside the executable are then not tried.
    const auto Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
    return Error ? std::string() : Exe.parent_path().string();
}

// A library file to load and, for messages, where that path came from.
struct TLibraryLocation
{
    std::string Path;
    // Appended after the quoted path in failure messages; it is empty when the file was found
    // readable in one of the checked places.
    std::string Origin; // " (HEXMOOR_MITAB_MODULE)", " (tried ... and the library search path)"
};

// "a, b and c"
std::string Listed(const std::vector<std::string>& Items)
{
    std::string Text;
    for (std::size_t i = 0; i < Items.size(); ++i)
        Text += (i == 0 ? "" : i + 1 == Items.size() ? " and " : ", ") + Items[i];
    return Text;
}

// The mitab module file to load: see the header for the order.
TLibraryLocation MitabModuleLocation()
{
    // A set variable wins even when it is empty; the empty path then fails in OpenLibrary with
    // "the path is empty", and no other place is tried.
    if (const char* Override = std::getenv("HEXMOOR_MITAB_MODULE"))
        return {Override, " (HEXMOOR_MITAB_MODULE)"};
    std::vector<std::string> Candidates;
    if (const std::string Folder = ExecutableFolder(); !Folder.empty())
    {
        Candidates.push_back(Folder + "/" + MitabModuleName);
        Candidates.push_back(Folder + "/../lib/hexmoor/" + MitabModuleName);
    }
#ifdef HEXMOOR_MITAB_MODULE_BUILD_PATH
    Candidates.emplace_back(HEXMOOR_MITAB_MODULE_BUILD_PATH);
#endif
    // Only a readable file counts, and the first one found is returned without an origin note.
    for (const std::string& Candidate : Candidates)
        if (::access(Candidate.c_str(), R_OK) == 0)
            return {Candidate, ""};
    // The standard search path; a failure names every place looked at.
    Candidates.emplace_back("the library search path");
    // The bare file name makes dlopen search the standard library path.
    return {MitabModuleName, " (tried " + Listed(Candidates) + ")"};
}

TLibraryLocation MFALLibraryLocation()
{
    if (const char* Override = std::getenv("HEXMOOR_MFAL_LIBRARY"))
        return {Override, " (HEXMOOR_MFAL_LIBRARY)"};
    // When the variable is unset, only the bare name is given, for dlopen's own search.
    return {MFALLibraryName, " (tried the library search path)"};
}

// The loader's last error without the path it starts with ("/x.so: invalid ELF header" gives
// "invalid ELF header"): messages name the path once, themselves.
std::string LoaderError(const std::string& Path)
{
    const char* Text = ::dlerror();
    std::string Reason = Text != nullptr ? Text : "unknown reason";
    // The text is cut only when it starts with exactly the path followed by ": "; otherwise it is
    // kept whole.
    if (Reason.compare(0, Path.size(), Path) == 0 && Reason.compare(Path.size(), 2, ": ") == 0)
        Reason.erase(0, Path.size() + 2);
    return Reason;
}

// Loads the library at Path, or says why not in Reason. A path that is not a regular file is not
// handed to the loader: opening a FIFO would wait for a writer for ever.
void* OpenLibrary(const std::string& Path, std::string* Reason)
{
    const auto Fail = [Reason](std::string Why) -> void*
    {
        if (Reason != nullptr)
            *Reason = std::move(Why);
        return nullptr;
    };
    if (Path.empty())
        return Fail("the path is empty");
    if (const std::string_view Kind = SpecialFileKind(Path); !Kind.empty())
        return Fail("it is " + std::string(Kind) + ", not a library file");
    ::dlerror(); // clears an earlier error
    // RTLD_NOW resolves the library's undefined symbols at load time, so a broken dependency fails
    // here and not at a later call; RTLD_LOCAL keeps its symbols out of lookups made for libraries
    // loaded later.
    void* Library = ::dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    return Library != nullptr ? Library : Fail(LoaderError(Path));
}

// "1.7.0" for 1007000.
std::string MitabVersionText(int Version)
{
    // For 1007000: 1007000 / 1000000 = 1, 1007000 / 1000 % 1000 = 7 and 1007000 % 1000 = 0, giving
    // "1.7.0".
    return std::to_string(Version / 1000000) + "." + std::to_string(Version / 1000 % 1000) + "." +
           std::to_string(Version % 1000);
}

// Results of the single probe of mitab and MFAL: for each, a status, the entry points and the
// failure text that is shown when the status is not usable.
struct TLoadedLibraries
{
    std::int32_t MITAB = LibraryNotLoaded;
    TMitabLibrary Mitab;
    std::string MitabFailure; // why MITAB is not 0
    std::int32_t MFAL = LibraryNotLoaded;
    TMFALLibrary Mfal;
    std::string MfalFailure;
};

// Probes the library at Where and says in Failure why it cannot be used.
template <typename TEntries, typename TProbe>
std::int32_t ProbeAt(const TLibraryLocation& Where, const char* Title, TProbe Probe,
                     TEntries& Entries, std::string& Failure)
{
    std::string Reason;
    const std::int32_t Status = Probe(Where.Path, Entries, &Reason);
    // Only a failed probe writes Failure, so it stays empty for a usable library; Origin follows
    // the quoted path, as in the header's example.
    if (Status != LibraryUsable)
        Failure = std::string(Title) + " \"" + Where.Path + "\"" + Where.Origin +
                  " cannot be loaded: " + Reason;
    return Status;
}

TLoadedLibraries& Loaded()
{
    // Constructed on the first call, so the state exists before any probe writes to it.
    static TLoadedLibraries Libraries;
    return Libraries;
}

std::once_flag ProbeOnce;

// EFAL is loaded on request only, at most once per process (its handles are then read-only).
std::mutex EFALMutex;
// Guarded by EFALMutex; it moves from EFALNotRequested to EFALNotLoaded or LibraryUsable and stays
// usable once it gets there.
std::int32_t EFALState = EFALNotRequested;
TEFALLibrary EFALEntries;

// Decorated names of the functions of namespace EFAL (Itanium C++ ABI).
struct TEFALSymbol
{
    const char* Name;
    const char* Symbol;
};
// The order of these entries must match HEXMOOR_EFAL_ENTRIES, because LoadEFALLibrary assigns the
// entry points by position.
constexpr TEFALSymbol EFALSymbols[] = {
    {"InitializeSession", "_ZN4EFAL17InitializeSessionEPv"},
    {"DestroySession", "_ZN4EFAL14DestroySessionEy"},
    {"CreateNativeTableMetadata", "_ZN4EFAL25CreateNativeTableMetadataEyPKDsS1_i"},
    {"CreateNativeXTableMetadata", "_ZN4EFAL26CreateNativeXTableMetadataEyPKDsS1_i"},
    {"SetMetadata", "_ZN4EFAL11SetMetadataEyyPKDsS1_"},
    {"AddColumn", "_ZN4EFAL9AddColumnEyyPKDsibjjS1_"},
    {"CreateTable", "_ZN4EFAL11CreateTableEyy"},
    {"DestroyTableMetadata", "_ZN4EFAL20DestroyTableMetadataEyy"},
    {"BeginWriteAccess", "_ZN4EFAL16BeginWriteAccessEyy"},
    {"EndAccess", "_ZN4EFAL9EndAccessEyy"},
    {"CloseTable", "_ZN4EFAL10CloseTableEyy"},
    {"CreateVariable", "_ZN4EFAL14CreateVariableEyPKDs"},
    {"DropVariable", "_ZN4EFAL12DropVariableEyPKDs"},
    {"SetVariableValueString", "_ZN4EFAL22SetVariableValueStringEyPKDsS1_"},
    {"SetVariableValueInt16", "_ZN4EFAL21SetVariableValueInt16EyPKDss"},
    {"SetVariableValueInt32", "_ZN4EFAL21SetVariableValueInt32EyPKDsi"},
    {"SetVariableValueInt64", "_ZN4EFAL21SetVariableValueInt64EyPKDsx"},
    {"SetVariableValueDouble", "_ZN4EFAL22SetVariableValueDoubleEyPKDsd"},
    {"SetVariableValueBoolean", "_ZN4EFAL23SetVariableValueBooleanEyPKDsb"},
    {"SetVariableValueDate", "_ZN4EFAL20SetVariableValueDateEyPKDsRKNS_8EFALDATEE"},
    {"SetVariableValueTime", "_ZN4EFAL20SetVariableValueTimeEyPKDsRKNS_8EFALTIMEE"},
    {"SetVariableValueDateTime", "_ZN4EFAL24SetVariableValueDateTimeEyPKDsRKNS_12EFALDATETIMEE"},
    {"SetVariableValueGeometry", "_ZN4EFAL24SetVariableValueGeometryEyPKDsmPKcS1_"},
    {"SetVariableValueStyle", "_ZN4EFAL21SetVariableValueStyleEyPKDsS1_"},
    {"Prepare", "_ZN4EFAL7PrepareEyPKDs"},
    {"DisposeStmt", "_ZN4EFAL11DisposeStmtEyy"},
    {"ExecuteInsert", "_ZN4EFAL13ExecuteInsertEyy"},
};
} // namespace

std::string TMitabLibrary::LastError() const
{
    // getlasterrormsg is optional, so a module without it gives empty text, and so does a null
    // message.
    const char* Text = getlasterrormsg != nullptr ? getlasterrormsg() : nullptr;
    return Text != nullptr ? Text : "";
}

std::int32_t ProbeMitabLibrary(const std::string& Path, TMitabLibrary& Out, std::string* Reason)
{
    // Out is emptied first, so every failing return leaves it without entry points.
    Out = TMitabLibrary{};
    void* Library = OpenLibrary(Path, Reason);
    if (Library == nullptr)
        return LibraryNotLoaded;
    TMitabLibrary Entries;
    // Every entry point the writer calls must exist: a missing one would be a call through null.
    const bool Complete = Resolve(Library, "mitab_c_getlibversion", Entries.getlibversion) &&
                          Resolve(Library, "mitab_c_create", Entries.create) &&
                          Resolve(Library, "mitab_c_set_charset", Entries.set_charset) &&
                          Resolve(Library, "mitab_c_add_field", Entries.add_field) &&
                          Resolve(Library, "mitab_c_create_feature", Entries.create_feature) &&
                          Resolve(Library, "mitab_c_set_field", Entries.set_field) &&
                          Resolve(Library, "mitab_c_set_pen", Entries.set_pen) &&
                          Resolve(Library, "mitab_c_set_brush", Entries.set_brush) &&
                          Resolve(Library, "mitab_c_set_symbol", Entries.set_symbol) &&
                          Resolve(Library, "mitab_c_set_points", Entries.set_points) &&
                          Resolve(Library, "mitab_c_write_feature", Entries.write_feature) &&
                          Resolve(Library, "mitab_c_destroy_feature", Entries.destroy_feature) &&
                          Resolve(Library, "mitab_c_close", Entries.close);
    // A failed probe unloads the module again; only a module that passes every check stays loaded.
    if (!Complete)
    {
        if (Reason != nullptr)
            *Reason = LoaderError(Path); // "undefined symbol: ..." of the first one missing
        ::dlclose(Library);
        return LibraryEntryMissing;
    }
    // Looked up apart from the required set with its result ignored, so a module without it still
    // passes.
    Resolve(Library, "mitab_c_getlasterrormsg", Entries.getlasterrormsg);
    // Only exactly MITAB_ACCEPTED_VERSION passes; an older or newer module is refused, with both
    // versions given in words.
    if (const int Version = Entries.getlibversion(); Version != MITAB_ACCEPTED_VERSION)
    {
        if (Reason != nullptr)
            *Reason = "it is mitab " + MitabVersionText(Version) + ", not " +
                      MitabVersionText(MITAB_ACCEPTED_VERSION);
        ::dlclose(Library);
        return LibraryUnusable;
    }
    Out = Entries; // the library stays loaded for the life of the process
    return LibraryUsable;
}

std::int32_t ProbeMFALLibrary(const std::string& Path, TMFALLibrary& Out, std::string* Reason)
{
    Out = TMFALLibrary{};
    void* Library = OpenLibrary(Path, Reason);
    if (Library == nullptr)
        return LibraryNotLoaded;
    TMFALLibrary Entries;
    // Each entry is looked up under the symbol name that MFALOrdinalSymbol gives for its number.
    auto Ordinal = [Library](int Number, auto& Entry)
    { return Resolve(Library, MFALOrdinalSymbol(Number).c_str(), Entry); };
    const bool Complete = Ordinal(MFALOrdinalInitialise, Entries.Initialise) &&
                          Ordinal(MFALOrdinalParseCoordSys, Entries.ParseCoordSys) &&
                          Ordinal(MFALOrdinalSetCharset, Entries.SetCharset) &&
                          Ordinal(MFALOrdinalCreateTable, Entries.CreateTable) &&
                          Ordinal(MFALOrdinalInsertFeature, Entries.InsertFeature) &&
                          Ordinal(MFALOrdinalCloseTable, Entries.CloseTable);
    if (!Complete)
    {
        if (Reason != nullptr)
            *Reason = LoaderError(Path);
        ::dlclose(Library);
        return LibraryEntryMissing;
    }
    // Initialise runs during the probe, once per process and only after every entry point has
    // resolved; a 0 result unloads the library.
    if (Entries.Initialise(MFALInitialisationValue) == 0)
    {
        if (Reason != nullptr)
            *Reason = "it refuses to start (its initialisation returned 0)";
        ::dlclose(Library);
        return LibraryUnusable;
    }
    Out = Entries;
    return LibraryUsable;
}

std::int32_t LoadEFALLibrary(const std::string& Path, TEFALLibrary& Out)
{
    Out = TEFALLibrary{};
    // No Reason is asked for, because an EFAL load failure is reported only as the status
    // EFALNotLoaded.
    void* Library = OpenLibrary(Path, nullptr);
    if (Library == nullptr)
        return EFALNotLoaded;
    TEFALLibrary Entries;
    // Every name is checked before any is assigned, so a missing one unloads the library and
    // throws with its readable name while Out stays empty.
    for (const TEFALSymbol& Symbol : EFALSymbols)
        if (::dlsym(Library, Symbol.Symbol) == nullptr)
        {
            ::dlclose(Library);
            throw EGISWriterError(std::string("Cannot find the address for proc ") + Symbol.Name);
        }
    std::size_t Next = 0;
// Each expansion takes the next symbol in EFALSymbols; presence was already checked above, so the
// returned bool is not needed.
#define HEXMOOR_EFAL_RESOLVE(Name) Resolve(Library, EFALSymbols[Next++].Symbol, Entries.Name);
    HEXMOOR_EFAL_ENTRIES(HEXMOOR_EFAL_RESOLVE)
#undef HEXMOOR_EFAL_RESOLVE
    Out = Entries;
    return LibraryUsable;
}

void LoadMapInfoLibraries()
{
    // std::call_once runs the probes once even when several threads ask at the same time; later
    // callers wait for it to finish and then read the stored results.
    std::call_once(ProbeOnce,
                   []
                   {
                       TLoadedLibraries& Libraries = Loaded();
                       Libraries.MITAB =
                           ProbeAt(MitabModuleLocation(), "the MapInfo module", ProbeMitabLibrary,
                                   Libraries.Mitab, Libraries.MitabFailure);
                       Libraries.MFAL =
                           ProbeAt(MFALLibraryLocation(), "the MapInfo MFAL library",
                                   ProbeMFALLibrary, Libraries.Mfal, Libraries.MfalFailure);
                   });
}

std::int32_t MITABStatus()
{
    LoadMapInfoLibraries();
    return Loaded().MITAB;
}

std::int32_t MFALStatus()
{
    LoadMapInfoLibraries();
    return Loaded().MFAL;
}

std::string MITABFailure()
{
    LoadMapInfoLibraries();
    return Loaded().MitabFailure;
}

std::string MFALFailure()
{
    LoadMapInfoLibraries();
    return Loaded().MfalFailure;
}

std::string WriterLibraryFailure(TGISFormat Format)
{
    switch (Format)
    {
    case gfMITAB:
        return MITABFailure();
    case gfMFAL:
        return MFALFailure();
    case gfEFAL:
    case gfEFALx:
        // EFAL keeps no reason text, so a fixed message stands for every status other than usable.
        return EFALStatus() == LibraryUsable ? std::string()
                                             : "the MapInfo EFAL library is not loaded";
    default:
        return {};
    }
}

std::int32_t EFALStatus()
{
    // Locked because EFAL_Load may change the state from another thread.
    const std::lock_guard Lock(EFALMutex);
    return EFALState;
}

const TMitabLibrary& MitabLibrary()
{
    LoadMapInfoLibraries();
    return Loaded().Mitab;
}

const TMFALLibrary& MFALLibrary()
{
    LoadMapInfoLibraries();
    return Loaded().Mfal;
}

const TEFALLibrary& EFALLibrary()
{
    // Read without the lock: the entries are written only by EFAL_Load, which never reloads them
    // once they are usable.
    return EFALEntries;
}

void TGISWriter::EFAL_Load(const std::string& libpath)
{
    const std::lock_guard Lock(EFALMutex);
    if (EFALState == LibraryUsable)
        return; // handles stay as loaded: writers may be using them
    std::string Path = libpath;
    // A trailing slash is added only when it is missing; an empty libpath stays empty, so the bare
    // file name goes to dlopen's search.
    if (!Path.empty() && Path.back() != '/')
        Path += '/';
    EFALState = EFALNotLoaded; // stays so when the next line throws
    EFALState = LoadEFALLibrary(Path + EFALLibraryName, EFALEntries);
}

bool TGISWriter::MITAB_supported()
{
    return MITABStatus() == LibraryUsable;
}

bool TGISWriter::MFAL_supported()
{
    return MFALStatus() == LibraryUsable;
}

// Unlike the two checks above, this never loads anything; it stays false until an EFAL_Load call
// has succeeded.
bool TGISWriter::EFAL_supported()
{
    return EFALStatus() == LibraryUsable;
}
} // namespace hexmoor
