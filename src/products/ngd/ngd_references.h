// SPDX-License-Identifier: MIT
// The network references of NGD restrictions (the road links or road nodes a restriction applies
// to), as the child table delivers them or as the JSON array of the restriction's own column, and
// the choice of those that belong to the version of the restriction being read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hexmoor
{
// One network reference of a restriction.
struct TNgdReference
{
    std::string VersionDate; // restrictionversiondate: the version of the restriction it belongs to
    std::int64_t Sequence = 0;
    std::string Id; // osid of a road link or road node
    bool Node = false;
    std::int32_t Folder = 0; // the change folder that delivered it, 0 the full supply
};

// Appends the references of Text, the JSON form of a restriction's references (an array of flat
// objects whose values are strings, numbers or null; only the keys of TNgdReference's columns are
// taken), to References. Throws std::runtime_error naming the character for anything else.
void ReadJsonReferences(std::string_view Text, std::vector<TNgdReference>& References);

// Appends the strings of Text, a JSON array of strings (["Buses", "Taxis"]), to Items. Throws
// std::runtime_error naming the character for anything else.
void ReadJsonStrings(std::string_view Text, std::vector<std::string>& Items);

// The references of one version of a restriction, in roadlinksequence order: those of its
// versiondate, else those of the latest version the references name; of that version, those of
// the last folder that delivered it. Result points into All.
void ReferencesOf(const std::vector<TNgdReference>& All, std::string_view VersionDate,
                  std::vector<const TNgdReference*>& Result);
} // namespace hexmoor
