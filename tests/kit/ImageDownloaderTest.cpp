/*
 * Exercises the image downloader, its memory and disk cache and the image-view helper against a
 * local fake HTTP server. A load is answered from memory, then from disk, then over the network,
 * and the tests tell these apart by when the callback runs and by how often the server was asked.
 * Downloader and cache are shared by the whole process, so the fixture empties the memory, resets
 * its budget and points the disk store into the test's home before each test. Loads may finish
 * later, so a test waits with runUntil before it reads a result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/ImageCache.h"
#include "kit/ImageDownloader.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

namespace {

using platform::Image;

// Makes a real encoded PNG that the downloader can decode. The tests choose different sizes so
// that the pixel width tells which image arrived.
std::string Png(int width, int height) {
    return Image::blank(width, height, 1.0, platform::Color::redColor())->pngData().toString();
}

// A delay keeps the reply pending, which gives a test time to start a second request, cancel one
// or let a later load overtake it.
fakes::HTTPResponse ImageReply(const std::string& body, double delay = 0) {
    fakes::HTTPResponse response = fakes::HTTPResponse::text(200, body, "image/png");
    response.delay = delay;
    return response;
}

class ImageDownloaderTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        folder = home() + "/ImageCache";
        kit::ImageCache::shared().clearMemory();
        // This is 32 MiB. Setting it before each test undoes the tiny budget that the memory test
        // leaves behind.
        kit::ImageCache::shared().setMemoryLimitBytes(32u << 20);
        // The provider reads folder whenever it is called, so a test moves the disk store just by
        // assigning a new path.
        kit::ImageCache::shared().setDiskFolderProvider([this] { return folder; });
    }
    void TearDown() override {
        // The provider holds a pointer to this fixture, while the shared cache lives on after it,
        // so it has to be removed before the fixture is destroyed.
        kit::ImageCache::shared().setDiskFolderProvider(nullptr);
        kit::ImageCache::shared().clearMemory();
        KesuTest::TearDown();
    }
    // A failed load and an unfinished one both have a null image; done tells them apart.
    struct Result {
        bool done = false;
        std::shared_ptr<Image> image;
        std::string error;
    };
    // The callback owns a share of the result, so it can still write to it after the test has let
    // go of its own. After a memory hit, done is already true on return.
    std::shared_ptr<Result> Load(const std::string& url) {
        auto result = std::make_shared<Result>();
        kit::ImageDownloader::shared().download(url, [result](std::shared_ptr<Image> image, const std::string& error) {
            result->done = true;
            result->image = std::move(image);
            result->error = error;
        });
        return result;
    }

    std::string folder;
    fakes::FakeHTTPServer server;
};

TEST_F(ImageDownloaderTest, LoadsOverTheNetworkThenFromMemoryThenFromDisk) {
    server.route("/a.png", ImageReply(Png(4, 3)));
    const std::string url = server.url("/a.png");
    auto first = Load(url);
    ASSERT_TRUE(runUntil([&] { return first->done; }));
    ASSERT_TRUE(first->image);
    EXPECT_EQ(first->image->pixelWidth(), 4);
    EXPECT_EQ(first->image->pixelHeight(), 3);
    const std::string path = kit::ImageCache::shared().diskPathForKey(url);
    // Nothing waits for the file here, so the disk copy has to exist by the time the callback has
    // run.
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(path));

    // A memory hit completes at once.
    auto second = Load(url);
    EXPECT_TRUE(second->done);
    // Memory gives back the very same object, not a second decoding of the file.
    EXPECT_EQ(second->image, first->image);

    // With memory emptied the disk answers; the server is not asked again.
    kit::ImageCache::shared().clearMemory();
    auto third = Load(url);
    ASSERT_TRUE(runUntil([&] { return third->done; }));
    ASSERT_TRUE(third->image);
    EXPECT_EQ(third->image->pixelWidth(), 4);
    EXPECT_EQ(server.requestCount("/a.png"), 1u);
}

TEST_F(ImageDownloaderTest, RequestsForOneAddressShareOneDownload) {
    server.route("/slow.png", ImageReply(Png(2, 2), 0.3));
    const std::string url = server.url("/slow.png");
    // Both loads start while the 0.3 s reply is pending, so the second must join the first: one
    // request reaches the server and both callbacks get the same image object.
    auto a = Load(url);
    auto b = Load(url);
    ASSERT_TRUE(runUntil([&] { return a->done && b->done; }));
    EXPECT_TRUE(a->image);
    EXPECT_EQ(a->image, b->image);
    EXPECT_EQ(server.requestCount("/slow.png"), 1u);
}

TEST_F(ImageDownloaderTest, FailuresReportWhyAndStoreNothing) {
    server.route("/missing.png", fakes::HTTPResponse::text(404, "gone"));
    server.route("/page.html", fakes::HTTPResponse::text(200, "<html></html>", "text/html"));
    struct Case {
        std::string url;
        std::string error;  // "" when any message will do
    };
    // Only the refused connection leaves its message open, since that text may come from the
    // system; it must still not be empty.
    const std::vector<Case> cases = {
        {server.url("/missing.png"), "HTTP 404"},
        {server.url("/page.html"), "not an image"},
        {"ftp://127.0.0.1/x.png", "unsupported address"},
        {"", "unsupported address"},
        {"http://127.0.0.1:1/closed.png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto result = Load(c.url);
        ASSERT_TRUE(runUntil([&] { return result->done; }, 10));
        EXPECT_FALSE(result->image);
        if (!c.error.empty()) {
            EXPECT_EQ(result->error, c.error);
        }
        EXPECT_FALSE(result->error.empty());
        // The path follows from the address alone, so it can be asked for even though nothing was
        // stored.
        EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(
            kit::ImageCache::shared().diskPathForKey(c.url)));
    }
}

TEST_F(ImageDownloaderTest, ACancelledRequestNeverCompletes) {
    server.route("/c.png", ImageReply(Png(2, 2), 0.1));
    bool called = false;
    auto handle = kit::ImageDownloader::shared().download(server.url("/c.png"),
                                                          [&](std::shared_ptr<Image>, const std::string&) { called = true; });
    // A second request for the same address shows that cancelling one caller leaves the other's
    // load alone. Its completion also marks the moment by which the cancelled callback would have
    // run.
    auto other = Load(server.url("/c.png"));
    handle->cancel();
    ASSERT_TRUE(runUntil([&] { return other->done; }));
    EXPECT_TRUE(other->image);
    EXPECT_FALSE(called);
}

TEST_F(ImageDownloaderTest, AViewShowsThePlaceholderUntilItsLatestImageArrives) {
    // The first address answers 0.4 s late and the second at once, so the replies arrive in the
    // opposite order to the requests.
    server.route("/old.png", ImageReply(Png(5, 5), 0.4));
    server.route("/new.png", ImageReply(Png(7, 7)));
    auto placeholder = Image::blank(1, 1);
    auto view = platform::ImageView::create();
    kit::setImageWithURL(view, server.url("/old.png"), placeholder);
    EXPECT_EQ(view->image(), placeholder);
    kit::setImageWithURL(view, server.url("/new.png"), placeholder);
    ASSERT_TRUE(runUntil([&] { return view->image() != placeholder; }));
    EXPECT_EQ(view->image()->pixelWidth(), 7);
    // The superseded load finishing later does not replace the image.
    ASSERT_TRUE(runUntil([&] { return kit::ImageCache::shared().imageFromMemory(server.url("/old.png")) != nullptr; }));
    // A condition that is never true just lets 0.1 s pass, time in which a late and wrong update
    // of the view would show.
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(view->image()->pixelWidth(), 7);

    // A failed load keeps the placeholder.
    auto other = platform::ImageView::create();
    kit::setImageWithURL(other, server.url("/none.png"), placeholder);
    // A failure changes nothing on the view that could be waited for, so the test waits for the
    // request to reach the server and then 0.2 s more for the reply to be handled.
    ASSERT_TRUE(runUntil([&] { return server.requestCount("/none.png") == 1; }));
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(other->image(), placeholder);
}

TEST_F(ImageDownloaderTest, MemoryKeepsTheRecentlyUsedWithinItsBudget) {
    auto& cache = kit::ImageCache::shared();
    // The budget is 800 bytes: two images of 10 x 10 pixels at four bytes each, 400 bytes apiece.
    cache.setMemoryLimitBytes(2 * 10 * 10 * 4);
    cache.store("a", Image::blank(10, 10));
    cache.store("b", Image::blank(10, 10));
    EXPECT_TRUE(cache.imageFromMemory("a"));  // a is now the most recent
    // A third image would make 1200 bytes, so one has to go. Reading a has just moved it ahead of
    // b, and b is dropped.
    cache.store("c", Image::blank(10, 10));
    EXPECT_TRUE(cache.imageFromMemory("a"));
    EXPECT_FALSE(cache.imageFromMemory("b"));
    EXPECT_TRUE(cache.imageFromMemory("c"));
    EXPECT_EQ(cache.memoryBytes(), 2u * 10 * 10 * 4);
    // One image larger than the budget stays until the next one arrives.
    cache.store("big", Image::blank(40, 40));
    // The big image takes 40 * 40 * 4 = 6400 bytes, eight times the budget. The older entries are
    // dropped for it, but the newest entry itself is kept.
    EXPECT_TRUE(cache.imageFromMemory("big"));
    EXPECT_FALSE(cache.imageFromMemory("a"));
}

TEST_F(ImageDownloaderTest, TheDiskStoreFollowsItsFolderAndClearsOnlyItsOwnFiles) {
    auto& cache = kit::ImageCache::shared();
    auto bytes = platform::Data::fromString(Png(3, 3));
    cache.store("http://x/1.png", platform::Image::imageWithData(bytes), &bytes);
    const std::string firstFolder = folder;
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(cache.diskPathForKey("http://x/1.png")));
    // A file the cache did not write, placed among its own to see whether clearing spares it.
    platform::FileManager::writeToFile(platform::Data::fromString("keep"), firstFolder + "/notes.txt", true);

    // From here on the store looks in the second folder, where the first image must not be found
    // although its file still exists in the old one.
    folder = home() + "/ImageCache-2";
    cache.clearMemory();
    EXPECT_FALSE(cache.imageFromDisk("http://x/1.png"));
    cache.store("http://x/2.png", platform::Image::imageWithData(bytes), &bytes);
    EXPECT_TRUE(cache.imageFromDisk("http://x/2.png"));

    folder = firstFolder;
    cache.clearDisk();
    auto left = platform::FileManager::defaultManager()->contentsOfDirectoryAtPath(firstFolder);
    // The listing must exist, which means that clearing removes the image file but not the folder
    // itself.
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, std::vector<std::string>{"notes.txt"});
}

}  // namespace
