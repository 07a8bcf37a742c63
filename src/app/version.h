// SPDX-License-Identifier: MIT
// The program's version, which the command line and the window show and the update check compares.
#pragma once

#include <string_view>

namespace hexmoor
{
// The program's version as shown by "--version" and the about box.
std::string_view ProgramVersion();
} // namespace hexmoor
