// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hexmoor
{
// The options that shape the network of one run: which features it keeps, which fields its
// layer declares and how values are written. The run reads only its own copy. Folders end in a
// path separator. Texts are UTF-8.
struct TNetworkOptions
{
    std::string outputFolder; // receives the layer and "turns.txt"
    std::int32_t restrictionFormat =
        1; // 0 metres/tonnes as decimals, 1 decimetres/half tonnes 0-255
    bool changeFolders = true;
    bool paths = true;
    bool turns = true;
    bool ferries = true;
    bool splitLoops = true;
    bool tracks = false;
    bool slope = true;
    bool cycleFacility = false;
    bool hierarchy = true;
    bool speedLimits = false;
    std::int32_t averageSpeeds = 0; // 0 skip, 1 average of directions, 2 both directions
    bool itnStyle = false;
    // Ticked operational states, sorted case-insensitively; always holds "Open".
    std::vector<std::string> operationalStates{"Open"};
};

// The five operational states in the order the window lists them.
inline const std::vector<std::string>& OperationalStateItems()
{
    static const std::vector<std::string> items{"Prospective", "Under Construction", "Open",
                                                "Temporarily Closed", "Permanently Closed"};
    return items;
}
} // namespace hexmoor
