// SPDX-License-Identifier: MIT
// The program's version, as the build sets it (HEXMOOR_VERSION, the project's version in CMake).
#include "app/version.h"

namespace hexmoor
{
std::string_view ProgramVersion()
{
    return HEXMOOR_VERSION;
}
} // namespace hexmoor
