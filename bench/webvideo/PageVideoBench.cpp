// The page video parse of one load on the main thread (the page's HTML parsed twice for its first video
// element) on 1 MB and 5 MB pages, against libxml2's own command-line parser (xmllint --html --noout) on
// the same file. The ratios are printed at the end; the aim is at most 2.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "browser/webvideo/PageVideoSource.h"

namespace {

using Clock = std::chrono::steady_clock;

// A news-like page of about `bytes` bytes: nested blocks, links, pictures, inline scripts and entities,
// with the video near the end.
std::string page(std::size_t bytes) {
    // The script holds bare "<", "&&" and ">", which a parser has to take as script text and not
    // as tags or entities.
    std::string html = "<head><title>Bench</title><script>var a = 1 < 2 && 3 > 2;</script></head><body>";
    // The size is tested before a block is added, so the page ends up slightly above the asked
    // size, by up to one block plus the video tail. Some li elements are left open, as HTML
    // allows.
    for (int i = 0; html.size() < bytes; ++i) {
        html += "<div class=\"item i" + std::to_string(i) + "\"><h2><a href=\"/article/" + std::to_string(i) +
                ".html\">Headline number " + std::to_string(i) +
                " &amp; more</a></h2><p>Some text of the article, 中文的文字, with <b>bold</b> and <i>italic"
                "</i> words<br>and a line break.</p><img src=\"/img/" +
                std::to_string(i) + ".jpg\" alt=\"picture\"><ul><li>one</li><li>two<li>three</ul></div>\n";
    }
    // Placed last, so the search has to go through the whole page before it finds a video.
    html += "<video controls><source src=\"clip.mp4\" type=\"video/mp4\"></video></body>";
    return html;
}

std::string folder() {
    static std::string path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "webvideo-bench-XXXXXX").string();
        return std::string(mkdtemp(pattern.data()));
    }();
    return path;
}

std::map<std::string, double> gOurs, gXmllint;

// One timed iteration stands for one page load. The page is built once before the loop; a size of
// 5 becomes 5 << 20, or 5242880 bytes.
void BM_PageVideoParsePerLoad(benchmark::State& state, std::size_t megabytes) {
    std::string html = page(megabytes << 20);
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Both passes fall within one measured time, so the printed ratio sets two parses of ours
        // against one xmllint run.
        for (int pass = 0; pass < 2; ++pass) {
            auto found = browser::PageVideoSource::firstVideoSource(html, "http://127.0.0.1/d/p.html");
            if (!found) state.SkipWithError("no video found");
            // Marks the result as used, so the compiler cannot drop the parse.
            benchmark::DoNotOptimize(found);
        }
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
    }
    // The key, such as "1 MB", must be spelled as in gXmllint, since main pairs the two maps by
    // it.
    gOurs[std::to_string(megabytes) + " MB"] = total / static_cast<double>(state.iterations());
}

// The time covers starting the process and reading the file as well as the parse.
void BM_Xmllint(benchmark::State& state, std::size_t megabytes) {
    std::string path = folder() + "/page" + std::to_string(megabytes) + ".html";
    {
        // The inner block closes the stream, so the whole page is written out before xmllint opens
        // it. The html element is added here because page() leaves it out.
        std::ofstream out(path, std::ios::binary);
        out << "<html>" << page(megabytes << 20) << "</html>";
    }
    std::string command = "xmllint --html --noout '" + path + "' 2>/dev/null";
    double total = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        if (std::system(command.c_str()) == -1) state.SkipWithError("xmllint could not run");
        double took = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(took);
        total += took;
    }
    gXmllint[std::to_string(megabytes) + " MB"] = total / static_cast<double>(state.iterations());
}

// The iteration count is fixed, 20 for 1 MB and 10 for 5 MB, and the same for both parsers at each
// size.
BENCHMARK_CAPTURE(BM_PageVideoParsePerLoad, 1MB, 1)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Xmllint, 1MB, 1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageVideoParsePerLoad, 5MB, 5)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Xmllint, 5MB, 5)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [size, ours] : gOurs) {
        auto other = gXmllint.find(size);
        // A size measured on one side only, as with a benchmark filter, is left out, and the test
        // also keeps a zero from becoming the divisor.
        if (other == gXmllint.end() || other->second <= 0) continue;
        std::printf(
            "%s page, one load's video parse %.2f ms, xmllint --html --noout %.2f ms, ratio %.2f (aim: at "
            "most 2)\n",
            size.c_str(), ours * 1000, other->second * 1000, ours / other->second);
    }
    // folder() makes the directory on its first call, so this also works when no xmllint benchmark
    // ran.
    std::filesystem::remove_all(folder());
    return 0;
}
