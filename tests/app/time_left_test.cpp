// SPDX-License-Identifier: MIT
// The time-left estimate from a stage's rate so far, and its text.
#include "app/time_left.h"

#include <gtest/gtest.h>
#include <optional>

namespace hexmoor
{
namespace
{
using namespace std::chrono_literals;

TEST(TTimeLeftEstimate, FromTheStagesRateSoFar)
{
    const TTimeLeftEstimate::TClock::time_point start{};
    const struct
    {
        const char* Stage;
        std::uint64_t Done, Total;
        std::chrono::milliseconds At;
        std::optional<double> Left;
    } reports[] = {
        {"road links", 100, 1000, 0ms, std::nullopt},    // the stage starts: not timed yet
        {"road links", 100, 1000, 2000ms, std::nullopt}, // nothing read since
        {"road links", 300, 1000, 200ms, std::nullopt},  // too soon to tell
        {"road links", 300, 1000, 4000ms, 14.0},         // 200 bytes in 4 s: 700 bytes left
        {"road links", 600, 1000, 8000ms, 6.4},          // 500 in 8 s
        {"road links", 1200, 1000, 9000ms, 0.0},         // past the recorded sizes
        {"ferry links", 0, 500, 9000ms, std::nullopt},   // a new stage restarts the clock
        {"ferry links", 250, 500, 10000ms, 1.0},
        {"ferry links", 10, 0, 12000ms, std::nullopt},  // no recorded size: cannot tell
        {"ferry links", 5, 500, 12000ms, std::nullopt}, // fewer bytes: the stage starts again
        {"ferry links", 105, 500, 14000ms, 7.9},
    };
    TTimeLeftEstimate estimate;
    for (const auto& r : reports)
    {
        const std::optional<double> left =
            estimate.Update({r.Stage, 1, 1, r.Done, r.Total}, start + r.At);
        ASSERT_EQ(left.has_value(), r.Left.has_value()) << r.Stage << " " << r.Done;
        if (left)
        {
            EXPECT_NEAR(*left, *r.Left, 1e-9) << r.Stage << " " << r.Done;
        }
    }
}

TEST(TimeLeftText, SecondsMinutesHours)
{
    const struct
    {
        double Seconds;
        const char* Text;
    } cases[] = {
        {0, "0 s left"},
        {-3, "0 s left"},
        {0.4, "0 s left"},
        {12.6, "13 s left"},
        {59.4, "59 s left"},
        {59.6, "1 min left"},
        {61, "2 min left"},
        {3540, "59 min left"},
        {3599, "1 h 00 min left"},
        {3661, "1 h 02 min left"},
        {7 * 3600 + 600, "7 h 10 min left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimeLeftText(c.Seconds), c.Text) << c.Seconds;
}
} // namespace
} // namespace hexmoor
