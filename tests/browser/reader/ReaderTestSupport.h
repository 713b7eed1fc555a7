/*
 * Puts a reader controller into a window and lets the test play the part of its sources. The
 * fixture's open builds the controller with the scripted microblog source, the recording delegate
 * and, if asked, fixed random draws; answer then feeds it a batch from the record and post makers
 * and waits until it is prepared. Controllers opened in one test share one window, one delegate
 * and one source, so recorded calls add up across them. SetUp has to run before open, and the
 * controllers leave the window before it is dropped.
 */
#pragma once
// What the reader controller's tests share: a reader fixture with a key window for messages, a delegate that
// records the controller's exits and switches, a microblog source that answers only when told, and makers of
// article records, posts and items.
#include <any>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "browser/microblog/WeiboModels.h"
#include "browser/reader/ReaderController.h"
#include "browser/reader/ReaderWeiboSource.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/Window.h"
#include "tests/browser/reader/ReaderFixture.h"

// The full-screen and link callbacks have empty bodies, so a test can't learn from this delegate
// that they ran.
struct RecordingReaderDelegate : browser::RSSControllerDelegate {
    int exits = 0;
    std::vector<platform::Value> switches;
    void rssControllerWillExit(browser::ReaderController&) override { ++exits; }
    void rssControllerWillEnterFullScreen(browser::ReaderController&) override {}
    void rssControllerWillQuitFullScreen(browser::ReaderController&) override {}
    void rssControllerDidTapLink(browser::ReaderController&, const std::string&) override {}
    void rssControllerNeedDisplayFullScreenView(browser::ReaderController&,
                                                const std::shared_ptr<platform::View>&) override {}
    void rssControllerNeedQuitFullScreenView(browser::ReaderController&,
                                             const std::shared_ptr<platform::View>&) override {}
    void rssControllerSwitchChannelTo(browser::ReaderController&, const platform::Value& channel) override {
        switches.push_back(channel);
    }
};

// Records the timeline calls; answers only through the test.
struct ScriptedWeiboSource : browser::ReaderWeiboSource {
    // Weak, so the source the fixture shares doesn't keep its listener alive. A test has to lock
    // it before answering and gets null once the listener is gone.
    std::weak_ptr<browser::ReaderWeiboSourceDelegate> delegate;
    std::vector<std::string> calls;
    // Returned by numberOfCachedWeiboMessages whatever its argument, so a test sets it before the
    // controller asks.
    int cached = 0;
    void setDelegate(std::weak_ptr<browser::ReaderWeiboSourceDelegate> d) override {
        delegate = std::move(d);
    }
    void runWithUID(const std::string& uid) override { calls.push_back("run " + uid); }
    int numberOfCachedWeiboMessages(int) override { return cached; }
    void userWeiboTimeline(int, const std::optional<std::string>&, std::int64_t, int, int page,
                           int type) override {
        // Only type and page reach the log, as in "timeline 104 page 2"; the other arguments are
        // dropped and can't be checked through it.
        calls.push_back("timeline " + std::to_string(type) + " page " + std::to_string(page));
    }
    void userWeiboTimelingPreload(int, const std::optional<std::string>&, int type) override {
        calls.push_back("preload " + std::to_string(type));
    }
    void userWeiboTimelineRefresh(int, const std::optional<std::string>&, int type) override {
        calls.push_back("refresh " + std::to_string(type));
    }
    // Leaves no entry in calls, so a cancel can't be asserted through this source.
    void cancelWeiBoOperation() override {}
};

inline std::shared_ptr<browser::ModelRSSArticle> newsRecord(
    const std::string& channel, std::int64_t id,
    std::shared_ptr<browser::ArticleImageList> images = nullptr) {
    auto record = std::make_shared<browser::ModelRSSArticle>();
    record->channel = channel;
    record->contentid = id;
    record->title = "Title " + std::to_string(id);
    // The blanks in front and the newline behind are deliberate parts of the record: whatever
    // prepares it meets untrimmed text.
    record->body = "  Body of " + std::to_string(id) + "\n";
    record->images = std::move(images);
    return record;
}

// Records with ids from `newest` down.
inline browser::RSSArticleList newsRecords(const std::string& channel, int count,
                                           std::int64_t newest = 1000) {
    browser::RSSArticleList list;
    // Count 4 from 1000 gives 1000, 999, 998 and 997. A count of zero gives an empty list.
    for (int i = 0; i < count; ++i) list.push_back(newsRecord(channel, newest - i));
    return list;
}

inline std::shared_ptr<microblog::WeiboMessage> post(const std::string& id, const std::string& text,
                                                     std::optional<std::string> picture = std::nullopt) {
    auto message = std::make_shared<microblog::WeiboMessage>();
    message->weibo_id = id;
    message->setText(text);
    // Without a picture the setter isn't called at all, so the message keeps its default instead
    // of an empty string.
    if (picture) message->setMiddle_pic(*picture);
    return message;
}

// Ids are decimal strings that fall by one, as in newsRecords: three posts from 5000 are "5000",
// "4999" and "4998". All carry the same text.
inline microblog::WeiboMessageList posts(int count, int first = 5000) {
    microblog::WeiboMessageList list;
    for (int i = 0; i < count; ++i)
        list.push_back(post(std::to_string(first - i), "A post long enough to read"));
    return list;
}

// News items as a prepared batch.
inline std::vector<std::shared_ptr<browser::Article>> newsItems(int count, std::int64_t newest = 1000) {
    std::vector<std::shared_ptr<browser::Article>> items;
    // The returned list is bound to the loop and lives until it ends, so the records stay valid
    // while the items are made from them.
    for (const auto& record : newsRecords("c", count, newest))
        items.push_back(browser::Article::initWithRSSArticle(*record));
    return items;
}

// The text of the window message shown now, "" when none.
inline std::string shownMessage() {
    auto entry = browser::UIWindowMessage::currentEntry();
    if (!entry || !entry->messageView) return {};
    // Only direct subviews are searched and the first label wins. A message without a label reads
    // as "", the same as no message.
    for (const auto& view : entry->messageView->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) return label->text();
    return {};
}

// The using declarations make the clock, wait and home helpers public, so code outside the test
// classes can call them on a fixture.
class ReaderControllerFixture : public ReaderFixture {
public:
    using KesuTest::advance;
    using KesuTest::home;
    using KesuTest::runUntil;

protected:
    void SetUp() override {
        ReaderFixture::SetUp();
        window = platform::Window::create({0, 0, 768, 1024});
        window->makeKeyAndVisible();
        // The shared application is told of the window as well, so code that asks it for the key
        // window finds this one.
        platform::Application::sharedApplication()->setKeyWindow(window);
        delegate = std::make_shared<RecordingReaderDelegate>();
        weibo = std::make_shared<ScriptedWeiboSource>();
    }
    // Undoes SetUp in reverse: the controllers' views leave while the window still exists, then
    // the window goes, and the base comes last.
    void TearDown() override {
        closeAll();
        window->setHidden(true);
        window.reset();
        ReaderFixture::TearDown();
    }

public:
    // Drops only the fixture's references. A controller lives on while the test holds its own
    // pointer, so tests of a controller that goes must reset theirs too. A second call finds an
    // empty list and does nothing.
    void closeAll() {
        for (const auto& controller : controllers) controller->view()->removeFromSuperview();
        controllers.clear();
    }

    // A controller in the window, as a tab shows it; draws are taken from `draws` in turn when given.
    std::shared_ptr<browser::ReaderController> open(const std::string& channel, int type,
                                                    std::vector<double> draws = {},
                                                    browser::ReaderArticlePreparation::Fetcher fetch = {},
                                                    const std::string& title = "Channel") {
        browser::ReaderController::Options options;
        options.weiboSource = weibo;
        options.fetch = std::move(fetch);
        // With no draws given, options.random keeps its default.
        if (!draws.empty()) {
            // Queue and position sit behind shared pointers because the function object may be
            // copied with the options; every copy then moves the same position on.
            auto queue = std::make_shared<std::vector<double>>(std::move(draws));
            auto next = std::make_shared<std::size_t>(0);
            options.random = [queue, next] {
                // Draws start over when they run out: with {0.2, 0.7} the third call gives 0.2
                // again. Each is a fraction from 0 to 1 scaled to 2147483647, so 0.5 returns
                // 1073741824 after rounding.
                const double x = (*queue)[(*next)++ % queue->size()];
                return static_cast<long>(std::llround(x * 2147483647.0));
            };
        }
        auto controller = browser::ReaderController::initWithChannel(channel, title, type, "tab-1", options);
        controller->setDelegate(delegate);
        controller->view()->setFrame({0, 0, 768, 1004});
        window->addSubview(controller->view());
        controllers.push_back(controller);
        return controller;
    }

    // Hands the controller an answer of its article source and waits until the batch is prepared.
    void answer(browser::ReaderController& controller, int kind, const std::any& data) {
        // Calls the data callback directly, without a source. Kind and data have to match: the
        // tests pass 0 with article records and 1 with posts.
        controller.ArticleDataCacheDidRecieveData(*controller.dataCache(), kind, data);
        // The result of the wait is not checked, so a test that needs the batch checks its effect
        // itself.
        runUntil([&] { return !controller.isPreload(); }, 10);
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordingReaderDelegate> delegate;
    std::shared_ptr<ScriptedWeiboSource> weibo;
    std::vector<std::shared_ptr<browser::ReaderController>> controllers;
};
