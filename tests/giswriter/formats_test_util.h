// SPDX-License-Identifier: MIT
// Helpers shared by the tests of the CSV, array, KML, GPX and GeoJSON writers and of section
// merging: the common reopen helpers plus geometry builders and fixture access.
#pragma once

#include "giswriter/reopen_helpers.h"
#include "support/kelvo_types.h"

#include <initializer_list>
#include <string>

namespace hexmoor::formats_test
{
using hexmoor::testing::CommandResult;
using hexmoor::testing::Quoted;
using hexmoor::testing::ReadBytes;
using hexmoor::testing::RunCommand;
using hexmoor::testing::ScratchFolder;

inline std::string ReadFixture(const std::string& Name)
{
    return ReadBytes(std::string(HEXMOOR_TEST_DATA) + "/giswriter/" + Name);
}

// True when the command (an independent reader's --version) runs.
inline bool HaveTool(const std::string& VersionCommand)
{
    return RunCommand(VersionCommand).Status == 0;
}

// xmllint (when installed) accepts the file as well-formed XML.
inline void ExpectWellFormedXml(const std::string& Path)
{
    if (!HaveTool("xmllint --version"))
        return;
    const CommandResult Lint = RunCommand("xmllint --noout " + Quoted(Path));
    EXPECT_EQ(Lint.Status, 0) << Path << ": " << Lint.Output;
}

inline TFloatPointArrayEx Section(std::initializer_list<TFloatPoint> Points)
{
    TFloatPointArrayEx Result;
    Result.Pnt.assign(Points);
    Result.Count = static_cast<std::int32_t>(Result.Pnt.size());
    return Result;
}

// A closed square ring of side Size with its lower left corner at (X, Y).
inline TFloatPointArrayEx Square(double X, double Y, double Size)
{
    return Section({{X, Y}, {X + Size, Y}, {X + Size, Y + Size}, {X, Y + Size}, {X, Y}});
}
} // namespace hexmoor::formats_test
