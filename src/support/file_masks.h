// SPDX-License-Identifier: MIT
// The entries of a folder and the name masks that pick files among them ("*_FULL_???.gml.gz").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// Names of the entries of Folder (files and folders alike), sorted so that runs are
// reproducible; empty when the folder does not exist or cannot be listed. Folder "" is the
// current folder.
std::vector<std::string> FolderEntryNames(const std::string& Folder);

// Mask matching of file names: "*" any run of characters (also none), "?" exactly one character,
// anything else literally; letter case ignored (ASCII).
bool MatchesMask(std::string_view Name, std::string_view Mask);

// Appends Folder + name for every entry of Folder (files and folders alike) whose name matches
// Mask, in name order. Folder ends in a path separator or is empty (the current folder). A folder
// that does not exist or cannot be listed yields nothing.
void FindFiles(const std::string& Folder, std::string_view Mask, std::vector<std::string>& List);
} // namespace hexmoor
