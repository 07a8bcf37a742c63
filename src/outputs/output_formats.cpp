// SPDX-License-Identifier: MIT
// The rows of the output format table, and their look-ups by format and by command-line name.
#include "outputs/output_formats.h"

#include "network/network_layer.h"
#include "outputs/file_layer_output.h"
#include "outputs/geopackage_output.h"
#include "outputs/osm_output.h"
#include "outputs/pg_routing.h"
#include "support/command_names.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace hexmoor
{
namespace
{
template <typename TOutput>
std::unique_ptr<TNetworkOutput> Create(const TLayerFormatInfo& Format,
                                       const TOutputOptions& Options, LogSink& Log,
                                       const TCancelToken* Cancel)
{
    return std::make_unique<TOutput>(Format, Options, Log, Cancel);
}

// The files of the layer, in the order in which a warning names those left by an earlier run.
constexpr std::string_view MifFiles[] = {".mif", ".mid"};
constexpr std::string_view ShpFiles[] = {".shp", ".shx", ".dbf", ".prj", ".cpg"};
constexpr std::string_view TabFiles[] = {".tab", ".dat", ".map", ".id"};
constexpr std::string_view Gml2Files[] = {".xml", ".xsd", ".gfs"};
constexpr std::string_view GpkgFiles[] = {".gpkg"};
constexpr std::string_view OsmFiles[] = {".osm.pbf"};
constexpr std::string_view OsmXmlFiles[] = {".osm"};

// TAB is written by the MapInfo back-end when one is present; otherwise the writer factory
// hands out a MIF writer, and the run reports its fallback, MIF, as the format written.
constexpr std::array<TLayerFormatInfo, 8> Formats{{
    {TLayerFormat::MIF, "mif", "MIF", Create<TFileLayerOutput>, gfMIF, MifFiles, std::nullopt,
     false, true, false, nullptr, TUtf8Text::OnRequest},
    {TLayerFormat::SHP, "shp", "SHP", Create<TFileLayerOutput>, gfSHP, ShpFiles, std::nullopt, true,
     true, false, nullptr, TUtf8Text::OnRequest},
    {TLayerFormat::TAB, "tab", "TAB", Create<TFileLayerOutput>, gfMITAB, TabFiles,
     TLayerFormat::MIF, false, true, false, CheckTableCharset, TUtf8Text::WithModule},
    {TLayerFormat::GML2, "gml2", "GML2", Create<TFileLayerOutput>, gfGML2, Gml2Files, std::nullopt,
     false, true, false, nullptr, TUtf8Text::Always},
    {TLayerFormat::GPKG, "gpkg", "GPKG", Create<TGeoPackageOutput>, gfGPKG, GpkgFiles, std::nullopt,
     false, true, false, nullptr, TUtf8Text::Always},
    // The OSM outputs write their files themselves (libosmium): the writer format is unused.
    {TLayerFormat::Osm, "osm", "OSM", Create<TOsmOutput>, gfMIF, OsmFiles, std::nullopt, false,
     true, false, nullptr, TUtf8Text::Always},
    {TLayerFormat::OsmXml, "osm-xml", "OSM-XML", Create<TOsmOutput>, gfMIF, OsmXmlFiles,
     std::nullopt, false, true, false, nullptr, TUtf8Text::Always},
    // The writer format is unused: the output makes its own writer, which loads the database.
    {TLayerFormat::PgRouting,
     "pgrouting",
     "pgRouting",
     Create<TPgRoutingOutput>,
     gfMIF,
     {},
     std::nullopt,
     false,
     true,
     true,
     nullptr,
     TUtf8Text::Always},
}};
// The window numbers its buttons from 0 in this order, so the formats it offers come first.
static_assert(std::all_of(Formats.begin(), Formats.end(),
                          [](const TLayerFormatInfo& Row)
                          { return &Row - Formats.data() == static_cast<long>(Row.Format); }),
              "one row per format, in ordinal order");
static_assert(std::is_partitioned(Formats.begin(), Formats.end(),
                                  [](const TLayerFormatInfo& Row) { return Row.InWindow; }),
              "the formats the window offers before the others");
static_assert(std::all_of(Formats.begin(), Formats.end(),
                          [](const TLayerFormatInfo& Row)
                          { return Row.DatabaseOutput != !Row.Extensions.empty(); }),
              "a file format names its files, a database writes none");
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
    return ByCommandName(LayerFormats(), &TLayerFormatInfo::Format, Name);
}

std::vector<std::string> LayerFileNames(const TLayerFormatInfo& Format)
{
    std::vector<std::string> Names;
    for (const std::string_view Extension : Format.Extensions)
        Names.push_back(std::string(NetworkLayerName) + std::string(Extension));
    return Names;
}

std::unique_ptr<TNetworkOutput> CreateNetworkOutput(TLayerFormat Format,
                                                    const TOutputOptions& Options, LogSink& Log,
                                                    const TCancelToken* Cancel)
{
    const TLayerFormatInfo& Row = LayerFormatInfo(Format);
    return Row.Create(Row, Options, Log, Cancel);
}
} // namespace hexmoor
