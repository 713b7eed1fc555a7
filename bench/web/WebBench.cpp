// A generated 1 MB page: parsing it into our document with the HTML tree builder against libxml2's HTML
// parser alone on the same text (the ratio is printed at the end; our parse includes libxml2's), loading
// it into the web view, and evaluating `document.title` through the web view 10,000 times. The web view
// cases need an X display (run under xvfb-run).
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/foundation/RunLoop.h"
#include "platform/web/DOM.h"
#include "platform/web/WebView.h"

namespace {

// Built on first use and kept, so the benchmarks all work on identical text and the two parsers
// can be compared.
const std::string& onePage() {
    static const std::string page = [] {
        std::string html =
            "<!DOCTYPE html><html><head><meta charset=utf-8><title>Benchmark page</title>"
            "<style>p{margin:0}</style></head><body><div id=main>";
        int i = 0;
        // The size is checked before an item is added, so the page ends slightly above 1 MiB. The
        // item number goes into links, titles and image paths, which keeps the items from being
        // identical.
        while (html.size() < 1024 * 1024) {
            html += "<div class='item i" + std::to_string(i % 7) + "'><h3><a href='/article/" +
                    std::to_string(i) + ".html' title='Article " + std::to_string(i) + "'>Headline number " +
                    std::to_string(i) +
                    "</a></h3><p>Some text of the article &amp; more words, <b>bold</b> and <i>italic</i>, " +
                    "with an image <img src='/img/" + std::to_string(i) + ".jpg' width=120 height=90>.</p>" +
                    "<ul><li>one</li><li>two</li><li>three</li></ul></div>\n";
            ++i;
        }
        html += "</div><script>var x = 1;</script></body></html>";
        return html;
    }();
    return page;
}

// Seconds and runs added up over every pass, including the library's trial passes for choosing an
// iteration count. main() divides one by the other, so unequal run counts do no harm.
double gOurs = 0, gLibxml = 0;
long gOursRuns = 0, gLibxmlRuns = 0;

void BM_ParseIntoDocument(benchmark::State& state) {
    const std::string& html = onePage();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        auto doc = platform::Document::parseHTML(html, "http://bench.example/");
        // Using the node count keeps the parse from being optimised away; the count itself falls
        // inside the timed span.
        benchmark::DoNotOptimize(doc->nodeCount());
        gOurs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++gOursRuns;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ParseIntoDocument)->Unit(benchmark::kMillisecond);

void BM_Libxml2ParseAlone(benchmark::State& state) {
    const std::string& html = onePage();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        // The flags let the parser continue past bad markup, silence its error and warning
        // reports, forbid network access and store short text compactly. The stated encoding does
        // not depend on the page's own meta tag.
        htmlDocPtr doc =
            htmlReadMemory(html.data(), static_cast<int>(html.size()), "http://bench.example/", "UTF-8",
                           HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                               HTML_PARSE_COMPACT);
        benchmark::DoNotOptimize(doc);
        // The caller owns the tree, so it is freed on each pass; the span summed here covers parse
        // and release.
        xmlFreeDoc(doc);
        gLibxml += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++gLibxmlRuns;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_Libxml2ParseAlone)->Unit(benchmark::kMillisecond);

void BM_LoadAndLayout(benchmark::State& state) {
    auto web = platform::WebView::create(platform::Rect(0, 0, 768, 1004));
    for (auto _ : state) {
        web->loadHTMLString(onePage(), "http://bench.example/");
        // Loading finishes through the main loop, so the loop has to run until the view is idle,
        // for at most 60 seconds. The view is created once and reused by every iteration.
        platform::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
    }
}
BENCHMARK(BM_LoadAndLayout)->Unit(benchmark::kMillisecond);

void BM_EvaluateTitle10000(benchmark::State& state) {
    auto web = platform::WebView::create(platform::Rect(0, 0, 768, 1004));
    web->loadHTMLString(onePage(), "http://bench.example/");
    // The script needs a loaded document, so the load is completed before timing starts.
    platform::RunLoop::main().runUntil([&] { return !web->isLoading(); }, 60);
    for (auto _ : state) {
        // One iteration is 10,000 calls, so the reported milliseconds divided by ten are
        // microseconds per call: 500 ms means 50 µs each.
        for (int i = 0; i < 10000; ++i)
            benchmark::DoNotOptimize(web->stringByEvaluatingJavaScriptFromString("document.title"));
    }
}
BENCHMARK(BM_EvaluateTitle10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A benchmark filter can leave out either parser; without both there is no ratio, and a zero
    // run count would be a divisor.
    if (gLibxmlRuns > 0 && gOursRuns > 0) {
        // Means in seconds per run: 0.030 against 0.020 prints a ratio of 1.50, with 30.0 ms and
        // 20.0 ms.
        double ours = gOurs / gOursRuns, libxml = gLibxml / gLibxmlRuns;
        std::printf("document build / libxml2 parse alone: %.2f (%.1f ms / %.1f ms per 1 MB page)\n",
                    ours / libxml, ours * 1000, libxml * 1000);
    }
    return 0;
}
