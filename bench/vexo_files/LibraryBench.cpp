// The media library's costs: a scan tick over a tree of files, a thumbnail, and saving many records.
//
//   bench_vexo_files                          Google Benchmark runs: 10,000 records saved in one transaction
//                                             and row by row
//   bench_vexo_files --tree HOME N            writes N files (videos, audio and others, 100 per folder) under
//                                             HOME's documents folder
//   bench_vexo_files --tick HOME REPEAT       loads the library of HOME, reconciles it once, then prints the
//                                             mean seconds of REPEAT ticks that change nothing
//   bench_vexo_files --thumbnail FILE REPEAT  prints the mean seconds of a 160 x 120 thumbnail of FILE
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/foundation/Home.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/Singletons.h"
#include "vexo/files/VXFilesManagerModel.h"
#include "vexo/files/VXVideoRecord.h"
#include "vexo/files/VideoFrameDecode.h"
#include "vexo/foundation/FileManagerCategory.h"

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int writeTree(const std::string& home, int count) {
    platform::setHomeDirectory(home);
    const std::string documents = vexo::FileManagerCategory::documentsPath();
    static const char* const kKinds[] = {".mp4", ".mkv", ".mp3", ".txt", ".MOV"};
    for (int i = 0; i < count; ++i) {
        const std::string folder = documents + "/f" + std::to_string(i / 100);
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/clip" + std::to_string(i) + kKinds[i % 5]) << "x";
    }
    return 0;
}

int tick(const std::string& home, int repeat) {
    platform::setHomeDirectory(home);
    auto model = vexo::VXFilesManagerModel::sharedVXFilesManagerModel();
    while (!model->isLoaded()) std::this_thread::yield();
    model->synLocalFiles();
    const double start = now();
    for (int i = 0; i < repeat; ++i)
        if (model->synLocalFiles()) {
            std::fprintf(stderr, "a tick changed the library\n");
            return 1;
        }
    std::printf("%.6f %d\n", (now() - start) / repeat, model->count());
    return 0;
}

int thumbnail(const std::string& file, int repeat) {
    const double start = now();
    for (int i = 0; i < repeat; ++i) {
        auto decoder = vexo::VideoFrameDecode::initWithVideo(file);
        if (!decoder || !decoder->getFrameImageWithWidth(160, 120, 0)) {
            std::fprintf(stderr, "no thumbnail of %s\n", file.c_str());
            return 1;
        }
    }
    std::printf("%.6f\n", (now() - start) / repeat);
    return 0;
}

// 10,000 new records into a fresh database, in one transaction or one statement each.
void saveRecords(benchmark::State& state, bool oneTransaction) {
    const std::string folder = std::filesystem::temp_directory_path() / "kesu-bench-records";
    for (auto _ : state) {
        state.PauseTiming();
        platform::Singletons::resetAll();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto store = std::make_shared<platform::PersistentStore>(folder + "/records.sqlite3");
        std::vector<std::shared_ptr<vexo::VXVideoRecord>> records;
        for (int i = 0; i < 10000; ++i) {
            auto record = vexo::VXVideoRecord::fileRecordWithFileName("clip" + std::to_string(i) + ".mp4",
                                                                     "/media/clip" + std::to_string(i) + ".mp4");
            record->setStore(store);
            records.push_back(record);
        }
        state.ResumeTiming();
        auto saveAll = [&] {
            for (auto& record : records) record->save();
        };
        if (oneTransaction)
            store->transaction(saveAll);
        else
            saveAll();
    }
    std::filesystem::remove_all(folder);
}

void BM_SaveTenThousandInOneTransaction(benchmark::State& state) { saveRecords(state, true); }
void BM_SaveTenThousandRowByRow(benchmark::State& state) { saveRecords(state, false); }
BENCHMARK(BM_SaveTenThousandInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveTenThousandRowByRow)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--tree") == 0) return writeTree(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--tick") == 0) return tick(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--thumbnail") == 0) return thumbnail(argv[2], std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
