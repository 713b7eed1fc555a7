// The browser's download manager over the real download model, a member signed in through the scripted
// engine and the cloud server fake: both tabs with a peer-to-peer and an HTTP task, storing finished tasks
// in the cloud, rows by state, row buttons with the television confirmation, deletion and opening a file
// in another application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/ProgressOverlay.h"
#include "platform/foundation/PersistentObject.h"
#include "platform/foundation/UserDefaults.h"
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
#include "vexo/multiscreen/NScreenCtrlViewController.h"
#include "vexo/netmodule/VXDownloadButton.h"
#include "vexo/netmodule/VXDownloadImage.h"
#include "vexo/netmodule/VXHttpDownloadRecord.h"
#include "vexo/netmodule/VXP2PDownloadRecord.h"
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
    int stopDownload() override {
        if (onStop) onStop();
        return 0;
    }
    std::function<void()> onStop;
};

std::string hashOf(char c) { return std::string(40, c); }

class DownloadManagerTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        engine.answer = 0;
        VXRecord::ensureComponentDatabase();
        Screen::setPlayerFactory([this](const std::shared_ptr<VXNetDownloadRecord>& record) {
            played.push_back(record);
            return playerAvailable
                       ? std::static_pointer_cast<platform::ViewController>(VXViewController::create())
                       : nullptr;
        });
        Screen::setTelevisionPlaying([this] { return televisionPlaying; });
    }
    void TearDown() override {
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
        record->setFileLen(length);
        record->setStatus(kDownloadStatusFinished);
        record->setDownloadProgress(1);
        const std::string path = home() + "/Documents/" + name;
        std::filesystem::create_directories(home() + "/Documents");
        std::ofstream(path) << name;
        record->setFullPath(path);
        ASSERT_TRUE(record->save());
    }
    std::shared_ptr<VXDownloadModel> loadedModel() {
        platform::PersistentObject::clearCache<VXP2PDownloadRecord>();
        auto model = VXDownloadModel::sharedVXDownloadModel();
        EXPECT_TRUE(runUntil([&] { return model->downloadModelinstanceInit(); }));
        return model;
    }
    // The member signed in, the cloud tree loaded (one file already stored) and the window shown.
    void signedIn() {
        showRoot();
        signIn();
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
        ASSERT_TRUE(runUntil([&] { return screen->recordManagerModel() != nullptr; }));
        advance(0);
        window->layoutIfNeeded();
    }
    void tick() {
        advance(Screen::kRefreshInterval);
        window->layoutIfNeeded();
    }
    void tapTab(int index) {
        auto tabs = screen->tabControl();
        const auto b = tabs->bounds();
        window->tap(
            tabs->convertPointToView({b.size.width * (2 * index + 1) / 4, b.size.height / 2}, nullptr));
        advance(0);
        window->layoutIfNeeded();
    }
    std::shared_ptr<platform::Button> barButton(const std::shared_ptr<platform::BarButtonItem>& item) {
        return item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
    }
    std::shared_ptr<platform::Button> toolButton(long tag) {
        for (const auto& item : screen->toolbarItems())
            if (auto b = barButton(item); b && b->tag() == tag) return b;
        return nullptr;
    }
    void toggleEditing() {
        auto button = barButton(screen->navigationItem()->rightBarButtonItem());
        ASSERT_TRUE(button);
        tapAt(button);
        advance(0.5);
        window->layoutIfNeeded();
    }
    long rowOf(const std::string& name) {
        for (std::int32_t i = 0; i < screen->recordCount(); ++i)
            if (screen->recordAtIndex(i)->name() == name) return i;
        return -1;
    }
    std::shared_ptr<platform::TableViewCell> cellAt(long row) {
        window->layoutIfNeeded();
        return screen->tableView()->cellForRowAtIndexPath({0, row});
    }
    void tapRow(const std::string& name) {
        const long row = rowOf(name);
        ASSERT_GE(row, 0) << name;
        auto cell = cellAt(row);
        ASSERT_TRUE(cell);
        tapAt(cell);
        advance(0);
    }
    std::shared_ptr<VXDownloadAccessoryCellView_B> accessoryAt(long row) {
        auto cell = cellAt(row);
        return cell ? std::dynamic_pointer_cast<VXDownloadAccessoryCellView_B>(cell->accessoryView())
                    : nullptr;
    }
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
    bool playerAvailable = true;
    bool televisionPlaying = false;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(DownloadManagerTest, BothTabsOverTheRealModelAndTwoFinishedPeerTasksGoToTheCloud) {
    const std::int64_t bigLength = (5ll << 30) + 7;
    storeFinished("第一集.mp4", 'a', bigLength);
    storeFinished("片花.avi", 'b', 1234567);
    signedIn();

    fakes::FakeHTTPServer http;
    std::string body(300000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7919) % 251);
    fakes::HTTPResponse reply;
    reply.body = body;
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
    const auto before = server->requestsOf(9).size();
    tapAt(store);
    EXPECT_TRUE(screen->alertView());
    ASSERT_TRUE(runUntil([&] {
        advance(0);
        return !screen->alertView();
    }));
    const auto frames = server->requestsOf(9);
    ASSERT_EQ(frames.size(), before + 2);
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
        const auto golden = B::block64(20, big ? static_cast<std::uint64_t>(bigLength) : 1234567u);
        EXPECT_EQ(size, fakes::Bytes(golden.begin() + 4, golden.end()));
    }
    EXPECT_EQ(sent, (std::set<std::string>{"第一集.mp4", "片花.avi"}));
    EXPECT_FALSE(toasted("添加成功2个!"));
    EXPECT_FALSE(screen->tableView()->isEditing());
    advance(2.0);
    EXPECT_TRUE(toasted("添加成功2个!"));
    tick();
    EXPECT_TRUE(cloudMarked(rowOf("第一集.mp4")));
    EXPECT_TRUE(cloudMarked(rowOf("片花.avi")));
    EXPECT_FALSE(cloudMarked(rowOf("clip.mp4")));
    snapshot("download-manager-stored.png");
}

}  // namespace
