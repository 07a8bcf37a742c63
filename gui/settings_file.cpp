// SPDX-License-Identifier: MIT
// Reading and writing the window's INI file: section "main" only, other lines kept as they are, the
// file replaced atomically.
#include "settings_file.h"

#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
namespace
{
// Key names as they are written; reading matches them ignoring case, so "OutputFormat=" also
// counts.
constexpr std::string_view MainSection = "main";
constexpr std::string_view OutputFormatKey = "outputformat";
constexpr std::string_view RestrictionFormatKey = "restrictionformat";
constexpr std::string_view InputFolderKey = "inputfolder";
constexpr std::string_view OutputFolderKey = "outputfolder";
constexpr std::string_view CharsetKey = "charset";
constexpr std::string_view ReportKey = "report";
constexpr std::string_view PgHostKey = "pghost";
constexpr std::string_view PgPortKey = "pgport";
constexpr std::string_view PgDatabaseKey = "pgdatabase";
constexpr std::string_view PgUserKey = "pguser";
constexpr std::string_view PgSchemaKey = "pgschema";

// The keys whose values are texts taken as written, and where they are kept. A server's fields
// are written together once it has a database, empty ones too (an empty host is the local socket).
const struct
{
    std::string_view Key;
    // Member pointer into TStoredSettings, so one loop reads and writes every text key; Server
    // marks the fields that WriteSettingsFile keeps as they are while pgDatabase is empty.
    std::string TStoredSettings::*Value;
    bool Server;
} TextKeys[] = {
    {InputFolderKey, &TStoredSettings::inputFolder, false},
    {OutputFolderKey, &TStoredSettings::outputFolder, false},
    {PgHostKey, &TStoredSettings::pgHost, true},
    {PgPortKey, &TStoredSettings::pgPort, true},
    {PgDatabaseKey, &TStoredSettings::pgDatabase, true},
    {PgUserKey, &TStoredSettings::pgUser, true},
    {PgSchemaKey, &TStoredSettings::pgSchema, true},
};

// Drops spaces, tabs, CR and LF from both ends; a blank line gives an empty view.
std::string_view Trim(std::string_view Text)
{
    const auto isBlank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
    while (!Text.empty() && isBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && isBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

bool SameName(std::string_view A, std::string_view B)
{
    // The four-iterator std::equal also compares lengths, so "main" never matches "mainx"; only
    // ASCII A–Z are folded, so "Main" and "MAIN" both match "main".
    return std::equal(A.begin(), A.end(), B.begin(), B.end(),
                      [](char X, char Y)
                      {
                          const auto lower = [](char C)
                          { return (C >= 'A' && C <= 'Z') ? char(C - 'A' + 'a') : C; };
                          return lower(X) == lower(Y);
                      });
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string_view> SectionName(std::string_view Line)
{
    Line = Trim(Line);
    if (Line.size() < 2 || Line.front() != '[' || Line.back() != ']')
        return std::nullopt;
    // "  [ Main ] " gives "Main"; "[]" gives an empty name, which matches no key section.
    return Trim(Line.substr(1, Line.size() - 2));
}

// "key=value" gives key; comments and lines without "=" give nothing.
std::optional<std::string_view> KeyName(std::string_view Line)
{
    const std::string_view trimmed = Trim(Line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
        return std::nullopt;
    // The key is cut at the first "=", so "a=b=c" gives key "a", and ValueOf gives "b=c".
    const std::size_t equals = Line.find('=');
    if (equals == std::string_view::npos)
        return std::nullopt;
    return Trim(Line.substr(0, equals));
}

std::string_view ValueOf(std::string_view Line)
{
    // Only called on lines KeyName accepted, so a "=" is present and the value is the trimmed rest
    // after the first one.
    return Trim(Line.substr(Line.find('=') + 1));
}

// A whole decimal number with an optional sign; anything else counts as missing.
std::optional<int> WholeNumber(std::string_view Text)
{
    // std::from_chars takes a leading "-" but not "+", so a "+" is dropped here; "+-5" is refused
    // rather than read as -5. "12abc", an empty text and a value outside int all give nothing.
    if (!Text.empty() && Text.front() == '+')
    {
        Text.remove_prefix(1);
        if (!Text.empty() && Text.front() == '-')
            return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (error != std::errc() || end != Text.data() + Text.size())
        return std::nullopt;
    return value;
}

std::vector<std::string> ReadLines(const std::filesystem::path& File)
{
    std::vector<std::string> lines;
    // A missing or unreadable file leaves the stream failed, so the loop never runs and the result
    // is empty; binary mode keeps the CR of CRLF lines, which is stripped below.
    std::ifstream in(File, std::ios::binary);
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

[[noreturn]] void ThrowWriteError(const std::filesystem::path& File, int Error)
{
    throw std::runtime_error("Cannot write the settings file \"" + File.string() +
                             "\": " + std::strerror(Error));
}
} // namespace

// Falls back on Qt's GenericDataLocation, as described by the comment below.
std::filesystem::path DefaultSettingsFolder()
{
    // GenericDataLocation is $XDG_DATA_HOME, or ~/.local/share when that is unset.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return std::filesystem::path(dataHome.toStdString()) / "hexmoor";
}

void EnsureSettingsFolder(const std::filesystem::path& Folder)
{
    std::error_code error;
    // An existing folder returns at once; the error_code overloads report a failure through error
    // instead of throwing, and create_directories also makes missing parents.
    if (std::filesystem::is_directory(Folder, error))
        return;
    std::filesystem::create_directories(Folder, error);
    if (error)
        throw std::runtime_error("Cannot create the settings folder \"" + Folder.string() +
                                 "\": " + error.message());
}

TStoredSettings ReadSettingsFile(const std::filesystem::path& File)
{
    // Starts from the struct's defaults; each optional records that its key was met, so a later
    // duplicate is ignored.
    TStoredSettings settings;
    std::optional<int> outputFormat;
    std::optional<int> restrictionFormat;
    bool textSeen[std::size(TextKeys)] = {};
    std::optional<int> outputCharset;
    std::optional<int> report;
    bool inMain = false;
    bool mainSeen = false;
    for (const std::string& line : ReadLines(File))
    {
        if (const auto section = SectionName(line))
        {
            // Only the first section named "main" is read.
            inMain = !mainSeen && SameName(*section, MainSection);
            // mainSeen sticks, so in "[main] … [other] … [MAIN]" the third section is skipped like
            // any other.
            mainSeen = mainSeen || inMain;
            continue;
        }
        const auto key = KeyName(line);
        // Lines outside the first "main", comments and lines without "=" are skipped.
        if (!inMain || !key)
            continue;
        // A value that is no number still sets the optional, to the default, so a valid duplicate
        // further down is ignored too.
        if (SameName(*key, OutputFormatKey) && !outputFormat)
            outputFormat = WholeNumber(ValueOf(line)).value_or(settings.outputFormat);
        else if (SameName(*key, RestrictionFormatKey) && !restrictionFormat)
            restrictionFormat = WholeNumber(ValueOf(line)).value_or(settings.restrictionFormat);
        else if (SameName(*key, CharsetKey) && !outputCharset)
            outputCharset = WholeNumber(ValueOf(line)).value_or(settings.outputCharset);
        else if (SameName(*key, ReportKey) && !report)
            report = WholeNumber(ValueOf(line)).value_or(1);
        else
            for (std::size_t i = 0; i < std::size(TextKeys); ++i)
                if (SameName(*key, TextKeys[i].Key) && !textSeen[i])
                {
                    // An empty value is stored as empty and still counts as seen.
                    settings.*TextKeys[i].Value = std::string(ValueOf(line));
                    textSeen[i] = true;
                }
    }
    settings.outputFormat = outputFormat.value_or(settings.outputFormat);
    settings.restrictionFormat = restrictionFormat.value_or(settings.restrictionFormat);
    settings.outputCharset = outputCharset.value_or(settings.outputCharset);
    // Any non-zero number, negative ones too, turns the report on; a missing or unreadable value
    // gives on.
    settings.writeReport = report.value_or(1) != 0;
    return settings;
}

void WriteSettingsFile(const std::filesystem::path& File, const TStoredSettings& Settings)
{
    struct TEntry
    {
        std::string_view Key;
        std::string Value;
        // Written true before the scan means the existing line, if any, is left alone and no line
        // is added.
        bool Written = false; // also set for a key left as it was
    };
    // A text that cannot be written on one line keeps whatever the file holds, and so do an empty
    // folder and the fields of a server without a database.
    const auto keepsItsLine = [&Settings](const std::string& Text, bool Server)
    {
        // With pgDatabase empty all five server keys, pgdatabase among them, keep their lines; a
        // folder is kept only when it is itself empty.
        return Text.find_first_of("\r\n") != std::string::npos ||
               (Server ? Settings.pgDatabase.empty() : Text.empty());
    };
    // The numeric keys are always written.
    std::vector<TEntry> entries = {
        {OutputFormatKey, std::to_string(Settings.outputFormat)},
        {RestrictionFormatKey, std::to_string(Settings.restrictionFormat)},
        {CharsetKey, std::to_string(Settings.outputCharset)}};
    for (const auto& text : TextKeys)
    {
        const std::string& value = Settings.*text.Value;
        entries.push_back({text.Key, value, keepsItsLine(value, text.Server)});
        // The report key keeps its place after the folders.
        if (text.Key == OutputFolderKey)
            entries.push_back({ReportKey, Settings.writeReport ? "1" : "0"});
    }
    const auto entryLine = [](const TEntry& E) { return std::string(E.Key) + "=" + E.Value; };

    // Keep the existing lines; replace the keys in the first "main" section, add missing keys at
    // the end of that section, and add the section when there is none.
    std::vector<std::string> lines = ReadLines(File);
    // Index just past the last non-blank line of the first "main" section, or past its header; new
    // keys are inserted there. Unset means the file has no "main" section.
    std::optional<std::size_t> mainEnd;
    bool inMain = false;
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        if (const auto section = SectionName(lines[i]))
        {
            // Scanning stops at the section after "main", so later lines are never touched.
            if (inMain)
                break;
            inMain = !mainEnd && SameName(*section, MainSection);
            if (inMain)
                mainEnd = i + 1;
            continue;
        }
        if (!inMain)
            continue;
        // Trailing blank lines do not move mainEnd, so added keys go before the gap that separates
        // the next section.
        if (!Trim(lines[i]).empty())
            mainEnd = i + 1;
        // Only the first line of a key is replaced; a repeated key further down keeps its old
        // value.
        if (const auto key = KeyName(lines[i]))
            for (TEntry& entry : entries)
                if (!entry.Written && SameName(*key, entry.Key))
                {
                    lines[i] = entryLine(entry);
                    entry.Written = true;
                }
    }
    if (!mainEnd)
    {
        // A blank line separates the new section from earlier content.
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(MainSection) + "]");
        mainEnd = lines.size();
    }
    // The post-increment keeps added keys in entries order: missing "charset" and "report" come
    // out as "charset=…" then "report=…".
    for (const TEntry& entry : entries)
        if (!entry.Written)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>((*mainEnd)++),
                         entryLine(entry));

    // Every line, the last too, ends in LF, so a CRLF file is rewritten with LF endings.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";

    // The temporary file sits beside File, so the rename below stays within one folder and
    // replaces File in one step.
    std::filesystem::path temporary = File;
    temporary += ".new";
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    if (out == nullptr)
        ThrowWriteError(File, errno);
    int error = 0;
    // A short write with errno left at 0 is still reported, as EIO.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
        error = errno != 0 ? errno : EIO;
    // A close failure only counts when the write succeeded, so the first error is the one
    // reported.
    if (std::fclose(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && std::rename(temporary.c_str(), File.c_str()) != 0)
        error = errno;
    if (error != 0)
    {
        // On any failure the temporary file is removed and File stays as it was.
        std::remove(temporary.c_str());
        ThrowWriteError(File, error);
    }
}

int ClampItemIndex(int Index, int ItemCount)
{
    // With 3 items, 7 gives 2 and -5 gives -1; with 0 items every index gives -1.
    return std::clamp(Index, -1, ItemCount - 1);
}
} // namespace hexmoor
