/*
 * Shows articles made from message JSON in the detail view and checks texts, frames, comments and
 * the picture viewer. Comments come from a fake server set up in the fixture, while pictures are
 * put into the shared cache beforehand. The view asks for comments only some time after it gets
 * its article, so tests call show() first and then commentsArrived(). From there the replies fill
 * both the avatar column and the comment panel.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/SinaWeiboRequest.h"
#include "browser/microblog/WeiboModels.h"
#include "browser/microblog/views/WeiboDetailView.h"
#include "browser/reader/Article.h"
#include "browser/shell/HIURLCache.h"
#include "platform/base/Json.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "tests/browser/microblog/MicroblogScreenFixture.h"

using namespace microblog;

namespace {

// Ids count down from 100, so twelve comments end at 89 and the sixth avatar belongs to 95. Tests
// work out their expected addresses and ids from this.
std::string commentsJSON(int count, long long next) {
    std::string items;
    for (int i = 0; i < count; ++i) {
        if (i) items += ",";
        const int id = 100 - i;
        items += R"({"id":)" + std::to_string(id) + R"(,"text":"comment )" + std::to_string(id) +
                 R"(","created_at":"Tue May 31 17:46:55 +0800 2011","user":{"name":"u)" + std::to_string(id) +
                 R"(","profile_image_url":"http://127.0.0.1:1/a)" + std::to_string(id) + R"(.png"}})";
    }
    return R"({"comments":[)" + items + R"(],"next_cursor":)" + std::to_string(next) + "}";
}

std::shared_ptr<browser::Article> article(const std::string& json) {
    auto value = platform::Json::parse(json);
    // A parse error is reported together with the text, and an empty value is used from there on,
    // so the helper never reads from an empty optional.
    EXPECT_TRUE(value) << json;
    return browser::Article::initWithWeiboMessage(
        *WeiboMessage::initWithDictionary(value.value_or(platform::Value())));
}

class WeiboDetailViewTest : public MicroblogScreenTest {
protected:
    void SetUp() override {
        MicroblogScreenTest::SetUp();
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("token", SinaWeiBoAccessToken);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600), SinaExpireDate);
        defaults->setString("42", SinaWeiboUserId);
        // A default reply with a further page. A test can still replace it after show(), because
        // the request goes out later.
        fake.setJSON("comments/show.json", commentsJSON(12, 77));
    }
    void cache(const std::string& url, int w, int h) {
        auto c = browser::HIURLCache::sharedHIURLCache();
        c->storeData(platform::Image::blank(w, h, 1.0, platform::Color::rgb255(200, 80, 40))->pngData(), url);
        // Storing finishes later, so the helper waits; otherwise the view could miss the picture
        // and turn to the server.
        ASSERT_TRUE(runUntil([&] { return c->isCached(url); }));
    }
    std::shared_ptr<WeiboDetailView> show(const std::shared_ptr<browser::Article>& a, platform::Size size) {
        auto view = WeiboDetailView::create({0, 0, size.width, size.height});
        root->view()->addSubview(view);
        view->setArticle(a);
        return view;
    }
    bool commentsArrived(const std::shared_ptr<WeiboDetailView>& view, size_t n) {
        // Gets past the delay before the request is sent; the wait that follows is for the reply
        // itself.
        advance(0.25);
        return runUntil([&] { return view->commentView()->marrayComment().size() >= n; });
    }
    std::string middle() { return fake.baseURL() + "/pics/middle.png"; }
    std::string large() { return fake.baseURL() + "/pics/large.png"; }
    std::string repostJSON() {
        return R"({"id":5001,"text":"reposting this","created_at":"Tue May 31 17:46:55 +0800 2011",
            "user":{"name":"Reposter"},"retweeted_status":{"id":4000,"text":"the original post text",
            "user":{"name":"Author"},"bmiddle_pic":")" +
               middle() + R"(","original_pic":")" + large() + R"("}})";
    }
};

TEST_F(WeiboDetailViewTest, RepostWithPictureAndCommentsInBothOrientations) {
    cache(middle(), 640, 480);
    cache(large(), 2000, 1500);
    auto view = show(article(repostJSON()), {768, 1024});
    EXPECT_FALSE(view->titleView()->isHidden());
    EXPECT_EQ(view->textLabel()->text(), "the original post text");
    EXPECT_TRUE(view->signatureView()->timeLabel()->isHidden());
    EXPECT_EQ(view->signatureView()->nameLabel()->text(), "Author");
    EXPECT_FALSE(view->imageView()->isHidden());
    EXPECT_EQ(view->imageView()->largeImageUrl(), large());

    EXPECT_TRUE(fake.requestsFor("comments/show.json").empty());
    ASSERT_TRUE(commentsArrived(view, 12));
    auto request = fake.requestsFor("comments/show.json").front();
    // Comments are asked for the repost, 5001, and not for the quoted post 4000, although the view
    // shows the text and author of the quoted one.
    EXPECT_EQ(request.queryValue("id"), "5001");
    EXPECT_EQ(request.queryValue("count"), "10");
    EXPECT_EQ(request.queryValue("page"), "1");
    EXPECT_FALSE(view->vScanComment()->isHidden());
    ASSERT_EQ(view->vScanComment()->arrayIconUrl().size(), 6u);
    EXPECT_EQ(view->vScanComment()->arrayIconUrl()[5], "http://127.0.0.1:1/a95.png");
    EXPECT_EQ(view->vScanComment()->frame(), (platform::Rect{682, 0, 84, 889}));
    EXPECT_DOUBLE_EQ(view->signatureView()->frame().origin.y,
                     std::ceil(view->imageView()->frame().maxY() + 30));
    // The condition never holds, so this simply lets the loop run for 0.3 seconds before the
    // picture is taken.
    runUntil([] { return false; }, 0.3);
    snapshot("microblog-detail-portrait.png");

    // Changing the frame is all it takes to switch the layout to landscape; the article is not set
    // again.
    view->setFrame({0, 0, 1024, 768});
    EXPECT_EQ(view->vScanComment()->frame(), (platform::Rect{934, 0, 87, 657}));
    // Landscape with a picture: the text column at the left, the signature under it, not left of it.
    EXPECT_EQ(view->textLabel()->frame(), (platform::Rect{45, 240, 391, 313}));
    EXPECT_EQ(view->titleView()->frame().origin.x, std::min(45.0, 50.0));
    const platform::Rect sign = view->signatureView()->frame();
    EXPECT_DOUBLE_EQ(sign.origin.y, std::ceil(view->textLabel()->frame().maxY() + 30));
    // The signature ends at the right edge of the text column, 45 + 391 = 436, so one 200 wide
    // starts at 236. If it is wider than 436 it starts at 45.
    EXPECT_EQ(sign.origin.x, sign.size.width > 436 ? 45 : 436 - sign.size.width);
    snapshot("microblog-detail-landscape.png");

    // The column opens the panel; see-more asks the next page below the last id.
    press(*view->vScanComment());
    advance(0.35);
    EXPECT_TRUE(view->vScanComment()->isHidden());
    EXPECT_FALSE(view->commentView()->isHidden());
    snapshot("microblog-detail-comments.png");
    const long rows = view->commentView()->tableView()->numberOfRowsInSection(0);
    // Twelve comments plus the see-more row.
    ASSERT_EQ(rows, 13);
    view->commentView()->tableViewDidSelectRowAtIndexPath(*view->commentView()->tableView(), {0, rows - 1});
    ASSERT_TRUE(runUntil([&] { return fake.requestsFor("comments/show.json").size() >= 2; }));
    // The last id held is 89, and the request asks from one below it, so that comment does not
    // come a second time.
    EXPECT_EQ(fake.requestsFor("comments/show.json")[1].queryValue("max_id"), "88");
}

TEST_F(WeiboDetailViewTest, PlainPostWithoutPictureCentresTheText) {
    auto view = show(article(R"({"id":7,"text":"short","created_at":"Tue May 31 17:46:55 +0800 2011",
        "user":{"name":"Ann"}})"),
                     {768, 1024});
    EXPECT_TRUE(view->imageView()->isHidden());
    EXPECT_TRUE(view->titleView()->isHidden());
    EXPECT_FALSE(view->signatureView()->timeLabel()->isHidden());
    const platform::Rect text = view->textLabel()->frame();
    EXPECT_LT(text.size.width, 482);
    // The text is centred in a column that starts at 100 and is 482 wide: a text of 82 leaves 400,
    // so it begins at 300.
    EXPECT_NEAR(text.origin.x, 100 + std::ceil((482 - text.size.width) / 2), 0.5);
    EXPECT_DOUBLE_EQ(view->signatureView()->frame().origin.y, std::ceil(text.maxY() + 30));
}

TEST_F(WeiboDetailViewTest, CommentRepliesFillTheColumnAndOtherRepliesChangeNothing) {
    auto view = show(article(R"({"id":7,"text":"t","user":{"name":"Ann"}})"), {768, 1024});
    // Replaces the default reply in time, since nothing has been requested yet. The next id of 0
    // means no see-more row later.
    fake.setJSON("comments/show.json", commentsJSON(3, 0));
    ASSERT_TRUE(commentsArrived(view, 3));
    const auto& icons = view->vScanComment()->imageViews();
    EXPECT_EQ(view->vScanComment()->arrayIconUrl().size(), 3u);
    EXPECT_EQ(icons[2]->strUrl(), "http://127.0.0.1:1/a98.png");
    EXPECT_EQ(icons[3]->strUrl(), "");
    auto& panel = *view->commentView();
    EXPECT_EQ(panel.tableViewNumberOfRowsInSection(*panel.tableView(), 0), 3);  // no further page

    // A reply of another type, even an empty one, must not clear the comments or the avatars.
    view->dataProviderDidReceiveData(*view->dataProvider(), WeiboMessageList{});
    EXPECT_EQ(view->commentView()->marrayComment().size(), 3u);
    EXPECT_EQ(view->vScanComment()->arrayIconUrl().size(), 3u);
}

TEST_F(WeiboDetailViewTest, PictureOpensTheViewerOnceAndADoubleTapOutsideGoesBack) {
    cache(middle(), 640, 480);
    cache(large(), 2000, 1500);
    auto view = show(article(repostJSON()), {1024, 768});
    // The picture takes taps only once it is ready, so the test waits for that before clicking.
    ASSERT_TRUE(runUntil([&] { return view->imageView()->isUserInteractionEnabled(); }));
    view->onClicked(*view->imageView());
    auto viewer = view->imagePreview();
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->superview());
    EXPECT_TRUE(viewer->zoomingView()->getImage());
    advance(0.2);
    // A second tap within 0.4 s is ignored: the picture is not shown anew, so a zoom the person made stays.
    auto zoom = viewer->zoomingView();
    zoom->setZoomScale(zoom->maximumZoomScale());
    const double zoomed = zoom->zoomScale();
    ASSERT_GT(zoomed, zoom->minimumZoomScale());
    view->onClicked(*view->imageView());
    EXPECT_EQ(view->imagePreview(), viewer);
    EXPECT_EQ(zoom->zoomScale(), zoomed);
    zoom->setZoomScale(zoom->minimumZoomScale());
    // Together with the 0.2 seconds above, this passes the time in which a second tap is ignored.
    advance(0.3);
    EXPECT_TRUE(viewer->isUserInteractionEnabled());
    snapshot("microblog-picture-viewer.png");

    viewer->quit();
    advance(0.3);
    EXPECT_FALSE(view->imagePreview());
    EXPECT_FALSE(viewer->superview());
    EXPECT_TRUE(view->isUserInteractionEnabled());

    int backs = 0;
    auto observer = platform::NotificationCenter::defaultCenter()->addObserver(
        WeiboDetailView::kBackNotification, nullptr, [&](const platform::Notification&) { ++backs; });
    // A double tap on the picture itself stays (the picture is made deaf so the detail view sees the taps).
    view->imageView()->setUserInteractionEnabled(false);
    const platform::Rect picture = view->imageView()->convertRectToView(view->imageView()->bounds(), nullptr);
    window->tap(picture.center());
    // A short pause keeps the two taps one double tap; the half second after them separates this
    // pair from the next.
    advance(0.05);
    window->tap(picture.center());
    advance(0.5);
    EXPECT_EQ(backs, 0);
    window->tap({100, 700});
    advance(0.05);
    window->tap({100, 700});
    advance(0.5);
    EXPECT_EQ(backs, 1);
    // The observer refers to the local counter, so it must be removed before the test ends and the
    // counter is gone.
    platform::NotificationCenter::defaultCenter()->removeObserver(observer);
}

}  // namespace
