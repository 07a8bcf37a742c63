// SPDX-License-Identifier: MIT
// The window's choices kept between program starts, in an INI file in the user's settings folder.
#pragma once

#include <filesystem>
#include <string>

namespace hexmoor
{
// What is kept between program starts: three choices as item indexes (-1: no item selected) and
// the last folders chosen (UTF-8; empty: none).
struct TStoredSettings
{
    int outputFormat = 2;      // "outputformat": TAB
    int restrictionFormat = 1; // "restrictionformat": decimetres and half tonnes
    int outputCharset = 0;     // "charset": Windows-1252
    std::string inputFolder;   // "inputfolder"
    std::string outputFolder;  // "outputfolder"
    bool writeReport = true;   // "report": 1 writes report.html beside the layer, 0 not
    // The PostgreSQL server of the pgRouting format, as last filled in (empty: none). The
    // password is never kept.
    std::string pgHost{};     // "pghost"
    std::string pgPort{};     // "pgport"
    std::string pgDatabase{}; // "pgdatabase"
    std::string pgUser{};     // "pguser"
    std::string pgSchema{};   // "pgschema"
};

// Name of the settings file inside the settings folder.
inline constexpr const char* SettingsFileName = "hexmoor.ini";

// The per-user, non-roaming settings folder: $XDG_DATA_HOME/hexmoor, by default
// ~/.local/share/hexmoor.
std::filesystem::path DefaultSettingsFolder();

// Creates Folder (and any missing parent) when it does not exist. Throws std::runtime_error with
// a message naming the folder when that fails.
void EnsureSettingsFolder(const std::filesystem::path& Folder);

// Reads section "main" of the INI file File. A missing or unreadable file, a missing key, or a
// format value that is not a whole decimal number gives that key's default. Values are not
// clamped here; folders are taken as written (blanks around them dropped); "report" is on unless
// it is the number 0.
// Section and key names are matched ignoring case, the first occurrence counts.
TStoredSettings ReadSettingsFile(const std::filesystem::path& File);

// Writes "outputformat", "restrictionformat", "charset", "inputfolder", "outputfolder", "report"
// and the "pg..." keys into section "main" of File, keeping every other line of an existing file,
// creating the file otherwise. An empty folder, the server's fields when it has no database, and a
// text that holds a line break leave their keys as they were. The
// file is replaced atomically. Throws std::runtime_error with a message naming the file when it
// cannot be written.
void WriteSettingsFile(const std::filesystem::path& File, const TStoredSettings& Settings);

// Brings a stored item index into the range of a choice with ItemCount items: at most the last
// index, at least -1 (no item selected).
int ClampItemIndex(int Index, int ItemCount);
} // namespace hexmoor
