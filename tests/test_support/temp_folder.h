// SPDX-License-Identifier: MIT
// The one scratch folder of every test.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace test_support
{
// A fresh, empty folder below the system's temporary folder, removed with everything in it when
// the object goes (also when the test failed half-way). mkdtemp makes its name unique, so the
// folders of tests running side by side (ctest -j) or of one test never meet; Label only makes a
// folder left behind by a crash recognisable.
class TTempFolder
{
public:
    explicit TTempFolder(std::string_view Label = "test")
    {
        std::string Name =
            (std::filesystem::temp_directory_path() / ("hexmoor-" + std::string(Label) + "-XXXXXX"))
                .string();
        if (::mkdtemp(Name.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + Name);
        FPath = Name;
    }
    ~TTempFolder()
    {
        std::error_code Ignored;
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    // The folder with a trailing separator, as the conversion settings hold folders.
    std::string Folder() const { return FPath.string() + "/"; }
    // The path of Name (a file or folder, also a relative path) inside the folder.
    std::string operator/(std::string_view Name) const { return (FPath / Name).string(); }

private:
    std::filesystem::path FPath;
};
// The names of the entries of Folder, sorted; none when it cannot be read.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& Folder)
{
    std::vector<std::string> Names;
    std::error_code Error;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder, Error))
        Names.push_back(Entry.path().filename().string());
    std::sort(Names.begin(), Names.end());
    return Names;
}
} // namespace test_support
