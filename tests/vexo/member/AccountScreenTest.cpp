// The account information screen over the cloud server fake with a signed-in member: the space and
// experience bars, the refresh while shown, log-out, the phone's turning button, and the profile and
// growth views it is made of.
#include <gtest/gtest.h>

#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "tests/support/QuarterTurns.h"
#include "tests/vexo/member/ScreenTestSupport.h"
#include "vexo/member/VXCustomProgressView.h"
#include "vexo/member/VXIPCloundViewController.h"
#include "vexo/member/VXToastCenter.h"
#include "vexo/member/VXIPUserGrowingView.h"
#include "vexo/member/VXIPUserInfoViewController.h"
#include "vexo/member/VXIPUserProfileView.h"
#include "vexo/member/VXIPViewController.h"
#include "vexo/uikit/VXScrollLabel.h"

using namespace vexo;
using Orientation = platform::InterfaceOrientation;

namespace {

// Both functions take used before total, in MiB. With 512 of 10240 used, 9728 are free, and 9728 /
// 1024 gives 9.50G; with 10000 used, the 240 left are below 1024 and stay in M. With 12000 used
// the free space is held at 0M, while the bar's value does go above 1, to about 1.17. A total of 0
// must give the value 0 and not a division by zero.
TEST(AccountTexts, SpaceCaptionAndBarFromMegabytes) {
    struct Case {
        std::uint32_t used, total;
        float value;
        const char* caption;
    } cases[] = {
        {512, 10240, 0.05f, "可用9.50G/10G"},
        {10000, 10240, 10000.0f / 10240, "可用240.00M/10G"},
        {10240, 10240, 1.0f, "可用 0M/10G"},
        {12000, 10240, 12000.0f / 10240, "可用 0M/10G"},
        {0, 0, 0.0f, "可用 0M/0G"},
        {9216, 10240, 0.9f, "可用1.00G/10G"},  // exactly 1024 MiB free takes the G form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_FLOAT_EQ(VXIPUserInfoView::spaceValue(c.used, c.total), c.value);
        EXPECT_EQ(VXIPUserInfoView::spaceCaption(c.used, c.total), c.caption);
    }
}

// The bar fills the value's share of the width from the left; nothing at or below 0, the whole width at 1.
TEST(AccountTexts, TheProgressBarFillsItsValuesShareOfTheWidth) {
    const auto red = platform::Color::redColor().hexString();
    struct Case {
        float value;
        std::vector<std::pair<double, bool>> columns;  // x, filled
    } cases[] = {
        {-0.5f, {{0, false}, {1, false}, {50, false}}},
        {0.0f, {{0, false}, {1, false}, {50, false}}},
        {0.5f, {{2, true}, {45, true}, {55, false}, {90, false}}},
        {1.0f, {{2, true}, {50, true}, {97, true}}},
    };
    // At 0.5 the fill ends at x = 50 of 100, and the samples at 45 and 55 lie on either side of
    // that edge without depending on its exact pixel. A negative value must paint nothing, not a
    // bar running the other way.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto bar = VXCustomProgressView::create({{0, 0}, {100, 20}}, c.value, "", platform::Color::redColor(),
                                                platform::Color::whiteColor(), 1);
        // Scale 1 makes points and pixels the same, so x can be used directly; row 10 is the
        // middle of the 20-point height.
        auto shot = bar->snapshotImage(1);
        for (const auto& [x, filled] : c.columns)
            EXPECT_EQ(shot->pixelAt(static_cast<int>(x), 10).hexString() == red, filled) << x;
    }
}

TEST(AccountTexts, ProfileLines) {
    EXPECT_EQ(VXIPUserProfileView::nameLine("alice", 3), "alice(3级)");
    // Level 0 is written out like the others, not left off.
    EXPECT_EQ(VXIPUserProfileView::nameLine("bob", 0), "bob(0级)");
    EXPECT_EQ(VXIPUserProfileView::emailLine("a@b.c", true), "a@b.c(已验证)");
    EXPECT_EQ(VXIPUserProfileView::emailLine("a@b.c", false), "a@b.c(未验证)");
}

// Opens the account sheet for a signed-in member and reads its bars. present() does the whole way
// from the root screen to the shown sheet and fills `nav` and `screen`, so it has to come before
// bar() or caption(). In the growth view, tag 2 is the space bar and tag 4 the experience bar.
class AccountSheetTest : public AccountScreenTest {
protected:
    // The order matters: the device kind is chosen before the root is laid out, and the engine is
    // started and given the member before the sign-in. The session and key in `who` are always
    // overwritten, so a caller can vary only the other fields.
    void present(bool phone = false, memberfake::Member who = {}) {
        if (phone) usePhone();
        showRoot();
        startEngine();
        who.cloudSessionId = kSession;
        who.key = kKey;
        engine.setMember(who);
        signInScripted();
        nav = VXIPViewController::presentUserInforamtion(*root);
        // Short of the half second after which the first refresh is due, so a test can still see
        // the sheet as it was before any request.
        advance(0.1);
        screen = std::static_pointer_cast<VXIPUserInfoViewController>(nav->viewControllers().front());
    }
    void signInScripted() {
        auto login = VXIPLoginViewController::create();
        // `login` lives until the function returns, so the controller is still there while the
        // state below is waited for.
        login->loginWithAccount("alice", VXIPPassword::digest("secret1"));
        engine.setState({0, 0});
        // Gives the sign-in up to five steps of one second and stops as soon as it has succeeded.
        // The ASSERT after it leaves only this helper, so present() would go on and show the sheet
        // regardless.
        for (int i = 0; i < 5 && !VXIPUser::sharedVXIPUser()->bLoginSuccess(); ++i) advance(1);
        ASSERT_TRUE(VXIPUser::sharedVXIPUser()->bLoginSuccess());
        advance(2);
        messagePanelGone();
    }
    std::shared_ptr<VXCustomProgressView> bar(long tag) {
        // Null when nothing has the tag or the view is not a progress bar. caption() uses the
        // result unchecked, so it must be given the tag of an existing bar.
        return std::dynamic_pointer_cast<VXCustomProgressView>(
            screen->userInfoView()->userGrowingView()->viewWithTag(tag));
    }
    std::string caption(long tag) { return bar(tag)->label() ? bar(tag)->label()->text() : ""; }
    // A running total since the server started; the tests compare it with an earlier reading
    // instead of expecting a fixed number.
    std::size_t spaceRequests() const { return server->requestsOf(15).size(); }

    std::shared_ptr<platform::NavigationController> nav;
    std::shared_ptr<VXIPUserInfoViewController> screen;
};

TEST_F(AccountSheetTest, TheTabletSheetShowsTheMemberAndFollowsTheSpaceFiguresEveryTwoSeconds) {
    // The total comes first here and the used space second, the reverse of spaceCaption(): 512 of
    // 10240 is used.
    server->setSpace(10240, 512);
    present();
    auto sheet = nav->presentationContainer();
    ASSERT_TRUE(sheet);
    // Both centres are converted to window coordinates, because the sheet and the root view need
    // not share a parent and their own coordinates cannot be compared directly.
    EXPECT_EQ(sheet->frame().size, (platform::Size{450, 600}));
    EXPECT_EQ(sheet->convertPointToView(sheet->bounds().center(), nullptr),
              root->view()->convertPointToView(root->view()->bounds().center(), nullptr));
    EXPECT_EQ(screen->title(), "帐号信息");
    auto profile = screen->userInfoView()->userProfileView();
    EXPECT_EQ(std::dynamic_pointer_cast<VXScrollLabel>(profile->viewWithTag(11))->text(), "alice(3级)");
    EXPECT_EQ(caption(4), "120/80");
    EXPECT_EQ(caption(2), "0.00G/0G") << "nothing asked before the first half second";

    advance(0.5);
    // The advance only makes the refresh due. The server's answer arrives afterwards, so the
    // caption is waited for and not read at once.
    ASSERT_TRUE(runUntil([&] { return caption(2) == "可用9.50G/10G"; }));
    EXPECT_FLOAT_EQ(bar(2)->value(), 0.05f);
    EXPECT_EQ(server->requestsOf(15).back().sessionField, kSession) << "the member's cloud session";
    advance(2);
    snapshot("account-sheet-tablet.png");

    server->setSpace(10240, 10000);
    server->setVersion(2);
    advance(2);
    ASSERT_TRUE(runUntil([&] { return caption(2) == "可用240.00M/10G"; }));

    // The tablet's third row holds its own 430-point button.
    auto row = screen->userInfoView()->cellForRowAtIndexPath({0, 2});
    ASSERT_TRUE(row);
    auto button = std::dynamic_pointer_cast<platform::Button>(row->viewWithTag(VXIPUserInfoView::kLogoutTag));
    ASSERT_TRUE(button);
    // The 450-point sheet less 10 points on either side gives 430.
    EXPECT_EQ(button->frame(), platform::Rect(10, 30, 430, 50));
    // A turn keeps the tablet's rows at their widths.
    auto growing = screen->userInfoView()->userGrowingView();
    // There and back, so the widths are checked in both orientations.
    for (auto turn : {Orientation::LandscapeRight, Orientation::Portrait}) {
        ASSERT_TRUE(platform::ViewController::rotateWindow(*window, turn, 0.1));
        advance(1);
        EXPECT_EQ(growing->viewWithTag(2)->frame().size.width, 340);
        EXPECT_EQ(growing->viewWithTag(7)->frame().size.width, 440);
    }

    // "退出登录" tells the engine and closes the sheet.
    tapAt(button);
    advance(1);
    EXPECT_EQ(engine.count("Logout"), 1);
    EXPECT_FALSE(VXIPUser::sharedVXIPUser()->bLoginSuccess());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // The fixture still holds the screen after the sheet has closed, so its timer would go on if
    // closing did not stop it.
    EXPECT_FALSE(screen->isRefreshing());
}

TEST_F(AccountSheetTest, RefreshesRunOnlyWhileShownWithOneTimer) {
    // Score and next level are both 0, so the experience bar would divide by zero without a guard;
    // it must read "0/0" and stay empty.
    memberfake::Member nobody;
    nobody.score = 0;
    nobody.next = 0;
    present(false, nobody);
    EXPECT_EQ(caption(4), "0/0");
    EXPECT_FLOAT_EQ(bar(4)->value(), 0);

    // Appearing again while shown keeps one timer: one request per 2 s.
    screen->viewWillAppear(false);
    screen->viewWillAppear(false);
    advance(0.5);
    // The server's empty figures read "可用 0M/0G", while the bar starts as "0.00G/0G", so this
    // caption shows that the first answer has arrived.
    ASSERT_TRUE(runUntil([&] { return caption(2) == "可用 0M/0G"; }));
    // The condition is never true, so this simply waits 0.3 seconds. Requests still on their way
    // are then counted in `first`, and the same wait before the next check lets a surplus request
    // show up.
    runUntil([] { return false; }, 0.3);
    const auto first = spaceRequests();
    advance(2);
    ASSERT_TRUE(runUntil([&] { return spaceRequests() > first; }));
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(spaceRequests(), first + 1);

    // Covered by another screen: no refresh; back on show: the first again after half a second.
    auto cover = VXViewController::create();
    nav->presentViewController(cover, false);
    advance(1);
    EXPECT_FALSE(screen->isRefreshing());
    const auto covered = spaceRequests();
    // Three refresh periods, in which a timer left running would have sent requests.
    advance(6);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(spaceRequests(), covered);
    cover->dismissViewControllerAnimated(false);
    advance(0.1);
    EXPECT_TRUE(screen->isRefreshing());
    // Together with the 0.1 above this makes the half second after which the first refresh is due.
    advance(0.4);
    ASSERT_TRUE(runUntil([&] { return spaceRequests() == covered + 1; }));

    // On show for a tenth of a second: the first refresh still comes half a second after appearing, and
    // no timer runs while covered.
    nav->presentViewController(cover, false);
    advance(0.1);
    const auto hidden = spaceRequests();
    cover->dismissViewControllerAnimated(false);
    advance(0.1);
    nav->presentViewController(cover, false);
    advance(0.5);
    // The sheet was covered again before its half second was up. The first refresh, once set off
    // by appearing, still comes, so exactly one request is added.
    ASSERT_TRUE(runUntil([&] { return spaceRequests() == hidden + 1; }));
    // Two more periods bring nothing: that late refresh must not start the repeating timer while
    // the sheet is covered.
    advance(4);
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(spaceRequests(), hidden + 1);
}

TEST_F(AccountSheetTest, AForcedLogoutClosesOnceAndStopsTheRefresh) {
    present();
    advance(0.5);
    // The screen takes the delegate role only with its first refresh, so the test waits for it
    // before handing the role to another object.
    ASSERT_TRUE(runUntil([&] { return CloudStorageSession::shareInstance()->delegate() != nullptr; }));
    // Closing gives up the session's role whoever holds it by then.
    auto listener = VXIPCloundViewController::create();
    // `listener` is held to the end of the test, so a null delegate further down means that
    // closing cleared it and not that the listener had died.
    CloudStorageSession::shareInstance()->setDelegate(std::static_pointer_cast<CloudStorageCompleteDelegate>(listener));
    postLoginState(ForceLogout);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(screen->isRefreshing());
    EXPECT_FALSE(CloudStorageSession::shareInstance()->delegate());
    // A second state finds the sheet closed: the presenter is not asked to close anything else.
    auto other = VXViewController::create();
    // Presented by the same root as the sheet was. The fixture keeps the old screen alive, so if
    // it answered the second state by dismissing again, `other` would be the one to disappear.
    root->presentViewController(other, false);
    advance(0.1);
    postLoginState(Logout);
    advance(1);
    EXPECT_EQ(root->presentedViewController(), other);
}

TEST_F(AccountSheetTest, OnAPhoneTheLogoutButtonTurnsWithTheStatusBar) {
    present(true);
    EXPECT_EQ(nav->presentationContainer(), nullptr) << "full screen on a phone";
    // Fetched once and checked again after each turn, so it is this same button that must be
    // resized, not replaced by a new one.
    auto button = screen->userInfoView()->logOutButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button->frame(), platform::Rect(10, 30, 300, 50));
    auto growing = screen->userInfoView()->userGrowingView();
    EXPECT_EQ(growing->viewWithTag(2)->frame().size.width, 210);
    snapshot("account-phone-portrait.png");

    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, Orientation::LandscapeRight, 0.1));
    advance(1);
    // The widths follow the screen's: 480 - 20 = 460 for the button, 480 - 110 = 370 for the bar
    // and 480 - 10 = 470 for the background. In portrait the same margins taken from 320 give 300,
    // 210 and 310.
    EXPECT_EQ(button->frame().size.width, 460);
    EXPECT_EQ(growing->viewWithTag(2)->frame().size.width, 370);
    EXPECT_EQ(growing->viewWithTag(7)->frame().size.width, 470);
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, Orientation::Portrait, 0.1));
    advance(1);
    EXPECT_EQ(button->frame().size.width, 300);
    EXPECT_EQ(growing->viewWithTag(2)->frame().size.width, 210);
    EXPECT_EQ(growing->viewWithTag(7)->frame().size.width, 310);
}

TEST_F(AccountScreenTest, ProfileAndGrowthViewsByArrangement) {
    // Tablet: the iPad column whatever the orientation; the rows keep their widths.
    auto profile = VXIPUserProfileView::create({0, 0, 100, 100});
    profile->userName = "bob";
    profile->userEmail = "b@x";
    profile->isEmailChecked = false;
    // Called directly, without a window. The 100 x 100 passed to create() is only a start: the
    // pass sets the view's own frame.
    profile->layoutSubviews();
    EXPECT_EQ(profile->frame(), platform::Rect(0, 0, 450, 320));
    EXPECT_EQ(profile->viewWithTag(11)->frame(), platform::Rect(120, 20, 260, 24));
    EXPECT_EQ(std::dynamic_pointer_cast<VXScrollLabel>(profile->viewWithTag(1))->text(), "b@x(未验证)");
    EXPECT_EQ(std::dynamic_pointer_cast<VXScrollLabel>(profile->viewWithTag(12))->text(), "");
    // A view added from outside disappears with the next pass, so nothing that should last may be
    // put into the profile view. The five subviews left are the elements listed by tag in the
    // portrait check below.
    auto stranger = platform::View::create();
    profile->addSubview(stranger);
    profile->layoutSubviews();
    EXPECT_EQ(stranger->superview(), nullptr) << "rebuilt on every pass";
    EXPECT_EQ(profile->subviews().size(), 5u);

    auto growing = VXIPUserGrowingView::create({0, 0, 100, 100});
    // This method only adjusts rows that growViewlayout() has made, so called first it must do
    // nothing, not fail on missing views.
    growing->growViewlayoutSubViews();
    EXPECT_TRUE(growing->subviews().empty()) << "nothing to re-lay before the rows exist";
    growing->growViewlayout();
    // The background has to be the first subview, since later ones are drawn over it.
    EXPECT_EQ(growing->subviews().front()->tag(), VXIPUserGrowingView::kBackground);
    EXPECT_EQ(growing->viewWithTag(2)->frame(), platform::Rect(90, 28, 340, 16));
    EXPECT_EQ(std::dynamic_pointer_cast<VXCustomProgressView>(growing->viewWithTag(2))->label()->text(),
              "0.00G/0G");
    // Before any figures arrive, the space bar already has a caption while the experience bar's is
    // empty.
    EXPECT_EQ(std::dynamic_pointer_cast<VXCustomProgressView>(growing->viewWithTag(4))->label()->text(), "");

    // Phone in landscape: the landscape column; re-laying reads the orientation being left.
    usePhone();
    showRoot();
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, Orientation::LandscapeLeft, 0.1));
    advance(1);
    // The same view that was laid out for the tablet now takes the phone's frames, so the device
    // and the orientation are read again on each pass.
    profile->layoutSubviews();
    EXPECT_EQ(profile->viewWithTag(6)->frame(), platform::Rect(10, 10, 460, 100));
    auto phoneRows = VXIPUserGrowingView::create({0, 0, 100, 100});
    phoneRows->growViewlayout();
    EXPECT_EQ(phoneRows->viewWithTag(4)->frame(), platform::Rect(90, 58, 370, 16));
    // growViewlayout() takes the current orientation, growViewlayoutSubViews() the opposite one.
    // Called while landscape still stands, it gives the portrait width, 320 - 110 = 210. It
    // therefore belongs before a turn; after one it would set the widths of the orientation just
    // left.
    phoneRows->growViewlayoutSubViews();
    EXPECT_EQ(phoneRows->viewWithTag(4)->frame(), platform::Rect(90, 58, 210, 16));
    EXPECT_EQ(phoneRows->viewWithTag(7)->frame(), platform::Rect(5, 10, 310, 80));

    // Phone in portrait: the narrow column, the name line leaving room at the right.
    ASSERT_TRUE(platform::ViewController::rotateWindow(*window, Orientation::Portrait, 0.1));
    advance(1);
    profile->layoutSubviews();
    EXPECT_EQ(profile->frame(), platform::Rect(0, 0, 320, 480));
    struct Element {
        long tag;
        platform::Rect frame;
    };
    // The name line ends at 110 + 145 = 255, while the two lines below it end at 300.
    for (const Element& e : {Element{6, {5, 10, 305, 105}}, Element{18, {10, 20, 85, 85}},
                             Element{11, {110, 20, 145, 24}}, Element{1, {110, 50, 190, 21}},
                             Element{12, {110, 80, 190, 21}}}) {
        SCOPED_TRACE(e.tag);
        ASSERT_TRUE(profile->viewWithTag(e.tag));
        EXPECT_EQ(profile->viewWithTag(e.tag)->frame(), e.frame);
    }
    auto name = std::dynamic_pointer_cast<VXScrollLabel>(profile->viewWithTag(11));
    EXPECT_EQ(name->textColor(), platform::Color::blueColor());
    EXPECT_EQ(name->font().pointSize(), 20);
    auto portraitRows = VXIPUserGrowingView::create({0, 0, 100, 100});
    portraitRows->growViewlayout();
    EXPECT_EQ(portraitRows->frame(), platform::Rect(0, 0, 320, 480));
    EXPECT_EQ(portraitRows->viewWithTag(2)->frame(), platform::Rect(90, 28, 210, 16));
    EXPECT_EQ(portraitRows->viewWithTag(7)->frame(), platform::Rect(5, 10, 310, 80));
    // The same rule from the other side: in portrait it lays the rows out for landscape, so 210
    // becomes 370 and 310 becomes 470.
    portraitRows->growViewlayoutSubViews();
    EXPECT_EQ(portraitRows->viewWithTag(2)->frame(), platform::Rect(90, 28, 370, 16));
    EXPECT_EQ(portraitRows->viewWithTag(7)->frame(), platform::Rect(5, 10, 470, 80));
}

// The component's plain toast lies straight on the window: after any number of Ctrl+R turns it reads
// upright in the middle of the interface, turned as the interface is.
TEST_F(AccountScreenTest, APlainToastReadsUprightAfterAnyNumberOfTurns) {
    showRoot();
    platform::Device::currentDevice()->beginGeneratingDeviceOrientationNotifications();
    // The check runs once for each number of turns, and the number itself is not needed. A failed
    // ASSERT inside leaves only this lambda, so the remaining turns are still tried.
    kesu_test::afterEachNumberOfTurns(*window, [this] { advance(1); }, [this](int) {
        vexo::VXToastCenter::shared()->showToast("登录成功");
        advance(0);
        auto toast = vexo::VXToastCenter::shared()->plainLabel();
        ASSERT_TRUE(toast);
        kesu_test::expectUpright(*toast, *window);
        // The centre can be compared without conversion because the toast is a direct child of the
        // window.
        EXPECT_EQ(toast->center(), window->bounds().center());
        // The bounds, not the frame: after a quarter turn the frame is the box around the turned
        // view, 60 x 300, while the bounds stay 300 x 60.
        EXPECT_EQ(toast->bounds().size, platform::Size(300, 60));
        // Lets this toast run out, so that the next turn starts with a new one.
        advance(5);
    });
}

}  // namespace
