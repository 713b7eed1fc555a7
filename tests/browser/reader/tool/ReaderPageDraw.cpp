// Draws the first page of a channel headless, as a reader tab shows it: five articles from a loopback
// reader server laid out by the page templates with the platform's real fonts, shown as a thumbnail page
// at 768 x 1004 (portrait) and 1024 x 748 (landscape) with their pictures loaded through the URL cache.
// Writes page-portrait.png and page-landscape.png into the folder given, prints every cell's frame, and
// ends with 1 when a cell is not where its layout puts it, a picture did not arrive or a separator line
// is not drawn.
//   reader_page_draw OUTPUT_DIR
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleDataCache.h"
#include "browser/reader/ArticleGroup.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailPagePictureCell.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/SeparatorLine.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeReaderServer.h"

namespace {

// Keeps the outcome of one article request. Both fields start unset, and main polls them from the
// run loop, so whichever callback comes first ends the wait. An empty list still counts as an
// answer, because the optional is then engaged.
struct Collector : browser::ArticleDataCacheDelegate {
    std::optional<browser::RSSArticleList> articles;
    bool failed = false;
    void ArticleDataCacheDidRecieveData(browser::ArticleDataCache&, int, const std::any& data) override {
        // The cast takes a copy and needs exactly this list type inside the std::any; another
        // payload type would throw std::bad_any_cast.
        articles = std::any_cast<browser::RSSArticleList>(data);
    }
    void ArticleDataCacheDidFailWithError(browser::ArticleDataCache&, int,
                                          const std::optional<platform::Error>&) override {
        failed = true;
    }
};

// What the reader controller puts into the process-wide dictionary at set-up: line pictures and colours.
void loadReaderResources() {
    // Ten pictures go in, one per type and direction. Type 1 with "V" loads line_1_v.png and is
    // stored under the key ending in "Line1V": the file name has the small letter, the key the
    // capital.
    for (int type = 1; type <= 5; ++type) {
        for (const char* direction : {"V", "H"}) {
            const std::string file = "ReaderLibraryResources.bundle/Images/Lines/line_" + std::to_string(type) + "_" +
                                     (direction[0] == 'V' ? "v" : "h") + ".png";
            browser::GlobalDictionary::setObject(platform::Image::imageNamed(file),
                                                 "GlobalDictionaryKeyRSSReaderImageLine" + std::to_string(type) +
                                                     direction);
        }
    }
    auto grey = [](double g) { return std::make_shared<platform::Color>(g, g, g); };
    browser::GlobalDictionary::setObject(grey(0.0390625), "GlobalDictionaryKeyRSSReaderCellTextFontColor");
    browser::GlobalDictionary::setObject(grey(0.46484375), "GlobalDictionaryKeyRSSReaderCellDateFontColor");
    browser::GlobalDictionary::setObject(grey(0.11328125), "GlobalDictionaryKeyRSSReaderCellTitleFontColor");
    // The three read-state keys share one grey, so text, date and title differ in shade only while
    // an article is unread.
    for (const char* key : {"GlobalDictionaryKeyRSSReaderCellTextFontColorRead",
                            "GlobalDictionaryKeyRSSReaderCellDateFontColorRead",
                            "GlobalDictionaryKeyRSSReaderCellTitleFontColorRead"})
        browser::GlobalDictionary::setObject(grey(0.3515625), key);
}

// Drops everything from a '<' to the next '>' and keeps the rest, so "<p>Hi</p>" gives "Hi".
// Entities such as &amp; stay as written, a '>' outside a tag is kept, and a '<' that is never
// closed swallows the remaining text.
std::string plainText(const std::string& html) {
    std::string text;
    bool inTag = false;
    for (char c : html) {
        // The order of the three tests matters: the flag is set before the append and cleared
        // after it, which keeps both brackets out of the result.
        if (c == '<') inTag = true;
        if (!inTag) text += c;
        if (c == '>') inTag = false;
    }
    return text;
}

// Shows the page at that size, waits for its pictures, writes the PNG and checks it. Returns the failures.
int drawPage(const std::shared_ptr<browser::ArticleGroup>& group, platform::Size size, const std::string& png) {
    int failures = 0;
    platform::Screen::mainScreen()->setSize(size);
    auto window = platform::Window::create({0, 0, size.width, size.height});
    window->setBackgroundColor(platform::Color::whiteColor());
    window->makeKeyAndVisible();
    auto page = browser::RSSThumbnailPageView::create({0, 0, size.width, size.height}, group);
    window->addSubview(page);
    page->layoutSubviews();
    for (const auto& cell : page->cellViews()) cell->layoutSubviews();

    // Polled by the run loop until it returns true. One cell still waiting for its picture is
    // enough to go on waiting; cells whose article has no thumbnail picture are passed over, as
    // they would otherwise hold the page up until the time limit.
    auto picturesIn = [&] {
        for (const auto& cell : page->cellViews()) {
            auto item = cell->article();
            if (!item || !item->thumbnailImage) continue;
            std::shared_ptr<browser::UrlImageView> view;
            if (auto picture = std::dynamic_pointer_cast<browser::RSSThumbnailPagePictureCell>(cell))
                view = picture->storyPicImageView();
            else if (auto feed = std::dynamic_pointer_cast<browser::RSSThumbnailPageCell>(cell))
                view = feed->imageView();
            if (view && !view->image()) return false;
        }
        return true;
    };
    // A timeout counts as one failure however many pictures are missing, and the run goes on, so
    // the PNG and the printed frames still show how far the page got.
    if (!platform::RunLoop::main().runUntil(picturesIn, 20)) {
        std::printf("pictures missing at %.0f x %.0f\n", size.width, size.height);
        ++failures;
    }
    // Laid out again now that the pictures are in, so that the frames checked and the snapshot
    // belong to the finished page.
    page->layoutSubviews();
    for (const auto& cell : page->cellViews()) cell->layoutSubviews();

    const bool landscape = size.width > size.height;
    std::printf("page %.0f x %.0f (%s)\n", size.width, size.height, landscape ? "landscape" : "portrait");
    for (std::size_t i = 0; i < page->cellViews().size(); ++i) {
        // Cell i is checked against article i, so the page must keep its cells in the group's
        // order and have no more cells than articles.
        const auto& item = group->articles()[i];
        const auto& layout = landscape ? item->layout.landscapeLayout : item->layout.portraitLayout;
        const auto f = layout.frame.frame;
        const auto r = layout.frame.referFrame;
        // The layout gives its frame relative to a reference size, which is scaled to the page and
        // cut to whole points. For example, x = 100 in a reference width of 700 becomes 109.7 on a
        // 768 page, so 109. Each of the four values is cut separately, and the comparison below is
        // exact.
        const platform::Rect expected(std::trunc(f.x * size.width / r.width), std::trunc(f.y * size.height / r.height),
                                      std::trunc(f.width * size.width / r.width),
                                      std::trunc(f.height * size.height / r.height));
        const platform::Rect frame = page->cellViews()[i]->frame();
        std::printf("cell %zu style %d: %.0f %.0f %.0f %.0f\n", i, item->layout.portraitLayout.style, frame.origin.x,
                    frame.origin.y, frame.size.width, frame.size.height);
        if (!(frame == expected)) {
            std::printf("  expected %.0f %.0f %.0f %.0f\n", expected.origin.x, expected.origin.y,
                        expected.size.width, expected.size.height);
            ++failures;
        }
    }
    if (!window->writeSnapshotPNG(png)) {
        std::printf("cannot write %s\n", png.c_str());
        return failures + 1;
    }
    // The picture is read back from disk, so the line check looks at the file as written.
    auto shot = platform::Image::imageWithContentsOfFile(png);
    if (page->lineViews().empty()) {
        std::printf("no separator lines\n");
        ++failures;
    } else if (shot) {
        const platform::Rect line = page->lineViews().front()->frame();
        const platform::Point middle = line.center();
        // The point serves directly as a pixel index, which holds because main sets the screen
        // scale to 1. A line at 20, 300 sized 700 x 1 has its middle at 370, 300.5 and is sampled
        // at pixel 370, 300.
        const std::string pixel =
            shot->pixelAt(static_cast<int>(middle.x), static_cast<int>(middle.y)).hexString();
        std::printf("separator line at %.0f %.0f %.0f %.0f, its middle %s\n", line.origin.x, line.origin.y,
                    line.size.width, line.size.height, pixel.c_str());
        // The window's background is white, so a white pixel here means nothing was drawn over it.
        // Only the first line is sampled.
        if (pixel == "#FFFFFF") ++failures;
    }
    window->setHidden(true);
    return failures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::filesystem::path home = out / "home";
    // Emptied on each run, so that articles or pictures stored there earlier cannot stand in for
    // the server's. The PNGs lie outside this folder and stay until they are overwritten.
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    platform::setHomeDirectory(home.string());
    platform::RunLoop::main();
    platform::Screen::mainScreen()->setScale(1);
    browser::LMPluginReader::setCachePath(home.string());
    // Has to come before drawPage creates the first page view, since the line pictures and text
    // colours are taken from the dictionary.
    loadReaderResources();

    // Lives until main ends, so it can still answer picture requests during both drawPage calls.
    fakes::FakeReaderServer server;
    server.addChannel("c1", 5);
    browser::LMPluginBridge::sharedInstance()->setReaderServerInfo({server.baseURL(), "3.1", "1"});
    auto source = browser::ArticleDataCache::create();
    auto collector = std::make_shared<Collector>();
    source->setDelegate(collector);
    source->getRssArticles("c1", 5, 0, 0, 1);
    platform::RunLoop::main().runUntil([&] { return collector->articles || collector->failed; }, 40);
    // An error, a timeout and a short list all end here; the size is read only once a list has
    // arrived.
    if (!collector->articles || collector->articles->size() != 5) {
        std::fprintf(stderr, "no five articles\n");
        return 1;
    }
    std::vector<std::shared_ptr<browser::Article>> items;
    for (const auto& record : *collector->articles) {
        auto item = browser::Article::initWithRSSArticle(*record);
        item->thumbnailText = plainText(record->body.value_or(""));
        if (record->images)
            for (const auto& image : *record->images)
                if (image->size().width > 100 && image->size().height > 100) {
                    item->thumbnailImage = image;
                    break;
                }
        items.push_back(item);
    }
    auto group = browser::ArticleGroup::initWithArticles(items);
    // Must run before the line count is printed and the pages are drawn, as both read the layout
    // it fills in. One call serves both orientations.
    browser::TemplateGeneratorManger::templateGeneratorlayout(*group);
    std::printf("%d separator line(s)\n", group->layout.linesCount);

    int failures = drawPage(group, {768, 1004}, (out / "page-portrait.png").string());
    // Drawn even when the portrait page failed, so one run reports on both.
    failures += drawPage(group, {1024, 748}, (out / "page-landscape.png").string());
    std::printf("%s\n", failures == 0 ? "page drawn" : "page check failed");
    return failures == 0 ? 0 : 1;
}
