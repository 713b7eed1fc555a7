// The pull header of the list screens and the television search screen on the virtual clock with fake
// televisions on loopback: the 4 s search every 5 s, reconnection by the stored name, taps that connect
// under the overlay and its 30 s limit, the guide, the messages, leaving and the application's states.
#include <cmath>
#include <fstream>
#include <set>

#include "kit/ProgressOverlay.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"
#include "tests/vexo/multiscreen/MultiscreenFixture.h"
#include "vexo/multiscreen/NScreenSearchViewController.h"
#include "vexo/multiscreen/SearchResultCell.h"
#include "vexo/multiscreen/ShowMessageView.h"
#include "vexo/multiscreen/VXAlertView.h"
#include "vexo/multiscreen/VXNScreenText.h"
#include "vexo/multiscreen/VXSmartPlayGuidSetupView.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

using namespace vexo;
using platform::IndexPath;

namespace {

// The smallest list screen with a pull header: it counts what the header asks of it.
class PulledList : public PullRefreshTableViewController {
public:
    int starts = 0;
    int stops = 0;
    void setupStrings() override {
        setTextPull("pull");
        setTextRelease("release");
        setTextLoading("loading");
    }
    void startLoading() override {
        ++starts;
        PullRefreshTableViewController::startLoading();
    }
    void stopLoading() override {
        ++stops;
        PullRefreshTableViewController::stopLoading();
    }
};

int toastsWith(const platform::View& window, const std::string& text) {
    int n = 0;
    for (auto& v : window.subviews())
        if (auto toast = std::dynamic_pointer_cast<VXAlertView>(v)) n += toast->textLabel()->text() == text;
    return n;
}

}  // namespace

class ScreenFixture : public MultiscreenTest {
protected:
    void SetUp() override {
        MultiscreenTest::SetUp();
        VXPlatformDeviceEnvironment::install();
        window = platform::Window::create(platform::Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
        platform::Application::sharedApplication()->setKeyWindow(window);
    }
    void TearDown() override {
        NScreenConnectModel::shareNScreenConnectModel()->stopConnectDevice();
        window->setRootViewController(nullptr);
        window.reset();
        MultiscreenTest::TearDown();
    }
    std::shared_ptr<platform::Window> window;
};

class PullHeaderTest : public ScreenFixture {
protected:
    // A pulled list shown on the window and laid out, its first second past.
    std::shared_ptr<PulledList> shownList() {
        auto list = std::make_shared<PulledList>();
        list->setupStrings();
        window->setRootViewController(list);
        window->layoutIfNeeded();
        advance(1);
        return list;
    }
};

TEST_F(PullHeaderTest, ADragEndingAtTheHeaderHeightStartsLoadingAndTheInsetFollowsWhileLoading) {
    auto list = shownList();
    auto table = list->tableView();
    EXPECT_EQ(list->refreshHeaderView()->frame(), platform::Rect(0, -52, 768, 52));
    EXPECT_EQ(list->refreshArrow()->frame(), platform::Rect(309, 4, 27, 44));
    EXPECT_EQ(list->refreshLabel()->text(), "");

    auto drag = [&](double endOffset) {
        list->scrollViewWillBeginDragging(*table);
        table->setContentOffset({0, endOffset});
        list->scrollViewDidScroll(*table);
        list->scrollViewDidEndDragging(*table, false);
    };
    drag(-51);
    EXPECT_EQ(list->starts, 0);
    EXPECT_EQ(list->refreshLabel()->text(), "pull");
    drag(-52);
    EXPECT_EQ(list->starts, 1);
    EXPECT_TRUE(list->isLoading());
    advance(1);
    EXPECT_EQ(table->contentInset().top, 52);
    EXPECT_EQ(list->refreshLabel()->text(), "loading");
    EXPECT_TRUE(list->refreshSpinner()->isAnimating());
    EXPECT_TRUE(list->refreshArrow()->isHidden());

    struct Case {
        double offset;
        double inset;
    };
    for (const Case& c : {Case{-60, 52}, Case{-30, 30}, Case{-60, 30}, Case{10, 0}}) {
        table->setContentOffset({0, c.offset});
        list->scrollViewDidScroll(*table);
        EXPECT_EQ(table->contentInset().top, c.inset) << c.offset;
    }
    // Pushing the header back up while loading leaves the loading state.
    list->scrollViewWillBeginDragging(*table);
    table->setContentOffset({0, -20});
    list->scrollViewDidEndDragging(*table, false);
    EXPECT_EQ(list->stops, 1);
    EXPECT_FALSE(list->isLoading());
    advance(1);
    EXPECT_EQ(list->refreshLabel()->text(), "pull");
    EXPECT_FALSE(list->refreshArrow()->isHidden());
    EXPECT_EQ(table->contentInset().top, 0);
}

TEST_F(PullHeaderTest, PullingPastTheHeaderTurnsTheArrowAndRefreshStopsTwoSecondsLater) {
    auto list = shownList();
    auto table = list->tableView();
    const double turnedOver = platform::Transform3D::rotation(M_PI, 0, 0, 1).at(1, 1);
    auto arrowTurn = [&] { return list->refreshArrow()->layer().transform().at(1, 1); };

    // Scrolling that no drag began (a bounce, the program) leaves the header's text empty.
    table->setContentOffset({0, -60});
    list->scrollViewDidScroll(*table);
    advance(1);
    EXPECT_EQ(list->refreshLabel()->text(), "");

    list->scrollViewWillBeginDragging(*table);
    const struct {
        double offset;
        const char* text;
        double turn;  // the arrow's cosine: -1 turned over, 1 at rest
    } steps[] = {{-53, "release", turnedOver}, {-52, "pull", 1}, {-80, "release", turnedOver}, {-10, "pull", 1}};
    for (const auto& s : steps) {
        table->setContentOffset({0, s.offset});
        list->scrollViewDidScroll(*table);
        advance(1);
        EXPECT_EQ(list->refreshLabel()->text(), s.text) << s.offset;
        EXPECT_NEAR(arrowTurn(), s.turn, 1e-9) << s.offset;
    }
    list->scrollViewDidEndDragging(*table, false);
    EXPECT_EQ(list->starts, 0);

    // A re-layout moves the label 20 points in.
    list->refreshLayoutWithInterfaceOrientation(1);
    EXPECT_EQ(list->refreshLabel()->frame(), platform::Rect(20, 0, 768, 52));

    list->startLoading();
    list->refresh();
    advance(1.9);
    EXPECT_EQ(list->stops, 0);
    EXPECT_TRUE(list->isLoading());
    advance(0.2);
    EXPECT_EQ(list->stops, 1);
    EXPECT_FALSE(list->isLoading());
}

class SearchScreenTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        model = NScreenConnectModel::shareNScreenConnectModel();
        start = platform::Clock::now();
    }
    void TearDown() override {
        search.reset();
        navigation.reset();
        model.reset();
        ScreenFixture::TearDown();
    }
    // Opened from the settings: pushed over a plain screen.
    void openFromSettings() {
        navigation = platform::NavigationController::create(platform::ViewController::create());
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        advance(0.5);
        start = platform::Clock::now();
        search = NScreenSearchViewController::create();
        navigation->pushViewController(search, false);
        window->layoutIfNeeded();
    }
    // Opened from the player: presented in its own navigation controller.
    std::shared_ptr<platform::ViewController> openFromPlayer() {
        auto player = platform::ViewController::create();
        window->setRootViewController(player);
        window->layoutIfNeeded();
        search = NScreenSearchViewController::create();
        search->setfromConfig(false);
        search->presentWithViewController(player);
        start = platform::Clock::now();
        return player;
    }
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        auto& table = *search->tableView();
        for (long r = 0; r < search->tableViewNumberOfRowsInSection(table, 0); ++r) {
            auto cell = std::static_pointer_cast<SearchResultCell>(search->tableViewCellForRowAtIndexPath(table, {0, r}));
            out.push_back(cell->label()->text() + (cell->checkImageView()->image() ? " ✓" : ""));
        }
        return out;
    }
    // What the table shows now, as laid out at its last reload.
    std::vector<std::string> shownRows() {
        std::vector<std::string> out;
        auto& table = *search->tableView();
        for (long r = 0; r < table.numberOfRowsInSection(0); ++r)
            if (auto cell = std::dynamic_pointer_cast<SearchResultCell>(table.cellForRowAtIndexPath({0, r})))
                out.push_back(cell->label()->text() + (cell->checkImageView()->image() ? " ✓" : ""));
        return out;
    }
    std::string leftButtonTitle() {
        auto item = search->navigationItem()->leftBarButtonItem();
        auto button = item ? std::dynamic_pointer_cast<platform::Button>(item->customView()) : nullptr;
        return button ? button->titleForState(platform::ControlStateNormal).value_or("") : "";
    }
    void storeName(const std::string& name) {
        ASSERT_TRUE(platform::KeyedArchiver::archiveRootObject(platform::Value(name),
                                                               NScreenSearchViewController::lastConnectDevicePath()));
    }
    // Moves the clock to `seconds` after start in connection passes, letting the televisions answer.
    void until(double seconds, FakeTelevision* tv = nullptr) {
        for (int i = 0; i < 2000 && platform::Clock::now() < start + seconds - 1e-9; ++i) {
            step();
            if (tv) settle(*tv);
        }
    }
    static std::vector<int> searchSeconds(FakeTelevision& tv, double from) {
        std::vector<int> out;
        for (auto& d : tv.receivedOfType(0x9001)) out.push_back(int(std::lround(d.clock - from)));
        return out;
    }

    std::shared_ptr<NScreenConnectModel> model;
    std::shared_ptr<NScreenSearchViewController> search;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(SearchScreenTest, SearchesEveryFiveSecondsAndReconnectsTheStoredNameWithoutOverlay) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    auto beta = television("127.0.0.3", "Beta TV");
    storeName("Beta TV");
    openFromSettings();
    EXPECT_TRUE(search->isLoading());  // appearing with WiFi shows the loading header
    EXPECT_EQ(search->navigationItem()->title(), "可连接设备");
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 2; }));
    until(4.0, beta.get());
    EXPECT_FALSE(search->isLoading());
    EXPECT_EQ(model->ConnectDevice() ? model->ConnectDevice()->name() : "", "Beta TV");
    EXPECT_FALSE(search->HUD());
    EXPECT_FALSE(search->hasConnectFailTimer());
    until(5.5, beta.get());
    ASSERT_TRUE(model->ConnectDevice()->connected());
    EXPECT_EQ(rows(), (std::vector<std::string>{"设备编号：Alpha TV", "设备编号：Beta TV ✓"}));
    EXPECT_EQ(NScreenSearchViewController::lastConnectDeviceName(), "Beta TV");
    until(15.5, beta.get());
    EXPECT_EQ(searchSeconds(*alpha, start), (std::vector<int>{0, 5, 10, 15}));

    // Tapping the connected row only reloads, 2 s later.
    search->tableViewDidSelectRowAtIndexPath(*search->tableView(), {0, 1});
    EXPECT_FALSE(search->HUD());
    EXPECT_EQ(model->ConnectDevice()->name(), "Beta TV");

    // Leaving stops the search: no later result and no cycle timer.
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(search->hasSearchCycleTimer());
    alpha->clearReceived();
    until(30, beta.get());
    EXPECT_TRUE(alpha->receivedOfType(0x9001).empty());
}

// A tapped television that connects is remembered by name; tapping another one takes the check mark off at
// once, and a kept television that is not connected shows none.
TEST_F(SearchScreenTest, ATappedTelevisionIsRememberedAndTappingAnotherTakesTheCheckMarkOff) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    auto beta = television("127.0.0.3", "Beta TV");
    storeName("Gamma TV");
    openFromSettings();
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 2; }));
    until(4.0);
    ASSERT_EQ(shownRows(), (std::vector<std::string>{"设备编号：Alpha TV", "设备编号：Beta TV"}));
    EXPECT_FALSE(model->ConnectDevice());

    search->tableViewDidSelectRowAtIndexPath(*search->tableView(), {0, 0});
    ASSERT_TRUE(search->HUD());
    for (int i = 0; i < 100 && search->HUD(); ++i) {
        step();
        settle(*alpha);
    }
    EXPECT_FALSE(search->HUD());
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"设备编号：Alpha TV ✓", "设备编号：Beta TV"}));
    EXPECT_EQ(NScreenSearchViewController::lastConnectDeviceName(), "Alpha TV");

    beta->setSilent(true);
    search->tableViewDidSelectRowAtIndexPath(*search->tableView(), {0, 1});
    ASSERT_TRUE(search->HUD());
    EXPECT_EQ(search->HUD()->labelText(), "正在连接到Beta TV,请稍候...");
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"设备编号：Alpha TV", "设备编号：Beta TV"}));
    search->tableView()->reloadData();
    EXPECT_EQ(shownRows(), (std::vector<std::string>{"设备编号：Alpha TV", "设备编号：Beta TV"}));
}

// A tap on a television that does not answer connects under the overlay. The connection gives up after
// more than 10 s of silence; the screen's own 30 s limit is the backstop when it has not, and whichever
// comes first, the user sees one failure.
TEST_F(SearchScreenTest, ATapConnectsUnderTheOverlayAndASilentTelevisionFailsOnce) {
    const std::string failed = "无法连接到Alpha TV，请稍后重试...";
    auto alpha = television("127.0.0.2", "Alpha TV");
    openFromSettings();
    // Lets alpha answer until a search lists it, then silences it and taps its row.
    auto tapSilent = [&] {
        alpha->setSilent(false);
        for (int i = 0; i < 100 && rows() != std::vector<std::string>{"设备编号：Alpha TV"}; ++i) {
            const auto searches = alpha->receivedOfType(0x9001).size();
            step();  // a search heard now is answered at once
            if (alpha->receivedOfType(0x9001).size() != searches)
                runUntil([] { return NScreenConnectModel::foundDevices().size() == 1; }, 2.0);
        }
        ASSERT_EQ(rows(), std::vector<std::string>{"设备编号：Alpha TV"});
        alpha->setSilent(true);
        search->tableViewDidSelectRowAtIndexPath(*search->tableView(), {0, 0});
        ASSERT_TRUE(search->HUD());
        EXPECT_EQ(search->HUD()->labelText(), "正在连接到Alpha TV,请稍候...");
        EXPECT_EQ(search->HUD()->labelFont().pointSize(), 16);
        EXPECT_EQ(search->HUD()->superview(), window);
        EXPECT_TRUE(search->hasConnectFailTimer());
    };

    // The clock jumps past both limits at once: the screen's timer and the connection's give-up race, and
    // only the first is shown.
    tapSilent();
    EXPECT_FALSE(model->ConnectDevice()->connected());  // no stored name, no reconnection before the tap
    advance(30.1);
    ASSERT_TRUE(runUntil([&] {
        auto kept = model->ConnectDevice();
        return !kept || !kept->shouldConnect();
    }));
    platform::RunLoop::current().runPending();
    EXPECT_EQ(toastsWith(*window, failed), 1);
    EXPECT_FALSE(search->HUD());
    EXPECT_FALSE(search->hasConnectFailTimer());

    // Pass by pass: the heartbeats at 0, 3 and 9 s go unanswered, and the connection gives up once more than
    // 10 whole seconds have passed. A toast lasts 4 s: every one shown is collected as the clock moves.
    for (int i = 0; i < 30; ++i) step();  // the toast goes
    ASSERT_EQ(toastsWith(*window, failed), 0);
    tapSilent();
    const double tapped = platform::Clock::now();
    std::set<const platform::View*> shown;
    auto stepAndCollect = [&] {
        step();
        settle(*alpha);
        for (auto& v : window->subviews())
            if (auto toast = std::dynamic_pointer_cast<VXAlertView>(v);
                toast && toast->textLabel()->text() == failed)
                shown.insert(toast.get());
    };
    for (int i = 0; i < 100 && shown.empty(); ++i) stepAndCollect();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_GT(platform::Clock::now(), std::floor(tapped) + 10);
    EXPECT_LE(platform::Clock::now(), std::floor(tapped) + 11.2);
    EXPECT_FALSE(search->HUD());
    EXPECT_FALSE(search->hasConnectFailTimer());
    while (platform::Clock::now() < tapped + 32) stepAndCollect();
    EXPECT_EQ(shown.size(), 1u);  // the screen's limit, 30 s after the tap, went with the overlay
}

TEST_F(SearchScreenTest, GuideShowsOnceFromThePlayerAndClosingPostsResumeOnce) {
    int resumes = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        kNScreenResumePlayNotification, nullptr, [&](const platform::Notification&) { ++resumes; });
    auto player = openFromPlayer();
    advance(1);
    EXPECT_EQ(leftButtonTitle(), "返回");
    ASSERT_TRUE(search->guideImageView());
    EXPECT_EQ(search->guideImageView()->superview(), window);
    EXPECT_FALSE(search->autoSearch());
    EXPECT_FALSE(search->isLoading());
    // A tap on the guide removes it and starts the search with the loading header.
    search->guideImageView()->gestureRecognizers().front()->sendActions();
    EXPECT_FALSE(search->guideImageView()->superview());
    EXPECT_TRUE(search->isLoading());
    EXPECT_TRUE(search->autoSearch());
    search->quit();
    advance(1);
    EXPECT_EQ(resumes, 1);
    EXPECT_FALSE(player->presentedViewController());

    // The second opening from the player shows no guide.
    player = openFromPlayer();
    advance(1);
    EXPECT_FALSE(search->guideImageView());
    EXPECT_TRUE(search->autoSearch());
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

// The guide lies over the application's window, outside the sheet: a screen that goes while the guide shows
// takes it along, or the picture would cover the window with a tap that reaches no screen.
TEST_F(SearchScreenTest, AScreenThatGoesWhileTheGuideShowsTakesTheGuideOffTheWindow) {
    auto player = openFromPlayer();
    advance(1);
    ASSERT_TRUE(search->guideImageView());
    std::weak_ptr<platform::View> guide = search->guideImageView();
    ASSERT_EQ(guide.lock()->superview(), window);
    player->dismissViewControllerAnimated(false);
    advance(1);
    std::weak_ptr<NScreenSearchViewController> gone = search;
    search.reset();
    ASSERT_FALSE(gone.lock());
    auto left = guide.lock();
    EXPECT_FALSE(left && left->superview());
}

TEST_F(SearchScreenTest, OpeningFromTheSettingsFirstMeansNoGuideEverAndNoResume) {
    int resumes = 0;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        kNScreenResumePlayNotification, nullptr, [&](const platform::Notification&) { ++resumes; });
    openFromSettings();
    EXPECT_EQ(leftButtonTitle(), "设置");
    // From the settings the pull header takes the width of the whole screen in the orientation turned to.
    search->refreshLayoutWithInterfaceOrientation(static_cast<int>(platform::InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(search->refreshHeaderView()->frame(), platform::Rect(0, -52, 1024, 52));
    EXPECT_EQ(search->refreshArrow()->frame(), platform::Rect(437, 4, 27, 44));
    EXPECT_TRUE(platform::UserDefaults::standardUserDefaults()->boolForKey(kHaveAccessSearchNScreenViewKey));
    search->quit();
    advance(1);
    EXPECT_EQ(resumes, 0);
    openFromPlayer();
    advance(1);
    EXPECT_FALSE(search->guideImageView());
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(SearchScreenTest, NoWifiClearsTheRowsAndEachMessageGoesOnceItNoLongerHolds) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    // Shared, so that an observer left behind by a failed assertion counts into nothing freed.
    auto answersTaken = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        kNScreenFindDeviceNotification, nullptr,
        [answersTaken](const platform::Notification&) { ++*answersTaken; });
    openFromSettings();
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 1; }));
    until(4.0);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_FALSE(search->showMessageViewResult());
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    until(5.2);
    EXPECT_TRUE(rows().empty());
    ASSERT_TRUE(search->showMessageViewWifi());
    EXPECT_EQ(search->showMessageViewWifi()->textLabel()->text(), VXNScreenText::connectWifiFailText());
    EXPECT_TRUE(search->hasSearchCycleTimer());
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    until(10.2);
    EXPECT_FALSE(search->showMessageViewWifi());
    // A search that finds nothing shows the no-device message. Every answer the television sent is taken
    // before the clock moves on: one taken late would count as found at that later time.
    alpha->stop();
    platform::RunLoop::current().runUntil([&] { return *answersTaken >= alpha->searchesAnswered(); }, 5.0);
    alpha.reset();
    NScreenConnectModel::shareNScreenConnectModel();
    until(40.2);
    ASSERT_TRUE(search->showMessageViewResult());
    EXPECT_EQ(search->showMessageViewResult()->textLabel()->text(), VXNScreenText::noSearchResultText());
    // The next search that finds a television takes the message away.
    auto back = television("127.0.0.2", "Alpha TV");
    for (int i = 0; i < 100 && search->showMessageViewResult(); ++i) {
        const auto searches = back->receivedOfType(0x9001).size();
        step();  // a search heard now is answered at once
        if (back->receivedOfType(0x9001).size() != searches)
            runUntil([] { return NScreenConnectModel::foundDevices().size() == 1; }, 2.0);
    }
    EXPECT_FALSE(search->showMessageViewResult());
    EXPECT_EQ(rows().size(), 1u);
    // Leaving takes the no-WiFi message off the table.
    platform::Reachability::setNetworkStatus(platform::NotReachable);
    for (int i = 0; i < 100 && !search->showMessageViewWifi(); ++i) step();
    auto message = search->showMessageViewWifi();
    ASSERT_TRUE(message);
    navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(search->showMessageViewWifi());
    EXPECT_FALSE(message->superview());
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    platform::NotificationCenter::defaultCenter()->removeObserver(token);
}

TEST_F(SearchScreenTest, PushingTheHeaderBackWhileSearchingLeavesLoadingAndRestartsTheCycleAtOnce) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    openFromSettings();
    ASSERT_TRUE(search->isLoading());
    until(2.0);
    auto table = search->tableView();
    search->scrollViewWillBeginDragging(*table);
    table->setContentOffset({0, -20});
    search->scrollViewDidEndDragging(*table, false);
    EXPECT_FALSE(search->isLoading());
    EXPECT_TRUE(search->autoSearch());
    ASSERT_TRUE(search->hasSearchCycleTimer());
    // A search goes out now, and the cycle runs on from here: 0, then 2, 7.
    until(7.5);
    EXPECT_EQ(searchSeconds(*alpha, start), (std::vector<int>{0, 2, 7}));
}

TEST_F(SearchScreenTest, AMissingOrGarbledArchiveReconnectsNothing) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    const std::string path = NScreenSearchViewController::lastConnectDevicePath();
    for (const std::string& content : {std::string(), std::string("bplist00 garbage"), std::string("Alpha TV")}) {
        if (content.empty())
            platform::FileManager::defaultManager()->removeItemAtPath(path);
        else
            std::ofstream(path, std::ios::binary) << content;
        EXPECT_FALSE(NScreenSearchViewController::lastConnectDeviceName()) << content;
    }
    openFromSettings();
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 1; }));
    until(4.5);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_FALSE(model->ConnectDevice());
}

TEST_F(SearchScreenTest, ResigningStopsTheCycleAndTheForegroundRestartsItOnTop) {
    auto alpha = television("127.0.0.2", "Alpha TV");
    auto app = platform::Application::sharedApplication();
    app->becomeActive();
    advance(1.0);
    openFromSettings();
    ASSERT_TRUE(search->autoSearch());
    app->resignActive();
    app->enterBackground();
    EXPECT_FALSE(search->autoSearch());
    EXPECT_FALSE(search->hasSearchCycleTimer());
    // Coming back: the model's own silent search takes its delegate away; the screen's restarted search
    // 0.5 s later takes it back, so the results reach the screen.
    app->enterForeground();
    app->becomeActive();
    EXPECT_TRUE(search->autoSearch());
    EXPECT_FALSE(model->connectDelegate());
    advance(0.6);
    EXPECT_TRUE(search->isLoading());
    EXPECT_TRUE(search->hasSearchCycleTimer());
    EXPECT_EQ(model->connectDelegate().get(), static_cast<NScreenConnectDelegate*>(search.get()));
    ASSERT_TRUE(runUntil([] { return NScreenConnectModel::foundDevices().size() == 1; }));
    advance(4.0);
    EXPECT_EQ(rows(), std::vector<std::string>{"设备编号：Alpha TV"});

    // Under another screen it stays stopped when the application comes back.
    navigation->pushViewController(platform::ViewController::create(), false);
    app->resignActive();
    app->enterBackground();
    app->enterForeground();
    app->becomeActive();
    advance(0.6);
    EXPECT_FALSE(search->autoSearch());
    EXPECT_FALSE(search->hasSearchCycleTimer());
}
