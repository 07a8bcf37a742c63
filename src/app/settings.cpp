// SPDX-License-Identifier: MIT
// The tables of character sets, restriction formats and average speed choices, and their look-ups
// by command-line name (letter case ignored).
#include "app/settings.h"

#include "outputs/pg_routing.h"
#include "support/command_names.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace hexmoor
{
namespace
{
// Windows-1252 is what MapInfo and dBase readers in Britain expect and holds every character of
// English names; UTF-8 holds every name (Welsh w and y with circumflex too).
constexpr std::array<TOutputCharsetInfo, 2> Charsets{{
    {TOutputCharset::Windows1252, "windows-1252", "Windows-1252", 1252},
    {TOutputCharset::UTF8, "utf-8", "UTF-8", 65001},
}};
// Checked at compile time: each row sits at the index of its enumerator's ordinal, so the Info
// look-ups can index the table directly. A row out of order stops the build.
static_assert(std::all_of(Charsets.begin(), Charsets.end(),
                          [](const TOutputCharsetInfo& Row)
                          { return &Row - Charsets.data() == static_cast<long>(Row.Charset); }),
              "one row per character set, in ordinal order");
constexpr std::array<TRestrictionFormatInfo, 2> RestrictionFormatRows{{
    {TRestrictionFormat::Metric, "metric", "meter & tonnes (float)"},
    {TRestrictionFormat::Byte, "byte", "dm & ½ tonnes (0-255 range)"},
}};
// The same ordinal check as for the character sets.
static_assert(std::all_of(RestrictionFormatRows.begin(), RestrictionFormatRows.end(),
                          [](const TRestrictionFormatInfo& Row) {
                              return &Row - RestrictionFormatRows.data() ==
                                     static_cast<long>(Row.Format);
                          }),
              "one row per restriction format, in ordinal order");
constexpr std::array<TAverageSpeedsInfo, 3> AverageSpeedRows{{
    {TAverageSpeeds::Skip, "skip", "Skip"},
    {TAverageSpeeds::Average, "average", "Average of directions"},
    {TAverageSpeeds::Both, "both", "Both directions"},
}};
// The same ordinal check, for the average speed choices.
static_assert(std::all_of(AverageSpeedRows.begin(), AverageSpeedRows.end(),
                          [](const TAverageSpeedsInfo& Row) {
                              return &Row - AverageSpeedRows.data() ==
                                     static_cast<long>(Row.Choice);
                          }),
              "one row per average speed choice, in ordinal order");

} // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const TOutputCharsetInfo> OutputCharsets()
{
    return Charsets;
}

const TOutputCharsetInfo& OutputCharsetInfo(TOutputCharset Charset)
{
    // at() throws std::out_of_range for an ordinal past the table, for example a number read from
    // a settings file and cast to the enum, instead of reading beyond it.
    return Charsets.at(static_cast<std::size_t>(Charset));
}

std::optional<TOutputCharset> OutputCharsetByName(std::string_view Name)
{
    // The member pointer tells the shared command-name search which field of the matching row to
    // return.
    return ByCommandName(OutputCharsets(), &TOutputCharsetInfo::Charset, Name);
}

std::span<const TRestrictionFormatInfo> RestrictionFormats()
{
    return RestrictionFormatRows;
}

const TRestrictionFormatInfo& RestrictionFormatInfo(TRestrictionFormat Format)
{
    return RestrictionFormatRows.at(static_cast<std::size_t>(Format));
}

std::optional<TRestrictionFormat> RestrictionFormatByName(std::string_view Name)
{
    return ByCommandName(RestrictionFormats(), &TRestrictionFormatInfo::Format, Name);
}

std::span<const TAverageSpeedsInfo> AverageSpeedChoices()
{
    return AverageSpeedRows;
}

const TAverageSpeedsInfo& AverageSpeedsInfo(TAverageSpeeds Choice)
{
    return AverageSpeedRows.at(static_cast<std::size_t>(Choice));
}

std::optional<TAverageSpeeds> AverageSpeedsByName(std::string_view Name)
{
    return ByCommandName(AverageSpeedChoices(), &TAverageSpeedsInfo::Choice, Name);
}
// Forwards to the pgRouting output's own check, so front ends refuse a name by the same rule the
// output applies, without including that header.
void CheckPgSchemaName(std::string_view Name)
{
    CheckSchemaName(Name);
}

// As for the schema, the connection string is checked by the same code that the pgRouting output
// uses.
void CheckPgConnInfo(const std::string& ConnInfo)
{
    CheckConnectionString(ConnInfo);
}
} // namespace hexmoor
