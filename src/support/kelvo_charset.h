// SPDX-License-Identifier: MIT
// Windows code pages and the MapInfo character sets that name them in MIF and TAB files.
#pragma once

#include "support/kelvo_baselist.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace hexmoor
{
// A Windows code page with its MapInfo character set number and name.
struct TCharSet
{
    std::uint16_t codepage = 0;
    std::uint8_t ID = 0;
    std::string charset;
    bool EFALonly = false; // usable only by the EFAL TAB writer (the two Unicode entries)
};

// Maps Windows code pages to MapInfo character sets. Lookups are linear in table order; the
// first match wins.
class TCharSetList final : public TBaseList<TCharSet>
{
public:
    void AddCharSet(std::uint16_t codepage, std::uint8_t ID, std::string_view charset,
                    bool EFALonly);

    // The name of the first entry with Codepage, or empty text.
    std::string CodePage2Charset(std::uint16_t Codepage) const;
    // The number of the first entry with Codepage, or 0.
    std::uint8_t CodePage2ID(std::uint16_t Codepage) const;
    // The code page of the first entry named charset (letter case ignored), or 0.
    std::uint16_t Charset2CodePage(std::string_view charset) const;
};

// The shared table, built on first use; read-only.
const TCharSetList& CharSetList();

inline std::string CodePage2Charset(std::uint16_t Codepage)
{
    return CharSetList().CodePage2Charset(Codepage);
}
inline std::uint8_t CodePage2ID(std::uint16_t Codepage)
{
    return CharSetList().CodePage2ID(Codepage);
}
inline std::uint16_t Charset2CodePage(std::string_view charset)
{
    return CharSetList().Charset2CodePage(charset);
}
} // namespace hexmoor
