// SPDX-License-Identifier: MIT
#include "app/version.h"

namespace hexmoor
{
std::string_view ProgramVersion()
{
    return HEXMOOR_VERSION;
}
} // namespace hexmoor
