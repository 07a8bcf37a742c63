// SPDX-License-Identifier: MIT
// Which Highways files each stage reads, and in which order.
//
// Full and initial supplies lie in the input folder itself; change-only updates lie in sub-folders
// "COU1", "COU2", ... (letter case ignored), the highest number being the newest. A stage reads
// its files newest first so that the change rule lets the newest version of a feature win.
#pragma once

#include "network/product_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// The number of entries of InputFolder whose names begin with "COU" (letter case ignored),
// folders and files alike, hidden entries (names beginning with ".") excluded.
std::int32_t CountChangeFolders(const std::string& InputFolder);

// The change folders "COU<n>" of InputFolder for n from ChangeFolderCount down to 1 (letter case
// ignored), newest first as the stages read them; each ends in "/".
std::vector<std::string> ChangeFolderPaths(const std::string& InputFolder,
                                           std::int32_t ChangeFolderCount);

// The ordered file list of one stage: for each change folder from number ChangeFolderCount down
// to 1 the stage's change masks, then its supply masks in the input folder. Paths adds the path
// theme's ferry files.
std::vector<std::string> FindStageFiles(TStage Stage, const std::string& InputFolder,
                                        std::int32_t ChangeFolderCount, bool Paths);

// The name masks of Stage's files: those of change-only updates (looked for in the change
// folders), then those of the supply (in the input folder).
std::vector<std::string_view> StageMasks(TStage Stage, bool Paths);

// The ".gml" and ".gz" files (letter case ignored) of InputFolder and, when ChangeFolders, of its
// change folders ("COU1/name") whose names match no mask of any stage nor have the form of a
// product file name (as road node files do): product files misnamed, renamed by a download or
// left uncompressed. In name order, folder by folder.
std::vector<std::string> UnmatchedProductFiles(const std::string& InputFolder, bool ChangeFolders);

// The theme of a product file by its name (the part after the last "/"): "Roads", "Rrami" or
// "Paths" when the name holds "_Roads_", "_Rrami_" or "_Paths_" (letter case ignored), "" for
// any other name.
std::string_view ThemeOf(std::string_view Path);
// True when Files come from more than one theme, as when a customer holds a Roads and a RAMI
// order: the same link may then be delivered in several of them.
bool SpansThemes(const std::vector<std::string>& Files);
// True for a change-only update file: its name holds "_COU_" (letter case ignored), as in
// "..._COU_001.gml.gz" and "..._COU_Delete_001.gml.gz".
bool IsChangeFile(std::string_view Path);
// True when some file of Files is a change-only update file.
bool HasChangeFiles(const std::vector<std::string>& Files);
} // namespace hexmoor
