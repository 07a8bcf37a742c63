// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

namespace hexmoor
{
// The program's version as shown by "--version" and the about box.
std::string_view ProgramVersion();
} // namespace hexmoor
