// Tab icons from a loopback server: one download per host, the generic icon for a body that is no
// picture, no icon file left by private pages, and reader pages' icons written once from their channel.
#include <gtest/gtest.h>

#include "browser/tabs/LMTabItem.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Image.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// Tests open pages from the loopback server, wait until the tab's item has a logo, then check two
// traces of how it came there: the requests for "/favicon.ico" and the icon file on disk. Reader
// icons skip the server and are asked for directly.
class FaviconTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        std::string picture =
            platform::FileManager::contentsAtPath(platform::Bundle::mainBundle()->pathForResource("404error", "png"))
                ->toString();
        auto page = [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html><head><title>p</title></head><body>p</body></html>",
                                             "text/html; charset=utf-8");
        };
        // Both paths belong to one host, so they should share a single icon.
        server.route("/a", page);
        server.route("/b", page);
        // The flag is read through the fixture at each request, so a test can set it after SetUp;
        // the picture's bytes are copied into the handler.
        server.route("/favicon.ico", [this, picture](const fakes::HTTPRequest&) {
            return notAPicture ? fakes::HTTPResponse::text(200, "<html>missing</html>", "text/html")
                               : fakes::HTTPResponse::text(200, picture, "image/png");
        });
        openWindow();
    }
    std::shared_ptr<LMWeb> open(const std::string& path, bool incognito = false) {
        auto url = *platform::URL::URLWithString(server.url(path));
        auto web = LMWebHost::sharedInstance()->openNewWeb(url, true);
        // The page is made private right after opening and before the wait, while its load may
        // still be under way.
        if (incognito) web->setIncognito(true);
        EXPECT_TRUE(waitForLoad(web));
        return web;
    }
    std::size_t iconRequests() const {
        std::size_t n = 0;
        // The comparison adds 1 for an icon request and 0 for any other.
        for (const auto& r : server.requests()) n += r.path == "/favicon.ico";
        return n;
    }
    std::string iconFile() const { return LMWebHost::faviconPath(*platform::URL::URLWithString(server.url("/a"))); }
    // The page must still have its tab, since the item found is used without a check; the logo is
    // null until an icon has arrived.
    std::shared_ptr<platform::Image> logo(const std::shared_ptr<LMWeb>& web) {
        return LMTabHost::sharedInstance()->itemWithID(web->ID())->logo();
    }
    fakes::FakeHTTPServer server;
    bool notAPicture = false;
};

TEST_F(FaviconTest, TabsGetTheirIconWithOneDownloadPerHost) {
    auto first = open("/a");
    ASSERT_TRUE(runUntil([&] { return logo(first) != nullptr; }, 10));
    EXPECT_EQ(iconRequests(), 1u);
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(iconFile()));
    // The width shows that the logo is the served picture and not the generic icon.
    EXPECT_EQ(logo(first)->size().width, 160);

    auto second = open("/b");
    ASSERT_TRUE(runUntil([&] { return logo(second) != nullptr; }, 10));
    // Still one request: the second page's logo came without another download.
    EXPECT_EQ(iconRequests(), 1u);
}

TEST_F(FaviconTest, ABodyThatIsNoPictureGivesTheGenericIcon) {
    // Set before the page opens, so that even the first icon request gets the HTML body.
    notAPicture = true;
    auto web = open("/a");
    ASSERT_TRUE(runUntil([&] { return logo(web) != nullptr; }, 10));
    auto generic = platform::Image::imageNamed("url_icon.png");
    ASSERT_TRUE(generic);
    EXPECT_EQ(logo(web)->size().width, generic->size().width);
    // A file is left here too, although the body was no picture.
    EXPECT_TRUE(platform::FileManager::defaultManager()->fileExistsAtPath(iconFile()));
}

TEST_F(FaviconTest, APrivatePageLeavesNoIconFile) {
    auto web = open("/a", true);
    // The icon is asked for explicitly, so the missing file below cannot be put down to an icon
    // that was never requested.
    web->getFavIcon(*platform::URL::URLWithString(server.url("/a")));
    ASSERT_TRUE(runUntil([&] { return logo(web) != nullptr; }, 10));
    EXPECT_FALSE(platform::FileManager::defaultManager()->fileExistsAtPath(iconFile()));
}

TEST_F(FaviconTest, AReaderPagesIconIsWrittenOnceFromItsChannelAndPrivatePagesWriteNone) {
    auto target = *platform::URL::URLWithString("reader://index.html?channel=n1");
    std::string path = LMWebHost::faviconPath(target);
    auto files = platform::FileManager::defaultManager();
    auto channelPicture = platform::Image::imageNamed("url_icon.png");
    ASSERT_TRUE(channelPicture);
    int asked = 0;
    // Stands in for the channel's icon source and counts how often it is asked.
    auto channelIcon = [&](const platform::URL&) {
        ++asked;
        return channelPicture;
    };

    // With the last argument false the icon is still returned, but nothing is written; this is the
    // first question to the channel.
    EXPECT_TRUE(LMWeb::readerFavicon(target, channelIcon, false));
    EXPECT_FALSE(files->fileExistsAtPath(path));

    auto first = LMWeb::readerFavicon(target, channelIcon, true);
    ASSERT_TRUE(first);
    EXPECT_TRUE(files->fileExistsAtPath(path));
    EXPECT_EQ(first->size().width, channelPicture->size().width);
    // The count stays at 2 after this third call: one question without writing, one that wrote the
    // file, and none now.
    auto second = LMWeb::readerFavicon(target, channelIcon, true);
    ASSERT_TRUE(second);
    EXPECT_EQ(asked, 2);  // the file answers from now on

    // A channel without an icon gives none and leaves no file.
    auto other = *platform::URL::URLWithString("reader://index.html?channel=n2");
    EXPECT_FALSE(LMWeb::readerFavicon(other, [](const platform::URL&) { return std::shared_ptr<platform::Image>(); }, true));
    EXPECT_FALSE(files->fileExistsAtPath(LMWebHost::faviconPath(other)));
}

}  // namespace
