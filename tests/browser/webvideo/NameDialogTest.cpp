// The download-name dialog: the page's title is offered, an empty name asks again, a name queues the page
// video under it, and cancel queues nothing.
#include <gtest/gtest.h>

#include "browser/uikit/LMAlertViewController.h"
#include "browser/webvideo/LMVideoDownloadDataManager.h"
#include "browser/webvideo/LMVideoPlayerViewHolder.h"
#include "tests/browser/webvideo/DownloadFixture.h"
#include "tests/fakes/FakeHTTPServer.h"

namespace {

using browser::LMVideoPlayerViewHolder;

// Walks the name dialog of the shared video holder through cancel, an empty name and a real name,
// in one test. The holder is given a title and an address first, then showDownloadAlertView()
// opens the dialog and press() answers it. Whether anything was queued is judged by the server's
// request count and, at the end, by the data manager's list and the saved file.
class NameDialogTest : public DownloadFixture {
protected:
    // Hands the answer straight to the alert's click handler, with index 0 as cancel. It returns
    // void because a gtest ASSERT needs that.
    static void press(bool confirm) {
        auto alert = LMVideoPlayerViewHolder::sharedInstance()->downloadAlert();
        ASSERT_TRUE(alert && alert->alertView());
        alert->lmAlertViewClickedButtonAtIndex(*alert->alertView(),
                                               confirm ? alert->firstOtherButtonIndex() : 0);
    }
};

TEST_F(NameDialogTest, TheNamedVideoIsQueuedAndDownloads) {
    openWindow();
    fakes::FakeHTTPServer server;
    server.route("/clip.mp4", fakes::HTTPResponse::text(200, "movie bytes", "video/mp4"));
    auto holder = LMVideoPlayerViewHolder::sharedInstance();
    holder->setVideoTitle("Page title");
    holder->setDownloadUrl(server.url("/clip.mp4"));
    auto manager = browser::LMVideoDownloadDataManager::sharedInstance();

    holder->showDownloadAlertView();
    ASSERT_TRUE(holder->downloadAlert());
    EXPECT_EQ(holder->downloadAlert()->text(), "Page title");
    EXPECT_EQ(holder->downloadAlert()->maxInputChar(), 256u);
    press(false);
    advance(1);  // past the dialog's dismissal
    // Runs the loop a little longer so that a download wrongly started by cancel would have time
    // to reach the server.
    runUntil([] { return false; }, 0.1);
    EXPECT_EQ(server.requestCount(), 0u) << "cancel queues nothing";

    holder->showDownloadAlertView();
    ASSERT_TRUE(holder->downloadAlert()->alertView()->window()) << "on screen";
    holder->downloadAlert()->setText("");
    // Taken before the press, because the holder replaces its dialog when it asks again.
    auto emptied = holder->downloadAlert();
    press(true);
    advance(1);
    ASSERT_NE(holder->downloadAlert(), emptied) << "an empty name asks again";
    EXPECT_TRUE(holder->downloadAlert()->alertView()->window()) << "the dialog asking again is on screen";
    EXPECT_FALSE(emptied->alertView() && emptied->alertView()->window()) << "the answered one is gone";
    // The new dialog offers the page title afresh, not the empty text just entered.
    EXPECT_EQ(holder->downloadAlert()->text(), "Page title");
    EXPECT_EQ(server.requestCount(), 0u);

    holder->downloadAlert()->setText("my clip");
    press(true);
    ASSERT_TRUE(runUntil([&] { return !manager->videoDatas().empty(); }));
    auto item = manager->videoDatas().front();
    EXPECT_EQ(item->displayName(), "my clip");
    ASSERT_TRUE(waitSettled(item));
    EXPECT_EQ(item->downloadStatus(), browser::VDStatusFinished);
    EXPECT_EQ(fileText(item->documentRoot() + "/0.mp4"), "movie bytes");
    server.stop();
}

}  // namespace
