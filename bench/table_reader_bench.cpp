// SPDX-License-Identifier: MIT
// Rows per second of the table readers on one generated road-link-like table: as CSV with WKT
// (written here) and as a GeoPackage (ogr2ogr of that CSV). Each pass reads every row, every
// value's text and the parsed geometry. HEXMOOR_BENCH_ROWS sets the row count (200000).
#include "support/table_reader.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace
{
// The two files of the table in a temporary folder, made on first use, removed at exit.
class TBenchTables
{
public:
    TBenchTables()
    {
        // mkdtemp replaces the trailing XXXXXX in place, so Name must stay a writable buffer
        // holding exactly that template.
        std::string Name =
            (std::filesystem::temp_directory_path() / "hexmoor-bench-XXXXXX").string();
        if (::mkdtemp(Name.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + Name);
        FFolder = Name;
        const char* Rows = std::getenv("HEXMOOR_BENCH_ROWS");
        // A HEXMOOR_BENCH_ROWS that atoll cannot read gives 0, and a value of 0 or less writes the
        // header only.
        WriteCsv(Rows != nullptr ? std::atoll(Rows) : 200000);
        // The GeoPackage is converted from the CSV just written, so WriteCsv must come first. A
        // non-zero status from the shell, such as ogr2ogr missing from PATH, aborts the setup.
        const std::string Command = "ogr2ogr -f GPKG '" + GeoPackage() + "' '" + Csv() +
                                    "' -nln trn_ntwk_roadlink -a_srs EPSG:7405 -nlt LINESTRINGZ "
                                    "-lco GEOMETRY_NAME=geometry -oo GEOM_POSSIBLE_NAMES=geometry "
                                    "-oo KEEP_GEOM_COLUMNS=NO -oo AUTODETECT_TYPE=YES > /dev/null";
        if (std::system(Command.c_str()) != 0)
            throw std::runtime_error("failed: " + Command);
    }
    ~TBenchTables()
    {
        std::error_code Ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(FFolder, Ignored);
    }
    TBenchTables(const TBenchTables&) = delete;
    TBenchTables& operator=(const TBenchTables&) = delete;

    std::string Csv() const { return (FFolder / "trn_ntwk_roadlink.csv").string(); }
    std::string GeoPackage() const { return (FFolder / "trn_ntwk_roadlink.gpkg").string(); }

private:
    // Trace for Row 5: osid 5f0c8a1e-1005-4a6b-9c3d-100000000005 and toid osgb4000000012345683.
    // The name is "High Street, North", quoted for its comma, as on every fourth row. Grade
    // separation is 1 and elevation gain 5.5. The geometry has 8 points, the first at 412350.67
    // 234567.89 12.3.
    void WriteCsv(std::int64_t Rows) const
    {
        std::ofstream Out(Csv(), std::ios::binary);
        Out << "osid,toid,description,roadclassification,name1_text,directionality,"
               "startgradeseparation,elevationgain_indirection,geometry\n";
        for (std::int64_t Row = 0; Row < Rows; ++Row)
        {
            Out << "5f0c8a1e-" << 1000 + Row % 9000 << "-4a6b-9c3d-" << 100000000000 + Row
                << ",osgb" << 4000000012345678 + Row << ",Single Carriageway,A Road,"
                << (Row % 4 == 0 ? "\"High Street, North\"" : "Main Street") << ",Both Directions,"
                << Row % 2 << "," << Row % 97 << ".5,\"LINESTRING Z (";
            for (int Point = 0; Point < 8; ++Point)
                Out << (Point > 0 ? ", " : "") << 412345 + Row % 1000 + Point * 10 << ".67 "
                    << 234567 + Row / 1000 << ".89 " << 12 + Point << ".3";
            Out << ")\"\n";
        }
    }

    std::filesystem::path FFolder;
};

const TBenchTables& Tables()
{
    // The function-local static is built on the first call and shared by both benchmarks. Its
    // destructor removes the folder at program exit.
    static const TBenchTables Instance;
    return Instance;
}

void ReadAll(benchmark::State& State, bool GeoPackage)
{
    const TBenchTables& Files = Tables();
    // Rows adds up over all iterations; kIsRate divides it by the elapsed time, giving rows per
    // second.
    std::int64_t Rows = 0;
    std::uint64_t Bytes = 0;
    for (auto _ : State)
    {
        // The table is reopened on each pass, so the open cost is inside the timed loop.
        const auto Table =
            GeoPackage ? hexmoor::OpenGeoPackageTable(Files.GeoPackage(), "trn_ntwk_roadlink")
                       : hexmoor::OpenCsvTable(Files.Csv(), "trn_ntwk_roadlink");
        const int Columns = static_cast<int>(Table->Columns().size());
        std::size_t Length = 0;
        while (Table->Next())
        {
            for (int Column = 0; Column < Columns; ++Column)
                if (Column != Table->GeometryColumn())
                    Length += Table->Text(Column).size();
            Length += Table->Geometry().X.size();
            ++Rows;
        }
        // Feeding Length to DoNotOptimize keeps the text and geometry reads from being optimized
        // away.
        benchmark::DoNotOptimize(Length);
        // Adding SizeHint once per pass makes SetBytesProcessed report the bytes per second of the
        // source.
        Bytes += Table->SizeHint();
    }
    State.counters["rows/s"] =
        benchmark::Counter(static_cast<double>(Rows), benchmark::Counter::kIsRate);
    State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
}

void BM_CsvTable(benchmark::State& State)
{
    ReadAll(State, false);
}
void BM_GeoPackageTable(benchmark::State& State)
{
    ReadAll(State, true);
}
BENCHMARK(BM_CsvTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeoPackageTable)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
