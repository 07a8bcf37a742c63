// SPDX-License-Identifier: MIT
// A layer as GDAL reads it, for tests that compare what two formats hold: ogr2ogr copies the
// layer into CSV (geometry as WKT first), which is split into a header and rows.
#pragma once

#include "giswriter/reopen_helpers.h"
#include "test_support/temp_folder.h"

#include <charconv>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace hexmoor::testing
{
struct TLayerTable
{
    std::vector<std::string> Header;
    std::vector<std::vector<std::string>> Rows;
};

// Splits RFC 4180 CSV text (quoted fields with doubled quotes, no line break inside a field).
inline std::vector<std::vector<std::string>> ParseCsv(const std::string& Text)
{
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < Text.size(); ++i)
    {
        const char c = Text[i];
        if (quoted)
        {
            if (c == '"' && i + 1 < Text.size() && Text[i + 1] == '"')
                field += Text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        }
        else if (c == '"')
            quoted = true;
        else if (c == ',')
            row.push_back(std::exchange(field, {}));
        else if (c == '\n')
        {
            row.push_back(std::exchange(field, {}));
            rows.push_back(std::exchange(row, {}));
        }
        else if (c != '\r')
            field += c;
    }
    return rows;
}

// The layer Layer of Path (its only layer when Layer is empty), copied by ogr2ogr into a CSV
// file in Work.
inline TLayerTable ReadLayer(const std::string& Path, const test_support::TTempFolder& Work,
                             const std::string& Layer = {})
{
    const std::string csv = Work / (std::filesystem::path(Path).filename().string() + ".csv");
    std::filesystem::remove(csv);
    const CommandResult result = RunCommand("ogr2ogr -f CSV " + Quoted(csv) + " " + Quoted(Path) +
                                            (Layer.empty() ? "" : " " + Quoted(Layer)) +
                                            " -lco GEOMETRY=AS_WKT");
    EXPECT_EQ(result.Status, 0) << result.Output;
    auto rows = ParseCsv(ReadBytes(csv));
    TLayerTable table;
    if (!rows.empty())
    {
        table.Header = rows.front();
        table.Rows.assign(rows.begin() + 1, rows.end());
    }
    return table;
}

// A value as its meaning: numbers compare as numbers (7 = 7.0), logicals as 0 or 1.
inline std::string Meaning(std::string Value)
{
    if (Value == "T" || Value == "F")
        Value = Value == "T" ? "1" : "0";
    double number = 0;
    const auto [end, error] = std::from_chars(Value.data(), Value.data() + Value.size(), number);
    if (!Value.empty() && error == std::errc() && end == Value.data() + Value.size())
        return std::to_string(number);
    return Value;
}
} // namespace hexmoor::testing
