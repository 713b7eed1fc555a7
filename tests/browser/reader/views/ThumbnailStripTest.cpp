#include <gtest/gtest.h>

#include <optional>

#include "browser/reader/views/RSSImageStoryNavigationControl.h"
#include "browser/shell/HIURLCache.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;

namespace {

struct StripSource : RSSImageStoryNavigationControlDataSource, RSSImageStoryNavigationControlDelegate {
    std::vector<std::string> urls;
    std::vector<int> selected;
    int numberOfCellsInNavigationControl(RSSImageStoryNavigationControl&) override {
        return static_cast<int>(urls.size());
    }
    std::vector<std::string> imagesUrlListForNavigationControl(RSSImageStoryNavigationControl&) override {
        return urls;
    }
    void navigationControlDidSelectAtIndex(RSSImageStoryNavigationControl&, int index) override {
        selected.push_back(index);
    }
};

// A source that also names a cell size (each part optional).
struct SizedSource : StripSource {
    std::optional<int> width, height;
    std::optional<int> widthOfCellInNavigationControl(RSSImageStoryNavigationControl&) override { return width; }
    std::optional<int> heightOfCellInNavigationControl(RSSImageStoryNavigationControl&) override { return height; }
};

std::shared_ptr<RSSImageStoryNavigationControl> stripOf(const std::shared_ptr<StripSource>& source,
                                                        size_t count) {
    for (size_t i = 0; i < count; ++i)
        source->urls.push_back("http://127.0.0.1:9/pic/" + std::to_string(i) + ".jpg");
    auto strip = RSSImageStoryNavigationControl::create({180, 666, 664, 88});
    strip->setDataSource(source);
    strip->setNavigationControldelegate(source);
    strip->reloadData();
    return strip;
}

std::string png(int width, int height) {
    platform::Data data = platform::Image::blank(width, height, 1, platform::Color::redColor())->pngData();
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

struct CellSource : RSSImageStoryNavigationControlCellDataSource {
    std::string url;
    int asked = 0;
    std::string urlForControlCell(RSSImageStoryNavigationControlCell&) override {
        ++asked;
        return url;
    }
};

}  // namespace

class ThumbnailStripTest : public KesuTest {
protected:
    void TearDown() override {
        browser::HIURLCache::sharedHIURLCache()->waitUntilIdle();
        KesuTest::TearDown();
    }
};

TEST_F(ThumbnailStripTest, ThumbnailAddressesPointAtTheReducedCopy) {
    struct Case {
        std::string url, thumbnail;
    };
    const Case cases[] = {
        {"http://img.example/photo/abc.jpg", "http://img.example/photo/dr/102_66_70/abc.jpg"},
        {"http://img.example/a/B.PNG", "http://img.example/a/dr/102_66_70/B.PNG"},
        {"http://img.example/a/b.gif", "http://img.example/a/b.gif"},
        {"http://img.example/x.jpg?size=1", "http://img.example/x.jpg?size=1"},
        // The part's text first occurs before the part itself.
        {"http://b.png.example/b.png", "http://dr/102_66_70/b.png.example/b.png"},
        {"http://img.example/a.jpgx/b.jpg", "http://img.example/a.jpgx/dr/102_66_70/b.jpg"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RSSImageStoryNavigationControl::thumbnailUrl(c.url), c.thumbnail) << c.url;
}

TEST_F(ThumbnailStripTest, AShortRowIsCentredAndALongOneScrollsToTheSelection) {
    auto few = std::make_shared<StripSource>();
    auto strip = stripOf(few, 3);
    ASSERT_EQ(strip->arrayOfCell().size(), 3u);
    std::vector<double> xs;
    for (const auto& cell : strip->arrayOfCell()) xs.push_back(cell->frame().origin.x);
    EXPECT_EQ(xs, (std::vector<double>{176, 280, 384}));
    EXPECT_EQ(strip->arrayOfCell()[0]->frame(), (platform::Rect{176, 10, 102, 66}));
    EXPECT_FALSE(strip->scrollView()->isScrollEnabled());
    EXPECT_TRUE(strip->arrayOfCell()[0]->isSelected());
    EXPECT_EQ(strip->arrayOfCell()[1]->urlForImage(), "http://127.0.0.1:9/pic/dr/102_66_70/1.jpg");

    auto many = std::make_shared<StripSource>();
    auto wide = stripOf(many, 10);
    EXPECT_TRUE(wide->scrollView()->isScrollEnabled());
    EXPECT_EQ(wide->scrollView()->contentSize().width, 1040);
    struct Case {
        int index;
        double offset;
    };
    // Cell 5 at 520: its left edge to the middle (332) → 188; cell 9 at 936: only as far as the content goes
    // (376); cell 1 at 104 back from 376: 104 - 332 - 376 < 0 and 376 > 604 fails → 0.
    for (Case c : {Case{5, 188}, Case{9, 376}, Case{1, 0}}) {
        wide->setSelectedCellByIndex(c.index);
        advance(1);
        EXPECT_DOUBLE_EQ(wide->scrollView()->contentOffset().x, c.offset) << c.index;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(wide->arrayOfCell()[static_cast<size_t>(i)]->isSelected(), i == c.index);
    }
    // A tap selects and tells the delegate without scrolling.
    wide->arrayOfCell()[7]->handleTouchUpInside();
    advance(1);
    EXPECT_EQ(many->selected, std::vector<int>{7});
    EXPECT_DOUBLE_EQ(wide->scrollView()->contentOffset().x, 0);
    EXPECT_TRUE(wide->arrayOfCell()[7]->isSelected());
    EXPECT_FALSE(wide->arrayOfCell()[1]->isSelected());
}

// Cells take the size the source names, or 102 x 66 unless it names both parts; the picture sits one point
// inside its cell, whose white background frames the selected thumbnail (black frames the others).
TEST_F(ThumbnailStripTest, CellsTakeTheSourcesSizeAndTheSelectedOneWearsAWhiteFrame) {
    struct Case {
        std::optional<int> width, height;
        platform::Rect cell;
    };
    const Case cases[] = {
        {120, 80, {0, 10, 120, 80}},
        {120, std::nullopt, {0, 10, 102, 66}},
        {std::nullopt, std::nullopt, {0, 10, 102, 66}},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<SizedSource>();
        source->width = c.width;
        source->height = c.height;
        auto strip = stripOf(source, 12);  // wider than the strip: the row starts at x = 0
        const auto& first = strip->arrayOfCell()[0];
        EXPECT_EQ(first->frame(), c.cell) << c.width.value_or(0) << "x" << c.height.value_or(0);
        EXPECT_EQ(first->urlImageView()->frame(),
                  (platform::Rect{1, 1, c.cell.size.width - 2, c.cell.size.height - 2}));
        EXPECT_EQ(first->urlForImage(), "http://127.0.0.1:9/pic/dr/102_66_70/0.jpg");
        strip->setSelectedCellByIndex(2);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(strip->arrayOfCell()[i]->backgroundColor(),
                      i == 2 ? platform::Color::whiteColor() : platform::Color::blackColor())
                << i;
    }
}

TEST_F(ThumbnailStripTest, AnEmptyListKeepsTheEarlierCells) {
    auto source = std::make_shared<StripSource>();
    auto strip = stripOf(source, 2);
    source->urls.clear();
    strip->reloadData();
    EXPECT_EQ(strip->arrayOfCell().size(), 2u);
}

TEST_F(ThumbnailStripTest, ThumbnailsLoadTheReducedCopyFromTheImageServer) {
    fakes::FakeHTTPServer server;
    server.route("/pic/dr/102_66_70/0.jpg", fakes::HTTPResponse::text(200, png(102, 66), "image/jpeg"));
    auto source = std::make_shared<StripSource>();
    source->urls = {server.url("/pic/0.jpg"), server.url("/pic/1.jpg")};  // the second is not on the server
    auto strip = RSSImageStoryNavigationControl::create({0, 0, 664, 88});
    strip->setDataSource(source);
    strip->reloadData();
    ASSERT_EQ(strip->arrayOfCell().size(), 2u);
    const auto& loaded = strip->arrayOfCell()[0];
    const auto& missing = strip->arrayOfCell()[1];
    ASSERT_TRUE(runUntil([&] { return loaded->urlImageView()->image() != nullptr; }, 5));
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/pic/dr/102_66_70/1.jpg") == 1; }, 5));
    runUntil([&] { return !missing->urlImageView()->connection(); }, 5);
    EXPECT_EQ(server.requestCount("/pic/0.jpg"), 0u);
    // The loaded thumbnail drops its indicator; the failed one keeps its black box and running indicator.
    EXPECT_EQ(loaded->urlImageView()->image()->size().width, 102);
    EXPECT_FALSE(loaded->activeIndicator());
    EXPECT_FALSE(missing->urlImageView()->image());
    ASSERT_TRUE(missing->activeIndicator());
    EXPECT_TRUE(missing->activeIndicator()->isAnimating());

    // A cell given a data source loads the address it answers; an empty answer changes nothing.
    server.route("/own.png", fakes::HTTPResponse::text(200, png(8, 4), "image/png"));
    auto cellSource = std::make_shared<CellSource>();
    auto cell = RSSImageStoryNavigationControlCell::create({0, 10, 102, 66});
    cell->setDataSource(cellSource);
    cell->reloadData();
    EXPECT_EQ(cellSource->asked, 1);
    EXPECT_EQ(cell->urlForImage(), "");
    cellSource->url = server.url("/own.png");
    cell->reloadData();
    EXPECT_EQ(cell->urlForImage(), server.url("/own.png"));
    ASSERT_TRUE(runUntil([&] { return cell->urlImageView()->image() != nullptr; }, 5));
    EXPECT_EQ(cell->urlImageView()->image()->size().width, 8);
    EXPECT_FALSE(cell->activeIndicator());
}
