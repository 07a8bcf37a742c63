// SPDX-License-Identifier: MIT
// Listing the entries of a folder, and matching a name against a mask ("*" and "?", ASCII letter
// case ignored).
#include "support/file_masks.h"

#include "support/kelvo_functions.h"

#include <algorithm>
#include <filesystem>

namespace hexmoor
{
std::vector<std::string> FolderEntryNames(const std::string& Folder)
{
    std::vector<std::string> Names;
    std::error_code Error;
    // An empty path would not list, so "" becomes ".".
    const std::filesystem::path Path =
        std::filesystem::path(Folder.empty() ? std::string(".") : Folder);
    std::filesystem::directory_iterator It(Path, Error);
    if (Error)
        return Names;
    // An error partway ends the listing, keeping the names read so far.
    for (const std::filesystem::directory_iterator End; It != End; It.increment(Error))
    {
        if (Error)
            break;
        Names.push_back(It->path().filename().string());
    }
    // Plain byte order, so upper-case names come before lower-case ones.
    std::sort(Names.begin(), Names.end());
    return Names;
}

bool MatchesMask(std::string_view Name, std::string_view Mask)
{
    // Iterative wildcard matching with a single backtrack point for the last "*".
    std::size_t N = 0;
    std::size_t M = 0;
    std::size_t StarMask = std::string_view::npos;
    std::size_t StarName = 0;
    // With "*b" against "ab": the star is taken (StarMask 0, StarName 0), 'a' fails against 'b',
    // the star takes the 'a', then 'b' matches and the whole mask is used.
    while (N < Name.size())
    {
        if (M < Mask.size() && Mask[M] == '*')
        {
            StarMask = M++;
            StarName = N;
        }
        else if (M < Mask.size() && (Mask[M] == '?' || AsciiLower(Mask[M]) == AsciiLower(Name[N])))
        {
            ++M;
            ++N;
        }
        else if (StarMask != std::string_view::npos)
        {
            // On a mismatch after a star, the star takes one more name character and matching
            // restarts just after it.
            M = StarMask + 1;
            N = ++StarName;
        }
        else
            return false;
    }
    // Stars left at the mask's end match the empty rest of the name.
    while (M < Mask.size() && Mask[M] == '*')
        ++M;
    return M == Mask.size();
}

void FindFiles(const std::string& Folder, std::string_view Mask, std::vector<std::string>& List)
{
    for (const std::string& Name : FolderEntryNames(Folder))
        if (MatchesMask(Name, Mask))
            List.push_back(Folder + Name);
}
} // namespace hexmoor
