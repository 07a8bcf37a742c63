// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace hexmoor
{
// Where a run reports to: the window's log box, or standard output on the command line.
class LogSink
{
public:
    virtual ~LogSink() = default;
    // Appends one line (UTF-8, no line end) to the log.
    virtual void AppendLogLine(std::string_view Text) = 0;
    // Lets the front end process pending input and repaint; called between files.
    virtual void PumpMessages() {}
};
} // namespace hexmoor
