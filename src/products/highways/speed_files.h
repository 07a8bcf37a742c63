// SPDX-License-Identifier: MIT
// The two optional speed files of the Highways product's folder, read into the network's speed
// tables: average speeds per time band and direction ("Highways_AverageSpeed_GB.csv", km/h in the
// file, mph in the layer) and speed limits in mph, either as the CSV "Highways_SpeedLimits_GB.csv"
// (passed through unchanged) or as delivered, a shapefile whose attribute table has the fields
// Os_link_id and Speed. Errors name the file and the line or record.
#pragma once

#include "network/network_options.h"
#include "network/speed_tables.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
inline constexpr const char* AverageSpeedFileName = "Highways_AverageSpeed_GB.csv";
inline constexpr const char* SpeedLimitFileName = "Highways_SpeedLimits_GB.csv";
// The fields of the speed limit shapefile: the road link's TOID with its "osgb" prefix, the limit.
inline constexpr const char* SpeedLimitIdField = "Os_link_id";
inline constexpr const char* SpeedLimitSpeedField = "Speed";

// True when the dBase table at Path (a shapefile's .dbf) has both fields of the speed limit
// shapefile (letter case ignored). Throws when Path is not a readable dBase table.
bool HoldsSpeedLimits(const std::string& Path);

// Splits a comma list the way the speed files are read: items are separated by commas and by
// runs of blanks or control characters outside double quotes; a quoted item may hold commas and
// blanks ("" inside stands for one quote); a comma at the very end adds an empty item.
std::vector<std::string> SplitCommaList(std::string_view Text);
// The same into Items, whose strings are reused from line to line.
void SplitCommaList(std::string_view Text, std::vector<std::string>& Items);
// Joins items with commas, quoting an item that holds a character up to code 32, a comma or a
// double quote (quotes inside doubled); an empty item is written as nothing.
std::string JoinCommaList(const std::vector<std::string>& Items);

// Turns the speed columns of one data line (the fourth column first, then the speeds in km/h)
// into the text appended to a value line: "," + one mph value per field, each "%4.1f"-style
// (one decimal, blank-padded to width 4). Average of directions: one value per pair, the mean of
// two non-zero speeds or the larger one. Both directions: the fourth column unchanged, then every
// speed, as a comma list. Throws EConvertError for a speed that is not a decimal number ("." as
// separator) and, in average mode, when the last speed has no partner.
std::string ParseSpeedLine(std::string_view Text, bool AverageOfDirections);
// The same for a line already split into Items (which both-directions mode reformats in
// place); the text is appended to Out.
void AppendSpeedText(std::vector<std::string>& Items, bool AverageOfDirections, std::string& Out);

// Field names of the average speeds. Average: six fixed names (short ones for a shapefile).
// Both: the items of Header; for a shapefile the first header item cut to ten characters
// followed by the twelve fixed short names, so that every value of a line has its field.
std::vector<std::string> SpeedFieldNames(TAverageSpeeds Mode, std::string_view Header,
                                         bool IsShapefile);

// The row reads (the ...Rows calls) may run on the tables' own thread
// (TSpeedTables::ReadInBackground); they stop with ERunCancelled at the next line or record once
// the tables ask them to (TSpeedTables::ThrowIfStopped).
//
// Reads the average speed file at Path in Mode (Average or Both) into
// Tables, fixing the field names for the layer (IsShapefile: output format SHP):
// ReadAverageSpeedHeader, then ReadAverageSpeedRows.
void ReadAverageSpeeds(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode,
                       bool IsShapefile);
// The header alone: the declaration of the average speeds (field names, the header without its
// first three columns).
void ReadAverageSpeedHeader(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode,
                            bool IsShapefile);
// The data lines, after ReadAverageSpeedHeader with the same Mode.
void ReadAverageSpeedRows(TSpeedTables& Tables, const std::string& Path, TAverageSpeeds Mode);
// Reads the speed limit CSV: identifier, then the rest of the line as the value.
// ReadSpeedLimitRows, then TSpeedTables::DeclareSpeedLimits.
void ReadSpeedLimits(TSpeedTables& Tables, const std::string& Path);
void ReadSpeedLimitRows(TSpeedTables& Tables, const std::string& Path);
// Reads the speed limits from the attribute table (.dbf) of the speed limit shapefile: the key
// is Os_link_id without its four-character prefix, the value Speed, a whole number of miles per
// hour from 0 to 32767 (the range of the layer's SpeedLimit field) written without decimals; an
// empty (null) Speed counts as 0. A duplicate key or any other Speed throws, naming the file and
// the record. ReadSpeedLimitTableRows, then TSpeedTables::DeclareSpeedLimits.
void ReadSpeedLimitTable(TSpeedTables& Tables, const std::string& Path);
void ReadSpeedLimitTableRows(TSpeedTables& Tables, const std::string& Path);
} // namespace hexmoor
