// SPDX-License-Identifier: MIT
// The check for a newer version: the version file on the maker's web site, fetched over HTTP, and
// its comparison with the program's version.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Base name of the version file on the maker's web site (and of the settings and help files).
inline constexpr std::string_view ProgramIdentifier = "hexmoor";

// Outcome of one update check.
enum TVersionCheckResult : std::uint8_t
{
    vcNoUpdate = 0,
    vcUpdateAvailable = 1,
    vcUndetermined = 2
};
static_assert(vcUndetermined == 2);

// The web host that serves "/versions/<identifier>.txt" and "/download.php": the environment
// variable HEXMOOR_UPDATE_HOST when set and not empty, else the host chosen at build time
// (CMake cache variable HEXMOOR_UPDATE_HOST). May carry a port ("host:8080").
std::string UpdateHost();

// "http://" + host + "/versions/" + Identifier + ".txt".
std::string VersionFileUrl(std::string_view Identifier);

// "http://" + host + "/download.php", opened in the browser when an update is available.
std::string DownloadPageUrl();

// One HTTP GET of the version file. Returns the body exactly as received, or the empty text when
// anything fails (connection, name resolution, a status other than 2xx, time-out, read error) or
// when *Cancel becomes true meanwhile. Never throws; blocks for at most TimeoutSeconds.
std::string FetchVersionText(std::string_view Identifier, long TimeoutSeconds = 10,
                             const std::atomic<bool>* Cancel = nullptr);

// Splits Text the way a comma list is read: items are separated by a comma or by runs of white
// space and control characters (bytes 0x00 to 0x20); an item in double quotes may hold commas and
// blanks, a doubled quote inside it stands for one; blanks around a comma are skipped; two commas
// in a row hold an empty item, and a comma at the very end adds one.
std::vector<std::string> SplitCommaText(std::string_view Text);

// Compares the version file's content with Version: undetermined when Response is empty or holds
// no item; with exactly one item the whole Response (line break included) must equal Version;
// with more items the first one must. Equal means no update.
TVersionCheckResult CompareVersion(std::string_view Response, std::string_view Version);
} // namespace hexmoor
