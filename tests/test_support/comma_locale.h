// SPDX-License-Identifier: MIT
// A locale with a comma as decimal separator, for the tests that number texts ignore the
// process locale. Include it from one source file of a test program only (every test source is
// a program of its own): it defines the program's LeakSanitizer suppressions.
#pragma once

#include "test_support/temp_folder.h"

#include <clocale>
#include <cstdlib>
#include <exception>
#include <locale>
#include <string>
#include <string_view>

// glibc keeps the LOCPATH folder list of the private comma locale for the process's lifetime;
// LeakSanitizer (in sanitizer builds) is told that this one allocation is not a leak.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace test_support
{
// Changes the process locale to one with a comma as decimal separator for the lifetime of the
// object: an installed one, else de_DE.UTF-8 compiled into a private folder with localedef (its
// sources come with Debian's "locales" package, which tools/install-deps.sh installs), so that
// the tests need no locale generated for the whole machine.
class TCommaLocale
{
public:
    TCommaLocale()
    {
        FOldLocale = std::setlocale(LC_ALL, nullptr);
        for (const char* Name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
            if (Activate(Name))
                return;
        const std::string Folder = FDir.Path().string();
        const std::string Command =
            "localedef -i de_DE -f UTF-8 " + Folder + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(Command.c_str()) != 0)
            return;
        ::setenv("LOCPATH", Folder.c_str(), 1);
        Activate("de_DE.UTF-8");
    }
    TCommaLocale(const TCommaLocale&) = delete;
    TCommaLocale& operator=(const TCommaLocale&) = delete;
    ~TCommaLocale()
    {
        std::setlocale(LC_ALL, FOldLocale.c_str());
        std::locale::global(std::locale::classic());
        ::unsetenv("LOCPATH");
    }

    bool Active() const { return FActive; }

private:
    bool Activate(const char* Name)
    {
        if (std::setlocale(LC_ALL, Name) == nullptr)
            return false;
        if (std::string_view(std::localeconv()->decimal_point) != ",")
            return false;
        try
        {
            std::locale::global(std::locale(Name));
        }
        catch (const std::exception&)
        {
            return false;
        }
        FActive = true;
        return true;
    }

    TTempFolder FDir{"locale"};
    std::string FOldLocale;
    bool FActive = false;
};
} // namespace test_support
