// SPDX-License-Identifier: MIT
// The version file check on arbitrary responses: the comma-list split and the comparison.
#include "app/update_check.h"
#include "fuzz_support.h"

#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    // The first byte chooses where the response ends and the version begins.
    if (Size == 0)
        return 0;
    const std::string_view Text = fuzzing::AsText(Data + 1, Size - 1);
    const std::size_t Split = Text.empty() ? 0 : Data[0] % (Text.size() + 1);
    const std::string_view Response = Text.substr(0, Split);
    const std::string_view Version = Text.substr(Split);

    const hexmoor::TVersionCheckResult Result = hexmoor::CompareVersion(Response, Version);
    if (Result != hexmoor::vcNoUpdate && Result != hexmoor::vcUpdateAvailable &&
        Result != hexmoor::vcUndetermined)
        std::abort();
    // An empty response never tells anything.
    if (Response.empty() && Result != hexmoor::vcUndetermined)
        std::abort();
    // With a single item the whole response is the version it names; with more, the first item.
    const std::vector<std::string> Items = hexmoor::SplitCommaText(Response);
    if (Items.size() == 1 && hexmoor::CompareVersion(Response, Response) != hexmoor::vcNoUpdate)
        std::abort();
    if (Items.size() > 1 && hexmoor::CompareVersion(Response, Items[0]) != hexmoor::vcNoUpdate)
        std::abort();
    return 0;
}
