// The reader's picture views against a loopback picture server and the real URL data cache: cache first,
// one download per address, what is cached and shown, the framed picture's size and choice of address, the
// separator line's image and the cell's tap.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/views/FramedImageView.h"
#include "browser/reader/views/SeparatorLine.h"
#include "browser/reader/views/ThumbnailPageCell.h"
#include "browser/reader/views/UrlImageView.h"
#include "browser/reader/views/WeiboPageSetImageView.h"
#include "browser/shell/HIURLCache.h"
#include "browser/shell/utilities/GlobalDictionary.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using browser::FramedImageView;
using browser::HIURLCache;
using browser::UrlImageView;
using platform::Color;
using platform::Image;
using platform::Rect;

namespace {

// A 2 x 1 GIF: one white and one black pixel.
constexpr char kGifBytes[] =
    "GIF89a\x02\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x02\x00\x01\x00"
    "\x00\x02\x02\x44\x0a\x00;";
const std::string kGif(kGifBytes, sizeof kGifBytes - 1);

std::string bytes(const platform::Data& data) {
    return std::string(reinterpret_cast<const char*>(data.bytes()), data.length());
}

std::string png(int width, int height, Color color) { return bytes(Image::blank(width, height, 1, color)->pngData()); }

struct Recorder : browser::UrlImageViewDelegate {
    std::vector<std::string> calls;
    std::optional<std::string> gif;
    void imageIsFinishedDownLoad(long tag) override { calls.push_back("finished " + std::to_string(tag)); }
    bool gifImageIsFinishedDownLoad(const platform::Data& data) override {
        calls.push_back("gif");
        gif = bytes(data);
        return true;
    }
    bool imageIsFinishedDownLoadInView(UrlImageView&) override {
        calls.push_back("in view");
        return true;
    }
    bool urlImageViewDownLoadFailedWithError(UrlImageView&, const platform::Error&) override {
        calls.push_back("failed");
        return true;
    }
};

// Counts the placeholder hook.
class CountingImageView : public UrlImageView {
public:
    int defaults = 0;
    void setDefaultImage() override { ++defaults; }
};

class ReaderImageViewsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        cache = HIURLCache::sharedHIURLCache();
    }
    void TearDown() override {
        cache->waitUntilIdle();
        browser::GlobalDictionary::removeAllObjects();
        KesuTest::TearDown();
    }

    std::shared_ptr<CountingImageView> makeView(const std::shared_ptr<Recorder>& recorder) {
        auto view = platform::View::make<CountingImageView>({0, 0, 100, 100});
        view->setTag(7);
        view->setDelegate(recorder);
        return view;
    }
    void settle() { runUntil([] { return false; }, 0.05); }

    fakes::FakeHTTPServer server;
    std::shared_ptr<HIURLCache> cache;
};

}  // namespace

TEST_F(ReaderImageViewsTest, UrlImageViewCacheFirstThenOneDownload) {
    server.route("/cached.png", fakes::HTTPResponse::text(200, png(4, 4, Color::redColor()), "image/png"));
    fakes::HTTPResponse slow = fakes::HTTPResponse::text(200, png(6, 3, Color::greenColor()), "image/png");
    slow.delay = 0.3;
    server.route("/slow.png", slow);
    server.route("/empty.png", fakes::HTTPResponse::text(200, "", "image/png"));
    server.route("/notapicture.png", fakes::HTTPResponse::text(200, "no picture here", "image/png"));
    server.route("/missing.png", fakes::HTTPResponse::text(404, "not found", "text/plain"));

    // In the cache: shown at once, no request; the delegate hears of it on a later turn.
    const std::string cached = server.url("/cached.png");
    cache->storeData(Image::blank(5, 5, 1, Color::blueColor())->jpegData(1.0), cached);
    cache->waitUntilIdle();
    auto recorder = std::make_shared<Recorder>();
    auto view = makeView(recorder);
    view->setStrUrl(cached);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size().width, 5);
    EXPECT_TRUE(view->loadFromCache());
    EXPECT_TRUE(recorder->calls.empty());
    settle();
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished 7", "in view"}));
    EXPECT_EQ(server.requestCount("/cached.png"), 0u);

    // The same address twice while it downloads: one request; the still is cached as JPEG.
    recorder->calls.clear();
    const std::string slowURL = server.url("/slow.png");
    view->setStrUrl(slowURL);
    // The first request is on the wire before the address is given again.
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/slow.png") == 1; }, 5));
    view->setStrUrl(slowURL);
    ASSERT_TRUE(runUntil([&] { return recorder->calls.size() == 2; }, 5));
    EXPECT_EQ(server.requestCount("/slow.png"), 1u);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished 7", "in view"}));
    EXPECT_FALSE(view->loadFromCache());
    EXPECT_EQ(view->image()->size().width, 6);
    cache->waitUntilIdle();
    auto stored = cache->cachedDataForURL(slowURL);
    ASSERT_TRUE(stored);
    EXPECT_EQ(bytes(*stored).substr(0, 2), "\xff\xd8");

    // Empty body: only the placeholder hook; no picture or a failed status: nothing reported as finished.
    struct Case {
        const char* path;
        int defaultsAdded;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"/empty.png", 2, {}},         // the address change and the empty body
        {"/notapicture.png", 1, {}},   // shown nothing, told nothing
        {"/missing.png", 1, {}},       // an HTTP error status is a body that is no picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        recorder->calls.clear();
        const int before = view->defaults;
        view->setStrUrl(server.url(c.path));
        ASSERT_TRUE(runUntil([&] { return server.requestCount(c.path) >= 1; }, 5));
        runUntil([&] { return !view->connection(); }, 5);
        settle();
        EXPECT_EQ(view->defaults - before, c.defaultsAdded);
        EXPECT_EQ(recorder->calls, c.calls);
        EXPECT_EQ(view->image()->size().width, 6);  // what it showed before stays
    }

    // A closed port: the delegate hears of the failure.
    std::string refused;
    {
        fakes::FakeHTTPServer closed;
        refused = closed.url("/x.png");
    }
    recorder->calls.clear();
    view->setStrUrl(refused);
    ASSERT_TRUE(runUntil([&] { return !recorder->calls.empty(); }, 5));
    EXPECT_EQ(recorder->calls, std::vector<std::string>{"failed"});
}

TEST_F(ReaderImageViewsTest, UrlImageViewStaleDownloadsFilesAndGifs) {
    fakes::HTTPResponse slow = fakes::HTTPResponse::text(200, png(9, 9, Color::redColor()), "image/png");
    slow.delay = 0.3;
    server.route("/old.png", slow);
    server.route("/new.png", fakes::HTTPResponse::text(200, png(3, 2, Color::greenColor()), "image/png"));
    server.route("/alpha.png", fakes::HTTPResponse::text(200, png(4, 4, Color(1, 0, 0, 0.5)), "image/png"));
    server.route("/anim.GIF", fakes::HTTPResponse::text(200, kGif, "image/gif"));
    auto recorder = std::make_shared<Recorder>();
    auto view = makeView(recorder);

    // The old address's download ends after the address changed: it changes nothing.
    view->setStrUrl(server.url("/old.png"));
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/old.png") >= 1; }, 5));
    view->setStrUrl(server.url("/new.png"));
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }, 5));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(view->image()->size().width, 3);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished 7", "in view"}));
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->isCached(server.url("/old.png")));

    // A picture with transparency is shown, and cached, as JPEG: opaque.
    view->setStrUrl(server.url("/alpha.png"));
    ASSERT_TRUE(runUntil([&] { return view->image() && view->image()->size().width == 4; }, 5));
    EXPECT_EQ(view->image()->pixelAt(1, 1).alpha(), 1.0);
    cache->waitUntilIdle();
    EXPECT_EQ(bytes(*cache->cachedDataForURL(server.url("/alpha.png"))).substr(0, 2), "\xff\xd8");

    // A GIF (".GIF" in capitals) is cached as it came and handed to the delegate; no still is shown.
    recorder->calls.clear();
    view->setStrUrl(server.url("/anim.GIF"));
    ASSERT_TRUE(runUntil([&] { return recorder->calls.size() == 3; }, 5));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"finished 7", "gif", "in view"}));
    EXPECT_EQ(recorder->gif, kGif);
    EXPECT_FALSE(view->image());
    cache->waitUntilIdle();
    EXPECT_EQ(bytes(*cache->cachedDataForURL(server.url("/anim.GIF"))), kGif);
    // Given again, it comes from the cache: shown scale-to-fill.
    auto again = makeView(recorder);
    again->setStrUrl(server.url("/anim.GIF"));
    EXPECT_TRUE(again->loadFromCache());
    EXPECT_EQ(again->contentMode(), platform::ContentMode::ScaleToFill);
    EXPECT_EQ(server.requestCount("/anim.GIF"), 1u);

    // "HTTP://" is no download address but a path; paths are read only inside the cache's folder.
    const std::string inside = cache->getCachePathWithURL("prepared-thumbnail");
    cache->createDiskCachePath();
    ASSERT_TRUE(platform::FileManager::writeToFile(Image::blank(8, 8, 1, Color::blueColor())->pngData(), inside, true));
    const std::string outside = home() + "/outside.png";
    ASSERT_TRUE(platform::FileManager::writeToFile(Image::blank(8, 8, 1, Color::blueColor())->pngData(), outside, true));
    struct Case {
        std::string address;
        bool shown;
    };
    const Case cases[] = {
        {inside, true},
        {outside, false},
        {cache->getCachePath() + "/../../outside.png", false},
        {"HTTP://127.0.0.1/x.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto fileView = makeView(recorder);
        fileView->setStrUrl(c.address);
        EXPECT_EQ(fileView->image() != nullptr, c.shown);
        EXPECT_FALSE(fileView->connection());
    }
}

TEST_F(ReaderImageViewsTest, FramedImageViewSizeAndChoice) {
    auto framed = FramedImageView::create({10, 20, 100, 100});
    const double shadow = framed->shadowView()->frame().size.height;
    EXPECT_EQ(shadow, 10);
    ASSERT_TRUE(browser::GlobalDictionary::objectForKey<Image>(browser::kReaderImagePlaceHolderKey));

    struct SizeCase {
        int w, h;
        double width, pictureHeight;
        platform::ContentMode mode;
    };
    const SizeCase sizes[] = {
        {800, 400, 432, 295, platform::ContentMode::ScaleAspectFill},
        {600, 500, 432, 500 * 422.0 / 600, platform::ContentMode::ScaleToFill},
        {400, 400, 432, 422, platform::ContentMode::ScaleToFill},
        {400, 480, 400 * 422.0 / 480 + 10, 422, platform::ContentMode::ScaleToFill},
        {300, 900, 355, 422, platform::ContentMode::ScaleAspectFill},
    };
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        framed->imageView()->setImage(Image::blank(c.w, c.h, 1, Color::redColor()));
        framed->sizeToFit();
        EXPECT_EQ(framed->frame(), platform::Rect(10, 20, c.width, c.pictureHeight + 10 + shadow));
        EXPECT_EQ(framed->imageView()->contentMode(), c.mode);
        framed->layoutSubviews();
        EXPECT_EQ(framed->imageView()->frame(), platform::Rect(5, 5, c.width - 10, c.pictureHeight));
        EXPECT_EQ(framed->shadowView()->frame().origin.y, c.pictureHeight + 10);
    }

    // The large picture unless only the middle one is cached.
    const std::string middle = server.url("/m.png");
    const std::string large = server.url("/l.png");
    struct ChoiceCase {
        bool middleCached, largeCached;
        std::string shown;
    };
    const ChoiceCase choices[] = {
        {false, false, large}, {true, false, middle}, {false, true, large}, {true, true, large}};
    for (const ChoiceCase& c : choices) {
        SCOPED_TRACE(std::to_string(c.middleCached) + std::to_string(c.largeCached));
        cache->flushCache();
        cache->waitUntilIdle();
        if (c.middleCached) cache->storeData(Image::blank(2, 2, 1, Color::redColor())->jpegData(1.0), middle);
        if (c.largeCached) cache->storeData(Image::blank(3, 3, 1, Color::redColor())->jpegData(1.0), large);
        cache->waitUntilIdle();
        auto view = FramedImageView::create({0, 0, 200, 200});
        view->setMiddleImageUrlLargeImageUrl(middle, large);
        EXPECT_EQ(view->imageView()->strUrl(), c.shown);
        view->stopImageDownloading();
    }
}

namespace {
struct FramedRecorder : browser::FramedImageViewDelegate {
    std::vector<std::shared_ptr<Image>> ready;
    int clicks = 0;
    void imageReady(FramedImageView&, const std::shared_ptr<Image>& image) override { ready.push_back(image); }
    void onClicked(FramedImageView&) override { ++clicks; }
};
struct CellRecorder : browser::ThumbnailPageCellDelegate {
    int clicks = 0;
    void ThumbnailPageCellClick(browser::ThumbnailPageCell&) override { ++clicks; }
};
}  // namespace

TEST_F(ReaderImageViewsTest, ArrivalsFadeTouchesAndTaps) {
    server.route("/l.png", fakes::HTTPResponse::text(200, png(40, 20, Color::greenColor()), "image/png"));
    auto window = platform::Window::create({0, 0, 768, 1024});
    window->makeKeyAndVisible();
    auto framed = FramedImageView::create({0, 0, 300, 200});
    window->addSubview(framed);
    auto recorder = std::make_shared<FramedRecorder>();
    framed->setDelegate(recorder);
    framed->setUserInteractionEnabled(false);
    framed->setMiddleImageUrlLargeImageUrl(server.url("/m.png"), server.url("/l.png"));
    ASSERT_TRUE(runUntil([&] { return !recorder->ready.empty(); }, 5));
    ASSERT_TRUE(recorder->ready.front());
    EXPECT_EQ(recorder->ready.front()->size().width, 40);
    EXPECT_TRUE(framed->largeImageCached());
    // A download fades in over 0.3 s.
    ASSERT_FALSE(platform::ViewAnimation::recentAnimations().empty());
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().duration, 0.3);
    EXPECT_FALSE(framed->isUserInteractionEnabled());
    advance(0.5);
    EXPECT_EQ(framed->imageView()->alpha(), 1);
    EXPECT_TRUE(framed->isUserInteractionEnabled());
    window->tap({150, 100});
    advance(0.5);
    EXPECT_EQ(recorder->clicks, 1);

    // The cell reports one tap.
    auto cell = browser::ThumbnailPageCell::create({0, 400, 300, 300});
    window->addSubview(cell);
    auto cellRecorder = std::make_shared<CellRecorder>();
    cell->setDelegate(cellRecorder);
    window->tap({150, 550});
    advance(0.5);
    EXPECT_EQ(cellRecorder->clicks, 1);
}

TEST_F(ReaderImageViewsTest, SeparatorLineImagesByTypeAndDirection) {
    struct Case {
        int type;
        platform::Rect frame;
        const char* key;
    };
    const Case cases[] = {
        {2, {0, 0, 300, 1}, "GlobalDictionaryKeyRSSReaderImageLine1H"},
        {4, {0, 0, 1, 300}, "GlobalDictionaryKeyRSSReaderImageLine4V"},
        {5, {0, 0, 10, 10}, "GlobalDictionaryKeyRSSReaderImageLine5H"},
        {3, {0, 0, 1, 300}, "GlobalDictionaryKeyRSSReaderImageLine2V"},
        {0, {0, 0, 300, 1}, "GlobalDictionaryKeyRSSReaderImageLine2H"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto image = Image::blank(2, 2, 1, Color::blackColor());
        browser::GlobalDictionary::setObject(image, c.key);
        auto line = browser::SeparatorLine::create();
        line->setLineType(c.type);
        line->setFrame(c.frame);
        EXPECT_EQ(line->image(), image);
        EXPECT_EQ(browser::SeparatorLine::imageKey(c.type, c.frame), c.key);
    }
    // A new type without a new frame keeps the old image.
    auto line = browser::SeparatorLine::create({0, 0, 1, 300});
    auto before = line->image();
    line->setLineType(4);
    EXPECT_EQ(line->image(), before);
}

namespace {
// A picture of three vertical bands (red, green, blue) or of three horizontal bands top to bottom.
std::shared_ptr<Image> bands(int width, int height, bool vertical) {
    auto ctx = platform::GraphicsContext::bitmap({static_cast<double>(width), static_cast<double>(height)}, 1, true);
    const Color colors[] = {Color::redColor(), Color::greenColor(), Color::blueColor()};
    for (int i = 0; i < 3; ++i) {
        ctx->setFillColor(colors[i]);
        if (vertical)
            ctx->fillRect({width * i / 3.0, 0, width / 3.0, static_cast<double>(height)});
        else
            ctx->fillRect({0, height * i / 3.0, static_cast<double>(width), height / 3.0});
    }
    return ctx->makeImage();
}
}  // namespace

TEST_F(ReaderImageViewsTest, PageSetPicturesAreCutToTheirBox) {
    using browser::WeiboPageSetImageView;
    struct Case {
        platform::Size image;
        platform::Size target;
        Rect kept;
    };
    const Case cases[] = {
        {{1000, 500}, {400, 200}, {50, 0, 300, 200}},
        {{500, 1000}, {300, 600}, {0, 0, 300, 200}},
        {{300, 200}, {300, 200}, {0, 0, 300, 200}},
    };
    for (const Case& c : cases) {
        const platform::Size target = WeiboPageSetImageView::coveringSize(c.image, {300, 200});
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(WeiboPageSetImageView::frameOfImageWillClipsByImageSize(target, {300, 200}), c.kept);
    }
    EXPECT_EQ(WeiboPageSetImageView::cutKey("http://h/p.jpg", {300, 200}),
              "http://h/p.jpgpageset.300.000000200.000000");

    // A wide picture in the cache: cut on the queue, shown when done, kept under the box's own key.
    const std::string url = server.url("/wide.png");
    cache->storeData(bands(900, 300, true)->pngData(), url);
    cache->waitUntilIdle();
    auto view = WeiboPageSetImageView::create({0, 0, 300, 200});
    view->addSubview([] {
        auto placeholder = platform::View::create({0, 0, 10, 10});
        placeholder->setTag(WeiboPageSetImageView::kPlaceholderTag);
        return placeholder;
    }());
    view->setStrUrl(url);
    EXPECT_FALSE(view->image());  // nothing shown before the cut
    view->waitUntilCutsAreDone();
    ASSERT_TRUE(runUntil([&] { return view->image() != nullptr; }));
    EXPECT_EQ(view->image()->size(), (platform::Size{300, 200}));
    EXPECT_EQ(view->image()->pixelAt(150, 100).hexString(), "#00FF00");  // the middle band
    EXPECT_FALSE(view->viewWithTag(WeiboPageSetImageView::kPlaceholderTag));
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->isCached(view->getNewUrlWithStrUrl(url)));
    EXPECT_EQ(view->getNewUrlWithUrl(*platform::URL::URLWithString(url)), view->getNewUrlWithStrUrl(url));
    // The cut keeps the view's own scale, none for a view that never showed a cut picture.
    EXPECT_EQ(cache->getCachedImageScaleWithUrl(view->getNewUrlWithStrUrl(url)), 0.0f);
    EXPECT_EQ(server.requestCount("/wide.png"), 0u);

    // The same box again shows the cut at once; another box size has a cut of its own.
    auto again = WeiboPageSetImageView::create({0, 0, 300, 200});
    again->setStrUrl(url);
    ASSERT_TRUE(again->image());
    EXPECT_EQ(again->image()->size(), (platform::Size{300, 200}));
    auto smaller = WeiboPageSetImageView::create({0, 0, 150, 100});
    smaller->setStrUrl(url);
    smaller->waitUntilCutsAreDone();
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->isCached(smaller->getNewUrlWithStrUrl(url)));
    EXPECT_NE(smaller->getNewUrlWithStrUrl(url), view->getNewUrlWithStrUrl(url));

    // A tall picture keeps its top; a later picture wins over an earlier one still being cut.
    auto tall = WeiboPageSetImageView::create({0, 0, 300, 200});
    tall->setStrUrl(server.url("/nothing-cached.png"));  // downloads; the cut flag is set
    tall->cancelConnection();
    tall->showImage(bands(300, 900, true));
    tall->showImage(bands(300, 900, false));
    tall->waitUntilCutsAreDone();
    ASSERT_TRUE(runUntil([&] { return tall->image() && tall->image()->pixelAt(150, 100).hexString() == "#FF0000"; }));
    runUntil([] { return false; }, 0.05);
    EXPECT_EQ(tall->image()->pixelAt(150, 100).hexString(), "#FF0000");  // the top band of the second

    // A cut finished for a box the view no longer has is dropped.
    auto resized = WeiboPageSetImageView::create({0, 0, 300, 200});
    resized->setStrUrl(server.url("/also-nothing.png"));
    resized->cancelConnection();
    resized->showImage(bands(900, 300, true));
    resized->setFrame({0, 0, 200, 200});
    resized->waitUntilCutsAreDone();
    runUntil([] { return false; }, 0.05);
    EXPECT_FALSE(resized->image());
}
