// SPDX-License-Identifier: MIT
// The time a stage of a run still needs, from the bytes it has read so far and the time it has
// taken, for a front end's progress display.
#pragma once

#include "network/run_progress.h"

#include <chrono>
#include <optional>
#include <string>

namespace hexmoor
{
// Follows the progress reports of one run. A stage is timed from its first report; its rate so far
// (bytes read per second) gives the time its unread bytes need. The byte total is the sizes the
// gzip files record, a hint: bytes past it leave nothing to wait for.
class TTimeLeftEstimate
{
public:
    using TClock = std::chrono::steady_clock;

    // Takes one report made at Now; returns the seconds the stage still needs, or none while that
    // cannot be told yet (nothing read, less than MinimumElapsed seconds in, no byte total).
    std::optional<double> Update(const TProgress& Progress, TClock::time_point Now);
    // Forgets the stage: the next report starts a new one.
    void Reset()
    {
        FStage.clear();
        FLastBytes = 0;
    }

    static constexpr double MinimumElapsed = 0.5;

private:
    std::string FStage;
    std::uint64_t FStartBytes = 0; // bytes read when the stage was first reported
    std::uint64_t FLastBytes = 0;
    TClock::time_point FStart;
};

// "12 s left", "4 min left", "1 h 05 min left": whole seconds below a minute, rounded up to whole
// minutes below an hour, hours and minutes beyond.
std::string TimeLeftText(double Seconds);
} // namespace hexmoor
