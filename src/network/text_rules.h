// SPDX-License-Identifier: MIT
// The text rules every product's values share: letter case of names, decimal numbers whatever the
// locale, identifier keys that ignore letter case, and the prefix before a TOID.
#pragma once

#include "support/kelvo_functions.h" // EConvertError

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// ASCII case-insensitive hashing and comparison of identifier keys. The hash is deliberately
// not noexcept: libstdc++ then keeps each key's hash in its node, so walking a bucket compares
// stored hashes instead of hashing every key it passes again.
struct TCaseInsensitiveHash
{
    std::size_t operator()(std::string_view Text) const;
};
struct TCaseInsensitiveEqual
{
    bool operator()(std::string_view A, std::string_view B) const noexcept;
};

// The white space of the products' texts: blank, tab, line feed, carriage return.
constexpr bool IsWhiteSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// The identifier behind the 4-character prefix of a TOID ("osgb"): characters 5 to 20. A view
// into Value: assigning it to a reused string costs no allocation.
std::string_view DropToidPrefix(std::string_view Value);

// Lower-cases the UTF-8 text, then raises the first character and every character after a blank
// when it is an ASCII letter: "st. mary's-lane" -> "St. Mary's-lane", "ÉCOLE road" -> "école Road".
std::string TitleCase(std::string_view Text);

// Decimal integer (optional sign, surrounding white space allowed). Throws EConvertError naming
// the text and What ("srsDimension", "startGradeSeparation") when the text is not an int32.
std::int32_t ParseInteger(std::string_view Text, std::string_view What);
// Decimal number with "." as separator whatever the locale. A text that is not a finite decimal
// number (letters, "nan", "inf", out of range) yields 0 silently.
double ParseDecimal(std::string_view Text);
// The same rule, telling whether Text was a finite decimal number.
bool TryParseDecimal(std::string_view Text, double& Value);
// The value of a plain decimal "[-]d...d[.d...d]" of at most 15 digits, the way numbers come in
// the products' files, by a short way that gives the double TryParseDecimal gives; false (Value
// untouched) for any other text, which TryParseDecimal still reads.
bool TryParsePlainDecimal(std::string_view Text, double& Value);
} // namespace hexmoor
