// SPDX-License-Identifier: MIT
// Files written through a page cache of the module's own (buffered_vsi_files.cpp): GDAL opens
// "<BufferedPath(real path)>" and its MapInfo driver derives the .map, .dat and .id from it, so all
// four files of a table go through the cache.
#pragma once

#include <string>
#include <string_view>

namespace mitab_gdal
{
// Pages of 64 KiB each file may keep unless HEXMOOR_TEST_MITAB_CACHE_PAGES says otherwise (read
// at every open; 0 there: tables are written straight to their files, without the cache).
inline constexpr const char* CachePagesTestVariable = "HEXMOOR_TEST_MITAB_CACHE_PAGES";

// RealPath as GDAL opens it through the cache; the handler is installed on first use. Paths that
// already name a GDAL virtual file system ("/vsimem/...") and a cache set to 0 pages come back
// unchanged.
std::string BufferedPath(std::string_view RealPath);

// Text (a GDAL message) with the cache's prefix removed from the paths in it.
std::string WithoutBufferPrefix(std::string_view Text);

// The first read or write of a cached file that failed on this thread since the last
// ResetFileFailure: the system's error and "<real path>: <reason>". The driver ignores some
// failures (that of closing a file among them), so the module asks here after each call.
struct TFileFailure
{
    int SystemError = 0;
    std::string Message; // empty: nothing failed
};
void ResetFileFailure();
const TFileFailure& FileFailure();
} // namespace mitab_gdal
