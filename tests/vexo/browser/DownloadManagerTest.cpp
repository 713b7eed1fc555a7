// The browser's download manager over the real download model, a member signed in through the scripted
// engine and the cloud server fake: both tabs with a peer-to-peer and an HTTP task, storing finished tasks
// in the cloud, rows by state, row buttons with the television confirmation, deletion and opening a file
// in another application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kit/ProgressOverlay.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/vexo/member/ScreenTestSupport.h"
#include "vexo/browser/VXBroserDownloadViewController.h"
#include "vexo/browser/VXDownloadAccessoryCellView_B.h"
#include "vexo/browser/VXTableViewCellDownload_B.h"
#include "vexo/foundation/VXText.h"
#include "vexo/member/VXIPSession.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/netmodule/VXDownloadButton.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
#include "vexo/player/common/VXPlayerDownloadMapView.h"
#include "vexo/recordmanager/VXRecord.h"
#include "vexo/uikit/MWXCheckBox.h"
#include "vexo/uikit/MWXCheckBoxLabel.h"
#include "vexo/uikit/VXChekBoxAlertView.h"
#include "vexo/uikit/VXSwitchImageButton.h"
#include "vexo/uikit/VXTabButton.h"

using namespace vexo;
using Screen = VXBroserDownloadViewController;
using Fault = fakes::FakeCloudServer::Fault;
using B = fakes::FakeCloudServer;

namespace {

// A task whose stop runs a probe: the model stops every task it removes, so a test sees the screen as it
// was while that task went.
class ProbedTask : public VXNetDownloadRecord {
public:
    std::string className() const override { return "VXProbedTask"; }
    int startDownloadNeedPlay(bool) override { return 0; }
    // Runs the probe on whatever thread the model stops the task from, so a probe has to lock the
    // data it shares with the test.
    int stopDownload() override {
        if (onStop) onStop();
        return 0;
    }
    // May stay empty, which stopDownload() checks; tasks that only have to fill a row leave it so.
    std::function<void()> onStop;
};

// Makes a 40-character hash from one repeated character. The character is the identity of a task
// or cloud file here: two tasks of one test need different ones, and a task matches a cloud file
// by using the same one.
std::string hashOf(char c) { return std::string(40, c); }

// Falls back to the PNG bytes when the pointers differ, so separately created copies of an image
// match; a null matches only another null.
bool sameImage(const std::shared_ptr<platform::Image>& a, const std::shared_ptr<platform::Image>& b) {
    if (a == b) return true;
    return a && b && a->pngData() == b->pngData();
}

// The tests share one order of steps: store finished tasks, show the root or sign in, load the
// model, add unfinished tasks, then present the screen. The screen and the model are shared
// instances, so the fixture waits for their background work and clears the hooks it installed
// before the next test runs.
class DownloadManagerTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        engine.answer = 0;
        VXRecord::ensureComponentDatabase();
        // The factory belongs to the Screen class, not to one instance, and captures this fixture,
        // so TearDown has to clear it. The record is noted before availability is looked at, so
        // played also lists the attempts for which no player screen was made.
        Screen::setPlayerFactory([this](const std::shared_ptr<VXNetDownloadRecord>& record) {
            played.push_back(record);
            return playerAvailable
                       ? std::static_pointer_cast<platform::ViewController>(VXViewController::create())
                       : nullptr;
        });
        Screen::setTelevisionPlaying([this] { return televisionPlaying; });
    }
    void TearDown() override {
        // Background work is waited for first, while the screen, the hooks and the fixture members
        // they use still exist. The screen is null in a test that never got as far as presenting
        // it.
        if (screen) screen->waitForBackgroundWork();
        VXDownloadModel::sharedVXDownloadModel()->waitForBackgroundWork();
        Screen::setPlayerFactory({});
        Screen::setTelevisionPlaying({});
        nav.reset();
        screen.reset();
        AccountScreenTest::TearDown();
    }
    // A finished peer-to-peer task stored in the model's database, with its file on disk.
    void storeFinished(const std::string& name, char hashFill, std::int64_t length) {
        auto record = VXP2PDownloadRecord::downloadRecordWithHash(hashOf(hashFill));
        record->setName(name);
        record->setFileName(name);
        // The length is only a stored number: the file written below holds just the name. That
        // lets a test use a task of several gigabytes without writing one.
        record->setFileLen(length);
        record->setStatus(kDownloadStatusFinished);
        record->setDownloadProgress(1);
        const std::string path = home() + "/Documents/" + name;
        std::filesystem::create_directories(home() + "/Documents");
        std::ofstream(path) << name;
        record->setFullPath(path);
        // Goes to the database without telling the model, so it must run before loadedModel() for
        // the task to appear.
        ASSERT_TRUE(record->save());
    }
    std::shared_ptr<VXDownloadModel> loadedModel() {
        // Drops the cached record objects so that the stored rows are read anew, then polls until
        // the model reports that it is initialised.
        platform::PersistentObject::clearCache<VXP2PDownloadRecord>();
        auto model = VXDownloadModel::sharedVXDownloadModel();
        EXPECT_TRUE(runUntil([&] { return model->downloadModelinstanceInit(); }));
        return model;
    }
    // The member signed in, the cloud tree loaded (one file already stored) and the window shown.
    void signedIn() {
        showRoot();
        signIn();
        // This file has the hash of 'e'. A local task stored with the same fill character is the
        // one whose row carries the cloud mark without being sent first.
        server->addFile(file(0, "旧片.mp4", 1000, 'e'));
        loadTree();
    }
    // Presents the manager the way the browser's download command does and waits for the model.
    void present() {
        screen = Screen::sharedVXBroserDownloadViewController();
        screen->setTitle(VXText::localString("DownloadManager"));
        nav = platform::NavigationController::create(screen);
        root->presentViewController(nav, false);
        advance(0.5);
        // The model is set on a background queue, so its arrival is polled for. The rows are
        // filled afterwards on the main thread, which is why one more turn and a layout follow
        // before any cell is read.
        ASSERT_TRUE(runUntil([&] { return screen->recordManagerModel() != nullptr; }));
        advance(0);
        window->layoutIfNeeded();
    }
    void tick() {
        // Moves the clock by exactly one refresh interval, so one call stands for one timer
        // refresh; the layout then brings the cells up to date.
        advance(Screen::kRefreshInterval);
        window->layoutIfNeeded();
    }
    // Two tabs share the width, so the centre of tab i lies at (2i + 1) / 4 of it: for a control
    // 200 wide, 50 for tab 0 and 150 for tab 1. Converting to a null view gives window
    // coordinates, which the tap needs.
    void tapTab(int index) {
        auto tabs = screen->tabControl();
        const auto b = tabs->bounds();
        window->tap(
            tabs->convertPointToView({b.size.width * (2 * index + 1) / 4, b.size.height / 2}, nullptr));
        advance(0);
        window->layoutIfNeeded();
    }
    std::shared_ptr<platform::Button> barButton(const std::shared_ptr<platform::BarButtonItem>& item) {
        // A missing item, and an item whose custom view is no button, such as a flexible space,
        // both give null, so callers can pass in whatever the bar holds.
        return item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
    }
    // Tag 1 is the delete button and tag 2 the cloud store button. Null means the bar has no such
    // button now, which the log-out test uses as its answer.
    std::shared_ptr<platform::Button> toolButton(long tag) {
        for (const auto& item : screen->toolbarItems())
            if (auto b = barButton(item); b && b->tag() == tag) return b;
        return nullptr;
    }
    // Flips the mode rather than setting it, so the caller has to know which mode the screen is
    // in.
    void toggleEditing() {
        auto button = barButton(screen->navigationItem()->rightBarButtonItem());
        ASSERT_TRUE(button);
        tapAt(button);
        advance(0.5);
        window->layoutIfNeeded();
    }
    // Searches only the tab shown now and gives -1 when the name is not there. The number holds
    // until the rows change, so the tests ask again instead of keeping it across a reload.
    long rowOf(const std::string& name) {
        for (std::int32_t i = 0; i < screen->recordCount(); ++i)
            if (screen->recordAtIndex(i)->name() == name) return i;
        return -1;
    }
    std::shared_ptr<platform::TableViewCell> cellAt(long row) {
        window->layoutIfNeeded();
        return screen->tableView()->cellForRowAtIndexPath({0, row});
    }
    // A real touch on the cell, so its effect depends on the mode: in edit mode it selects the
    // row, otherwise it opens the record.
    void tapRow(const std::string& name) {
        const long row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        auto cell = cellAt(row);
        ASSERT_TRUE(cell);
        tapAt(cell);
        advance(0);
    }
    // Fetched anew after each action, because a reload may put another cell, and with it another
    // accessory, in the row.
    std::shared_ptr<VXDownloadAccessoryCellView_B> accessoryAt(long row) {
        auto cell = cellAt(row);
        return cell ? std::dynamic_pointer_cast<VXDownloadAccessoryCellView_B>(cell->accessoryView())
                    : nullptr;
    }
    // The task is filled completely before the model gets it, so a refresh cannot show it half
    // set. It goes straight into the loaded model, no file is written for it, and the speed is in
    // bytes per second.
    std::shared_ptr<VXP2PDownloadRecord> addPeerTask(const std::string& name, char hashFill, int status,
                                                     std::uint32_t speed = 0, std::int64_t length = 1000) {
        auto task = VXP2PDownloadRecord::downloadRecordWithHash(hashOf(hashFill));
        task->setName(name);
        task->setFileName(name);
        task->setFullPath(home() + "/" + name);
        task->setStatus(status);
        task->setDownloadSpeed(speed);
        task->setDownloadProgress(0.25f);
        task->setFileLen(length);
        VXDownloadModel::sharedVXDownloadModel()->addRecord(task);
        return task;
    }
    // The image decides, not the view. A finished cell may have no cloud view at all and is
    // checked for that, while an unfinished one is expected to own its view. A row without a cell
    // counts as unmarked.
    bool cloudMarked(long row) {
        auto cell = cellAt(row);
        if (auto unfinished = std::dynamic_pointer_cast<VXTableViewCellDownload_B>(cell))
            return unfinished->imageViewCloud()->image() != nullptr;
        auto finished = std::dynamic_pointer_cast<VXTableViewCellDownloadFinished_B>(cell);
        return finished && finished->imageViewCloud() && finished->imageViewCloud()->image() != nullptr;
    }
    std::shared_ptr<platform::AlertView> frontAlert() {
        auto alerts = platform::AlertView::visibleAlerts();
        return alerts.empty() ? nullptr : alerts.back();
    }
    void clickAlert(long index) {
        // The last of the visible alerts is taken as the front one. The button gets its touch
        // event directly, and the half second afterwards lets the alert go before the test looks
        // again.
        auto alert = frontAlert();
        ASSERT_TRUE(alert);
        auto button = alert->buttonAtIndex(index);
        ASSERT_TRUE(button);
        button->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        advance(0.5);
    }
    bool toasted(const std::string& text) {
        auto all = toastTexts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    std::shared_ptr<Screen> screen;
    std::shared_ptr<platform::NavigationController> nav;
    std::vector<std::shared_ptr<VXNetDownloadRecord>> played;
    // Both flags are read when the hooks are called, not when they are installed, so a test can
    // change them while the screen is up.
    bool playerAvailable = true;
    bool televisionPlaying = false;
};

// Opens in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty string, which then fails the comparison instead of throwing.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The first refresh leaves the model to the default-priority background queue; the rows and the end of the
// busy indicator follow on the main thread.
TEST_F(DownloadManagerTest, TheModelIsSetOnTheBackgroundQueueAndTheRowsFollowOnTheMainThread) {
    storeFinished("甲.mp4", 'a', 10);
    showRoot();
    // The model is fully loaded before the queue is halted, so the only step held back is the
    // screen's own.
    auto model = loadedModel();
    auto queue = platform::OperationQueue::globalQueue(platform::OperationQueue::Priority::normal);
    queue->setSuspended(true);
    // The pointer owns nothing; its deleter resumes the queue. An ASSERT that returns early
    // therefore cannot leave the shared queue suspended for the tests that follow.
    std::shared_ptr<void> resume(nullptr, [queue](void*) { queue->setSuspended(false); });
    screen = Screen::sharedVXBroserDownloadViewController();
    nav = platform::NavigationController::create(screen);
    root->presentViewController(nav, false);
    advance(0.5);
    EXPECT_FALSE(screen->recordManagerModel());
    ASSERT_TRUE(screen->activityView());
    EXPECT_TRUE(screen->activityView()->isAnimating());
    resume.reset();
    // Waited for from another thread, so the main loop does not turn meanwhile.
    std::thread([queue] { queue->waitUntilAllOperationsAreFinished(); }).join();
    // The main loop has not turned yet, so the model can only have been set by the background
    // queue. The indicator stops with the turn below, which runs the main-thread half.
    EXPECT_EQ(screen->recordManagerModel(), model);
    EXPECT_TRUE(screen->activityView()->isAnimating());
    advance(0);
    EXPECT_FALSE(screen->activityView()->isAnimating());
    tapTab(1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
}

TEST_F(DownloadManagerTest, BothTabsOverTheRealModelAndTwoFinishedPeerTasksGoToTheCloud) {
    // 5 GiB and 7 bytes is 5368709127, more than 32 bits can hold, so a size cut short on its way
    // to the server would not match the frame checked below.
    const std::int64_t bigLength = (5ll << 30) + 7;
    storeFinished("第一集.mp4", 'a', bigLength);
    storeFinished("片花.avi", 'b', 1234567);
    signedIn();

    fakes::FakeHTTPServer http;
    std::string body(300000, '\0');
    // The bytes run through a pattern that repeats only every 251 positions, so a lost or
    // misplaced piece of the download shows up in the comparison with the file.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) % 251);
    fakes::HTTPResponse reply;
    reply.body = body;
    // The server pauses for a second after 120000 of 300000 bytes. Progress then stands near 0.4,
    // which is past the 0.3 waited for below and leaves time to look at a row mid-way.
    reply.pauseAfterBodyBytes = 120000;
    reply.pauseSeconds = 1.0;
    http.route("/clip.mp4", reply);

    auto model = loadedModel();
    ASSERT_EQ(model->downloadFinishRecords().size(), 2u);
    int error = 0;
    auto task = model->createTaskWithURL(http.url("/clip.mp4"), false, &error);
    ASSERT_TRUE(task) << error;
    present();

    // The downloading tab: the HTTP task mid-way.
    EXPECT_EQ(screen->currentSelectedTitle(), "正在下载");
    ASSERT_EQ(screen->recordCount(), 1);
    ASSERT_TRUE(runUntil([&] { return task->downloadProgress() > 0.3f; }));
    tick();
    auto row = std::dynamic_pointer_cast<VXTableViewCellDownload_B>(cellAt(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->text(), "clip.mp4");
    EXPECT_GT(row->prgDownload()->progress(), 0.3f);
    snapshot("download-manager-downloading.png");

    ASSERT_TRUE(runUntil([&] { return task->status() == kDownloadStatusFinished; }));
    EXPECT_EQ(readAll(task->fullPath().value_or("")), body);

    // The finished tab: both stored peer tasks and the HTTP file.
    tapTab(1);
    EXPECT_EQ(screen->currentSelectedTitle(), "下载完成");
    ASSERT_EQ(screen->recordCount(), 3);
    const long first = rowOf("第一集.mp4"), second = rowOf("片花.avi");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_FALSE(cloudMarked(first));
    snapshot("download-manager-finished.png");

    // Edit mode, both peer tasks selected, stored in the cloud.
    toggleEditing();
    ASSERT_TRUE(screen->tableView()->isEditing());
    tapRow("第一集.mp4");
    tapRow("片花.avi");
    auto store = toolButton(2);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->titleForState(platform::ControlStateNormal), "添加云寄存(2)");
    EXPECT_TRUE(store->isEnabled());
    EXPECT_EQ(toolButton(1)->titleForState(platform::ControlStateNormal), "     删除(2)");
    // Request 9 stores one file in the cloud. Counting from here leaves earlier requests out, and
    // two selected files must give exactly two more.
    const auto before = server->requestsOf(9).size();
    tapAt(store);
    EXPECT_TRUE(screen->alertView());
    // The alert is up for as long as the store runs, so its disappearance marks the end; each poll
    // also turns the main loop, which has to take it down.
    ASSERT_TRUE(runUntil([&] {
        advance(0);
        return !screen->alertView();
    }));
    const auto frames = server->requestsOf(9);
    ASSERT_EQ(frames.size(), before + 2);
    // Collected in a set because the order in which the two files are sent is not part of the
    // check.
    std::set<std::string> sent;
    for (std::size_t i = before; i < frames.size(); ++i) {
        const auto& f = frames[i];
        const auto name = f.values(18).at(0);
        const auto hash = f.values(19).at(0);
        const auto size = f.values(20).at(0);
        const std::string text(name.begin(), name.end());
        sent.insert(text);
        const bool big = text == "第一集.mp4";
        EXPECT_EQ(hash, B::text(hashOf(big ? 'a' : 'b')));
        // The expected block is built with its header and the first four bytes are skipped, since
        // the frame's value list holds the payload alone.
        const auto golden = B::block64(20, big ? static_cast<std::uint64_t>(bigLength) : 1234567u);
        EXPECT_EQ(size, fakes::Bytes(golden.begin() + 4, golden.end()));
    }
    EXPECT_EQ(sent, (std::set<std::string>{"第一集.mp4", "片花.avi"}));
    // Edit mode ends as soon as the store does, but the result toast waits. It must be absent here
    // and present after the two seconds below.
    EXPECT_FALSE(toasted("添加成功2个!"));
    EXPECT_FALSE(screen->tableView()->isEditing());
    advance(2.0);
    EXPECT_TRUE(toasted("添加成功2个!"));
    tick();
    EXPECT_TRUE(cloudMarked(rowOf("第一集.mp4")));
    EXPECT_TRUE(cloudMarked(rowOf("片花.avi")));
    // The HTTP file was never selected, so it must stay unmarked next to the two that were sent.
    EXPECT_FALSE(cloudMarked(rowOf("clip.mp4")));
    snapshot("download-manager-stored.png");
}

TEST_F(DownloadManagerTest, RowsShowStateSpeedAndAccelerationOfEachTask) {
    signedIn();
    engine.answer = 7;  // the engine's task queries fail: the rows keep the values set here
    loadedModel();
    struct Case {
        const char* name;
        int status;
        std::uint32_t speed;  // bytes per second
        bool accelerated;
        std::int64_t length;
        platform::Color colour;
        std::shared_ptr<platform::Image> button;
        std::string speedText, sizeText, acceleratedText;
        bool switchShown;
    };
    const auto green = platform::Color::rgb255(141, 221, 64);
    const auto grey = platform::Color::colorWithWhite(0.85);
    // The speeds sit on the limits. 80 * 1024 is still slow and orange; 81 * 1024 + 1023 is 83967
    // bytes, shown as 81KB/s because the fraction is dropped. An accelerated task is blue even at
    // a slow 10KB/s, and a waiting one shows no speed although 90KB/s is set. An empty sizeText
    // means the size is not compared.
    const std::vector<Case> cases = {
        {"slow.mp4", 4, 80 * 1024, false, 1000, platform::Color::orangeColor(),
         VXDownloadImage::btnDownloadSlow(), "80KB/s", "", "", true},
        {"fast.mp4", 4, 81 * 1024 + 1023, false, 1000, green, VXDownloadImage::btnDownloading(), "81KB/s", "",
         "", true},
        {"boosted.mp4", 4, 10 * 1024, true, 1000, platform::Color::blueColor(),
         VXDownloadImage::btnDownloadSlow(), "10KB/s", "", " + 50KB/s", true},
        {"waiting.mp4", 2, 90 * 1024, false, 1000, grey, VXDownloadImage::btnDownloadWaiting(), "", "", "",
         true},
        {"stopped.mp4", 3, 0, false, 1000, grey, VXDownloadImage::btnDownloadStop(), "", "", "", true},
        {"unknown.mp4", 3, 0, false, 0, grey, VXDownloadImage::btnDownloadStop(), "", "未知大小", "", true},
    };
    // Runs from 'k' to 'p' over the six tasks, so the hashes differ from each other and from the
    // 'e' of the cloud file.
    char fill = 'k';
    for (const auto& c : cases) {
        auto task = addPeerTask(c.name, fill++, c.status, c.speed, c.length);
        task->setCanAccelerate(true);
        task->setIsAccelerated(c.accelerated);
        // Set on all the tasks, accelerated or not, so an empty accelerated text shows that the
        // flag decides and not the speed.
        task->setAcceleratedSpeed(50 * 1024);
    }
    present();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const long row = rowOf(c.name);
        ASSERT_GE(row, 0);
        auto cell = std::dynamic_pointer_cast<VXTableViewCellDownload_B>(cellAt(row));
        ASSERT_TRUE(cell);
        auto record = screen->recordAtIndex(static_cast<std::int32_t>(row));
        // The colour rule is asked directly and then read back from the bar, which tells a wrong
        // rule from a colour that never reached the row.
        EXPECT_EQ(Screen::progressColorForRecord(*record), c.colour);
        EXPECT_EQ(cell->prgDownload()->progressTintColor(), c.colour);
        EXPECT_EQ(cell->lblSpeed()->text(), c.speedText);
        if (!c.sizeText.empty()) {
            EXPECT_EQ(cell->lblSize()->text(), c.sizeText);
        }
        EXPECT_EQ(cell->lblAcceleratedSpeed()->text(), c.acceleratedText);
        auto accessory = accessoryAt(row);
        ASSERT_TRUE(accessory);
        EXPECT_TRUE(
            sameImage(accessory->btnDownload()->imageForState(platform::ControlStateNormal), c.button));
        EXPECT_EQ(!accessory->btnAccelerate()->isHidden(), c.switchShown);
        EXPECT_EQ(accessory->btnAccelerate()->switchState(), c.accelerated ? 2 : 1);
    }
    snapshot("download-manager-rows.png");
}

TEST_F(DownloadManagerTest, SignedOutTheBarHoldsOnlyDeleteAndRowsShowNoCloudOrAcceleration) {
    storeFinished("第一集.mp4", 'e', 1000);  // the hash the cloud tree holds
    showRoot();
    startEngine();
    engine.answer = 7;
    loadedModel();
    auto task = addPeerTask("run.mp4", 'c', 4, 100 * 1024);
    // The task itself claims to be accelerated, so the hidden switch and the empty text below can
    // only come from nobody being signed in.
    task->setCanAccelerate(true);
    task->setIsAccelerated(true);
    present();
    auto accessory = accessoryAt(rowOf("run.mp4"));
    ASSERT_TRUE(accessory);
    EXPECT_TRUE(accessory->btnAccelerate()->isHidden());
    EXPECT_EQ(std::dynamic_pointer_cast<VXTableViewCellDownload_B>(cellAt(0))->lblAcceleratedSpeed()->text(),
              "");
    tapTab(1);
    EXPECT_FALSE(cloudMarked(rowOf("第一集.mp4")));
    toggleEditing();
    std::vector<long> tags;
    for (const auto& item : screen->toolbarItems())
        if (auto b = barButton(item)) tags.push_back(b->tag());
    EXPECT_EQ(tags, std::vector<long>{1});
    // Three items but one button: the delete button stands between two flexible spaces.
    EXPECT_EQ(screen->toolbarItems().size(), 3u);
    // Delete with nothing selected only refreshes the titles.
    auto remove = toolButton(1);
    tapAt(remove);
    advance(0);
    EXPECT_FALSE(screen->hudProgress());
    EXPECT_EQ(remove->titleForState(platform::ControlStateNormal), "     删除(0)");
    EXPECT_EQ(screen->recordCount(), 1);

    // "返回" closes the presentation; the refresh stops with it.
    toggleEditing();
    EXPECT_TRUE(Screen::viewIsShown());
    EXPECT_TRUE(screen->refreshTimer());
    auto back = barButton(screen->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->titleForState(platform::ControlStateNormal), "返回");
    tapAt(back);
    advance(1.0);
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(Screen::viewIsShown());
    EXPECT_FALSE(screen->refreshTimer());
}

TEST_F(DownloadManagerTest, TheSwitchAcceleratesARunningTaskAndStoppingItSwitchesAccelerationOff) {
    // The engine says the task can be accelerated: the model's status refreshes, which may come at any
    // moment, keep the switch shown.
    engine.taskAnswer = [](const char*, TASKINFO* info) { info->reserved2[1] = 1; };
    signedIn();
    auto model = loadedModel();
    auto task = addPeerTask("run.mp4", 'c', 3);
    model->startDownload(task, false);
    ASSERT_EQ(task->status(), kDownloadStatusDownloading);
    present();
    // Set by hand and followed by a reload, so the row shows the switch at once without waiting
    // for a timer refresh.
    task->setCanAccelerate(true);
    task->setIsAccelerated(false);
    screen->reloadTableViewData();
    auto accessory = accessoryAt(rowOf("run.mp4"));
    ASSERT_TRUE(accessory);
    ASSERT_FALSE(accessory->btnAccelerate()->isHidden());
    tapAt(accessory->btnAccelerate());
    advance(0);
    EXPECT_TRUE(task->isAccelerated());
    {
        // The engine may be called from other threads, hence the lock. The list is searched rather
        // than its end read, because a status query can follow the accelerate call.
        std::lock_guard<std::mutex> guard(engine.mutex);
        const std::string on = "SetTaskAccelerate " + hashOf('c') + " 1";
        EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end(), on), engine.calls.end());
    }
    accessory = accessoryAt(rowOf("run.mp4"));
    EXPECT_EQ(accessory->btnAccelerate()->switchState(), 2);
    tapAt(accessory->btnDownload());
    advance(0);
    EXPECT_EQ(task->status(), kDownloadStatusStopped);
    // Stopping also clears the flag, and the engine is told with a final 0. That leaves the
    // stopped task free to be accelerated again below, which restarts it without a press on the
    // download button.
    EXPECT_FALSE(task->isAccelerated());
    EXPECT_EQ(engine.last(), "SetTaskAccelerate " + hashOf('c') + " 0");

    // Switching acceleration on for the stopped task starts it again.
    accessory = accessoryAt(rowOf("run.mp4"));
    ASSERT_FALSE(accessory->btnAccelerate()->isHidden());
    tapAt(accessory->btnAccelerate());
    advance(0);
    EXPECT_TRUE(task->isAccelerated());
    EXPECT_EQ(task->status(), kDownloadStatusDownloading);
}

TEST_F(DownloadManagerTest, TheTelevisionConfirmationStoresDoNotAskAgainOnlyWhenContinued) {
    signedIn();
    loadedModel();
    auto first = addPeerTask("a.mp4", 'c', 3);
    auto second = addPeerTask("b.mp4", 'd', 3);
    televisionPlaying = true;
    present();
    auto defaults = platform::UserDefaults::standardUserDefaults();
    auto press = [&](const std::string& name) {
        auto accessory = accessoryAt(rowOf(name));
        ASSERT_TRUE(accessory);
        tapAt(accessory->btnDownload());
        advance(0.5);
    };
    // Hides the fixture's tick() within this test. It sets the alert's check box and then sends
    // the value-changed event itself, since no touch is involved that would send it.
    auto tick = [&] {
        auto alert = std::dynamic_pointer_cast<VXChekBoxAlertView>(frontAlert());
        ASSERT_TRUE(alert);
        auto box = alert->chkBox()->checkbox();
        box->setChecked(true);
        box->sendActionsForControlEvents(platform::ControlEventValueChanged);
    };

    // Ticked, then cancelled: the choice is forgotten and nothing starts.
    press("a.mp4");
    auto alert = frontAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), Screen::kStartConfirmationTag);
    EXPECT_EQ(alert->title(), "大屏幕正在播放，开启下载可能影响大屏幕播放");
    tick();
    // Despite its name this flag turns true when the box is ticked. It is only the pending choice:
    // cancelling takes it back, and the user default is written on continuing.
    EXPECT_TRUE(screen->shouldCheckSmartPlayerWork());
    clickAlert(0);
    EXPECT_FALSE(screen->shouldCheckSmartPlayerWork());
    EXPECT_FALSE(defaults->boolForKey(Screen::kNotCheckSmartPlayerKey));
    EXPECT_EQ(first->status(), kDownloadStatusStopped);

    // Ticked and continued: the task starts and the next start asks nothing.
    press("a.mp4");
    ASSERT_TRUE(frontAlert());
    tick();
    clickAlert(1);
    // Only "no longer stopped" is asked for, since a started task may be waiting or already
    // downloading.
    EXPECT_NE(first->status(), kDownloadStatusStopped);
    EXPECT_TRUE(defaults->boolForKey(Screen::kNotCheckSmartPlayerKey));
    press("b.mp4");
    EXPECT_FALSE(frontAlert());
    EXPECT_NE(second->status(), kDownloadStatusStopped);
}

TEST_F(DownloadManagerTest, StoreResultsAreToastedAndOnlyRefusedFilesBringTheSpaceToast) {
    const char* names[] = {"a1.mp4", "a2.mp4", "a3.mp4", "b1.mp4", "b2.mp4",
                           "b3.mp4", "c1.mp4", "c2.mp4", "c3.mp4"};
    // The refused file of the first store is exactly 4 GiB: its size must still count as refused.
    for (int i = 0; i < 9; ++i)
        storeFinished(names[i], static_cast<char>('1' + i), i == 1 ? 1ll << 32 : 1000 + i);
    signedIn();
    loadedModel();
    present();
    tapTab(1);
    ASSERT_EQ(screen->recordCount(), 9);
    // Counts the toasts instead of looking for one. The space toast comes several times in this
    // test, so its expected count climbs from 1 to 3 and an extra one would be noticed.
    auto count = [&](const std::string& text) {
        auto all = toastTexts();
        return std::count(all.begin(), all.end(), text);
    };
    // Expects edit mode to be off when called, selects the three files of one prefix and returns
    // when the store's alert is gone. The result toast is still to come then, so callers move the
    // clock on by two seconds.
    auto storeThree = [&](const std::string& prefix) {
        toggleEditing();
        for (int i = 1; i <= 3; ++i) tapRow(prefix + std::to_string(i) + ".mp4");
        auto store = toolButton(2);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->titleForState(platform::ControlStateNormal), "添加云寄存(3)");
        tapAt(store);
        ASSERT_TRUE(runUntil([&] {
            advance(0);
            return !screen->alertView();
        }));
    };
    const std::string space = "添加云寄存失败，云寄存空间不足!";

    // One of three refused: the two-line message, a space refresh, then the space toast.
    server->setFault(9, Fault::Result, 2, 1, 4);
    // Request 15 asks for the space figures. The count is taken before the store so that the
    // refresh a refused file causes can be told from earlier ones.
    const auto spaceAsked = server->requestsOf(15).size();
    storeThree("a");
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_TRUE(cloudMarked(rowOf("a1.mp4")));
    EXPECT_FALSE(cloudMarked(rowOf("a2.mp4")));
    EXPECT_TRUE(cloudMarked(rowOf("a3.mp4")));
    advance(2.0);
    EXPECT_EQ(count("寄存成功2个\n失败1个!"), 1);
    ASSERT_TRUE(runUntil([&] { return server->requestsOf(15).size() > spaceAsked; }));
    ASSERT_TRUE(runUntil([&] {
        advance(0.5);
        return count(space) == 1;
    }));

    // All three stored, then all three refused.
    server->clearFaults();
    storeThree("b");
    advance(2.0);
    EXPECT_EQ(count("添加成功3个!"), 1);
    server->setFault(9, Fault::Result, 6, 0, 4);
    storeThree("c");
    advance(2.0);
    EXPECT_EQ(count("失败3个!"), 1);
    ASSERT_TRUE(runUntil([&] {
        advance(0.5);
        return count(space) == 2;
    }));

    // More stored files reported than were sent counts no failure and asks no space refresh.
    const auto asked = server->requestsOf(15).size();
    // Hands the screen a result directly, without a store on the server: four files that all
    // committed. Nothing counts as failed, so only the success toast may appear and request 15
    // must not be sent.
    VXIPNodeList reported;
    for (int i = 0; i < 4; ++i) {
        auto stored = std::make_shared<VXIPRemoteFile>();
        stored->setCommitResult(0);
        reported.push_back(stored);
    }
    screen->didAddNodesWithResult(reported);
    advance(2.0);
    EXPECT_EQ(count("添加成功4个!"), 1);
    EXPECT_EQ(server->requestsOf(15).size(), asked);

    // A plain refresh of the space figures says nothing.
    server->clearFaults();
    CloudStorageSession::shareInstance()->refreshStorage();
    ASSERT_TRUE(runUntil([&] { return server->requestsOf(15).size() > asked; }));
    // Five seconds in small steps give a wrongly raised toast time to show before the count is
    // compared.
    for (int i = 0; i < 10; ++i) advance(0.5);
    EXPECT_EQ(count(space), 2);

    // Files missing from the result of a store of three fail without a refused size: the space toast
    // comes as soon as the space figures answer.
    if (!screen->tableView()->isEditing()) toggleEditing();
    for (const char* name : {"b1.mp4", "b2.mp4", "b3.mp4"}) tapRow(name);
    // The failures are the files of the store that the result leaves out: three selected less one
    // reported makes two, the number in the toast checked at the end.
    ASSERT_EQ(screen->indexPathsForSelectedRows().size(), 3u);
    const auto refreshed = server->requestsOf(15).size();
    screen->didAddNodesWithResult({reported.front()});
    ASSERT_TRUE(runUntil([&] { return server->requestsOf(15).size() > refreshed; }));
    // The clock stands still while this polls, so the space toast must need no delay of its own,
    // unlike the result toast, which appears only after the two seconds below.
    ASSERT_TRUE(runUntil([&] {
        advance(0);
        return count(space) == 3;
    }));
    advance(2.0);
    EXPECT_EQ(count("寄存成功1个\n失败2个!"), 1);
}

TEST_F(DownloadManagerTest, DeletionShowsItsProgressAndGivesTheBarsBackAfterwards) {
    showRoot();
    startEngine();
    auto model = loadedModel();
    std::vector<std::shared_ptr<ProbedTask>> tasks;
    // The probes may run off the main thread while the test reads the list, so both sides take
    // this lock.
    std::mutex seenLock;
    std::vector<float> seen;
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<ProbedTask>();
        task->setName("t" + std::to_string(i) + ".mp4");
        task->setFullPath(home() + "/t" + std::to_string(i) + ".mp4");
        task->setStatus(kDownloadStatusStopped);
        // Notes the overlay's progress at the moment its task is stopped. It reads the overlay
        // without a null check, so it suits only tasks that are deleted from edit mode, where the
        // overlay is up.
        task->onStop = [this, &seen, &seenLock] {
            std::lock_guard<std::mutex> guard(seenLock);
            seen.push_back(screen->hudProgress()->progress());
        };
        model->addRecord(task);
        tasks.push_back(task);
    }
    // Has no probe, because a swipe brings up no overlay for one to read.
    auto swiped = std::make_shared<ProbedTask>();
    swiped->setName("swiped.mp4");
    swiped->setStatus(kDownloadStatusStopped);
    model->addRecord(swiped);
    present();
    ASSERT_EQ(screen->recordCount(), 4);
    // A swipe outside edit mode removes its row at once, with no overlay.
    const long row = rowOf("swiped.mp4");
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(*screen->tableView(), {0, row}),
              platform::TableViewCellEditingStyle::Delete);
    // The table's delegate method is called directly instead of acting out the swipe; the row
    // count must have dropped by the time it returns.
    screen->tableViewCommitEditingStyleForRowAtIndexPath(
        *screen->tableView(), platform::TableViewCellEditingStyle::Delete, {0, row});
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_FALSE(screen->hudProgress());
    toggleEditing();
    for (int i = 0; i < 3; ++i) tapRow("t" + std::to_string(i) + ".mp4");
    auto remove = toolButton(1);
    EXPECT_EQ(remove->titleForState(platform::ControlStateNormal), "     删除(3)");
    tapAt(remove);
    ASSERT_TRUE(screen->hudProgress());
    EXPECT_EQ(screen->hudProgress()->labelText(), VXText::localString("Deleting"));
    EXPECT_FALSE(nav->navigationBar()->isUserInteractionEnabled());
    EXPECT_FALSE(nav->toolbar()->isUserInteractionEnabled());
    // Waits for the rows to go and for the bars to take touches again, as the two need not happen
    // in the same turn of the main loop.
    ASSERT_TRUE(runUntil([&] {
        advance(0);
        return screen->recordCount() == 0 && nav->navigationBar()->isUserInteractionEnabled();
    }));
    EXPECT_TRUE(nav->toolbar()->isUserInteractionEnabled());
    {
        std::lock_guard<std::mutex> guard(seenLock);
        EXPECT_EQ(seen.size(), 3u);
        // Progress moves on after a task is gone, not before: the three stops see 0, 1/3 and 2/3,
        // and 1 is reached only when the last one is done.
        for (std::size_t i = 0; i < seen.size(); ++i)
            EXPECT_FLOAT_EQ(seen[i], static_cast<float>(i) / 3) << i;
    }
    EXPECT_FLOAT_EQ(screen->hudProgress()->progress(), 1.0f);
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(remove->titleForState(platform::ControlStateNormal), "     删除(0)");
    EXPECT_TRUE(model->allRecords().empty());
}

TEST_F(DownloadManagerTest, LongPressOpensTheFinishedRecordAndTheTelevisionGetsTheTappedFile) {
    storeFinished("one.mp4", 'a', 1000);
    storeFinished("two.mp4", 'b', 1000);
    storeFinished("歌.mp3", 'c', 1000);
    showRoot();
    startEngine();
    loadedModel();
    auto audio = addPeerTask("曲.mp3", 'd', 3);
    // The link carries length, hash and name. It marks the task as one of the component's own
    // links, which is what the television rules at the end of this test look at.
    audio->setUrl("vexo://1000|" + hashOf('d') + "|曲.mp3|");
    auto video = addPeerTask("片.mp4", 'e', 3);
    video->setUrl("vexo://1000|" + hashOf('e') + "|片.mp4|");
    present();
    tapTab(1);
    ASSERT_EQ(screen->recordCount(), 3);

    // A long press on the third finished row offers that record's file.
    const auto third = screen->recordAtIndex(2);
    // Kept in the table's coordinates, because the document controller is expected to be given
    // this same rectangle; only the touch point is converted to the window's.
    const auto rect = screen->tableView()->rectForRowAtIndexPath({0, 2});
    const auto point = screen->tableView()->convertPointToView(rect.center(), nullptr);
    window->injectTouch(0, platform::TouchPhase::Began, point);
    // Holding the touch for a second makes it a long press. The release must not count as a tap as
    // well, which the empty played list confirms.
    advance(1.0);
    window->injectTouch(0, platform::TouchPhase::Ended, point);
    advance(0);
    auto doc = screen->docInteractionController();
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->url(), platform::URL::fileURLWithPath(third->fullPath().value_or("")));
    EXPECT_EQ(doc->presentedRect(), rect);
    EXPECT_TRUE(played.empty());

    // A tap plays through the factory; when it makes no screen, the file is offered instead.
    std::vector<bool> finishedPlayed;
    platform::NotificationCenter::defaultCenter()->addObserver(
        VXNN_CurrentFileDownLoadFinish, nullptr, [&finishedPlayed](const platform::Notification& n) {
            auto finished = n.objectAs<bool>();
            finishedPlayed.push_back(finished && *finished);
        });
    tapRow("one.mp4");
    // One tap must post the notification exactly once, and with true because the opened file is
    // finished.
    EXPECT_EQ(finishedPlayed, std::vector<bool>{true});
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0]->name(), "one.mp4");
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Takes the player screen off again so that the next tap reaches the table beneath it.
    nav->popViewControllerAnimated(false);
    advance(0.5);
    // From here the factory returns null. The screen then falls back to offering the file, so the
    // document controller's address must change to that of two.mp4.
    playerAvailable = false;
    tapRow("two.mp4");
    EXPECT_EQ(
        doc->url(),
        platform::URL::fileURLWithPath(
            screen->recordAtIndex(static_cast<std::int32_t>(rowOf("two.mp4")))->fullPath().value_or("")));

    // With the television playing, a finished audio file goes to it with its share address.
    televisionPlaying = true;
    const auto song = screen->recordAtIndex(static_cast<std::int32_t>(rowOf("歌.mp3")));
    tapRow("歌.mp3");
    {
        // Two things are checked for the television: the engine was given the local path, and the
        // remote control screen got the share address made from the record.
        std::lock_guard<std::mutex> guard(engine.mutex);
        const std::string sent = "SetNplusFile " + song->fullPath().value_or("");
        EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end(), sent), engine.calls.end()) << sent;
    }
    auto remote = NScreenCtrlViewController::sharedNScreenCtrlViewController();
    EXPECT_EQ(remote->currentUrl(), song->smartPlayerUrl());
    EXPECT_EQ(remote->currenMediaName(), "歌.mp3");

    // An unfinished audio task of the component's links is refused with a toast and nothing is sent.
    tapTab(0);
    tapRow("曲.mp3");
    // The name from the previous step is still there, which shows that the refused task never
    // reached the remote control screen.
    EXPECT_EQ(remote->currenMediaName(), "歌.mp3");
    bool refused = false;
    for (const auto& v : window->subviews())
        if (auto toast = std::dynamic_pointer_cast<VXAlertView>(v))
            refused |= toast->textLabel()->text() == "暂不支持VEXO网络音乐投放到大屏幕";
    EXPECT_TRUE(refused);

    // An unfinished video task of the component's links goes to the television with its own link.
    tapRow("片.mp4");
    EXPECT_EQ(remote->currenMediaName(), "片.mp4");
    EXPECT_EQ(remote->currentUrl(), video->smartPlayerUrl());
}

TEST_F(DownloadManagerTest, ThreeRefreshesReloadEverythingThenOnlyTheDownloadingRows) {
    signedIn();
    engine.answer = 7;
    auto model = loadedModel();
    auto stopped = addPeerTask("stopped.mp4", 'c', 3);
    auto running = addPeerTask("running.mp4", 'd', 4, 100 * 1024);
    // Counts the engine's status queries for the stopped task. An increase means the refresh went
    // through all the records, since a refresh of downloading rows alone leaves this one out.
    auto queries = [&] {
        std::lock_guard<std::mutex> guard(engine.mutex);
        return std::count(engine.calls.begin(), engine.calls.end(), "QueryTask " + hashOf('c'));
    };
    present();
    // Lets the queries started by presenting the screen finish, so they do not slip into the
    // counts taken below.
    screen->waitForBackgroundWork();
    // The stopped row's name is overwritten on screen: only a reload of that row brings it back.
    auto mark = [&] { cellAt(rowOf("stopped.mp4"))->textLabel()->setText("marked"); };
    auto marked = [&] { return cellAt(rowOf("stopped.mp4"))->textLabel()->text() == "marked"; };
    EXPECT_EQ(screen->refreshCloudAccelerationTimes(), 1u);
    // Presenting counted as refresh 1, so two ticks bring refreshes 2 and 3, the last that reload
    // the whole table. Refreshes 4 and 5 in the next loop must leave the stopped row and its
    // overwritten name alone.
    for (int i = 2; i <= 3; ++i) {
        mark();
        const auto before = queries();
        tick();
        EXPECT_EQ(screen->refreshCloudAccelerationTimes(), static_cast<std::uint32_t>(i));
        EXPECT_EQ(queries(), before + 1) << "every record is refreshed from the engine";
        EXPECT_FALSE(marked()) << "the whole table is reloaded";
    }
    for (int i = 4; i <= 5; ++i) {
        mark();
        const auto before = queries();
        tick();
        EXPECT_EQ(queries(), before);
        EXPECT_TRUE(marked()) << "only the downloading row is reloaded";
    }
    // No downloading row: nothing is reloaded.
    running->setStatus(kDownloadStatusStopped);
    mark();
    tick();
    EXPECT_TRUE(marked());
    // A task the table does not show yet: the whole table is reloaded.
    running->setStatus(kDownloadStatusDownloading);
    // The table shows two rows and the model now holds three. That difference must force a full
    // reload, although the first three refreshes are long past.
    auto added = std::make_shared<ProbedTask>();
    added->setName("new.mp4");
    added->setStatus(kDownloadStatusStopped);
    mark();
    model->addRecord(added);
    tick();
    EXPECT_FALSE(marked());
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 3);
    // Edit mode pauses the refresh.
    toggleEditing();
    // The counter moves with each refresh, so its standing still over one interval shows that none
    // took place.
    const auto times = screen->refreshCloudAccelerationTimes();
    tick();
    EXPECT_EQ(screen->refreshCloudAccelerationTimes(), times);
}

TEST_F(DownloadManagerTest, ALogOutAndALogInRebuildTheBarAndTheCloudMarks) {
    storeFinished("旧片.mp4", 'e', 1000);  // the file the cloud tree holds
    signedIn();
    loadedModel();
    present();
    tapTab(1);
    EXPECT_TRUE(cloudMarked(0));
    toggleEditing();
    EXPECT_TRUE(toolButton(2));

    VXIPViewController::logoutVIP();
    advance(0.5);
    // Logging out takes effect while the screen is in edit mode: the store button goes, the delete
    // button stays and the mode is kept.
    EXPECT_FALSE(screen->cloudStorageSession());
    EXPECT_FALSE(toolButton(2));
    EXPECT_TRUE(toolButton(1));
    EXPECT_TRUE(screen->tableView()->isEditing());
    toggleEditing();
    // Going to the other tab and back fills the rows anew, now without a cloud session to take
    // marks from.
    tapTab(0);
    tapTab(1);
    EXPECT_FALSE(cloudMarked(0));

    signIn();
    loadTree();
    advance(0.5);
    EXPECT_TRUE(screen->cloudStorageSession());
    // The tab is not changed this time: the mark has to come back by itself once the member is
    // signed in and the tree is loaded.
    EXPECT_TRUE(cloudMarked(0));
    toggleEditing();
    EXPECT_TRUE(toolButton(2));
}

TEST_F(DownloadManagerTest, OnAPhoneTheTabsAreNarrowerAndTheBarsBlack) {
    // Comes first so that the screen and its cells are built for the phone from the start.
    usePhone();
    storeFinished("第一集.mp4", 'a', 5ll << 30);
    showRoot();
    startEngine();
    engine.answer = 7;
    loadedModel();
    addPeerTask("片花.mp4", 'b', 4, 120 * 1024, 1ll << 30);
    present();
    EXPECT_EQ(nav->navigationBar()->barStyle(), platform::BarStyle::Black);
    auto background = screen->tabControl()->backgroundView();
    ASSERT_TRUE(background);
    // On the phone the tab background is drawn 12 narrower than its own image, so the expected
    // width is taken from the image and not written as a fixed number.
    EXPECT_DOUBLE_EQ(background->frame().size.width, VXDownloadImage::tabButtonBg()->size().width - 12);
    auto row = std::dynamic_pointer_cast<VXTableViewCellDownload_B>(cellAt(0));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->textLabel()->font(), platform::Font::boldSystemFontOfSize(12));
    EXPECT_DOUBLE_EQ(screen->tableView()->rectForRowAtIndexPath({0, 0}).size.height, 48);
    snapshot("download-manager-phone-downloading.png");
    tapTab(1);
    ASSERT_EQ(screen->recordCount(), 1);
    snapshot("download-manager-phone-finished.png");
}

}  // namespace
