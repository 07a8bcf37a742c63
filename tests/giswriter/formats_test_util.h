// SPDX-License-Identifier: MIT
// Helpers shared by the tests of the CSV, array, KML, GPX and GeoJSON writers and of section
// merging: the common reopen helpers plus geometry builders and fixture access.
#pragma once

#include "giswriter/kelvo_giswriter.h"
#include "giswriter/reopen_helpers.h"
#include "support/kelvo_types.h"

#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace hexmoor::formats_test
{
using hexmoor::testing::CommandResult;
using hexmoor::testing::Quoted;
using hexmoor::testing::ReadBytes;
using hexmoor::testing::RunCommand;
using test_support::TTempFolder;

// The factory's writer for Format as the class that writes it, so that a test can read what
// only that class has (the array, the GeoJSON text).
template <typename TWriter> std::unique_ptr<TWriter> GetGISObjectAs(TGISFormat Format)
{
    std::unique_ptr<TGISWriter> Writer = TGISWriter::GetGISObject(Format);
    if (dynamic_cast<TWriter*>(Writer.get()) == nullptr)
        throw std::logic_error("the factory gave another writer class for format " +
                               std::to_string(static_cast<int>(Format)));
    return std::unique_ptr<TWriter>(static_cast<TWriter*>(Writer.release()));
}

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
