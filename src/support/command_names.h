// SPDX-License-Identifier: MIT
// The look-up every table of choices shares: the row whose command-line name a user typed.
#pragma once

#include "support/kelvo_functions.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace hexmoor
{
// The Key of the row of Rows whose CommandName is Name, ASCII letter case ignored; none when no
// row has it. TRow has a std::string_view CommandName.
template <typename TRow, typename TKey>
std::optional<TKey> ByCommandName(std::span<const TRow> Rows, TKey TRow::*Key,
                                  std::string_view Name)
{
    for (const TRow& Row : Rows)
        if (std::equal(Name.begin(), Name.end(), Row.CommandName.begin(), Row.CommandName.end(),
                       [](char A, char B) { return AsciiLower(A) == AsciiLower(B); }))
            return Row.*Key;
    return std::nullopt;
}
} // namespace hexmoor
