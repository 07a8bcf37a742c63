// SPDX-License-Identifier: MIT
// The table of Windows code pages and MapInfo character sets, and its lookups.
#include "support/kelvo_charset.h"

#include <algorithm>

namespace hexmoor
{
namespace
{
// Folds only the ASCII letters a to z; every other byte, including those of multibyte text,
// compares as it is, so the case-blind name match covers ASCII letters only.
char UpperASCII(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Each code page, number and name occurs once in this table, so the first-match lookups have at
// most one candidate. Only the two Unicode entries are marked EFALonly.
TCharSetList BuildCharSetList()
{
    TCharSetList List;
    List.AddCharSet(1252, 10, "WindowsLatin1", false);
    List.AddCharSet(1250, 11, "WindowsLatin2", false);
    List.AddCharSet(1256, 12, "WindowsArabic", false);
    List.AddCharSet(1251, 13, "WindowsCyrillic", false);
    List.AddCharSet(1253, 14, "WindowsGreek", false);
    List.AddCharSet(1255, 15, "WindowsHebrew", false);
    List.AddCharSet(1254, 16, "WindowsTurkish", false);
    List.AddCharSet(950, 17, "WindowsTradChinese", false);
    List.AddCharSet(936, 18, "WindowsSimpChinese", false);
    List.AddCharSet(932, 19, "WindowsJapanese", false);
    List.AddCharSet(949, 20, "WindowsKorean", false);
    List.AddCharSet(874, 54, "WindowsThai", false);
    List.AddCharSet(1257, 55, "WindowsBalticRim", false);
    List.AddCharSet(1258, 56, "WindowsVietnamese", false);
    List.AddCharSet(437, 34, "CodePage437", false);
    List.AddCharSet(850, 35, "CodePage850", false);
    List.AddCharSet(852, 36, "CodePage852", false);
    List.AddCharSet(857, 37, "CodePage857", false);
    List.AddCharSet(860, 38, "CodePage860", false);
    List.AddCharSet(861, 39, "CodePage861", false);
    List.AddCharSet(863, 40, "CodePage863", false);
    List.AddCharSet(865, 41, "CodePage865", false);
    List.AddCharSet(855, 42, "CodePage855", false);
    List.AddCharSet(864, 43, "CodePage864", false);
    List.AddCharSet(869, 44, "CodePage869", false);
    List.AddCharSet(28591, 1, "ISO8859_1", false);
    List.AddCharSet(28592, 2, "ISO8859_2", false);
    List.AddCharSet(28593, 3, "ISO8859_3", false);
    List.AddCharSet(28594, 4, "ISO8859_4", false);
    List.AddCharSet(28595, 5, "ISO8859_5", false);
    List.AddCharSet(28596, 6, "ISO8859_6", false);
    List.AddCharSet(28597, 7, "ISO8859_7", false);
    List.AddCharSet(28598, 8, "ISO8859_8", false);
    List.AddCharSet(28599, 9, "ISO8859_9", false);
    List.AddCharSet(65001, 57, "UTF-8", true);
    List.AddCharSet(1200, 58, "UTF-16", true);
    return List;
}
} // namespace

// The name is copied into the entry's own string, so the view passed in need not outlive the call.
void TCharSetList::AddCharSet(std::uint16_t codepage, std::uint8_t ID, std::string_view charset,
                              bool EFALonly)
{
    Add(TCharSet{codepage, ID, std::string(charset), EFALonly});
}

// Scans in table order: 1251 gives "WindowsCyrillic", while a code page absent from the table,
// such as 866, gives an empty string.
std::string TCharSetList::CodePage2Charset(std::uint16_t Codepage) const
{
    for (std::int32_t k = 0; k < Count(); ++k)
        if (GetItem(k).codepage == Codepage)
            return GetItem(k).charset;
    return {};
}

// The numbers in the table start at 1, so the 0 returned for an absent code page is never an
// entry's number; 28595 gives 5.
std::uint8_t TCharSetList::CodePage2ID(std::uint16_t Codepage) const
{
    for (std::int32_t k = 0; k < Count(); ++k)
        if (GetItem(k).codepage == Codepage)
            return GetItem(k).ID;
    return 0;
}

std::uint16_t TCharSetList::Charset2CodePage(std::string_view charset) const
{
    for (std::int32_t k = 0; k < Count(); ++k)
    {
        const std::string& Name = GetItem(k).charset;
        // Sizes are compared first, so std::equal never reads past the end of charset.
        // "windowslatin1" matches and gives 1252, while "UTF8" gives 0 because the hyphen must
        // match too.
        if (Name.size() == charset.size() &&
            std::equal(Name.begin(), Name.end(), charset.begin(),
                       [](char a, char b) { return UpperASCII(a) == UpperASCII(b); }))
            return GetItem(k).codepage;
    }
    return 0;
}

const TCharSetList& CharSetList()
{
    // A function-local static is built once, on the first call, and C++ makes that initialization
    // thread-safe; every call returns the same object.
    static const TCharSetList List = BuildCharSetList();
    return List;
}
} // namespace hexmoor
