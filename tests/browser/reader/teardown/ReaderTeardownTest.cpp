// A reader tab closed while work is outstanding: a new-post watch started, a batch in preparation on the
// workers and a load from the article database. Nothing may reach the destroyed controllers afterwards.
#include <gtest/gtest.h>

#include <future>

#include "tests/browser/reader/ReaderTestSupport.h"

using namespace browser;

namespace {

class ReaderTeardownTest : public ReaderControllerFixture {};

TEST_F(ReaderTeardownTest, ClosingWithWorkOutstandingReachesNoDestroyedController) {
    server->setDelay(60);
    // A user's timeline with its watch running.
    auto getter = WeiboNewMessageGetter::create();
    ReaderController::Options options;
    options.weiboSource = weibo;
    options.getter = getter;
    auto watched = ReaderController::initWithChannel("88", "A user", 2, "tab-1", options);
    watched->setDelegate(delegate);
    answer(*watched, 1, std::any(posts(5)));
    ASSERT_TRUE(getter->isStarted());

    // A batch whose pictures wait on a latch.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    auto preparing = open("c1", 1, {0.1}, [opened](const std::string&) -> std::optional<platform::Data> {
        opened.wait();
        return std::nullopt;
    });
    RSSArticleList records;
    for (int i = 0; i < 6; ++i) {
        auto images = std::make_shared<ArticleImageList>();
        images->push_back(
            ArticleImage::create("http://127.0.0.1:1/p/" + std::to_string(i) + ".jpg", {600, 400}));
        records.push_back(newsRecord("c1", 100 - i, images));
    }
    preparing->ArticleDataCacheDidRecieveData(*preparing->dataCache(), 0, std::any(records));

    // A channel whose server is gone: its first page is read from the article database.
    auto stopped = std::make_unique<fakes::FakeReaderServer>();
    stopped->stop();
    LMPluginBridge::sharedInstance()->setReaderServerInfo({"http://127.0.0.1:1", "3.1", "1"});
    auto reading = open("c9", 1);

    std::weak_ptr<ReaderController> gone[] = {watched, preparing, reading};
    watched.reset();
    preparing.reset();
    reading.reset();
    closeAll();
    for (const auto& controller : gone) EXPECT_TRUE(controller.expired());
    EXPECT_FALSE(getter->isStarted()) << "the watch stops with its controller";
    EXPECT_TRUE(getter->delegate().expired());
    getter->reportCount(3);

    gate->set_value();
    runUntil([] { return false; }, 0.5);
    advance(70);
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(delegate->exits, 0);
}

}  // namespace
