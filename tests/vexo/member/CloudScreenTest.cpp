// The cloud storage screen over the cloud server fake with a signed-in member: rows and their texts,
// opening directories, playing files, removal, pull-to-refresh and the log-in state; and the account
// screens' presentation sheets.
#include <gtest/gtest.h>

#include "p2p/core/VexoLink.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "tests/vexo/member/ScreenTestSupport.h"
#include "vexo/member/CloudStorageWorker.h"
#include "vexo/member/VXIPCloundViewController.h"
#include "vexo/member/VXIPSession.h"
#include "vexo/member/VXIPViewController.h"

using namespace vexo;
using Fault = fakes::FakeCloudServer::Fault;
using Screen = VXIPCloundViewController;

namespace {

std::string buttonTitle(const std::shared_ptr<platform::BarButtonItem>& item) {
    if (!item) return "";
    if (auto button = std::dynamic_pointer_cast<platform::Button>(item->customView()))
        return button->titleForState(platform::ControlStateNormal).value_or("");
    return item->title();
}

class CloudScreenTest : public AccountScreenTest {
protected:
    void SetUp() override {
        AccountScreenTest::SetUp();
        Screen::setPlayerFactory([this](const std::vector<std::string>& links) {
            played.insert(played.end(), links.begin(), links.end());
            return playerAvailable
                       ? std::static_pointer_cast<platform::ViewController>(VXViewController::create())
                       : nullptr;
        });
        Screen::setTelevisionPlaying([this] { return televisionPlaying; });
    }
    void TearDown() override {
        Screen::setPlayerFactory({});
        Screen::setTelevisionPlaying({});
        platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
        AccountScreenTest::TearDown();
    }
    // Three directories (one holding only an empty one) and twelve files.
    void buildTree() {
        films = server->addDirectory(0, "电影");
        music = server->addDirectory(0, "音乐");
        server->addDirectory(music, "空");
        server->addFile(file(0, "大片.mkv", 5 * kGiB, 'b'));
        server->addFile(file(0, "零.mp4", 0, 'c'));
        auto clip = file(0, "短片.mp4", 3 * kGiB / 2, 'd');
        clip.duration = 3725;
        server->addFile(clip);
        server->addFile(file(0, "片花.mp4", 1023 * kMiB + 1000000, 'e'));
        for (int i = 0; i < 8; ++i)
            server->addFile(file(films, "第" + std::to_string(i) + "集.mp4", 100 * kMiB, 'f'));
    }
    void present(bool phone = false) {
        if (phone) usePhone();
        showRoot();
        signIn();
        buildTree();
        loadTree();
        nav = VXIPViewController::presentCloundStorage(*root);
        advance(1);
        screen = std::static_pointer_cast<Screen>(nav->viewControllers().front());
    }
    std::shared_ptr<Screen> top() const { return std::static_pointer_cast<Screen>(nav->topViewController()); }
    long rowOf(const std::shared_ptr<Screen>& s, const std::string& name) const {
        for (std::size_t i = 0; i < s->nodes().size(); ++i)
            if (s->nodes()[i]->name() == name) return static_cast<long>(i);
        return -1;
    }
    std::shared_ptr<platform::TableViewCell> cell(const std::shared_ptr<Screen>& s, const std::string& name) {
        const long row = rowOf(s, name);
        EXPECT_GE(row, 0) << name;
        return s->tableView()->cellForRowAtIndexPath({0, row});
    }
    void tapRow(const std::shared_ptr<Screen>& s, const std::string& name) {
        auto c = cell(s, name);
        ASSERT_TRUE(c);
        tapAt(c);
        advance(1);
    }
    void pull(const std::shared_ptr<Screen>& s) {
        auto table = s->tableView();
        const auto from = table->convertPointToView({100, 100}, nullptr);
        drag(from, {from.x, from.y + 400}, 8, 0.02);
    }
    std::string left(const std::shared_ptr<Screen>& s) {
        return buttonTitle(s->navigationItem()->leftBarButtonItem());
    }
    std::string right(const std::shared_ptr<Screen>& s) {
        return buttonTitle(s->navigationItem()->rightBarButtonItem());
    }
    bool waitMain(const std::function<bool()>& pred) { return runUntil(pred, 10); }

    std::int32_t films = 0, music = 0;
    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<Screen> screen;
    std::vector<std::string> played;
    bool playerAvailable = true;
    bool televisionPlaying = false;
};

TEST(CloudScreenTexts, RowDetailsInMegabytesGigabytesAndTime) {
    constexpr std::uint64_t MiB = 1ull << 20;
    struct Case {
        std::int32_t files, dirs;
        std::uint64_t bytes;
        const char* expected;
    } dirs[] = {
        {0, 0, 0, "文件夹为空"},
        {0, 1, 0, "0.00M 0个文件, 1个文件夹"},
        {3, 2, 3 * MiB / 2, "1.50M 3个文件, 2个文件夹"},
        {1, 0, 3 * (1ull << 30) / 2, "1.50G 1个文件, 0个文件夹"},
    };
    for (const auto& c : dirs)
        EXPECT_EQ(Screen::detailTextForDirectory(c.files, c.dirs, c.bytes), c.expected) << c.expected;
    struct FileCase {
        std::int32_t duration;
        std::uint64_t bytes;
        const char* expected;
    } files[] = {
        {3725, 3 * (1ull << 30) / 2, "01:02:05 1.50G"},
        {0, 1023 * MiB + 1000000, "00:00:00 1023.95M"},  // below 1024 MiB stays M
        {59, 1024 * MiB, "00:00:59 1.00G"},
        {360000, 0, "100:00:00 0.00M"},
    };
    for (const auto& c : files)
        EXPECT_EQ(Screen::detailTextForFile(c.duration, c.bytes), c.expected) << c.expected;
}

TEST(CloudScreenTexts, PlayLinksCarryTheWholeSizeAndTheEngineReadsIt) {
    struct Case {
        std::uint64_t size;
        const char* expected;
    } cases[] = {
        {0, "vexo://123456|H|n.mp4|"},
        {5ull << 30, "vexo://5368709120|H|n.mp4|"},
        {(1ull << 31) + 1, "vexo://2147483649|H|n.mp4|"},
        {700, "vexo://700|H|n.mp4|"},
    };
    for (const auto& c : cases) {
        auto f = VXIPRemoteFile::create(0, "n.mp4", "H", c.size, {});
        EXPECT_EQ(Screen::playLinkForFile(*f), c.expected);
    }
    std::int64_t length = 0;
    std::string hash, name;
    const std::string link = "vexo://5368709120|" + std::string(40, 'a') + "|big.mkv|";
    ASSERT_EQ(ParseVexoLink(link.c_str(), &length, &hash, &name), 0);
    EXPECT_EQ(length, 5368709120);
}

TEST_F(CloudScreenTest, TheRootListsTheTreeAndATappedDirectoryOpensOnTopOnTabletAndPhone) {
    for (bool phone : {false, true}) {
        SCOPED_TRACE(phone ? "phone" : "tablet");
        if (phone) {
            TearDown();
            SetUp();
        }
        present(phone);
        EXPECT_EQ(nav->presentationContainer(), nullptr) << "full screen";
        EXPECT_EQ(screen->title(), "云寄存");
        EXPECT_EQ(screen->nodes().size(), 6u);
        EXPECT_EQ(screen->tableView()->rectForRowAtIndexPath({0, 0}).size.height, phone ? 60 : 80);
        EXPECT_EQ(left(screen), "返回");
        EXPECT_EQ(right(screen), "编辑");
        EXPECT_EQ(cell(screen, "电影")->detailTextLabel()->text(), "800.00M 8个文件, 0个文件夹");
        EXPECT_EQ(cell(screen, "音乐")->detailTextLabel()->text(), "0.00M 0个文件, 1个文件夹")
            << "a directory holding only an empty one is not empty";
        EXPECT_EQ(cell(screen, "短片.mp4")->detailTextLabel()->text(), "01:02:05 1.50G");
        EXPECT_EQ(CloudStorageSession::shareInstance()->delegate().get(),
                  static_cast<CloudStorageCompleteDelegate*>(screen.get()));
        advance(2);
        snapshot(phone ? "cloud-root-phone.png" : "cloud-root-tablet.png");

        tapRow(screen, "音乐");
        auto sub = top();
        ASSERT_NE(sub, screen);
        EXPECT_EQ(sub->nodeID(), music);
        EXPECT_EQ(sub->title(), "音乐");
        EXPECT_EQ(left(sub), "上一级");
        EXPECT_EQ(cell(sub, "空")->detailTextLabel()->text(), "文件夹为空");
        EXPECT_EQ(CloudStorageSession::shareInstance()->delegate().get(),
                  static_cast<CloudStorageCompleteDelegate*>(sub.get()));
        advance(2);
        snapshot(phone ? "cloud-sub-phone.png" : "cloud-sub-tablet.png");

        // Going up hands the role back and copies the session's list again.
        tapAt(std::dynamic_pointer_cast<platform::View>(
            sub->navigationItem()->leftBarButtonItem()->customView()));
        advance(1);
        EXPECT_EQ(top(), screen);
        EXPECT_EQ(CloudStorageSession::shareInstance()->delegate().get(),
                  static_cast<CloudStorageCompleteDelegate*>(screen.get()));
    }
}

TEST_F(CloudScreenTest, TappedFilesGoToThePlayerFactoryWithTheirWholeSize) {
    present();
    const std::string big = "vexo://5368709120|" + std::string(40, 'b') + "|大片.mkv|";
    // The list gives up the session's role as the player comes on top, whoever holds it by then.
    auto other = Screen::create();
    CloudStorageSession::shareInstance()->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(other));
    tapRow(screen, "大片.mkv");
    EXPECT_FALSE(CloudStorageSession::shareInstance()->delegate());
    EXPECT_EQ(played, std::vector<std::string>{big});
    EXPECT_TRUE(screen->isPlayingVideo());
    EXPECT_NE(nav->topViewController(), screen) << "the player screen is pushed";
    nav->popViewControllerAnimated(false);
    advance(1);
    EXPECT_FALSE(screen->isPlayingVideo()) << "cleared on return";

    // A television takes the file: nothing is pushed and the row is let go.
    televisionPlaying = true;
    tapRow(screen, "零.mp4");
    EXPECT_EQ(played.back(), "vexo://123456|" + std::string(40, 'c') + "|零.mp4|");
    EXPECT_EQ(nav->topViewController(), screen);
    EXPECT_TRUE(screen->indexPathsForSelectedRows().empty());

    // No player screen: the failure toast.
    televisionPlaying = false;
    playerAvailable = false;
    tapRow(screen, "零.mp4");
    EXPECT_EQ(nav->topViewController(), screen);
    ASSERT_FALSE(toastTexts().empty());
    EXPECT_EQ(toastTexts().back(), "播放失败");
    EXPECT_EQ(VXToastCenter::shared()->history().back().look, VXToastCenter::Look::Failure);
}

TEST_F(CloudScreenTest, ASwipeRemovalSendsTheFilesThenTheDirectoryAndToastsASecondLater) {
    present();
    auto table = screen->tableView();
    // A finger swiped 150 points to the left over a row brings out its delete button.
    auto swipeOpen = [&](const std::string& name) {
        auto row = cell(screen, name);
        const auto at = row->convertPointToView(row->bounds().center(), nullptr);
        drag(at, {at.x - 150, at.y}, 4, 0.02);
        return row;
    };
    auto row = swipeOpen("电影");
    ASSERT_TRUE(row->showingDeleteConfirmation());
    const auto before = server->requests().size();
    tapAt(row->deleteConfirmationButton());
    ASSERT_TRUE(screen->alertView());
    EXPECT_TRUE(screen->alertView()->isVisible());
    EXPECT_EQ(screen->alertView()->numberOfButtons(), 0);
    ASSERT_TRUE(waitMain([&] { return !screen->alertView(); }));
    const double closedAt = platform::Clock::now();
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), before + 2);
    EXPECT_EQ(requests[before].command, 11);
    EXPECT_EQ(requests[before].values(SDT_nodeid).size(), 8u);
    EXPECT_EQ(requests[before + 1].command, 8);
    EXPECT_EQ(screen->nodes().size(), 5u) << "the list is copied again";
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    EXPECT_EQ(rowOf(screen, "电影"), -1);
    EXPECT_TRUE(toastTexts().empty()) << "not before a second has passed";
    advance(1);
    ASSERT_EQ(toastTexts(), std::vector<std::string>{"删除成功9个"});
    EXPECT_DOUBLE_EQ(VXToastCenter::shared()->history().back().shownAt - closedAt, 1.0);

    // Without a network a swipe removes nothing and says why.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    auto music = swipeOpen("音乐");
    ASSERT_TRUE(music->showingDeleteConfirmation());
    const auto offline = server->requests().size();
    tapAt(music->deleteConfirmationButton());
    advance(1);
    EXPECT_FALSE(screen->alertView());
    EXPECT_EQ(server->requests().size(), offline);
    EXPECT_EQ(toastTexts().back(), "无网络。请检查网络设置!");
}

TEST_F(CloudScreenTest, SelectedRemovalThatFailsKeepsListAndEditModeAndEmptyDeleteDoesNothing) {
    present();
    auto rightButton = [&] {
        return std::dynamic_pointer_cast<platform::View>(
            screen->navigationItem()->rightBarButtonItem()->customView());
    };
    auto leftButton = [&] {
        return std::dynamic_pointer_cast<platform::View>(
            screen->navigationItem()->leftBarButtonItem()->customView());
    };
    tapAt(rightButton());
    ASSERT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(left(screen), "删除");
    EXPECT_EQ(right(screen), "取消");

    // Nothing selected: no alert, no request.
    const auto before = server->requests().size();
    tapAt(leftButton());
    advance(2);
    EXPECT_FALSE(screen->alertView());
    EXPECT_EQ(server->requests().size(), before);

    // Refused twice each: the session tries again once on a fresh connection.
    server->setFault(11, Fault::Result, 2, 0, 7);
    server->setFault(8, Fault::Result, 2, 0, 7);
    tapRow(screen, "电影");
    tapRow(screen, "零.mp4");
    ASSERT_EQ(screen->selectedNodes().size(), 2u);
    EXPECT_TRUE(played.empty()) << "taps in edit mode only select";
    tapAt(leftButton());
    ASSERT_TRUE(waitMain([&] { return !screen->alertView(); }));
    EXPECT_EQ(screen->nodes().size(), 6u);
    EXPECT_TRUE(screen->tableView()->isEditing());
    EXPECT_EQ(left(screen), "删除");
    advance(1);
    ASSERT_EQ(toastTexts().size(), 1u);
    EXPECT_EQ(toastTexts().back().rfind("删除失败", 0), 0u) << toastTexts().back();

    tapAt(rightButton());
    EXPECT_FALSE(screen->tableView()->isEditing());
    EXPECT_EQ(left(screen), "返回");
}

TEST_F(CloudScreenTest, APullRefreshesTheTreeAndToastsItsOutcome) {
    present();
    server->addFile(file(0, "新.mp4", 10, 'n'));
    server->setVersion(2);
    const auto before = server->requests().size();
    pull(screen);
    ASSERT_TRUE(screen->isReloading());
    EXPECT_EQ(screen->refreshHeaderView()->state(), VXRefreshTableHeaderView::State::Loading);
    ASSERT_TRUE(waitMain([&] { return !screen->isReloading(); }));
    std::vector<int> commands;
    for (std::size_t i = before; i < server->requests().size(); ++i)
        commands.push_back(server->requests()[i].command);
    ASSERT_GE(commands.size(), 3u);
    EXPECT_EQ(commands.front(), 15);
    EXPECT_NE(std::find(commands.begin(), commands.end(), 18), commands.end());
    EXPECT_EQ(commands.back(), 19);
    EXPECT_EQ(screen->nodes().size(), 7u);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"刷新成功!"});
    EXPECT_EQ(screen->refreshHeaderView()->state(), VXRefreshTableHeaderView::State::Normal);
    EXPECT_EQ(screen->tableView()->contentInset().top, 0);

    // A listing that answers 1: success, but the list is not copied again. The session first learns of
    // a new file while no screen listens, so a copy now would show it.
    messagePanelGone();
    auto session = CloudStorageSession::shareInstance();
    server->addFile(file(0, "未见.mp4", 10, 'u'));
    server->setVersion(3);
    session->setDelegate({});
    ASSERT_TRUE(session->refresh());
    ASSERT_TRUE(runUntil([&] { return session->nodesWithParentNodeID(0).value_or(VXIPNodeList{}).size() == 8; }));
    session->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(screen));
    server->setVersion(4);
    server->setFault(19, Fault::Result, 1, 0, 1);
    pull(screen);
    ASSERT_TRUE(waitMain([&] { return !screen->isReloading(); }));
    EXPECT_EQ(screen->nodes().size(), 7u);
    EXPECT_EQ(toastTexts().back(), "刷新成功!");
    EXPECT_EQ(toastTexts().size(), 2u);
}

TEST_F(CloudScreenTest, FailedAndRefusedPullsToastOnceAndUnaskedCompletionsStayQuiet) {
    present();
    // A failing exchange: "刷新失败!" once, with the failure look.
    server->setFault(18, Fault::Result, 3, 0, 0xFFFFFFFF);
    pull(screen);
    ASSERT_TRUE(screen->isReloading());
    ASSERT_TRUE(waitMain([&] { return !screen->isReloading(); }));
    EXPECT_EQ(screen->messageType(), Screen::MessageType::Failed);
    ASSERT_EQ(toastTexts(), std::vector<std::string>{"刷新失败!"});
    EXPECT_EQ(VXToastCenter::shared()->history().back().look, VXToastCenter::Look::Failure);
    EXPECT_EQ(screen->nodes().size(), 6u);

    // A completion that no pull started: no toast.
    server->clearFaults();
    messagePanelGone();
    const auto requests = server->requestsOf(19).size();
    ASSERT_TRUE(CloudStorageSession::shareInstance()->refresh());
    ASSERT_TRUE(runUntil([&] { return server->requestsOf(19).size() > requests; }));
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(toastTexts().size(), 1u);

    // Refused before anything is queued; a network loss comes last, as it also signs the member out.
    struct Case {
        const char* name;
        std::function<void()> arrange, restore;
        const char* toast;
    } cases[] = {
        {"off line", [] { VXIPUser::sharedVXIPUser()->setChStatus(255); },
         [] { VXIPUser::sharedVXIPUser()->setChStatus(0); },
         "对不起，您的帐号已经掉线，请重新登录再进行此操作"},
        {"queue refused", [] { cloud_storage_stop(); }, [] {}, "刷新失败"},
        {"no network", [] { platform::Reachability::setNetworkStatus(platform::NotReachable); }, [] {},
         "无网络。请检查网络设置!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = toastTexts().size();
        c.arrange();
        pull(screen);
        EXPECT_FALSE(screen->isReloading());
        ASSERT_GE(toastTexts().size(), before + 1);
        EXPECT_EQ(toastTexts()[before], c.toast);
        c.restore();
    }
}

TEST_F(CloudScreenTest, TheLoadingStateFollowsTheChainOfDirectoryScreens) {
    present();
    server->hold();
    pull(screen);
    ASSERT_TRUE(screen->isReloading());
    tapRow(screen, "电影");
    auto sub = top();
    ASSERT_NE(sub, screen);
    EXPECT_TRUE(sub->isReloading());
    EXPECT_EQ(sub->refreshHeaderView()->state(), VXRefreshTableHeaderView::State::Loading);
    EXPECT_EQ(sub->tableView()->contentInset().top, 60);
    server->release();
    ASSERT_TRUE(waitMain([&] { return !sub->isReloading() && !screen->isReloading(); }));
    EXPECT_EQ(sub->refreshHeaderView()->state(), VXRefreshTableHeaderView::State::Normal);
    EXPECT_EQ(screen->refreshHeaderView()->state(), VXRefreshTableHeaderView::State::Normal);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"刷新成功!"});
}

TEST_F(CloudScreenTest, ALogoutClosesTheListAtOnceWhileBrowsingAndOnReturnFromPlayback) {
    present();
    tapRow(screen, "大片.mkv");
    ASSERT_TRUE(screen->isPlayingVideo());
    VXIPViewController::logoutVIP();
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nav) << "playback goes on";
    EXPECT_EQ(screen->strLogState(), "Logout");
    nav->popViewControllerAnimated(false);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr) << "closed on return";

    // Browsing: closed at once.
    nav = VXIPViewController::presentCloundStorage(*root);
    advance(1);
    ASSERT_EQ(root->presentedViewController(), nav);
    postLoginState(ForceLogout);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(CloudScreenTest, SheetsOfTheAccountScreensBySizeAndButtonSide) {
    showRoot();
    auto login = VXIPViewController::presentVIPLogin(*root);
    advance(1);
    auto sheet = login->presentationContainer();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(login->modalTransitionStyle(), platform::ModalTransitionStyle::CrossDissolve);
    EXPECT_EQ(sheet->frame().size, (platform::Size{380, 280}));
    const auto centre = root->view()->convertPointToView(root->view()->bounds().center(), nullptr);
    EXPECT_EQ(sheet->convertPointToView(sheet->bounds().center(), nullptr), centre);
    auto loginScreen = login->viewControllers().front();
    ASSERT_TRUE(loginScreen->navigationItem()->rightBarButtonItem());
    EXPECT_EQ(buttonTitle(loginScreen->navigationItem()->rightBarButtonItem()), "退出");
    EXPECT_FALSE(loginScreen->navigationItem()->leftBarButtonItem());
    tapAt(std::dynamic_pointer_cast<platform::View>(
        loginScreen->navigationItem()->rightBarButtonItem()->customView()));
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);

    // Another frame on a tablet: the button at the left.
    auto other = VXIPViewController::presentModalViewControllerWithClass(
        [] { return std::static_pointer_cast<platform::ViewController>(VXViewController::create()); }, *root,
        {0, 0, 450, 600});
    advance(1);
    ASSERT_TRUE(other->presentationContainer());
    EXPECT_EQ(other->presentationContainer()->frame().size, (platform::Size{450, 600}));
    EXPECT_EQ(buttonTitle(other->viewControllers().front()->navigationItem()->leftBarButtonItem()), "返回");
    other->dismissViewControllerAnimated(false);
    advance(1);
}

TEST_F(CloudScreenTest, OnAPhoneTheLoginFillsTheScreenWithItsButtonAtTheLeft) {
    usePhone();
    showRoot();
    auto login = VXIPViewController::presentVIPLogin(*root);
    advance(1);
    EXPECT_EQ(login->presentationContainer(), nullptr);
    auto loginScreen = login->viewControllers().front();
    EXPECT_EQ(buttonTitle(loginScreen->navigationItem()->leftBarButtonItem()), "返回");
    EXPECT_FALSE(loginScreen->navigationItem()->rightBarButtonItem());
}

}  // namespace
