// SPDX-License-Identifier: MIT
// What a product's folder holds as a run with the default options would read it, told without
// reading a feature or a row: the files of each stage in their reading order, the change folders
// and the speed tables, each file with its size.
#pragma once

#include "network/product_reader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace hexmoor
{
// One file of a product's folder: its path and its size on disk in bytes.
struct TFolderFile
{
    std::string Path;
    std::uint64_t Size = 0;
};

// The files one stage reads, in the order it reads them.
struct TStageFiles
{
    TStage Stage;
    std::vector<TFolderFile> Files;
};

// A speed table of the folder and what the layer may take from it ("average speeds").
struct TSpeedTableFile
{
    TFolderFile File;
    std::string Holds;
};

struct TProductFolder
{
    std::vector<std::string> ChangeFolders; // the change folders, in the order they are read
    std::vector<TStageFiles> Stages;        // every stage, in the run's order, files or none
    std::vector<TSpeedTableFile> SpeedTables;
};

// Every stage, in the run's order.
inline constexpr std::array<TStage, 7> StagesInRunOrder{
    TStage::VehicleRestrictions, TStage::ConnectingNodes, TStage::TurnRestrictions,
    TStage::PathLinks,           TStage::ConnectingLinks, TStage::RoadLinks,
    TStage::FerryLinks};

// The file at Path with its size; 0 when that cannot be told (a FIFO, a file that went away).
TFolderFile FolderFileAt(const std::string& Path);
} // namespace hexmoor
