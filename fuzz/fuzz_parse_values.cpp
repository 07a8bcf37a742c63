// SPDX-License-Identifier: MIT
// ParseValues on arbitrary value lines: it splits the line or throws because the count differs
// from the announced field count; never a crash or a read past the line.
#include "fuzz_support.h"
#include "giswriter/kelvo_giswriter.h"

#include <cstdlib>
#include <exception>

namespace
{
// A writer that only parses value lines.
class TValueLineProbe final : public hexmoor::TGISWriter
{
public:
    void AddPoint(double, double, std::string_view) override {}
    // Parses Line for FieldCount fields; true when the line holds exactly that many values.
    bool Parse(std::int32_t FieldCount, std::string_view Line)
    {
        FNumFields = FieldCount;
        try
        {
            ParseValues(Line);
        }
        catch (const std::exception&)
        {
            return false;
        }
        if (FSL.size() < static_cast<std::size_t>(FieldCount))
            std::abort(); // a successful parse holds every field
        return true;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    if (Size == 0)
        return 0;
    static TValueLineProbe Probe; // reused like a writer reuses it from record to record
    Probe.Parse(Data[0] % 40, fuzzing::AsText(Data + 1, Size - 1));
    return 0;
}
