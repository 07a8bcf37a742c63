// SPDX-License-Identifier: MIT
// What every table reader shares: finding a column by name, ASCII letter case ignored.
#include "support/table_reader.h"

#include <algorithm>
#include <cstddef>

namespace hexmoor
{
namespace
{
char LowerAscii(char C)
{
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}
} // namespace

int TTableReader::ColumnIndex(std::string_view Name) const
{
    const std::vector<std::string>& Names = Columns();
    for (std::size_t I = 0; I < Names.size(); ++I)
        if (std::ranges::equal(Names[I], Name,
                               [](char A, char B) { return LowerAscii(A) == LowerAscii(B); }))
            return static_cast<int>(I);
    return -1;
}
} // namespace hexmoor
