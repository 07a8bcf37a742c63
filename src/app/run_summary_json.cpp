// SPDX-License-Identifier: MIT
// The summary file: a small JSON writer, the run's counts in it, and the write through a
// temporary file renamed over the target.
#include "app/run_summary_json.h"

#include "support/kelvo_io.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hexmoor
{
namespace
{
// An object written member by member, nested objects and arrays included.
class TJson
{
public:
    // Key writes the comma that separates this member from the one before, then FFirst is set so
    // the first member inside the new object gets none; the top-level object is opened with no
    // name, so it gets no key.
    TJson& Open(std::string_view Name = {})
    {
        Key(Name);
        FText += '{';
        FFirst = true;
        return *this;
    }
    // Nesting is not tracked: each Open must be paired with one Close by the caller. FFirst is
    // cleared so the member after a closed object is preceded by ", ".
    TJson& Close()
    {
        FText += '}';
        FFirst = false;
        return *this;
    }
    TJson& Number(std::string_view Name, std::int64_t Value)
    {
        Key(Name);
        FText += std::to_string(Value);
        return *this;
    }
    // std::to_chars ignores the locale and writes exactly three decimals, so 0.3 becomes "0.300"
    // and never "0,300".
    TJson& Seconds(std::string_view Name, double Value)
    {
        Key(Name);
        char Text[32];
        const auto Written =
            std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed, 3);
        FText.append(Text, Written.ptr);
        return *this;
    }
    TJson& Bool(std::string_view Name, bool Value)
    {
        Key(Name);
        FText += Value ? "true" : "false";
        return *this;
    }
    TJson& Null(std::string_view Name)
    {
        Key(Name);
        FText += "null";
        return *this;
    }
    TJson& Text(std::string_view Name, std::string_view Value)
    {
        Key(Name);
        Quoted(Value);
        return *this;
    }
    // An array of quoted strings separated by ", "; an empty vector gives "[]".
    TJson& Texts(std::string_view Name, const std::vector<std::string>& Values)
    {
        Key(Name);
        FText += '[';
        for (std::size_t i = 0; i < Values.size(); ++i)
        {
            if (i > 0)
                FText += ", ";
            Quoted(Values[i]);
        }
        FText += ']';
        return *this;
    }
    // Moves the text out, leaving FText empty, so call it once after the last Close.
    std::string Finished() { return std::move(FText) + "\n"; }

private:
    // Writes ", " unless this is the first member of the current object, then clears FFirst for
    // the next one.
    void Key(std::string_view Name)
    {
        if (!FFirst)
            FText += ", ";
        FFirst = false;
        if (!Name.empty())
        {
            Quoted(Name);
            FText += ": ";
        }
    }
    void Quoted(std::string_view Value)
    {
        FText += '"';
        for (const char C : Value)
        {
            if (C == '"' || C == '\\')
                (FText += '\\') += C;
            else if (static_cast<unsigned char>(C) < 0x20)
            {
                char Escaped[8];
                std::snprintf(Escaped, sizeof Escaped, "\\u%04x", static_cast<unsigned>(C));
                FText += Escaped;
            }
            else
                FText += C;
        }
        FText += '"';
    }

    // The JSON written so far.
    std::string FText;
    // True while the next member is the first in the object just opened.
    bool FFirst = true;
};

// "Road link" -> "road_link", "form of way (track)" -> "form_of_way_track".
std::string Name(std::string_view Text)
{
    // Digits and lower-case letters are kept, upper-case letters are lowered, and every run of
    // other characters becomes one underscore; none is added at the start.
    std::string Result;
    for (const char C : Text)
    {
        if ((C >= 'a' && C <= 'z') || (C >= '0' && C <= '9'))
            Result += C;
        else if (C >= 'A' && C <= 'Z')
            Result += static_cast<char>(C - 'A' + 'a');
        else if (!Result.empty() && Result.back() != '_')
            Result += '_';
    }
    // Removes an underscore left by trailing punctuation: "form of way (track)" is
    // "form_of_way_track_" before this loop.
    while (!Result.empty() && Result.back() == '_')
        Result.pop_back();
    return Result;
}
} // namespace

// Members are written in a fixed order, and keys whose content depends on the run stay present,
// written as null when absent, so scripts can read every key.
std::string SummaryJson(const TConversionSummary& Summary, bool Turns, int ExitStatus)
{
    const TRunStatistics& S = Summary.Statistics;
    const TLinkRecordCounts& R = Summary.Records;
    TJson Json;
    Json.Open()
        .Text("status", Summary.LayerFull ? "layer full" : "succeeded")
        .Number("exit_status", ExitStatus)
        .Text("summary", SummaryLine(Summary, Turns))
        .Text("product", InputProductInfo(Summary.Product).CommandName)
        .Text("format_requested", LayerFormatInfo(Summary.RequestedFormat).CommandName)
        .Text("format_written", LayerFormatInfo(Summary.WrittenFormat).CommandName)
        .Bool("layer_full", Summary.LayerFull)
        .Seconds("elapsed_seconds", Summary.ElapsedSeconds);
    // "all" is the sum of the four link kinds written just above it.
    Json.Open("records")
        .Number("path_link", R.Path)
        .Number("connecting_link", R.Connecting)
        .Number("road_link", R.Road)
        .Number("ferry_link", R.Ferry)
        .Number("all", R.Path + R.Connecting + R.Road + R.Ferry)
        .Close();
    Json.Open("features");
    // One object per feature type in ordinal order; "dropped" lists every drop reason, zeros
    // included. The two Close calls end "dropped" and then the type's object, and the Close after
    // the loop ends "features".
    for (std::size_t t = 0; t < FeatureTypeCount; ++t)
    {
        const auto Type = static_cast<TFeatureType>(t);
        const TFeatureCounts& C = S.Of(Type);
        Json.Open(Name(FeatureTypeName(Type)))
            .Number("read", C.Read())
            .Number("written", C.Written);
        Json.Open("dropped");
        for (std::size_t r = 0; r < DropReasonCount; ++r)
            Json.Number(Name(DropReasonName(static_cast<TDropReason>(r))), C.Dropped[r]);
        Json.Close().Close();
    }
    Json.Close();
    // Without turn restrictions the key is written as null rather than left out.
    if (Turns)
        Json.Open("turn_restrictions")
            .Number("read", S.TurnRestrictionsRead)
            .Number("written", S.TurnRestrictionsWritten)
            .Number("purged", static_cast<std::int64_t>(S.PurgedTurns.size()))
            .Number("lines_of_turns_txt", Summary.TurnLinesWritten)
            .Close();
    else
        Json.Null("turn_restrictions");
    // An empty Database means no pgRouting load took place.
    if (!Summary.Database.empty())
        Json.Open("database")
            .Text("server", Summary.Database)
            .Number("vertices", Summary.Vertices)
            .Number("rows_of_turn_restrictions", Summary.RestrictionRows)
            .Number("lines_of_turns_txt_that_no_row_can_express", Summary.TurnsNotExpressed)
            .Close();
    else
        Json.Null("database");
    Json.Open("vehicle_restrictions")
        .Number("applied", S.VehicleRestrictionsApplied)
        .Number("not_placed", S.VehicleRestrictionsNotPlaced)
        .Number("left_out_with_an_update_at_their_place",
                S.VehicleRestrictionsLeftOutByUpdateAtTheirPlace)
        .Close();
    Json.Number("duplicate_links_skipped", Summary.DuplicateLinksSkipped)
        .Number("speed_rows_of_no_road_link", Summary.SpeedRowsWithoutLink);
    Json.Open("replaced_characters")
        .Number("characters", Summary.ReplacedCharacters)
        .Number("records", Summary.RecordsWithReplacedCharacters)
        .Close();
    // The connectivity is worked out only for a report.
    if (!Summary.ReportFile.empty())
        Json.Open("connectivity")
            .Number("records", S.Connectivity.Records)
            .Number("end_points", S.Connectivity.Ends)
            .Number("connected_parts", S.Connectivity.Parts)
            .Number("dangling_ends", S.Connectivity.DanglingEnds)
            .Close();
    else
        Json.Null("connectivity");
    Json.Number("warnings", Summary.Warnings)
        .Texts("warning_texts", Summary.WarningTexts)
        .Texts("output_files", Summary.OutputFiles);
    if (Summary.ReportFile.empty())
        Json.Null("report");
    else
        Json.Text("report", Summary.ReportFile);
    // This Close ends the top-level object opened at the start.
    return Json.Close().Finished();
}

// An ExitStatus of 128 or more counts as interrupted: 130 gives "interrupted", 1 gives "failed".
std::string FailedRunJson(int ExitStatus, std::string_view Message)
{
    TJson Json;
    return Json.Open()
        .Text("status", ExitStatus >= 128 ? "interrupted" : "failed")
        .Number("exit_status", ExitStatus)
        .Text("error", Message)
        .Close()
        .Finished();
}

void WriteSummaryJson(const std::string& Path, const std::string& Json)
{
    // Fail always throws, so no branch that calls it goes on.
    const auto Fail = [&Path](int Error) {
        throw EWriteError("Cannot write the summary file \"" + Path + "\". " +
                          std::strerror(Error));
    };
    // A new file in the same folder, so that the rename replaces Path in one step.
    std::string Temporary = Path + ".XXXXXX";
    // mkstemp replaces the trailing XXXXXX in Temporary's own buffer and creates the file; on
    // failure nothing has been made.
    const int Handle = ::mkstemp(Temporary.data());
    if (Handle < 0)
        Fail(errno);
    std::size_t Done = 0;
    // write may take fewer bytes than asked, so the loop goes on from Done; a write interrupted by
    // a signal is retried.
    while (Done < Json.size())
    {
        const ssize_t Written = ::write(Handle, Json.data() + Done, Json.size() - Done);
        if (Written < 0 && errno == EINTR)
            continue;
        if (Written <= 0)
        {
            // A write of zero bytes sets no errno, so ENOSPC is reported. The temporary file is
            // closed and removed, leaving Path untouched.
            const int Error = Written < 0 ? errno : ENOSPC;
            ::close(Handle);
            ::unlink(Temporary.c_str());
            Fail(Error);
        }
        Done += static_cast<std::size_t>(Written);
    }
    // mkstemp makes the file for its owner only; a summary is as readable as any other output.
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    ::fchmod(Handle, 0666 & ~Mask);
    // close is checked because a delayed write error can show up there. A rename within one folder
    // replaces Path in one step, so readers see the old file or the new one.
    if (::close(Handle) != 0 || std::rename(Temporary.c_str(), Path.c_str()) != 0)
    {
        // errno is saved first because unlink may change it.
        const int Error = errno;
        ::unlink(Temporary.c_str());
        Fail(Error);
    }
}
} // namespace hexmoor
