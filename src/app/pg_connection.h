// SPDX-License-Identifier: MIT
// The PostgreSQL server a front end asks for field by field, made into the connection string of
// the pgRouting output.
#pragma once

#include <cstdint>
#include <string>

namespace hexmoor
{
// A database connection as a user fills it in. An empty field is left to libpq, whose PG*
// variables, password file and defaults then apply.
struct TPgConnection
{
    std::string Host = "localhost";
    std::uint16_t Port = 5432; // 0: libpq's default
    std::string Database;
    std::string User;
    std::string Password; // kept for the session only: front ends never store nor show it
};

// The libpq connection string of Connection: keyword='value' for every field that is set, each
// value quoted as libpq reads it (a quote and a backslash escaped with a backslash), so that no
// value can add a keyword of its own.
std::string PgConnInfo(const TPgConnection& Connection);

// How the connection is shown to the user: "user@host:port/database", the fields left to libpq
// omitted; never the password.
std::string PgConnectionCaption(const TPgConnection& Connection);
} // namespace hexmoor
