// SPDX-License-Identifier: MIT
#include "app/settings.h"

#include <algorithm>
#include <array>

namespace hexmoor
{
namespace
{
// TAB is written by the MapInfo back-end when one is present; otherwise the writer factory
// hands out a MIF writer, and the run reports MIF as the format written.
constexpr std::array<TLayerFormatInfo, 5> Formats{{
    {TLayerFormat::MIF, "mif", "MIF", gfMIF, false},
    {TLayerFormat::SHP, "shp", "SHP", gfSHP, true},
    {TLayerFormat::TAB, "tab", "TAB", gfMITAB, false},
    {TLayerFormat::GML2, "gml2", "GML2", gfGML2, false},
    {TLayerFormat::GPKG, "gpkg", "GPKG", gfGPKG, false},
}};
static_assert(std::all_of(Formats.begin(), Formats.end(),
                          [](const TLayerFormatInfo& Row)
                          { return &Row - Formats.data() == static_cast<long>(Row.Format); }),
              "one row per format, in ordinal order");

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
    return Formats.at(static_cast<std::size_t>(Format));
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
