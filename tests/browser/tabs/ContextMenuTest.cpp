// The long-press menu on real pages: entries by what lies under the finger, none near the top or on a
// "javascript:" link, the private entry, and what the entries do (background tab, copy, save picture).
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/tabs/LMIncognitoManager.h"
#include "browser/tabs/LMWebHelper.h"
#include "platform/device/PhotoAlbum.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Device.h"
#include "platform/ui/Pasteboard.h"
#include "tests/browser/tabs/BrowserFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

using namespace browser;

namespace {

// Expected titles go through the same string table as the menu, so the tests hold in whichever
// language the bundle picks.
std::string localized(const std::string& key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

// A test opens the "/menu" page, holds a finger on one of its boxes, then either reads the titles
// of the sheet that appears or chooses one by its key. Points are given in the web view's
// coordinates throughout.
class ContextMenuTest : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        std::string picture =
            platform::FileManager::contentsAtPath(platform::Bundle::mainBundle()->pathForResource("404error", "png"))
                ->toString();
        // The picture's bytes are captured by value, because the handler runs long after the local
        // string is gone.
        server.route("/pic.png", [picture](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, picture, "image/png");
        });
        server.route("/other", [](const fakes::HTTPRequest&) {
            return fakes::HTTPResponse::text(200, "<html><head><title>o</title></head><body>o</body></html>",
                                             "text/html; charset=utf-8");
        });
        // Four boxes of 200 × 100 one under another: a link, a picture, a picture in a link, a script link.
        server.route("/menu", [](const fakes::HTTPRequest&) {
            // With no body margin and fixed positions the boxes start at 0, 100, 200 and 300, so
            // points at heights 50, 150, 250 and 350 fall in the middle of the link, the picture,
            // the linked picture and the script link.
            return fakes::HTTPResponse::text(
                200,
                "<html><head><title>menu</title><style>body{margin:0}.b{position:absolute;left:0;width:200px;"
                "height:100px;display:block}</style></head><body>"
                "<a class=b style='top:0' href='/other'>link</a>"
                "<img class=b style='top:100px' src='/pic.png'>"
                "<a class=b style='top:200px' href='/other'><img style='width:200px;height:100px' src='/pic.png'></a>"
                "<a class=b style='top:300px' href='javascript:void(0)'>script</a>"
                "</body></html>",
                "text/html; charset=utf-8");
        });
        openWindow();
    }
    // Failures here are EXPECT checks because a fatal assertion cannot be used in a function that
    // returns a value; the page is handed back even when a wait has run out.
    std::shared_ptr<LMWeb> open() {
        auto web = LMWebHost::sharedInstance()->openNewWeb(*platform::URL::URLWithString(server.url("/menu")), true);
        EXPECT_TRUE(waitForLoad(web));
        advance(1.1);  // the page tool script
        // The end of the load is not enough. The page is asked until the function for finding
        // elements at a point exists in it, so that a press does not come before the script.
        EXPECT_TRUE(runUntil([&] {
            return web->uiWebView()->stringByEvaluatingJavaScriptFromString("typeof PBGetHTMLElementsAtPoint") ==
                   "function";
        }));
        return web;
    }
    // Holds a finger at `point` of the web view until the window reports a long press.
    void longPress(const std::shared_ptr<LMWeb>& web, platform::Point point) {
        // Touches are injected into the window, so the point is moved from the web view's
        // coordinates to the window's, past whatever bars lie above the page.
        platform::Point inWindow = web->uiWebView()->convertPointToView(point, nullptr);
        window->injectTouch(1, platform::TouchPhase::Began, inWindow);
        advance(1.0);
        // The touch is cancelled rather than ended, so lifting the finger cannot count as a tap on
        // the link below it.
        window->cancelAllTouches();
    }
    // No sheet and a sheet without buttons both give an empty list, which is what the cases
    // without a menu compare with.
    static std::vector<std::string> entries(const std::shared_ptr<LMWeb>& web) {
        std::vector<std::string> titles;
        if (auto sheet = web->actionSheet())
            for (std::size_t i = 0; i < sheet->numberOfButtons(); ++i)
                titles.push_back(sheet->buttonTitleAtIndex(static_cast<int>(i)));
        return titles;
    }
    static std::vector<std::string> texts(std::initializer_list<const char*> keys) {
        std::vector<std::string> out;
        for (const char* key : keys) out.push_back(localized(key));
        return out;
    }
    // Finds the entry by its localized title and plays the whole course of a choice by hand: the
    // click is reported, the sheet cleaned up, then the dismissal reported. Only the first match
    // is used, and a missing entry fails the test instead of passing silently.
    void choose(const std::shared_ptr<LMWeb>& web, const char* key) {
        auto sheet = web->actionSheet();
        ASSERT_TRUE(sheet);
        for (std::size_t i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(static_cast<int>(i)) == localized(key)) {
                web->wwActionSheetClickedButtonAtIndex(*sheet, static_cast<int>(i));
                sheet->cleanUp();
                web->wwActionSheetDidDismissed(*sheet);
                return;
            }
        ADD_FAILURE() << "no entry " << key;
    }
    fakes::FakeHTTPServer server;
};

TEST_F(ContextMenuTest, EntriesFollowWhatLiesUnderTheFinger) {
    auto web = open();
    auto link = texts({"KLWebViewMsg_Open_In_NewTab", "KLWebViewMsg_Open_NewTab_in_Background",
                       "KLWebViewMsg_Open_In_IncognitoTab", "KLWebViewMsg_Copy"});
    auto picture = texts({"KLWebViewMsg_Save_Image", "KLWebViewMsg_Copy_Image_Address"});
    auto both = link;
    // Over a linked picture the link's entries come first and the picture's follow; the comparison
    // checks this order too.
    both.insert(both.end(), picture.begin(), picture.end());
    struct Case {
        platform::Point point;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {{50, 50}, link},
        {{50, 150}, picture},
        {{50, 250}, both},
        {{50, 350}, {}},   // a script link
        {{400, 50}, {}},   // nothing
        {{50, 95}, link},  // found 10 points higher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
        longPress(web, c.point);
        EXPECT_EQ(entries(web), c.expected);
        // The sheet is closed after each case. One left open would be read again by the next case
        // and would spoil those that expect no menu.
        if (auto sheet = web->actionSheet()) {
            sheet->cleanUp();
            web->wwActionSheetDidDismissed(*sheet);
        }
    }
    // A finger high in the window (over the bars, less than 78 points below the main view's top) gets none.
    window->injectTouch(1, platform::TouchPhase::Began, platform::Point{100, 20});
    advance(1.0);
    window->cancelAllTouches();
    EXPECT_TRUE(entries(web).empty());
}

TEST_F(ContextMenuTest, ThePrivateEntryTurnsPrivateModeOnBeforeOpeningThePage) {
    auto web = open();
    longPress(web, platform::Point{50, 50});
    auto host = LMWebHost::sharedInstance();
    // Counted after the long press but before the choice, so the one extra page can only come from
    // the entry.
    std::size_t pages = host->webs().size();
    choose(web, "KLWebViewMsg_Open_In_IncognitoTab");
    EXPECT_TRUE(LMIncognitoManager::sharedInstance()->incognito());
    ASSERT_EQ(host->webs().size(), pages + 1);
    // The new page is read from the end of the list; the size assertion above makes sure that
    // something was added there.
    auto privatePage = host->webs().back();
    EXPECT_TRUE(privatePage->isIncognito());
}

TEST_F(ContextMenuTest, APrivatePageOffersNoPrivateEntry) {
    auto web = open();
    // The page itself is made private after it has loaded, without choosing the private entry, and
    // the menu must follow the page's own state.
    web->setIncognito(true);
    longPress(web, platform::Point{50, 50});
    EXPECT_EQ(entries(web), texts({"KLWebViewMsg_Open_In_NewTab", "KLWebViewMsg_Open_NewTab_in_Background",
                                   "KLWebViewMsg_Copy"}));
    // Once it has faded in, a tap beside the menu closes it.
    advance(1);
    // The point lies near the bottom right corner of the 768 × 1024 window, far from the link that
    // was pressed.
    window->tap(platform::Point{700, 1000});
    advance(1);
    EXPECT_FALSE(web->actionSheet());
}

TEST_F(ContextMenuTest, EntriesOpenInTheBackgroundCopyAndSaveThePicture) {
    auto web = open();
    auto host = LMWebHost::sharedInstance();
    // The box at this height is a picture inside a link, so one point offers the link's entries
    // and the picture's.
    longPress(web, platform::Point{50, 250});
    std::size_t pages = host->webs().size();
    choose(web, "KLWebViewMsg_Open_NewTab_in_Background");
    ASSERT_EQ(host->webs().size(), pages + 1);
    // The page count grew by one, yet the page in view stays the same; that is what sets the
    // background entry apart.
    EXPECT_EQ(host->visibleWeb(), web);

    longPress(web, platform::Point{50, 250});
    choose(web, "KLWebViewMsg_Copy");
    // Two copies from the same point must differ: this one gives the link's target, the next the
    // picture's source.
    EXPECT_EQ(platform::Pasteboard::generalPasteboard()->url()->absoluteString(), server.url("/other"));
    longPress(web, platform::Point{50, 250});
    choose(web, "KLWebViewMsg_Copy_Image_Address");
    EXPECT_EQ(platform::Pasteboard::generalPasteboard()->url()->absoluteString(), server.url("/pic.png"));

    platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusAuthorized);
    longPress(web, platform::Point{50, 150});
    choose(web, "KLWebViewMsg_Save_Image");
    // A folder that cannot be listed counts as empty, so polling can start before the first
    // picture has been written.
    auto saved = [] {
        return platform::FileManager::defaultManager()
            ->contentsOfDirectoryAtPath(platform::PhotoAlbum::folder())
            .value_or(std::vector<std::string>{});
    };
    // Saving is not finished when the choice returns, so the folder is polled for up to 10
    // seconds.
    ASSERT_TRUE(runUntil([&] { return saved().size() == 1; }, 10));

    // Access refused: nothing is fetched or saved.
    platform::PhotoAlbum::setAuthorizationStatus(platform::ALAuthorizationStatusDenied);
    // The requests so far are counted first, so a fetch made in spite of the refusal would show as
    // a higher number.
    std::size_t requests = server.requests().size();
    longPress(web, platform::Point{50, 150});
    choose(web, "KLWebViewMsg_Save_Image");
    // The condition is never true, so this simply lets 0.3 s pass, in which a wrongly started
    // fetch or save could show itself.
    runUntil([] { return false; }, 0.3);
    // The one file is still the picture saved while access was granted.
    EXPECT_EQ(saved().size(), 1u);
    EXPECT_EQ(server.requests().size(), requests);

    // The plain open entry (answered when a sheet carries it) opens the link in this very page.
    longPress(web, platform::Point{50, 50});
    ASSERT_TRUE(web->actionSheet());
    // The link menu has no such entry of its own, so it is added to the open sheet; the page must
    // then answer it by its title.
    web->actionSheet()->addButtonWithTitle(localized("KLWebViewMsg_Open"));
    // Counted afresh, because the background entry has added a page since the first count.
    pages = host->webs().size();
    choose(web, "KLWebViewMsg_Open");
    EXPECT_EQ(host->webs().size(), pages);
    // The title "o" belongs to "/other", which proves that the link was loaded here rather than in
    // a new page.
    ASSERT_TRUE(runUntil([&] { return web->title() == "o"; }, kPageLoadSeconds));
    EXPECT_EQ(host->visibleWeb(), web);
}

TEST(WebHelperTest, AddressesAreTheSameApartFromSchemeCaseAndOneTrailingSlash) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"http://a.com/x", "https://a.com/x", true},
        {"http://a.com/x/", "http://a.com/x", true},
        {"HTTP://A.com/X", "http://a.com/x", true},
        {"a.com", "a.com/a.com", false},
        {"http://a.com/http://b", "http://a.com/b", false},
        {"http://a.com//", "http://a.com", false},
        {"", "", true},
        {"", "a.com", false},
    };
    for (const Case& c : cases) EXPECT_EQ(LMWebHelper::isUrlSameAsUrl(c.a, c.b), c.same) << c.a << " | " << c.b;
}

// These addresses need only the device and the bundle, so no window is opened.
class WebHelperAddressTest : public KesuTest {};

TEST_F(WebHelperAddressTest, FeedbackAndRatingAddressesCarryTheDeviceAndTheApplication) {
    auto device = platform::Device::currentDevice();
    // The values are fixed so that the feedback address can be predicted: punctuation drops out,
    // "iPad3,4" becoming "iPad34" and "6.1.3" becoming "613".
    device->setMachine("iPad3,4");
    device->setSystemVersion("6.1.3");
    device->setModel("iPad");
    auto bundle = platform::Bundle::mainBundle();
    std::string build = bundle->objectForInfoDictionaryKey("CFBundleVersion").stringValue();
    // The build number loses its dots in the same way, so "1.2.3" would be expected as "123".
    build.erase(std::remove(build.begin(), build.end(), '.'), build.end());
    int code = LMWebHelper::getCurrentVersionCode();
    EXPECT_GT(code, 0);

    auto feedback = LMWebHelper::feedbackUrl();
    ASSERT_TRUE(feedback);
    EXPECT_EQ(feedback->absoluteString(), std::string(LMWebHelper::kFeedbackPageAddress) + "?ua=iPad&appversioncode=" +
                                              std::to_string(code) + "&deviceName=iPad34_613_" + build);

    auto rating = LMWebHelper::appRatingUrl();
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->scheme(), "itms-apps");
    EXPECT_EQ(rating->host(), kStoreWebHost);
    EXPECT_EQ(rating->path(), "/WebObjects/MZStore.woa/wa/viewContentsUserReviews");
    // The plus sign stands in the raw query for a space, so the comparison is with the encoded
    // text.
    EXPECT_EQ(rating->query(), "type=Purple+Software&id=" + std::to_string(LMWebHelper::appID()));
}

}  // namespace
