// SPDX-License-Identifier: MIT
// The NGD wing as the product table sees it: the product's name, how a folder shows it, its reader
// over a folder, the options its tables cannot fill and the file of its own a run writes. Nothing
// outside the wing includes any other of its headers.
#pragma once

#include "network/product_folder.h"
#include "network/product_input.h"

#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
class TProductReader;

inline constexpr std::string_view NgdProductName = "OS NGD Transport";
// What of a folder shows the product, for messages.
inline constexpr std::string_view NgdFilesHint = "tables (trn_*.gpkg, trn_*.csv)";

// The name of the file beside "turns.txt" that joins the layer's records to the product's rows:
// a header line "TOID,osid", then one line per link written.
inline constexpr std::string_view NgdIdentifierFileName = "identifiers.csv";

// True when Folder holds a table of the product ("trn_*.gpkg" or "trn_*.csv", letter case
// ignored) directly inside it.
bool HoldsNgdTables(const std::string& Folder);

// The reader of the product in Input.InputFolder (its change folders when
// Input.Options.changeFolders); it writes NgdIdentifierFileName into Input.Options.outputFolder.
// Throws EInputFileError naming the folder when it holds no road link table.
std::unique_ptr<TProductReader> CreateNgdReader(const TProductInput& Input);

// The table files of InputFolder a run with the default options reads (change folders and paths
// on), stage by stage, each file once a stage, and its speed table. Opens every table (its header
// only): throws EInputFileError as the run would, naming the file, for a missing road link table,
// a table twice or a file that is no table.
TProductFolder DescribeNgdFolder(const std::string& InputFolder);

// What InputFolder's tables cannot fill: the speeds and the turns without their tables, the cycle
// facility without its column (schema 5 and later). A folder the run would refuse (no road link
// table, a table twice, a file that is no table) leaves every option fillable: the run names the
// fault.
TUnfillableOptions UnfillableNgdOptions(const std::string& InputFolder);
} // namespace hexmoor
