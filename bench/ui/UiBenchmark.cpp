// View rendering and text layout: a 1024 × 768 tree of 500 views, and 10,000 characters of attributed text
// laid out by the framesetter next to the same text laid out by plain pango calls.
#include <benchmark/benchmark.h>

#include "platform/ui/AttributedString.h"
#include "platform/ui/Framesetter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/PangoSupport.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {

std::shared_ptr<View> makeTree() {
    auto root = View::create(Rect(0, 0, 1024, 768));
    root->setBackgroundColor(Color::whiteColor());
    for (int i = 0; i < 50; ++i) {
        auto panel = View::create(Rect((i % 10) * 100 + 2, (i / 10) * 150 + 2, 96, 146));
        panel->setBackgroundColor(Color::colorWithWhite(0.9));
        panel->layer().setCornerRadius(6);
        panel->layer().setBorderWidth(1);
        panel->layer().setBorderColor(Color::grayColor());
        root->addSubview(panel);
        for (int k = 0; k < 9; ++k) {
            if (k % 3 == 0) {
                auto label = Label::create(Rect(4, 4 + k * 15, 88, 14));
                label->setText("Item " + std::to_string(i * 9 + k));
                label->setFont(Font::systemFontOfSize(11));
                panel->addSubview(label);
            } else {
                auto v = View::create(Rect(4, 4 + k * 15, 88, 12));
                v->setBackgroundColor(Color(0.2, 0.4, 0.8, k % 2 ? 1.0 : 0.5));
                panel->addSubview(v);
            }
        }
    }
    return root;  // 1 + 50 + 450 = 501 views
}

std::string sampleText() {
    std::string text;
    const char* words[] = {"lorem",       "ipsum",      "dolor", "sit",  "amet",
                           "consectetur", "adipiscing", "elit",  "文字", "排版"};
    for (int i = 0; text.size() < 10000; ++i) {
        text += words[i % 10];
        text += (i % 40 == 39) ? "\n" : " ";
    }
    return text;
}

void BM_RenderViewTree(benchmark::State& state) {
    auto root = makeTree();
    for (auto _ : state) {
        auto ctx = GraphicsContext::bitmap({1024, 768});
        root->renderInContext(*ctx);
        benchmark::DoNotOptimize(ctx->surface());
    }
}
BENCHMARK(BM_RenderViewTree)->Unit(benchmark::kMillisecond);

void BM_FramesetterLayout(benchmark::State& state) {
    TextAttributes attrs;
    attrs.font = Font::systemFontOfSize(17);
    AttributedString text(sampleText(), attrs);
    text.setForegroundColor(Color::redColor(), {100, 500});
    for (auto _ : state) {
        Framesetter fs(text);
        auto frame = fs.createFrame({0, 0}, Rect(0, 0, 600, 1e6));
        benchmark::DoNotOptimize(frame->lines().size());
    }
}
BENCHMARK(BM_FramesetterLayout)->Unit(benchmark::kMillisecond);

void BM_PlainPangoLayout(benchmark::State& state) {
    std::string text = sampleText();
    PangoFontDescription* d = pango_support::describe(Font::systemFontOfSize(17));
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(pango_support::context());
        pango_layout_set_font_description(layout, d);
        pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
        PangoAttrList* attrs = pango_attr_list_new();
        PangoAttribute* red = pango_attr_foreground_new(65535, 0, 0);
        red->start_index = 100;
        red->end_index = 600;
        pango_attr_list_insert(attrs, red);
        pango_layout_set_attributes(layout, attrs);
        pango_attr_list_unref(attrs);
        pango_layout_set_width(layout, 600 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
        g_object_unref(layout);
    }
    pango_font_description_free(d);
}
BENCHMARK(BM_PlainPangoLayout)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
