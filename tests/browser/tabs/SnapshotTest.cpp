// Snapshot and favicon files: names by address, the smallest snapshot written, captures without an
// address, the purge and its notification, and view pictures off the main thread.
#include <gtest/gtest.h>

#include <thread>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMWebHelper.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "tests/browser/tabs/BrowserFixture.h"

using namespace browser;

namespace {

// Dereferences without a check, so use it only with addresses that parse.
platform::URL url(const std::string& text) { return *platform::URL::URLWithString(text); }

class SnapshotTest : public BrowserFixture {};

TEST_F(SnapshotTest, SnapshotFilesAreNamedByTheAddressKey) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Upper and lower case are the same, one trailing slash is dropped and the scheme counts. Only
    // one slash goes: "page//" becomes "page/", which still differs from "page".
    const Case cases[] = {
        {"http://A.com/Page", "http://a.com/page", true},
        {"http://a.com/page/", "http://a.com/page", true},
        {"http://a.com/page//", "http://a.com/page", false},
        {"http://a.com/page", "https://a.com/page", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LMWebHost::snapshotForUrl(url(c.a)) == LMWebHost::snapshotForUrl(url(c.b)), c.same) << c.a;
    std::string path = LMWebHost::snapshotForUrl(url("http://a.com"));
    std::string name = path.substr(path.rfind('/') + 1);
    // A key of 32 characters plus the four of ".jpg", 36 in all.
    EXPECT_EQ(name.size(), 32u + 4u);
    EXPECT_EQ(name.substr(32), ".jpg");
    // The key has no lower-case hex letters. Writing it in the other case would change the names,
    // and existing files would no longer be found where names are case-sensitive.
    EXPECT_EQ(name.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(path.substr(0, path.rfind('/')), LMHelper::sharedInstance()->webSnapshotPath());
}

TEST_F(SnapshotTest, OnlySnapshotsLargerThan2048BytesAreWritten) {
    auto fm = platform::FileManager::defaultManager();
    // The folder is made first, so that the refused write below is down to the size and not to a
    // missing folder.
    fm->createDirectoryAtPath(LMHelper::sharedInstance()->webSnapshotPath(), true);
    std::string small = LMWebHost::snapshotForUrl(url("http://small.test"));
    std::string large = LMWebHost::snapshotForUrl(url("http://large.test"));
    // The limit itself is still too small: 2048 bytes are refused, 2049 are written.
    EXPECT_FALSE(LMWebHost::writeSnapshot(platform::Data::fromString(std::string(2048, 'x')), {small}));
    EXPECT_FALSE(fm->fileExistsAtPath(small));
    EXPECT_TRUE(LMWebHost::writeSnapshot(platform::Data::fromString(std::string(2049, 'x')), {large}));
    EXPECT_TRUE(fm->fileExistsAtPath(large));
}

TEST_F(SnapshotTest, ACaptureWithoutAddressesDrawsNothingAndThePurgeEmptiesTheFolder) {
    openWindow();
    auto web = LMWebHost::sharedInstance()->openNewWeb(url("about:blank"), true);
    // Opening the page may have captured something already, so the count is compared with this
    // value and not with zero.
    int before = LMWebHost::sharedInstance()->captureCount();
    LMWebHost::sharedInstance()->capturePage(*web, std::nullopt, std::nullopt);
    EXPECT_EQ(LMWebHost::sharedInstance()->captureCount(), before);

    auto fm = platform::FileManager::defaultManager();
    std::string folder = LMHelper::sharedInstance()->webSnapshotPath();
    fm->createDirectoryAtPath(folder, true);
    // 4096 bytes are over the size limit, so the purge has a file to delete.
    LMWebHost::writeSnapshot(platform::Data::fromString(std::string(4096, 'x')),
                             {LMWebHost::snapshotForUrl(url("http://a.test"))});
    bool purged = false;
    platform::NotificationCenter::defaultCenter()->addObserver(
        LMWebHostSnapshotPurgedNotification, nullptr, [&](const platform::Notification&) { purged = true; }, this);
    LMWebHost::sharedInstance()->purgeSnapshot();
    // The purge may finish after the call returns. The notification marks its end, and the folder
    // is looked at only then.
    EXPECT_TRUE(runUntil([&] { return purged; }, 5));
    EXPECT_TRUE(fm->contentsOfDirectoryAtPath(folder).value_or(std::vector<std::string>{"?"}).empty());
    platform::NotificationCenter::defaultCenter()->removeObserversOwnedBy(this);
}

TEST_F(SnapshotTest, FaviconFilesByScheme) {
    struct Case {
        const char* address;
        bool hasFile;
    };
    // An empty path means that addresses of this scheme have no favicon file.
    const Case cases[] = {{"http://a.test/x", true}, {"ftp://a.test/", true},       {"reader://home", true},
                          {"file:///tmp/p.html", true}, {"mailto:someone@a.test", false}, {"oru://newtab", false}};
    for (const Case& c : cases) EXPECT_EQ(!LMWebHost::faviconPath(url(c.address)).empty(), c.hasFile) << c.address;
    // Scheme, path and letter case make no difference here: both pages of the host share one file.
    EXPECT_EQ(LMWebHost::faviconPath(url("http://a.test/x")), LMWebHost::faviconPath(url("https://A.test/y")));
}

TEST_F(SnapshotTest, ViewsAreDrawnOnlyOnTheMainThread) {
    auto view = platform::View::create(platform::Rect(0, 0, 100, 80));
    auto image = LMWebHelper::imageForView(*view, 0.25);
    ASSERT_TRUE(image);
    // The scale applies to the view's size: 100 wide at 0.25 gives 25 pixels.
    EXPECT_EQ(image->pixelWidth(), 25);
    // A view without width has nothing to draw and gives no image.
    auto empty = platform::View::create(platform::Rect(0, 0, 0, 80));
    EXPECT_FALSE(LMWebHelper::imageForView(*empty, 1));
    // Starts out as a valid image, so a null afterwards can only come from the call on the other
    // thread. The join comes before the check, so the two threads do not touch the variable at the
    // same time.
    std::shared_ptr<platform::Image> offMain = image;
    std::thread([&] { offMain = LMWebHelper::imageForView(*view, 0.25); }).join();
    EXPECT_FALSE(offMain);
}

}  // namespace
