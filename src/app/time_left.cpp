// SPDX-License-Identifier: MIT
// The time-left estimate of a stage and its text ("40 s left", "3 min left", "1 h 05 min left").
#include "app/time_left.h"

#include <cmath>

namespace hexmoor
{
std::optional<double> TTimeLeftEstimate::Update(const TProgress& Progress, TClock::time_point Now)
{
    // A new stage, or one whose count goes back (it started again), restarts the clock. The bytes
    // already counted at the first report were read before it was timed.
    if (FStage != Progress.Stage || Progress.BytesDone < FLastBytes)
    {
        FStage.assign(Progress.Stage);
        FStartBytes = FLastBytes = Progress.BytesDone;
        FStart = Now;
        return std::nullopt;
    }
    FLastBytes = Progress.BytesDone;
    const double Elapsed = std::chrono::duration<double>(Now - FStart).count();
    const std::uint64_t Read = Progress.BytesDone - FStartBytes;
    if (Progress.BytesTotal == 0 || Read == 0 || Elapsed < MinimumElapsed)
        return std::nullopt;
    if (Progress.BytesDone >= Progress.BytesTotal)
        return 0.0;
    const double Rate = static_cast<double>(Read) / Elapsed;
    return static_cast<double>(Progress.BytesTotal - Progress.BytesDone) / Rate;
}

std::string TimeLeftText(double Seconds)
{
    if (!(Seconds > 0))
        Seconds = 0;
    if (Seconds < 59.5)
        return std::to_string(static_cast<long long>(std::lround(Seconds))) + " s left";
    const long long Minutes = static_cast<long long>(std::ceil(Seconds / 60.0));
    if (Minutes < 60)
        return std::to_string(Minutes) + " min left";
    const long long Rest = Minutes % 60;
    return std::to_string(Minutes / 60) + " h " + (Rest < 10 ? "0" : "") + std::to_string(Rest) +
           " min left";
}
} // namespace hexmoor
