// SPDX-License-Identifier: MIT
// The options that shape a run's network, with the choices of restriction format and average speeds
// among them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hexmoor
{
// How vehicle restriction values are written. The ordinals are stored (the window's settings
// file keeps the chosen one) and are the order in which front ends list them.
enum class TRestrictionFormat : std::uint8_t
{
    Metric = 0, // metres and tonnes as decimals
    Byte = 1    // decimetres and half tonnes as whole numbers 0-255
};

// Which average speed fields the layer carries. The ordinals are the order in which front ends
// list them.
enum class TAverageSpeeds : std::uint8_t
{
    Skip = 0,    // none
    Average = 1, // one field per time band, the mean of both directions
    Both = 2     // one field per time band and direction
};

// The options that shape the network of one run: which features it keeps, which fields its
// layer declares and how values are written. The run reads only its own copy. Folders end in a
// path separator. Texts are UTF-8.
struct TNetworkOptions
{
    std::string outputFolder; // receives the layer and "turns.txt"
    TRestrictionFormat restrictionFormat = TRestrictionFormat::Byte;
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
    TAverageSpeeds averageSpeeds = TAverageSpeeds::Skip;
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
