// SPDX-License-Identifier: MIT
// The files of a product's folder as a run would read them: the size of one file.
#include "network/product_folder.h"

#include <filesystem>
#include <system_error>

namespace hexmoor
{
TFolderFile FolderFileAt(const std::string& Path)
{
    std::error_code Error;
    const std::uintmax_t Size =
        std::filesystem::is_regular_file(Path, Error) ? std::filesystem::file_size(Path, Error) : 0;
    return {Path, Error ? 0 : static_cast<std::uint64_t>(Size)};
}
} // namespace hexmoor
