// Attributed-text labels against plain pango: 200 labels of 140 characters with links, each laid out and
// drawn (link finding runs on every layout), next to the same texts laid out and drawn by plain pango
// calls. The ratio of the two times is printed; the aim is at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "browser/shell/utilities/RTAttributedLabel.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PangoSupport.h"

using namespace platform;

namespace {

// Builds the same 200 strings on each call, so both sides of the comparison work on equal input.
// The four address forms take turns by i % 4, and an e-mail address follows in each string.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    const char* sites[] = {"www.example.com/news/today", "http://video.sample.cn/v?id=42",
                           "docs.test.org/a/b", "ftp://files.mirror.net/pub"};
    for (int i = 0; i < 200; ++i) {
        // Pads, then cuts to exactly 140 bytes, which are also 140 characters because the text is
        // ASCII. Item 0 starts at 123, grows by fives to 143 and loses its last three. The
        // sentence itself stays below 140, so the cut only reaches the padding.
        std::string t = "Item " + std::to_string(i) + ": read the full story at " + sites[i % 4] +
                        " and tell your friends about it, or write to me@mail.com for more.";
        while (t.size() < 140) t += " more";
        t.resize(140);
        out.push_back(t);
    }
    return out;
}

// Shared by the label frame, the pango wrap width and the bitmap, so both sides break lines at the
// same width.
constexpr double kWidth = 300, kHeight = 80;

void attributedLabels(const std::vector<std::string>& all, GraphicsContext& ctx) {
    for (const auto& text : all) {
        auto label = browser::RTAttributedLabel::create(Rect(0, 0, kWidth, kHeight));
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setText(text);
        label->renderInContext(ctx);
        // Queries the same point as the pango side does; DoNotOptimize keeps the otherwise unused
        // result from being dropped.
        benchmark::DoNotOptimize(label->linkAtPoint({40, 10}));
    }
}

void plainPango(const std::vector<std::string>& all, GraphicsContext& ctx) {
    // One description serves all layouts: pango copies it when it is set, so this function still
    // owns it and frees it after the loop.
    PangoFontDescription* d = pango_support::describe(Font::systemFontOfSize(17));
    for (const auto& text : all) {
        PangoLayout* layout = pango_cairo_create_layout(ctx.cairo());
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        // Pango measures in 1/1024 of a unit, so 300 becomes 307200; the hit-test coordinates
        // below are scaled likewise.
        pango_layout_set_width(layout, static_cast<int>(kWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        // The layout is drawn from the context's current point, so that is set to the origin for
        // each text.
        cairo_move_to(ctx.cairo(), 0, 0);
        pango_cairo_show_layout(ctx.cairo(), layout);
        int index = 0, trailing = 0;
        benchmark::DoNotOptimize(
            pango_layout_xy_to_index(layout, 40 * PANGO_SCALE, 10 * PANGO_SCALE, &index, &trailing));
        g_object_unref(layout);
    }
    pango_font_description_free(d);
}

void BM_AttributedLabels(benchmark::State& state) {
    auto all = texts();
    auto ctx = GraphicsContext::bitmap({kWidth, kHeight});
    for (auto _ : state) attributedLabels(all, *ctx);
}
BENCHMARK(BM_AttributedLabels)->Unit(benchmark::kMillisecond);

void BM_PlainPango(benchmark::State& state) {
    auto all = texts();
    auto ctx = GraphicsContext::bitmap({kWidth, kHeight});
    for (auto _ : state) plainPango(all, *ctx);
}
BENCHMARK(BM_PlainPango)->Unit(benchmark::kMillisecond);

// The two side by side in one run, with their ratio.
double seconds(void (*f)(const std::vector<std::string>&, GraphicsContext&), int rounds) {
    auto all = texts();
    auto ctx = GraphicsContext::bitmap({kWidth, kHeight});
    // An untimed first round, so one-off costs such as filling font caches stay out of the mean.
    f(all, *ctx);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) f(all, *ctx);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Measured apart from the registered benchmarks, so the ratio is printed even when a filter
    // leaves them out.
    double label = seconds(attributedLabels, 10), plain = seconds(plainPango, 10);
    std::printf("attributed labels %.1f ms, plain pango %.1f ms, ratio %.2f (aim: at most 3)\n", label * 1e3,
                plain * 1e3, label / plain);
    benchmark::Shutdown();
    return 0;
}
