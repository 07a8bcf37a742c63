// SPDX-License-Identifier: MIT
// The connection string of a connection filled in field by field, read back by libpq's own parser:
// every value arrives whole, whatever quotes, backslashes, blanks or keywords it holds.
#include "app/pg_connection.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <map>
#include <memory>
#include <string>

namespace hexmoor
{
namespace
{
// The keywords libpq reads from ConnInfo, with their values; only those the string sets.
std::map<std::string, std::string> Parsed(const std::string& ConnInfo)
{
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(ConnInfo.c_str(), &error), &PQconninfoFree);
    if (!options)
    {
        const std::string message = error != nullptr ? error : "no message";
        PQfreemem(error);
        ADD_FAILURE() << ConnInfo << ": " << message;
        return {};
    }
    std::map<std::string, std::string> values;
    for (const PQconninfoOption* option = options.get(); option->keyword != nullptr; ++option)
        if (option->val != nullptr)
            values[option->keyword] = option->val;
    return values;
}

TEST(PgConnInfo, LibpqReadsBackEveryFieldAsTyped)
{
    const TPgConnection cases[] = {
        {"localhost", 5432, "routing", "me", "secret"},
        {"db.example", 6543, "roads 2025", "o'brien", "it's a \\ s3cret"},
        // A value that would add a keyword of its own if it were written in raw.
        {"h", 1, "x' host='evil", "u\\", "p' sslmode='disable"},
        {"", 0, "routing", "", ""}, // left to libpq: no keyword at all
        {"10.0.0.1", 5432, "=", " lead", "trail "},
    };
    for (const TPgConnection& c : cases)
    {
        const std::string connInfo = PgConnInfo(c);
        SCOPED_TRACE(connInfo);
        const std::map<std::string, std::string> values = Parsed(connInfo);
        std::map<std::string, std::string> expected;
        if (!c.Host.empty())
            expected["host"] = c.Host;
        if (c.Port != 0)
            expected["port"] = std::to_string(c.Port);
        if (!c.Database.empty())
            expected["dbname"] = c.Database;
        if (!c.User.empty())
            expected["user"] = c.User;
        if (!c.Password.empty())
            expected["password"] = c.Password;
        EXPECT_EQ(values, expected);
    }
}

TEST(PgConnectionCaption, NamesTheServerNeverThePassword)
{
    const struct
    {
        TPgConnection Connection;
        const char* Caption;
    } cases[] = {
        {{"db.example", 5433, "routing", "me", "s3cret"}, "me@db.example:5433/routing"},
        {{"", 0, "routing", "", "s3cret"}, "(default host)/routing"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PgConnectionCaption(c.Connection), c.Caption);
}
} // namespace
} // namespace hexmoor
