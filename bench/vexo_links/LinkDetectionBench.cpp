// Link detection over large and adversarial pages.
//
//   bench_vexo_links                   Google Benchmark runs (scanner, and the regular expression for scale)
//   bench_vexo_links --write DIR       writes page-1mb.html, page-5mb.html and adversarial.html into DIR
//   bench_vexo_links --scan FILE       prints the number of links the detector's scan finds in FILE
//   bench_vexo_links --pattern         prints the pattern the scan implements (for grep -P)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "vexo/netmodule/VXLinkDetector.h"
#include "vexo/netmodule/VexoLinkPattern.h"
#include "vexo/netmodule/VexoLinkScanner.h"

namespace {

const std::string kHash = "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709";
const std::string kScrambled = "29854B8901A96666AD9E30D6E8D19A3FEBCC8462";

// Minified HTML on one line: many ordinary links and images, and a video link every 64 KiB.
std::string page(std::size_t size) {
    std::string html = "<html><head><title>videos</title></head><body>";
    std::size_t n = 0;
    while (html.size() < size) {
        html += "<div class=\"item\"><a href=\"http://www.example.com/show/" + std::to_string(n) +
                ".html\"><img src=\"http://img.example.com/pic/" + std::to_string(n * 7) +
                ".jpg\" alt=\"episode " + std::to_string(n) + "\"/></a><span>2013-05-0" + std::to_string(n % 9) +
                "</span></div>";
        if (n % 400 == 0) {
            html += "<a href=\"vexo://" + std::to_string(1000 + n) + "|" + kHash + "|episode" + std::to_string(n) +
                    ".rmvb|\">play</a><a href=\"http://cdn.example.com:8080/" + std::to_string(2000 + n) + "/" +
                    kScrambled + "/episode" + std::to_string(n) + ".zam\">get</a>";
        }
        ++n;
    }
    return html + "</body></html>";
}

// A long run of partial link prefixes on one line: every one almost matches and none completes.
std::string adversarial(std::size_t size) {
    const std::string unit = "http://h/1/" + kHash + "/n vexo://1|" + kHash + "|n ";
    std::string text;
    text.reserve(size + unit.size());
    while (text.size() < size) text += unit;
    return text;
}

const std::string& cached(int which) {
    static const std::string pages[] = {page(1 << 20), page(5 << 20), adversarial(1 << 20)};
    return pages[which];
}

void BM_ScanPage(benchmark::State& state) {
    const std::string& text = cached(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        found = vexo::VXLinkDetector::detectPlainText(text, "http://www.example.com/").size();
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["links"] = static_cast<double>(found);
}
BENCHMARK(BM_ScanPage)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"page"})->Unit(benchmark::kMillisecond);

// The same pattern through the regular-expression engine on growing adversarial texts: its time grows
// with the square of the size, which is why the detector scans by hand.
void BM_RegexAdversarial(benchmark::State& state) {
    const std::string text = adversarial(static_cast<std::size_t>(state.range(0)));
    const std::string pattern = vexo::VexoLinkPattern::vexoAndHttp();
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::VXLinkDetector::matchesInString(text, pattern).size());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RegexAdversarial)->RangeMultiplier(2)->Range(4 << 10, 32 << 10)->Unit(benchmark::kMillisecond);

void BM_ScanAdversarialGrowth(benchmark::State& state) {
    const std::string text = adversarial(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(vexo::VexoLinkScanner::scan(text).size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanAdversarialGrowth)->RangeMultiplier(2)->Range(4 << 10, 32 << 10)->Unit(benchmark::kMicrosecond);

int writePages(const std::string& folder) {
    const std::pair<const char*, int> files[] = {{"page-1mb.html", 0}, {"page-5mb.html", 1}, {"adversarial.html", 2}};
    for (const auto& [name, which] : files) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out << cached(which);
        if (!out) {
            std::cerr << "cannot write " << folder << "/" << name << "\n";
            return 1;
        }
    }
    return 0;
}

int scanFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return 1;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::cout << vexo::VexoLinkScanner::scan(buffer.str()).size() << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) return writePages(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scanFile(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "--pattern") == 0) {
        std::cout << vexo::VexoLinkPattern::vexoAndHttp() << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
