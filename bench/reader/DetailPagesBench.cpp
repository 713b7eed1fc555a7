// An article's detail pages against plain pango: parsing a 20,000-unit Chinese article with five pictures
// and building all its pages in a reader detail view, at 1024 x 768 and at 768 x 1024, next to one plain
// pango layout of the same text at the same column width, font and line spacing. Prints the time per build
// and per page and the ratio to the plain layout; the aim is a build under 100 ms and at most 3 times the
// plain layout.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "browser/reader/Article.h"
#include "browser/reader/detail/ReaderDetailView.h"
#include "platform/foundation/Home.h"
#include "platform/ui/Font.h"
#include "platform/ui/PangoSupport.h"

using namespace platform;

namespace {

std::string chinese(size_t units) {
    static const char* const kWords[] = {"阅读", "文章", "图片", "新闻", "城市",
                                         "今天", "我们", "发展", "时间", "世界"};
    std::string out;
    for (size_t i = 0, n = 0; i < units; ++n) {
        if (n > 0 && n % 150 == 0) {
            out += "。\n";
            i += 2;
            continue;
        }
        out += kWords[(n * 7) % 10];
        i += 2;
    }
    return out;
}

std::shared_ptr<browser::Article> article() {
    auto a = std::make_shared<browser::Article>();
    a->title = "城市发展的新闻";
    a->author = "本报记者";
    a->images = std::make_shared<browser::ArticleImageList>();
    std::string body;
    for (int i = 0; i < 5; ++i) {
        body += chinese(3300) + "\n<img src=\"" + std::to_string(i) + "\">\n";
        // Addresses nothing answers: the wall's downloads fail on their own, outside the timed part.
        a->images->push_back(
            browser::ArticleImage::create("http://127.0.0.1:9/p" + std::to_string(i) + ".jpg", {400, 600}));
    }
    a->body = body + chinese(3300);
    return a;
}

struct Build {
    double seconds;
    size_t pages;
};

Build buildPages(const std::shared_ptr<browser::ReaderDetailView>& view, Size size) {
    auto start = std::chrono::steady_clock::now();
    view->setFrame({0, 0, size.width, size.height});
    view->layoutSubviews();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            view->subPages().size()};
}

double plainLayout(const std::string& text, double width) {
    auto start = std::chrono::steady_clock::now();
    pango_support::Lock lock(pango_support::mutex());
    PangoLayout* layout = pango_layout_new(pango_support::context());
    PangoFontDescription* d = pango_support::describe(Font::fontWithName("STHeitiSC-Light", 18));
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    pango_layout_set_width(layout, pango_support::toPango(width));
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_spacing(layout, pango_support::toPango(12));
    benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
    g_object_unref(layout);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DetailPages(benchmark::State& state) {
    auto view = browser::ReaderDetailView::create({0, 0, 1024, 768});
    view->setContent(article());
    bool landscape = true;
    for (auto _ : state) {
        buildPages(view, landscape ? Size{1024, 768} : Size{768, 1024});
        landscape = !landscape;
    }
}
BENCHMARK(BM_DetailPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    platform::setHomeDirectory(std::string("/tmp/kesu-bench-detail-pages"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    auto a = article();
    const std::string text = *a->body;
    auto view = browser::ReaderDetailView::create({0, 0, 1024, 768});
    view->setContent(a);
    // Column widths of the full pages: (1008 - 140 - 40) / 2 and (752 - 60 - 40) / 2.
    const struct {
        Size size;
        double column;
    } cases[] = {{{1024, 768}, 414}, {{768, 1024}, 326}};
    for (const auto& c : cases) {
        const int rounds = 10;
        double built = 0, plain = 0;
        size_t pages = 0;
        buildPages(view, c.size.width == 1024 ? Size{768, 1024} : Size{1024, 768});
        for (int i = 0; i < rounds; ++i) {
            buildPages(view, c.size.width == 1024 ? Size{768, 1024} : Size{1024, 768});
            Build b = buildPages(view, c.size);
            built += b.seconds;
            pages = b.pages;
            plain += plainLayout(text, c.column);
        }
        built /= rounds;
        plain /= rounds;
        std::printf(
            "%.0f x %.0f: build %.1f ms for %zu pages (%.2f ms a page), plain pango %.1f ms, ratio %.2f "
            "(aims: under 100 ms, at most 3)\n",
            c.size.width, c.size.height, built * 1e3, pages, built * 1e3 / static_cast<double>(pages),
            plain * 1e3, built / plain);
    }
    benchmark::Shutdown();
    return 0;
}
