// Sharing from a reader tab's article page: the share menus, the post editor's payloads sent through the
// microblog data provider to the loopback service, the results by request, the keep-waiting alert,
// favourites, mail with escaped outside text, and a controller that goes while a post is out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailPageCell.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/ReaderDetailContainerView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/ViewController.h"
#include "tests/browser/reader/ReaderTestSupport.h"
#include "tests/fakes/FakeMicroblogService.h"

using namespace browser;
using microblog::TweetEditorController;

namespace {

// Expected messages are read from the bundle, so the checks don't depend on the language it picks.
std::string localized(const std::string& key) {
    return platform::Bundle::mainBundle()->localizedStringForKey(key, "");
}

// Empty strings are stored as given; the comment refusal cases need a profile that lacks a name or
// a picture.
std::shared_ptr<microblog::WeiboUserProfile> author(const std::string& name, const std::string& picture) {
    auto profile = std::make_shared<microblog::WeiboUserProfile>();
    profile->name = name;
    profile->profile_image_url = picture;
    return profile;
}

// The HTML body of a written mail: after the headers, in Base64.
std::string mailBody(const std::string& path) {
    // Binary mode keeps the line ends as written; the search below depends on finding them as
    // "\r\n".
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string message = s.str();
    // The first empty line ends the headers, and decoding starts after its four characters. An
    // unreadable file, a message without that line and a body that isn't Base64 all give "".
    const auto at = message.find("\r\n\r\n");
    if (at == std::string::npos) return {};
    const auto body = platform::Data::fromBase64(message.substr(at + 4));
    return body ? body->toString() : std::string();
}

// Adds what sharing needs to the reader fixture: a loopback service set as API and site address, a
// root controller on which editors and composers are presented, and an application delegate that
// names the window. Tests start signed out and call signIn when they need an account.
class SharingTest : public ReaderControllerFixture {
protected:
    // The application's window is the tab's window, as in the browser.
    struct AppDelegate : platform::ApplicationDelegate {
        std::shared_ptr<platform::Window> appWindow;
        std::shared_ptr<platform::Window> window() const override { return appWindow; }
    };

    void SetUp() override {
        ReaderControllerFixture::SetUp();
        // The window exists only once the base SetUp has run, so the delegate can't get it
        // earlier.
        app->appWindow = window;
        platform::Application::sharedApplication()->setDelegate(app);
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(fake.apiBase(), microblog::MicroblogSettings::kAPIBaseKey);
        defaults->setString(fake.baseURL(), microblog::MicroblogSettings::kSiteAddressKey);
        root = platform::ViewController::create();
        window->setRootViewController(root);
        // This switch is static and so outlasts a test. It is set here and again in TearDown
        // because one test turns it off.
        platform::MailComposer::setCanSendMail(true);
    }
    void TearDown() override {
        // Alerts and modal controllers are taken down without animation, so that nothing stays on
        // screen for the next test.
        for (auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        if (root && root->modalViewController()) root->dismissModalViewControllerAnimated(false);
        platform::MailComposer::setCanSendMail(true);
        platform::Application::sharedApplication()->setDelegate(nullptr);
        // The delegate holds the window strongly. Without this reset the window would survive the
        // base's own release of it.
        app->appWindow.reset();
        ReaderControllerFixture::TearDown();
        root.reset();
    }
    // Stores the token, the user id and an expiry one hour ahead of the clock at the time of the
    // call. It can also be called in the middle of a test, as the link post test does to sign in
    // during authorization.
    void signIn() {
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
        defaults->setString("42", microblog::SinaWeiboUserId);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600),
                            microblog::SinaExpireDate);
    }

    // A controller of the channel type showing the article of its first cell.
    std::shared_ptr<ReaderController> showingArticle(int type) {
        // Type 1 is fed news records as kind 0; other types are fed posts as kind 1, under channel
        // "7".
        auto c = open(type == 1 ? "c1" : "7", type);
        if (type == 1)
            answer(*c, 0, std::any(newsRecords("c1", 4)));
        else
            answer(*c, 1, std::any(posts(4)));
        // EXPECT is used here because ASSERT works only in functions that return void.
        EXPECT_TRUE(runUntil([&] { return c->rssThumbnailContainerView() != nullptr; }, 10));
        // The cells are read right after this, so the layout is forced instead of waiting for the
        // next pass.
        window->layoutIfNeeded();
        auto page = c->rssThumbnailContainerView()->transitionView()->rssThumbnailPageView();
        EXPECT_FALSE(page->cellViews().empty());
        EXPECT_TRUE(c->selectThumbnailPageCell(*page->cellViews()[0]));
        // The selection takes time to finish: the clock moves past 0.2 s and the pending main loop
        // work runs before the shared article is checked.
        advance(0.21);
        platform::RunLoop::main().runPending();
        EXPECT_TRUE(c->sharedArticle());
        return c;
    }
    // Taps the sheet's button at `index`, as the user picks an entry.
    void choose(const platform::ActionSheet& sheet, long index) {
        auto b = sheet.buttonAtIndex(index);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(b);
        // A real tap in the window instead of a call to the handler. The null target view asks for
        // window coordinates, which the tap needs.
        window->tap(b->convertPointToView(b->bounds().center(), nullptr));
    }
    // Needs an article page on screen, since the button comes from its bar. Returns the sheet the
    // controller holds after its handler ran.
    std::shared_ptr<platform::ActionSheet> openShareMenu(ReaderController& c) {
        c.onShare(c.readerDetailContainerView()->toolbar()->shareButton());
        return c.shareMenuSheet();
    }
    static std::vector<std::string> titles(const platform::ActionSheet& sheet) {
        // The order is that of the button indexes, so a position in this list is the index to give
        // to choose.
        std::vector<std::string> out;
        for (long i = 0; i < sheet.numberOfButtons(); ++i) out.push_back(sheet.buttonTitleAtIndex(i));
        return out;
    }
    // Lets the window's message queue run until `text` is the message on screen: 10 s of the virtual
    // clock, in steps that each also wait a little real time, for a reply of the loopback service to come.
    bool messageShows(const std::string& text) {
        auto shown = [&] { return shownMessage() == text; };
        for (int i = 0; i < 100; ++i) {
            // The check comes before the clock moves, so a message already on screen is seen
            // before time could take it away.
            if (runUntil(shown, 0.05)) return true;
            advance(0.1);
        }
        return false;
    }
    // Waits for the loopback reply and lets its report run.
    bool served(const std::string& path, std::size_t count = 1) {
        // Counts all requests to the path since the service started. A test that posts to the same
        // path again has to pass the earlier count plus one, or the old request ends the wait at
        // once.
        return runUntil([&] { return fake.requestsFor(path).size() >= count; });
    }
    // Looked up anew on each call, so it turns null once no editor is presented. Tests keep the
    // pointer in a local when they check that the same editor stays.
    std::shared_ptr<TweetEditorController> editor() { return TweetEditorController::findModalController(); }

    fakes::FakeMicroblogService fake;
    std::shared_ptr<platform::ViewController> root;
    std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
};

TEST_F(SharingTest, MenusByKindAndTheFavouriteStateThatTheNextMenuNames) {
    auto news = showingArticle(1);
    auto sheet = openShareMenu(*news);
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->tag(), ReaderController::kNewsShareMenuTag);
    EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"微博分享", "邮件分享"}));
    // A rotation closes it.
    news->onStatusBarOrientationWillChange();
    EXPECT_FALSE(news->shareMenuSheet());
    // Takes the news controller off the shared window, so that the tap further down can only meet
    // the second controller's views.
    closeAll();

    signIn();
    auto c = showingArticle(2);
    // This is the controller's own item, not a snapshot: changes made to it here show in the next
    // menu.
    auto post = c->sharedArticle();
    sheet = openShareMenu(*c);
    EXPECT_EQ(sheet->tag(), ReaderController::kWeiboShareMenuTag);
    EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"转发", "收藏", "邮件"}));
    c->dismissShareMenuSheet();

    // A favourite is kept in two places, the stored list and the item's flag, so the test sets
    // both. The menu's second entry then changes from "收藏" to "取消收藏".
    microblog::DataProvider::saveWeiboIdToFavoritesList(0, *post->weibo_id);
    post->isFavorited = true;
    sheet = openShareMenu(*c);
    EXPECT_EQ(titles(*sheet), (std::vector<std::string>{"转发", "取消收藏", "邮件"}));
    // Removing it: the service agrees, the item and the favourites file follow, the next menu offers "收藏".
    fake.setJSON("favorites/destroy.json", R"({"status":{"id":1}})");
    choose(*sheet, 1);
    EXPECT_FALSE(c->shareMenuSheet());
    ASSERT_TRUE(served("favorites/destroy.json"));
    EXPECT_NE(fake.requestsFor("favorites/destroy.json")[0].body.find("id=" + *post->weibo_id),
              std::string::npos);
    // The service records a request before its reply is handled, so the flag needs a wait of its
    // own after served.
    ASSERT_TRUE(runUntil([&] { return !post->isFavorited; }));
    EXPECT_TRUE(messageShows(localized("WeiBoCancelFavoriter")));
    EXPECT_EQ(titles(*openShareMenu(*c))[1], "收藏");
    c->dismissShareMenuSheet();

    // A refused favourite leaves the item as it was and shows the failure.
    fake.setJSON("favorites/create.json", R"({"error":"bad","error_code":20101})", 400);
    c->doFavorites();
    ASSERT_TRUE(served("favorites/create.json"));
    // The predicate never holds, so this only gives the reply 0.3 s to arrive. There is no change
    // to wait for, because the flag has to stay false.
    runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(post->isFavorited);
    EXPECT_FALSE(microblog::DataProvider::hasFavoritedWeibo(*post->weibo_id));
}

TEST_F(SharingTest, EditorTextsTheRepostChainAndTheCommentRefusal) {
    Article news;
    news.title = "Rain";
    news.link = "http://n.example/1";
    // linkPostText is static and works on a bare article, so this part needs neither a controller
    // nor a sign-in.
    EXPECT_EQ(ReaderController::linkPostText(news), " \"Rain http://n.example/1 \"（分享自 @Oru鲁摩HD）");

    signIn();
    auto c = showingArticle(2);
    auto post = c->sharedArticle();
    // Author and text are overwritten because the repost chain below is built from them: "Ann" and
    // "my view" give "//@Ann: my view".
    post->profile = author("Ann", "http://a/ann.png");
    post->text = "my view";

    // A plain post: repost editor empty; comment editor opens.
    c->doForward();
    ASSERT_TRUE(editor());
    // The editor types seen in these tests are 0 for a new or link post, 1 for a repost and 2 for
    // a comment.
    EXPECT_EQ(editor()->editorType(), 1);
    EXPECT_EQ(editor()->note()->text(), "");
    EXPECT_EQ(editor()->originalTweet()->weibo_id, post->weibo_id);
    EXPECT_EQ(editor()->title(), "转发微博");
    // Dismissed before the next action, because editor() finds whichever editor is presented and a
    // leftover one would pass the next check.
    root->dismissModalViewControllerAnimated(false);

    // A repost: the chain "//@author: text".
    auto original = microblog::WeiboMessage::initWithDictionary(platform::Value::dictionary());
    original->setText("the original");
    // A set retweet is what makes the item a repost; the same doForward call now fills the note,
    // where it was empty before.
    post->retweet = original;
    c->doForward();
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->note()->text(), "//@Ann: my view");
    root->dismissModalViewControllerAnimated(false);

    // Comments on a repost whose author lacks a name or a picture are refused.
    struct Case {
        std::shared_ptr<microblog::WeiboUserProfile> profile;
        bool opens;
    };
    // No profile, no name and no picture are tried one by one, then a complete author. All cases
    // change the same reposted message, which the controller reaches through the item's retweet.
    for (const Case& k : {Case{nullptr, false}, Case{author("", "http://a/b.png"), false},
                          Case{author("Bob", ""), false}, Case{author("Bob", "http://a/b.png"), true}}) {
        original->profile = k.profile;
        c->sendComment();
        EXPECT_EQ(editor() != nullptr, k.opens);
        if (editor()) {
            EXPECT_EQ(editor()->editorType(), 2);
            EXPECT_EQ(editor()->title(), "发表评论");
            root->dismissModalViewControllerAnimated(false);
        }
    }
}

TEST_F(SharingTest, ResultsByRequestTagWithSuccessAndFailure) {
    signIn();
    auto c = showingArticle(2);
    auto post = c->sharedArticle();
    post->profile = author("Ann", "http://a/ann.png");
    // One kind of post: how its editor is opened, where the request goes, the tag it must carry
    // and the keys of its two result messages.
    struct Case {
        std::function<void(ReaderController&)> open;
        const char* path;
        int tag;
        const char* success;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {[](ReaderController& r) { r.sendWeiboComment(); }, "comments/create.json",
         ReaderController::kCommentRequestTag, "WeiBoCommentSuccessed", "WeiBoCommentFail"},
        {[](ReaderController& r) { r.doForward(); }, "statuses/repost.json",
         ReaderController::kRepostRequestTag, "WeiBoShareSuccessed", "WeiBoShareFail"},
        {[](ReaderController& r) { r.sendWeiboMessage(); }, "statuses/update.json",
         ReaderController::kPostRequestTag, "WeiBoSendSuccessed", "WeiBoSendFail"},
    };
    // All kinds run on one controller, one after another, so each round has to end with no editor
    // presented.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.path);
        fake.setJSON(k.path, R"({"id":9})");
        // Success: the message of the kind, the editor closed, the window takes touches again.
        k.open(*c);
        advance(0.5);
        ASSERT_TRUE(editor());
        editor()->note()->setText("hello");
        // The text was set from code, so the change callback is called by hand; the editor then
        // takes note of it as it would of typing.
        editor()->textViewDidChange(*editor()->note());
        // Taken before sending, so that the wait below is for this post and not for an earlier
        // request to the same path.
        const auto before = fake.requestsFor(k.path).size();
        editor()->doPost();
        // Checked before any waiting: touches have to be off as soon as the post starts, and they
        // come back only with its result.
        EXPECT_FALSE(window->isUserInteractionEnabled());
        // The tag on the provider tells the controller which kind of post a result belongs to, and
        // so which message to show.
        EXPECT_EQ(c->dataProvider()->tag, k.tag);
        ASSERT_TRUE(served(k.path, before + 1));
        ASSERT_TRUE(runUntil([&] { return window->isUserInteractionEnabled(); }));
        EXPECT_TRUE(messageShows(localized(k.success)));
        advance(0.5);
        EXPECT_FALSE(editor());
        const auto sent = fake.requestsFor(k.path).back();
        EXPECT_NE(sent.body.find("hello"), std::string::npos) << sent.body;
        // Without the editor's "also comment" choice a repost is sent as no comment.
        EXPECT_EQ(sent.body.find("is_comment="), std::string::npos) << sent.body;

        // A refused request: the failure message, the editor stays with its cancel button back.
        k.open(*c);
        advance(0.5);
        auto open = editor();
        ASSERT_TRUE(open);
        open->note()->setText("again");
        open->textViewDidChange(*open->note());
        open->doPost();
        EXPECT_FALSE(open->cancelButton()->isEnabled());
        // The service's answer is replaced by a refusal.
        c->dataProvider()->cancelWeiBoOperation();
        // A response left at its defaults doesn't count as a success, so the controller takes the
        // failure branch for the current tag.
        auto refused = std::make_shared<microblog::WeiboResponse>();
        c->dataProviderDidReceiveData(*c->dataProvider(), microblog::DataProviderResult(refused));
        EXPECT_TRUE(window->isUserInteractionEnabled());
        EXPECT_TRUE(messageShows(localized(k.failure)));
        EXPECT_EQ(editor(), open);
        EXPECT_TRUE(open->cancelButton()->isEnabled());
        EXPECT_FALSE(open->sendButton()->isEnabled()) << "only the cancel button comes back";
        root->dismissModalViewControllerAnimated(false);
        // Gives the failure message time to go before the next kind starts.
        advance(4);
    }

    // A service error: its text, both editor buttons back, touches back.
    fake.setJSON("statuses/update.json", R"({"error":"expired","error_code":21327})", 400);
    c->sendWeiboMessage();
    auto open = editor();
    open->note()->setText("third");
    open->textViewDidChange(*open->note());
    open->doPost();
    ASSERT_TRUE(runUntil([&] { return window->isUserInteractionEnabled(); }));
    // This differs from a refused answer above, after which only the cancel button was enabled: a
    // service error gives the send button back too, so the same text can be sent again.
    EXPECT_TRUE(open->cancelButton()->isEnabled());
    EXPECT_TRUE(open->sendButton()->isEnabled());
    EXPECT_EQ(editor(), open);
}

TEST_F(SharingTest, APictureAloneIsUploadedAsASharedPictureAndAnEmptyPostIsRefused) {
    signIn();
    auto c = showingArticle(2);
    fake.setJSON("statuses/upload.json", R"({"id":10})");
    // A 400 x 300 picture in the photo library, picked through the editor's picture sheet and picker.
    const std::string folder = platform::ImagePickerController::folderForSourceType(
        platform::ImagePickerControllerSourceType::PhotoLibrary);
    // The library folder may not exist yet, and the write below needs it.
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/IMG_0001.PNG";
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Image::blank(400, 300)->pngData(), file, true));
    c->sendWeiboMessage();
    advance(0.5);
    auto open = editor();
    ASSERT_TRUE(open);
    open->pickPhoto();
    auto sheet = open->pictureSheet();
    ASSERT_TRUE(sheet);
    long library = 0;
    // The entry is found by its title, so the test doesn't depend on its position in the sheet.
    // The search stops at the button count if no title matches.
    while (library < sheet->numberOfButtons() && sheet->buttonTitleAtIndex(library) != "从相册选择")
        ++library;
    // The choice is delivered to the editor by hand first, then the sheet is closed with the same
    // index. The picker is looked for in the popover half a second later.
    open->actionSheetClickedButtonAtIndex(*sheet, library);
    sheet->dismissWithClickedButtonIndex(library, false);
    advance(0.5);
    ASSERT_TRUE(open->popover());
    auto picker =
        std::dynamic_pointer_cast<platform::ImagePickerController>(open->popover()->contentViewController());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(picker->pickImageAtPath(file));
    advance(0.5);
    // No text was typed. The picture alone is enough to send, and the status then goes out as
    // "分享图片".
    open->doPost();
    // The sending message is up while the upload runs.
    EXPECT_TRUE(messageShows(localized("Wei Bo Sending")));
    ASSERT_TRUE(served("statuses/upload.json"));
    const auto request = fake.requestsFor("statuses/upload.json")[0];
    auto parts = fakes::parseMultipart(request.header("Content-Type"), request.body);
    ASSERT_TRUE(parts);
    bool status = false, image = false;
    for (const auto& part : *parts) {
        if (part.name == "status") status = part.body == "分享图片";
        // The picked file is a PNG but this part is a JPEG, so the bytes can't be compared. The
        // part is decoded and its size checked instead.
        if (part.filename && part.contentType == "image/jpeg") {
            // The full picture goes out, not the editor's shrunk preview.
            auto sent = platform::Image::imageWithData(platform::Data(part.body.data(), part.body.size()));
            image = sent && sent->size() == platform::Size{400, 300};
        }
    }
    EXPECT_TRUE(status);
    EXPECT_TRUE(image);
    EXPECT_TRUE(messageShows(localized("WeiBoSendSuccessed")));

    // Nothing to send: the "空消息" alert, no request.
    c->sendWeiboMessage();
    open = editor();
    // Counts requests to all paths, so a post sent to any of them would show in the comparison at
    // the end.
    const auto sent = fake.requests().size();
    // A default payload has neither text nor picture. It goes straight to the controller's
    // callback, which has to refuse it by itself.
    c->tweetEditorDoPost(*open, microblog::TweetPayload{});
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), "空消息");
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->message(), "无法发布空消息");
    EXPECT_TRUE(window->isUserInteractionEnabled());
    // Gives a request 0.2 s to reach the service, so that an unchanged count means none was sent.
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(fake.requests().size(), sent);
}

TEST_F(SharingTest, TheKeepWaitingAlertStopsASlowPostAndGivesTheEditorBack) {
    signIn();
    auto c = showingArticle(2);
    auto slow = fakes::HTTPResponse::text(200, R"({"id":1})");
    // The reply is held back in real time while advance moves the virtual clock, so the timeout is
    // reached with the post still out.
    slow.delay = 3.0;
    fake.setReply("statuses/update.json", slow);
    c->sendWeiboMessage();
    auto open = editor();
    open->note()->setText("slow one");
    open->textViewDidChange(*open->note());
    open->doPost();
    EXPECT_FALSE(open->sendButton()->isEnabled());
    // The alert is due at 20 s: nothing shows at 19.9, and the next 0.1 brings it up.
    advance(19.9);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    advance(0.1);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    auto alert = platform::AlertView::visibleAlerts()[0];
    EXPECT_EQ(alert->message(), "网络超时");
    // The user picks "取消".
    ASSERT_EQ(alert->delegate(), c->requestCancel());
    alert->delegate()->alertViewClickedButtonAtIndex(*alert, alert->cancelButtonIndex());
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
    EXPECT_TRUE(window->isUserInteractionEnabled());
    EXPECT_TRUE(open->sendButton()->isEnabled());
    EXPECT_TRUE(open->cancelButton()->isEnabled());
    // The service holds no request any more, so the post was really stopped and not just ignored.
    EXPECT_FALSE(c->dataProvider()->weiboService()->weiboRequest());
    // The stopped post reports nothing.
    runUntil([] { return false; }, 3.5);
    // The 3.5 s wait before this outlasts the 3 s delay, so a surviving reply would have come by
    // now. The extra second lets a message show if one was queued.
    advance(1);
    EXPECT_EQ(editor(), open);
    EXPECT_NE(shownMessage(), localized("WeiBoSendSuccessed"));
}

TEST_F(SharingTest, ALinkPostAsksForASignInFirstAndOpensTheEditorASecondAfterSuccess) {
    // There has been no sign-in at this point, so sharing has to lead to the authorization
    // controller instead of the editor.
    auto c = showingArticle(1);
    auto article = c->sharedArticle();
    c->shareURLThroughWeibo();
    ASSERT_TRUE(c->authController());
    EXPECT_FALSE(editor());
    // Cancelled: no editor.
    c->twitterAuthControllerDidCanceled(*c->authController());
    // Two seconds is longer than the one second wait that follows a success, so an editor
    // scheduled in spite of the cancel would be up by now.
    advance(2);
    EXPECT_FALSE(editor());

    c->shareURLThroughWeibo();
    ASSERT_TRUE(c->authController());
    // The account is stored before success is reported, so the controller finds a signed-in user
    // when it goes on to open the editor.
    signIn();
    c->twitterAuthControllerAuthSucceeded(*c->authController());
    // Brackets the one second delay: no editor at 0.9 s, an editor at 1.1 s.
    advance(0.9);
    EXPECT_FALSE(editor());
    advance(0.2);
    ASSERT_TRUE(editor());
    EXPECT_EQ(editor()->editorType(), 0);
    EXPECT_EQ(editor()->title(), "分享链接");
    EXPECT_EQ(editor()->note()->text(), ReaderController::linkPostText(*article));
}

TEST_F(SharingTest, MailCarriesEscapedTextAndReportsByResultAndNetwork) {
    auto c = showingArticle(1);
    auto article = c->sharedArticle();
    // Title and link hold characters that mean something in HTML. In the text "&", "<" and ">"
    // have to be escaped, and in the href attribute the double quotes as well, or the link would
    // end at y=.
    article->title = "Tom & <Jerry>";
    article->link = "http://n.example/a?x=1&y=\"2\"";
    // Index 1 is the mail entry of the news menu. The temporary pointer keeps the sheet alive
    // until choose returns.
    choose(*openShareMenu(*c), 1);
    auto mail = c->mailComposer();
    ASSERT_TRUE(mail);
    EXPECT_EQ(root->presentedViewController(), mail) << "the composer is on the screen";
    mail->setToRecipients({"friend@example.com"});
    mail->send();
    const std::string text = mailBody(mail->writtenPath());
    EXPECT_NE(text.find("Tom &amp; &lt;Jerry&gt;"), std::string::npos);
    EXPECT_NE(text.find("href=\"http://n.example/a?x=1&amp;y=&quot;2&quot;\""), std::string::npos);
    // The raw tag must be absent too: finding the escaped title alone wouldn't rule out a second,
    // unescaped copy.
    EXPECT_EQ(text.find("<Jerry>"), std::string::npos);
    EXPECT_TRUE(messageShows(localized("WeiBoEmailSendSucces")));
    advance(2);
    // The controller lets go of the composer some time after the message, so this waits for it
    // before the checks.
    runUntil([&] { return !c->mailComposer(); }, 1);
    EXPECT_FALSE(c->mailComposer());
    EXPECT_FALSE(root->presentedViewController()) << "the finished composer is dismissed";

    // Saved, then finished without network: the network failure whatever the result.
    c->sendEMail();
    c->mailComposer()->saveDraft();
    EXPECT_TRUE(messageShows(localized("MFMailComposeResultSaved")));
    advance(2);
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    c->sendEMail();
    c->mailComposer()->setToRecipients({"friend@example.com"});
    c->mailComposer()->send();
    EXPECT_TRUE(messageShows(localized("WeiBoEmailSendFailedWithNetwork")));
    // The network status is static, and TearDown restores only the mail switch, so it is put back
    // here.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);

    // No mail account: the set-up alert.
    platform::MailComposer::setCanSendMail(false);
    c->sendEMail();
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->message(), localized("KLCommonMsg_Mail_Set"));

    // A controller that goes takes its open composer off the screen.
    platform::AlertView::visibleAlerts()[0]->dismissWithClickedButtonIndex(0, false);
    platform::MailComposer::setCanSendMail(true);
    c->sendEMail();
    ASSERT_TRUE(root->presentedViewController());
    // Both the test's pointer and the fixture's list keep the controller alive, so it goes only
    // when closeAll has run as well.
    c.reset();
    closeAll();
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(SharingTest, ARepostsMailCarriesTheRepostedAuthorAndText) {
    Article repost;
    repost.profile = author("Ann", "http://a/ann.png");
    repost.text = "forwarding";
    auto original = microblog::WeiboMessage::initWithDictionary(platform::Value::dictionary());
    original->setText("a < b & c");
    original->profile = author("Bob", "http://a/bob.png");
    repost.retweet = original;
    // weiboMail is static, so a bare article is enough. The signature is passed in and ends up
    // directly behind the text, with no break between them.
    auto [subject, body] = ReaderController::weiboMail(repost, "--sig");
    EXPECT_EQ(subject, "Bob");
    // Two breaks part author and text, and only the outside text's special characters are escaped:
    // "a < b & c" becomes "a &lt; b &amp; c", while the breaks stay markup.
    EXPECT_EQ(body, "Bob<br/><br/>a &lt; b &amp; c--sig");
    // Without a reposted message the mail falls back to the item's own author and text.
    repost.retweet.reset();
    // std::tie assigns to the two names bound above, since a structured binding can't be declared
    // again in the same scope.
    std::tie(subject, body) = ReaderController::weiboMail(repost, "");
    EXPECT_EQ(subject, "Ann");
    EXPECT_EQ(body, "Ann<br/><br/>forwarding");
}

TEST_F(SharingTest, AControllerThatGoesWhileAPostIsOutCancelsItAndGivesTouchesBack) {
    signIn();
    auto c = showingArticle(2);
    auto slow = fakes::HTTPResponse::text(200, R"({"id":1})");
    // The reply comes a second late, so the post is still out when the controller goes.
    slow.delay = 1.0;
    fake.setReply("statuses/update.json", slow);
    c->sendWeiboMessage();
    auto open = editor();
    open->note()->setText("bye");
    open->textViewDidChange(*open->note());
    open->doPost();
    EXPECT_FALSE(window->isUserInteractionEnabled());
    // Weak, so that the test doesn't keep the provider alive itself. That it expires shows that
    // nothing else holds it once the controller is gone.
    std::weak_ptr<microblog::DataProvider> provider = c->dataProvider();
    c.reset();
    closeAll();
    EXPECT_TRUE(provider.expired());
    EXPECT_TRUE(window->isUserInteractionEnabled());
    // 25 s passes the 20 s mark of the keep-waiting alert, and the 1.5 s wait below outlasts the
    // reply's delay. Neither may have an effect after the controller is gone.
    advance(25);
    runUntil([] { return false; }, 1.5);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
}

TEST_F(SharingTest, TheBarsButtonsReachTheEditorsAndTheMenuByChannel) {
    signIn();
    struct Case {
        int type;
        bool send;     // the page bar's send button
        bool comment;  // the article bar's comment button
    };
    // Type 1 is the news channel, without send and comment buttons. Types 2 and 4 are both fed
    // posts and have to offer both.
    for (const Case& k : {Case{1, false, false}, Case{2, true, true}, Case{4, true, true}}) {
        SCOPED_TRACE(k.type);
        // The steps of showingArticle are repeated here because the page bar's send button has to
        // be tried before a cell opens the article.
        auto c = open(k.type == 1 ? "c1" : "7", k.type);
        if (k.type == 1)
            answer(*c, 0, std::any(newsRecords("c1", 4)));
        else
            answer(*c, 1, std::any(posts(4)));
        ASSERT_TRUE(runUntil([&] { return c->rssThumbnailContainerView() != nullptr; }, 10));
        auto send = c->rssThumbnailContainerView()->toolbar()->sendButton();
        EXPECT_EQ(!send->isHidden(), k.send);
        if (k.send) {
            // The touch event goes through the control, so this covers the link from button to
            // handler; other tests call the handlers directly.
            send->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
            ASSERT_TRUE(editor());
            EXPECT_EQ(editor()->editorType(), 0);
            EXPECT_EQ(editor()->title(), "发布微博");
            root->dismissModalViewControllerAnimated(false);
        }
        window->layoutIfNeeded();
        auto page = c->rssThumbnailContainerView()->transitionView()->rssThumbnailPageView();
        ASSERT_TRUE(c->selectThumbnailPageCell(*page->cellViews()[0]));
        advance(0.21);
        platform::RunLoop::main().runPending();
        auto bar = c->readerDetailContainerView()->toolbar();
        EXPECT_EQ(!bar->commentButton()->isHidden(), k.comment);
        if (k.comment) {
            bar->commentButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
            ASSERT_TRUE(editor());
            EXPECT_EQ(editor()->editorType(), 2);
            root->dismissModalViewControllerAnimated(false);
        }
        bar->shareButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        ASSERT_TRUE(c->shareMenuSheet());
        EXPECT_EQ(c->shareMenuSheet()->tag(),
                  k.type == 1 ? ReaderController::kNewsShareMenuTag : ReaderController::kWeiboShareMenuTag);
        c->dismissShareMenuSheet();
        // Each round opens its controller in the same window, so the last one's view is removed
        // first.
        closeAll();
    }
}

}  // namespace
