// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace hexmoor
{
namespace
{
// TAB is written by the MapInfo back-end when one is present; otherwise the writer factory
// hands out a MIF writer, and the run reports MIF as the format written.
// pgRouting has no file writer: its layer is loaded into the database by pg_routing.cpp.
constexpr std::array<TLayerFormatInfo, 5> Formats{{
    {TLayerFormat::MIF, "mif", "MIF", gfMIF, false, false},
    {TLayerFormat::SHP, "shp", "SHP", gfSHP, true, false},
    {TLayerFormat::TAB, "tab", "TAB", gfMITAB, false, false},
    {TLayerFormat::GML2, "gml2", "GML2", gfGML2, false, false},
    {TLayerFormat::PgRouting, "pgrouting", "pgRouting", gfPgRouting, false, true},
}};
// The window numbers its buttons from 0 in this order, so the file formats come first, with no
// gap, and a database format after them.
static_assert(std::is_sorted(Formats.begin(), Formats.end(),
                             [](const TLayerFormatInfo& A, const TLayerFormatInfo& B)
                             { return A.Format < B.Format; }),
              "one row per format, in ordinal order");
static_assert(std::all_of(Formats.begin(), Formats.end(),
                          [](const TLayerFormatInfo& Row) {
                              return Row.DatabaseOutput ||
                                     &Row - Formats.data() == static_cast<long>(Row.Format);
                          }),
              "the file formats are numbered without a gap");

char Lower(char C)
{
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}
} // namespace

std::span<const TLayerFormatInfo> LayerFormats()
{
    return Formats;
}

const TLayerFormatInfo& LayerFormatInfo(TLayerFormat Format)
{
    for (const TLayerFormatInfo& Row : Formats)
        if (Row.Format == Format)
            return Row;
    throw std::out_of_range("no layer format has the ordinal " +
                            std::to_string(static_cast<int>(Format)));
}

bool IsLayerFormat(TLayerFormat Format)
{
    return std::any_of(Formats.begin(), Formats.end(),
                       [Format](const TLayerFormatInfo& Row) { return Row.Format == Format; });
}

std::optional<TLayerFormat> LayerFormatByName(std::string_view Name)
{
    for (const TLayerFormatInfo& Row : Formats)
        if (std::equal(Name.begin(), Name.end(), Row.CommandName.begin(), Row.CommandName.end(),
                       [](char A, char B) { return Lower(A) == B; }))
            return Row.Format;
    return std::nullopt;
}

std::optional<TLayerFormat> LayerFormatOfWriter(TGISFormat WriterFormat)
{
    for (const TLayerFormatInfo& Row : Formats)
        if (Row.WriterFormat == WriterFormat)
            return Row.Format;
    return std::nullopt;
}
} // namespace hexmoor
