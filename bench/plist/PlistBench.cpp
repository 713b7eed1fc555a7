// Property-list read and write of a 1 MB file, in XML and in binary.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/foundation/PropertyList.h"

using platform::Data;
using platform::PropertyList;
using platform::Value;

namespace {

using Format = PropertyList::Format;

// A list of records with every kind, as settings and caches hold them.
Value records(int count) {
    // Everything derives from `i`, so each run encodes the same tree. Titles and addresses differ
    // between records, while the third tag repeats every ten; i / 3.0 mostly gives reals without a
    // short decimal form.
    Value::Array items;
    for (int i = 0; i < count; ++i) {
        items.push_back(Value::dictionary({
            {"title", "Record number " + std::to_string(i) + " 中文标题"},
            {"url", "http://example.com/path/" + std::to_string(i * 7919) + "?q=video"},
            {"size", static_cast<long long>(i) * 1048576},
            {"progress", i / 3.0},
            {"finished", i % 2 == 0},
            {"added", platform::Date(1767323045.0 + i)},
            {"thumbnail", Data(std::vector<std::uint8_t>(24, static_cast<std::uint8_t>(i)))},
            {"tags", Value::array({"movie", "hd", std::to_string(i % 10)})},
        }));
    }
    return Value::dictionary({{"version", 3}, {"records", Value(items)}});
}

// A tree whose encoding in `format` is about one megabyte.
Value sample(Format format) {
    // Encodes 100 records to learn their size and scales up: if they took 25,000 bytes, 100 *
    // 1048576 / 25000 gives 4194 records. The two formats therefore get trees of different lengths
    // but files of similar size.
    const std::size_t probe = PropertyList::write(records(100), format)->length();
    return records(static_cast<int>(100.0 * (1 << 20) / static_cast<double>(probe)));
}

// Creates the scratch folder on the first call and returns the same path afterwards, so all runs
// and the clean-up in main share it.
std::string folder() {
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "plist-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of `pattern`.
        return std::string(mkdtemp(pattern.data()));
    }();
    return path;
}

void write(benchmark::State& state, Format format) {
    Value tree = sample(format);
    std::string path = folder() + (format == Format::XML ? "/bench.xml" : "/bench.bplist");
    for (auto _ : state) {
        if (!PropertyList::writeFile(tree, path, format)) state.SkipWithError("write failed");
    }
    // Takes the real size on disk, so the file must still exist after the loop.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void read(benchmark::State& state, Format format) {
    std::string path = folder() + (format == Format::XML ? "/bench-read.xml" : "/bench-read.bplist");
    // Writes its own file outside the timed loop, so reading does not depend on a write run having
    // gone before, which a filter may leave out.
    PropertyList::writeFile(sample(format), path, format);
    for (auto _ : state) {
        std::optional<Value> tree = PropertyList::readFile(path);
        if (!tree) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void BM_WriteXMLFile(benchmark::State& state) { write(state, Format::XML); }
void BM_ReadXMLFile(benchmark::State& state) { read(state, Format::XML); }
void BM_WriteBinaryFile(benchmark::State& state) { write(state, Format::Binary); }
void BM_ReadBinaryFile(benchmark::State& state) { read(state, Format::Binary); }

BENCHMARK(BM_WriteXMLFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadXMLFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ec;
    // Runs after all benchmarks, as they share the folder; the error_code form reports a failed
    // removal without throwing.
    std::filesystem::remove_all(folder(), ec);
    return 0;
}
