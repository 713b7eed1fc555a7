// The download queue: one download at a time in the order queued, the "download only on Wi-Fi" rule, and
// pausing and resuming around the background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoDownloadManager.h"
#include "kit/StatusBarOverlay.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "tests/browser/webvideo/DownloadFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

namespace {

using browser::LMVideoDownloadDataManager;
using browser::LMVideoDownloadManager;
using browser::VDData;

// Drives the shared download manager through real VDData items against a fake server and checks
// what it does with them. An item is created with make(), queued with downLoad(), and is then
// found either in downloadInfos() while it runs or in downloadQueue() while it waits. Slow or
// stalled replies hold a download in a known state long enough to inspect it. Results are read
// from the item's status, the status bar overlay's message, visible alerts and the requests the
// server recorded. The manager, overlay, user defaults and reachability are shared, so the order
// in which a test sets and clears them matters.
std::string localized(const char* key) { return platform::Bundle::mainBundle()->localizedStringForKey(key); }

class DownloadQueueTest : public DownloadFixture {
protected:
    // Only creates the item. Nothing is queued or fetched until the test calls downLoad(), so a
    // test can prepare several items first.
    std::shared_ptr<VDData> make(const std::string& url, const std::string& name) {
        return LMVideoDownloadDataManager::sharedInstance()->createVDDataWithDownloadUrl(url, name);
    }
};

TEST_F(DownloadQueueTest, QueuedItemsRunOneAfterAnotherInOrder) {
    openWindow();
    fakes::FakeHTTPServer server;
    auto reply = fakes::HTTPResponse::text(200, std::string(20000, 'q'), "video/mp4");
    // Holds back the first reply so that the first item is still running while the other two are
    // queued and their waiting state is checked.
    reply.delay = 0.2;
    server.route("/", reply);
    std::vector<std::shared_ptr<VDData>> items;
    for (const char* name : {"first", "second", "third"}) {
        items.push_back(make(server.url(std::string("/") + name + ".mp4"), name));
        items.back()->downLoad();
    }
    auto queue = LMVideoDownloadManager::sharedInstance();
    auto overlay = kit::StatusBarOverlay::sharedInstance();
    // The first runs at once; the others wait behind it.
    ASSERT_EQ(queue->downloadInfos().size(), 1u);
    EXPECT_EQ(queue->downloadInfos()[0]->vddata(), items[0]);
    EXPECT_EQ(overlay->message(), items[0]->displayName() + " " + localized("KLVideo_Download_Start"));
    EXPECT_EQ(items[1]->downloadStatus(), browser::VDStatusWaiting);
    EXPECT_EQ(items[2]->downloadStatus(), browser::VDStatusWaiting);
    // Queued again while it waits, an item keeps its one place: it is not fetched a second time once done.
    items[1]->downLoad();
    // The running item is not part of downloadQueue(), so two means second and third. A duplicate
    // entry for second would make it three.
    EXPECT_EQ(queue->downloadQueue().size(), 2u);
    for (const auto& item : items) {
        ASSERT_TRUE(waitSettled(item));
        EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    }
    EXPECT_EQ(overlay->message(), items[2]->displayName() + " " + localized("KLVideo_Download_Finished"));
    std::vector<std::string> order;
    // The recorded paths prove both rules at once: a wrong order changes the sequence, and a
    // repeated fetch of /second.mp4 would add a fourth entry.
    for (const auto& request : server.requests()) order.push_back(request.path);
    EXPECT_EQ(order, (std::vector<std::string>{"/first.mp4", "/second.mp4", "/third.mp4"}));
    server.stop();
}

TEST_F(DownloadQueueTest, TheWifiRuleDecidesWhetherAnItemStarts) {
    openWindow();
    fakes::FakeHTTPServer server;
    auto reply = fakes::HTTPResponse::text(200, "v", "video/mp4");
    // Far longer than a case lasts, so an item that did start is still downloading when its status
    // is read and cannot finish first.
    reply.delay = 30;
    server.route("/", reply);
    struct Case {
        bool rule;
        platform::NetworkStatus network;
        // True when the start toast is expected, which carries the item's name. It does not
        // promise a running download: with the rule off and no network the item is started, yet
        // ends in VDStatusNetworkError.
        bool starts;
        bool alert;
        int status;  // right after queuing
        const char* toast;
    };
    // The rule matters only off Wi-Fi. On cellular with the rule on, the item waits and an alert
    // shows; with no network at all it fails with the plain error toast and no alert. A null toast
    // means the overlay is not checked for that row.
    const std::vector<Case> cases = {
        {false, platform::ReachableViaWiFi, true, false, browser::VDStatusDownloading,
         "KLVideo_Download_Start"},
        {false, platform::ReachableViaWWAN, true, false, browser::VDStatusDownloading,
         "KLVideo_Download_Start"},
        {false, platform::NotReachable, true, false, browser::VDStatusNetworkError, "KLVideo_Download_Start"},
        {true, platform::ReachableViaWiFi, true, false, browser::VDStatusDownloading,
         "KLVideo_Download_Start"},
        {true, platform::ReachableViaWWAN, false, true, browser::VDStatusWaiting, nullptr},
        {true, platform::NotReachable, false, false, browser::VDStatusNetworkError,
         "KLVideo_Download_NetWorkError"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("rule " + std::to_string(c.rule) + " network " + std::to_string(c.network));
        // Rule and network have to be set before downLoad(), because the status expected below is
        // the one right after queuing.
        platform::UserDefaults::standardUserDefaults()->setBool(c.rule, browser::kDownloadOnlyByWifiKey);
        platform::Reachability::setNetworkStatus(c.network);
        // An alert left by an earlier case would be counted as this one's: the cellular row raises
        // one and the row after it expects none.
        for (const auto& alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        advance(4);  // the previous toast goes
        auto queue = LMVideoDownloadManager::sharedInstance();
        auto item = make(server.url("/v.mp4"), "rule" + std::to_string(n++));
        item->downLoad();
        // The condition is never true, so this just runs the loop for 0.05, well short of the
        // reply's delay of 30.
        runUntil([] { return false; }, 0.05);
        EXPECT_EQ(item->downloadStatus(), c.status);
        EXPECT_EQ(!platform::AlertView::visibleAlerts().empty(), c.alert);
        if (c.alert) {
            // Stops the test before front() is called on an empty list.
            ASSERT_FALSE(platform::AlertView::visibleAlerts().empty());
            EXPECT_EQ(platform::AlertView::visibleAlerts().front()->message(),
                      localized("KLVideo_Download_Network_Tips"));
            EXPECT_EQ(queue->downloadQueue().size(), 1u) << "stays first in the queue";
        }
        auto overlay = kit::StatusBarOverlay::sharedInstance();
        if (c.toast) {
            std::string text = localized(c.toast);
            // The start toast is prefixed with the item's display name, while the network error
            // toast stands alone.
            if (c.starts) text = item->displayName() + " " + text;
            EXPECT_EQ(overlay->message(), text);
        }
        // Clear the queue for the next case.
        item->pauseDownload();
        // Downloads run one at a time, so an item left in either list would hold up the next
        // case's item and spoil its result.
        EXPECT_TRUE(queue->downloadInfos().empty());
        EXPECT_TRUE(queue->downloadQueue().empty());
    }
    server.stop();
}

TEST_F(DownloadQueueTest, WithoutNetworkEveryWaitingItemIsTakenOutWithItsToast) {
    openWindow();
    fakes::FakeHTTPServer server;
    auto reply = fakes::HTTPResponse::text(200, "v", "video/mp4");
    reply.delay = 30;
    server.route("/", reply);
    auto queue = LMVideoDownloadManager::sharedInstance();
    auto running = make(server.url("/a.mp4"), "running");
    running->downLoad();
    auto w1 = make(server.url("/b.mp4"), "w1");
    auto w2 = make(server.url("/c.mp4"), "w2");
    w1->downLoad();
    w2->downLoad();
    // The rule and the lost network are set only after all three items are queued, so w1 and w2
    // are already waiting when the network goes.
    platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kDownloadOnlyByWifiKey);
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    // Pausing the running item frees its place, which makes the queue move on to w1 and w2. With
    // no network neither can start, so both drop out with an error instead of blocking the queue.
    running->pauseDownload();
    ASSERT_TRUE(runUntil([&] { return queue->downloadQueue().empty(); }));
    EXPECT_EQ(running->downloadStatus(), browser::VDStatusPaused);
    EXPECT_EQ(w1->downloadStatus(), browser::VDStatusNetworkError);
    EXPECT_EQ(w2->downloadStatus(), browser::VDStatusNetworkError);
    EXPECT_TRUE(queue->downloadInfos().empty());
    // No item name in front, as in the rule-on, no-network row of the table above.
    EXPECT_EQ(kit::StatusBarOverlay::sharedInstance()->message(), localized("KLVideo_Download_NetWorkError"));
    server.stop();
}

TEST_F(DownloadQueueTest, PausingAWaitingOrFinishedItem) {
    fakes::FakeHTTPServer server;
    auto reply = fakes::HTTPResponse::text(200, "v", "video/mp4");
    reply.delay = 30;
    server.route("/", reply);
    auto running = make(server.url("/a.mp4"), "running");
    auto waiting = make(server.url("/b.mp4"), "waiting");
    auto finished = make(server.url("/c.mp4"), "finished");
    running->downLoad();
    waiting->downLoad();
    // This item was never queued. Its status is set by hand to check that pausing leaves a
    // finished item finished.
    finished->setDownloadStatus(browser::VDStatusFinished);
    auto queue = LMVideoDownloadManager::sharedInstance();
    // Pausing a waiting item removes it from the queue and must not disturb the one that is
    // running.
    waiting->pauseDownload();
    finished->pauseDownload();
    EXPECT_EQ(waiting->downloadStatus(), browser::VDStatusPaused);
    EXPECT_TRUE(queue->downloadQueue().empty());
    EXPECT_EQ(finished->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(running->downloadStatus(), browser::VDStatusDownloading);
    server.stop();
}

TEST_F(DownloadQueueTest, BackgroundPausesAndTheForegroundResumesThroughTheWifiRule) {
    openWindow();
    fakes::FakeHTTPServer server;
    const std::string body(200000, 'r');
    server.route("/", [&](const fakes::HTTPRequest& request) {
        auto reply = fakes::HTTPResponse::text(200, body, "video/mp4");
        reply.honourRange = true;
        // Only the first request for /a.mp4 stalls, after 50000 of 200000 bytes. The resumed
        // request carries a Range header, so it skips this branch and can complete, as does
        // /b.mp4.
        if (request.header("Range").empty() && request.path == "/a.mp4") {
            reply.pauseAfterBodyBytes = 50000;
            reply.pauseSeconds = 60;
        }
        return reply;
    });
    auto item = make(server.url("/a.mp4"), "background");
    auto behind = make(server.url("/b.mp4"), "behind");
    item->downLoad();
    behind->downLoad();
    // The server stalls at exactly 50000 bytes, so the pause below happens at a known offset.
    ASSERT_TRUE(runUntil([&] { return item->downloadFileSize() >= 50000; }));
    auto queue = LMVideoDownloadManager::sharedInstance();
    queue->pauseAllDownload();
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusPaused);
    // Pausing everything stops the running download only; the one behind keeps its waiting status
    // and its place.
    EXPECT_EQ(behind->downloadStatus(), browser::VDStatusWaiting);
    EXPECT_TRUE(queue->downloadInfos().empty());

    // Back on a cellular network with the rule on: the paused download waits and the alert shows.
    platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kDownloadOnlyByWifiKey);
    platform::Reachability::setNetworkStatus(platform::ReachableViaWWAN);
    queue->resumeAllDownload();
    EXPECT_TRUE(queue->downloadInfos().empty());
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusWaiting);
    EXPECT_FALSE(platform::AlertView::visibleAlerts().empty());
    // The resumed item and the one behind it: neither was lost or started while the rule held them
    // back.
    ASSERT_EQ(queue->downloadQueue().size(), 2u);
    EXPECT_EQ(queue->downloadQueue().front(), item) << "the resumed download goes first";

    // On Wi-Fi it resumes with a range and the one behind it follows.
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    queue->downloadNext();
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    // The file must be the first 50000 bytes plus the remaining 150000. Writing a full second
    // reply after the first part would make it too long.
    EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), body);
    // Request 0 is the stalled one and request 1 the resumed one, asking for "bytes=50000-". The
    // item behind makes its request later.
    EXPECT_EQ(server.requests()[1].header("Range"), "bytes=" + std::to_string(50000) + "-");
    ASSERT_TRUE(waitSettled(behind));
    EXPECT_EQ(behind->downloadStatus(), browser::VDStatusFinished);
    server.stop();
}

}  // namespace
