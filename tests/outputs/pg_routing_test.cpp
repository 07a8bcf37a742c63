// SPDX-License-Identifier: MIT
// The parts of the pgRouting output that guard the database: the schema name and the COPY text
// of values. The load itself runs against a real server in tests/e2e/pgrouting_test.sh.
#include "outputs/pg_routing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hexmoor
{
namespace
{
using ::testing::StrEq;
using ::testing::ThrowsMessage;

TEST(CheckSchemaName, TakesPlainIdentifiersOnly)
{
    struct TCase
    {
        std::string Name;
        bool Valid;
    };
    const TCase Cases[] = {
        {"hexmoor", true},
        {"net_2", true},
        {"Net_2", false}, // PostgreSQL would fold it to net_2 unquoted
        {"_x", true},
        {std::string(63, 'a'), true},
        {std::string(64, 'a'), false},
        {"", false},
        {"2net", false},
        {"net-2", false},
        {"net 2", false},
        {"a.b", false},
        {"x\"; DROP SCHEMA hexmoor CASCADE; --", false},
        {"caf\xc3\xa9", false},
        {std::string("a\0b", 3), false},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Name);
        if (Case.Valid)
            EXPECT_NO_THROW(CheckSchemaName(Case.Name));
        else
            EXPECT_THROW(CheckSchemaName(Case.Name), EPgRoutingError);
    }
    EXPECT_THAT([] { CheckSchemaName("2net"); },
                ThrowsMessage<EPgRoutingError>(
                    StrEq("The schema name \"2net\" is not allowed: use 1 to 63 lower-case "
                          "letters, digits and underscores, not starting with a digit (a name SQL "
                          "would need quoted is refused)")));
}

TEST(AppendCopyText, EscapesCopyDelimitersAndRepairsBadUtf8)
{
    struct TCase
    {
        std::string Value;
        std::string Copy;
    };
    const TCase Cases[] = {
        {"CASTLE HILL", "CASTLE HILL"},
        {"", ""},
        {"a\tb", "a\\tb"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"back\\slash", "back\\\\slash"},
        {"\\N", "\\\\N"}, // a name that reads like NULL stays a name
        {std::string("a\0b", 3), "ab"},
        {"\"quoted\", comma", "\"quoted\", comma"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x97"},
        {"bad\xff", "bad\xef\xbf\xbd"},
        {"cut \xe2\x82", "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {"\xc0\xaf overlong", "\xef\xbf\xbd\xef\xbf\xbd overlong"},
        {"\xed\xa0\x80 surrogate", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd surrogate"},
        {"\xf4\x90\x80\x80 beyond", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd beyond"},
    };
    for (const TCase& Case : Cases)
    {
        SCOPED_TRACE(Case.Value);
        std::string Out = "x\t";
        AppendCopyText(Out, Case.Value);
        EXPECT_EQ(Out, "x\t" + Case.Copy);
    }
}
} // namespace
} // namespace hexmoor
