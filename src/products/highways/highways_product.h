// SPDX-License-Identifier: MIT
// The Highways wing as the product table sees it: the product's name, how a folder shows it, its
// reader over a folder and the options its files cannot fill. Nothing outside the wing includes
// any other of its headers.
#pragma once

#include "network/product_folder.h"
#include "network/product_input.h"

#include <memory>
#include <string>
#include <string_view>

namespace hexmoor
{
class TProductReader;

inline constexpr std::string_view HighwaysProductName = "OS MasterMap Highways Network";
// What of a folder shows the product, for messages.
inline constexpr std::string_view HighwaysFilesHint = "files (*.gml.gz)";

// True when Folder or one of its change folders "COU..." holds "*.gml.gz" files.
bool HoldsHighwaysFiles(const std::string& Folder);

// The reader of the product in Input.InputFolder: its change folders when
// Input.Options.changeFolders, the path theme's ferry files when Input.Options.paths. Throws
// EInputFileError, naming the folder, the file names looked for and the ".gml"/".gz" files that
// match none, when no road link file is found.
std::unique_ptr<TProductReader> CreateHighwaysReader(const TProductInput& Input);

// The files of InputFolder a run with the default options reads (change folders and paths on),
// stage by stage, and its speed tables. Throws EInputFileError as CreateHighwaysReader does when
// no road link file is found, and when several shapefiles hold speed limits.
TProductFolder DescribeHighwaysFolder(const std::string& InputFolder);

// What InputFolder's files cannot fill: the speed tables and the turn restriction files absent.
TUnfillableOptions UnfillableHighwaysOptions(const std::string& InputFolder);
} // namespace hexmoor
