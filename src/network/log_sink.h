// SPDX-License-Identifier: MIT
// The one interface through which a run reports to its front end: log lines, warnings, and a chance
// to handle input between files.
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
    // Something the run goes on from but the user should know of: an option the input cannot
    // meet, a feature left out. Text is one line (UTF-8, no line end, no "warning" prefix); the
    // run counts these for its summary. Called besides any log line saying the same.
    virtual void OnWarning(std::string_view Text) { static_cast<void>(Text); }
};
} // namespace hexmoor
