// SPDX-License-Identifier: MIT
// The outside MapInfo libraries behind the TAB writers, loaded at run time and optional:
//   mitab  the mitab C API module ("libhexmoor_mitab.so", GDAL's MapInfo driver underneath),
//          probed once on first use; status MITABStatus()
//   MFAL   "libmimfal1500_64.so", probed once on first use; status MFALStatus()
//   EFAL   "libefal.so", loaded only by TGISWriter::EFAL_Load; status EFALStatus()
// Status 0 means usable; the factory returns a MIF/MID writer for any other status, and
// MITABFailure()/MFALFailure() say why in words.
#pragma once

#include "giswriter/efal_api.h"
#include "giswriter/kelvo_giswriter.h"
#include "giswriter/mfal_api.h"
#include "giswriter/mitab_api.h"

#include <cstdint>
#include <string>

namespace hexmoor
{
inline constexpr std::int32_t LibraryUsable = 0;
inline constexpr std::int32_t LibraryNotLoaded = -2;    // the file cannot be loaded
inline constexpr std::int32_t LibraryEntryMissing = -3; // an entry point is missing
inline constexpr std::int32_t LibraryUnusable = -4;     // present, but refuses to work here
// EFAL only: before EFAL_Load, and when EFAL_Load could not load the file.
inline constexpr std::int32_t EFALNotRequested = 1;
inline constexpr std::int32_t EFALNotLoaded = 2;

// Where the loaders look, the first existing place winning:
//   mitab: $HEXMOOR_MITAB_MODULE when set (only there; empty = no module), else
//          libhexmoor_mitab.so beside the executable, in <executable>/../lib/hexmoor, in the
//          build tree, and last by the standard search path.
//   MFAL:  $HEXMOOR_MFAL_LIBRARY when set (only there), else libmimfal1500_64.so by the
//          standard search path.
//   EFAL:  libefal.so in the folder given to EFAL_Load.
inline constexpr const char* MitabModuleName = "libhexmoor_mitab.so";
inline constexpr const char* MFALLibraryName = "libmimfal1500_64.so";
inline constexpr const char* EFALLibraryName = "libefal.so";

struct TMitabLibrary
{
    mitab_c_getlibversion_t getlibversion = nullptr;
    mitab_c_getlasterrormsg_t getlasterrormsg = nullptr; // optional
    mitab_c_create_t create = nullptr;
    mitab_c_set_charset_t set_charset = nullptr;
    mitab_c_add_field_t add_field = nullptr;
    mitab_c_create_feature_t create_feature = nullptr;
    mitab_c_set_field_t set_field = nullptr;
    mitab_c_set_pen_t set_pen = nullptr;
    mitab_c_set_brush_t set_brush = nullptr;
    mitab_c_set_symbol_t set_symbol = nullptr;
    mitab_c_set_points_t set_points = nullptr;
    mitab_c_write_feature_t write_feature = nullptr;
    mitab_c_destroy_feature_t destroy_feature = nullptr;
    mitab_c_close_t close = nullptr;

    // The library's last error text, or empty text.
    std::string LastError() const;
};

// Probes the mitab module at Path: loads it (-2; a path that is not a regular file, such as a FIFO
// that would block the loader, is refused unopened), resolves every entry point (-3) and asks for
// the version (-4 unless 1.7.0). On 0 Out holds the entry points; the module stays loaded for the
// life of the process. Otherwise Reason (when given) gets why, without the path: the loader's own
// text ("cannot open shared object file: No such file or directory", "invalid ELF header",
// "undefined symbol: mitab_c_create"), or the version found.
std::int32_t ProbeMitabLibrary(const std::string& Path, TMitabLibrary& Out,
                               std::string* Reason = nullptr);
// Probes MFAL at Path: loads it (-2), resolves the entry points (-3) and initialises it through
// ordinal 133 (-4 when that returns 0). Reason as for mitab.
std::int32_t ProbeMFALLibrary(const std::string& Path, TMFALLibrary& Out,
                              std::string* Reason = nullptr);
// Loads EFAL at Path (2 on failure) and resolves its entry points; a missing one raises
// "Cannot find the address for proc " plus its name.
std::int32_t LoadEFALLibrary(const std::string& Path, TEFALLibrary& Out);

// Probes mitab and MFAL once per process (later calls return at once). The factory calls it on
// first use; a front end may call it at start-up to pay the loading time there.
void LoadMapInfoLibraries();

// Statuses; the first two probe on first call.
std::int32_t MITABStatus();
std::int32_t MFALStatus();
std::int32_t EFALStatus();
// Why the library cannot be used, "" when it can: the path tried (every place looked at when the
// module was found in none of them) and the loader's reason, for example
//   the MapInfo module "/opt/x.so" (HEXMOOR_MITAB_MODULE) cannot be loaded: invalid ELF header
std::string MITABFailure();
std::string MFALFailure();
// Why GetGISObject(Format) gives a MIF/MID writer instead: the failure of Format's library, "" for
// a format that needs none or whose library is usable.
std::string WriterLibraryFailure(TGISFormat Format);
// Entry points of a library whose status is 0.
const TMitabLibrary& MitabLibrary();
const TMFALLibrary& MFALLibrary();
const TEFALLibrary& EFALLibrary();
} // namespace hexmoor
