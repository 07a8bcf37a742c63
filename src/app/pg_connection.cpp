// SPDX-License-Identifier: MIT
// The connection string and caption of a PostgreSQL connection filled in field by field.
#include "app/pg_connection.h"

#include <string_view>

namespace hexmoor
{
namespace
{
// Appends " Keyword='Value'" (the blank only between pairs), quoted as libpq's parser reads it.
void AppendPair(std::string& Out, std::string_view Keyword, std::string_view Value)
{
    if (!Out.empty())
        Out += ' ';
    Out += Keyword;
    Out += "='";
    for (const char Character : Value)
    {
        if (Character == '\'' || Character == '\\')
            Out += '\\';
        Out += Character;
    }
    Out += '\'';
}
} // namespace

std::string PgConnInfo(const TPgConnection& Connection)
{
    std::string Result;
    if (!Connection.Host.empty())
        AppendPair(Result, "host", Connection.Host);
    if (Connection.Port != 0)
        AppendPair(Result, "port", std::to_string(Connection.Port));
    if (!Connection.Database.empty())
        AppendPair(Result, "dbname", Connection.Database);
    if (!Connection.User.empty())
        AppendPair(Result, "user", Connection.User);
    if (!Connection.Password.empty())
        AppendPair(Result, "password", Connection.Password);
    return Result;
}

std::string PgConnectionCaption(const TPgConnection& Connection)
{
    std::string Result;
    if (!Connection.User.empty())
        Result += Connection.User + "@";
    Result += Connection.Host.empty() ? std::string("(default host)") : Connection.Host;
    if (Connection.Port != 0)
        Result += ":" + std::to_string(Connection.Port);
    if (!Connection.Database.empty())
        Result += "/" + Connection.Database;
    return Result;
}
} // namespace hexmoor
