/*
 * Exercises the view helpers on small hand-built trees: geometry, searches up and down the tree,
 * bar backgrounds, addresses, text measures, fades, keyboard-like slides, view lists and toolbar
 * items. Only the first responder test puts its views in a window; the others work on detached
 * views. Time passes through advance(), so the animation tests can look at the state just before
 * and just after a chosen moment.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/URLRequest.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewAnimation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "tests/support/KesuTest.h"
#include "vexo/foundation/VXDevice.h"
#include "vexo/uikit/UIBarAdditions.h"
#include "vexo/uikit/UIControlFactories.h"
#include "vexo/uikit/UITableAdditions.h"
#include "vexo/uikit/UIViewAdditions.h"
#include "vexo/uikit/UIViewAnimationAdditions.h"
#include "vexo/uikit/UIWebViewAdditions.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"
#include "vexo/uikit/ViewListAdditions.h"

using platform::Color;
using platform::Image;
using platform::Rect;
using platform::View;
using namespace vexo::UIViewAdditions;

class ViewAdditionsTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        vexo::VXPlatformDeviceEnvironment::install();
    }
    // Records the names and user info of the keyboard notifications.
    struct KeyboardLog {
        // The callback appends to names and infos together, so one index describes the same
        // notification in both.
        std::vector<std::string> names;
        std::vector<platform::Value> infos;
        std::vector<platform::NotificationCenter::Token> tokens;
        // The callbacks capture this, so a log has to stay where it was built: a copy would carry
        // the same tokens while the notifications still went to the original.
        KeyboardLog() {
            for (const char* name :
                 {platform::KeyboardWillShowNotification, platform::KeyboardDidShowNotification,
                  platform::KeyboardWillHideNotification, platform::KeyboardDidHideNotification})
                tokens.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
                    name, nullptr, [this](const platform::Notification& n) {
                        names.push_back(n.name);
                        infos.push_back(n.userInfo);
                    }));
        }
        // Removing the observers first ensures that no later post writes into vectors that are
        // gone. It also lets a test open a second log that starts empty.
        ~KeyboardLog() {
            for (auto token : tokens) platform::NotificationCenter::defaultCenter()->removeObserver(token);
        }
    };
};

TEST_F(ViewAdditionsTest, EdgeSettersMoveAndDimensionSettersResize) {
    auto view = View::create(Rect(10, 20, 30, 40));
    // The width stays 30, so a right edge of 100 puts the left edge at 100 - 30 = 70.
    setRight(*view, 100);
    EXPECT_EQ(view->frame(), Rect(70, 20, 30, 40));
    setBottom(*view, 100);
    EXPECT_EQ(view->frame(), Rect(70, 60, 30, 40));
    // A dimension setter keeps the origin, so the right edge moves from 100 to 120.
    setWidth(*view, 50);
    EXPECT_EQ(view->frame(), Rect(70, 60, 50, 40));
    // The width is now 50, so centring on 0 gives edges at -25 and 25. Negative positions are
    // allowed.
    setCenterX(*view, 0);
    EXPECT_EQ(left(*view), -25);
    EXPECT_EQ(right(*view), 25);
    EXPECT_EQ(bottom(*view), 100);
}

TEST_F(ViewAdditionsTest, SumsOverSubviewsAndAncestors) {
    auto view = View::create(Rect(0, 0, 100, 100));
    // The heights are powers of two, so each sum tells exactly which subviews were counted. The
    // widths are ten times the heights.
    for (double h : {1, 2, 4, 8}) view->addSubview(View::create(Rect(0, 0, h * 10, h)));
    struct Case {
        long from, to;
        double height;
    };
    // Both ends are inclusive: {1, 1} gives the one height 2. An end past the last subview is cut
    // off, so {2, 10} gives 4 + 8 = 12. A reversed range, a negative start or a start past the
    // last subview gives 0.
    for (const Case& c :
         {Case{2, 10, 12}, Case{0, 3, 15}, Case{1, 1, 2}, Case{3, 1, 0}, Case{-1, 2, 0}, Case{4, 9, 0}})
        EXPECT_EQ(heightForSubviewsFromIndex(*view, c.from, c.to), c.height) << c.from << ".." << c.to;
    EXPECT_EQ(widthForSubviewsFromIndex(*view, 2, 10), 120);

    auto scroll = platform::ScrollView::create(Rect(5, 7, 100, 100));
    scroll->setContentSize({100, 1000});
    scroll->setContentOffset({0, 50});
    auto inner = View::create(Rect(10, 200, 10, 10));
    scroll->addSubview(inner);
    // The scroll view is added only after the sums, because as a fifth subview it would be counted
    // in ranges such as {2, 10}.
    view->addSubview(scroll);
    // This sum of origins ignores scrolling: 200 + 7 = 207. The next call also subtracts the
    // content offset: 207 - 50 = 157.
    EXPECT_EQ(ttScreenY(*inner), 207);
    EXPECT_EQ(screenViewY(*inner), 157);
    EXPECT_EQ(screenFrame(*inner), Rect(15, 157, 10, 10));
    // The walk stops at the given ancestor and leaves its scroll offset out, so the result is the
    // plain origin of the inner view.
    EXPECT_EQ(offsetFromView(*inner, scroll.get()), (platform::Point{10, 200}));
    EXPECT_EQ(descendantOrSelfWithClass<platform::ScrollView>(view), scroll);
    EXPECT_EQ(ancestorOrSelfWithClass<platform::ScrollView>(inner), scroll);
    removeSubviewClass<platform::ScrollView>(*view);
    // The four plain views remain; only the scroll view matched the class.
    EXPECT_EQ(view->subviews().size(), 4u);
}

TEST_F(ViewAdditionsTest, ControllersAndFirstRespondersAreFoundInTheTree) {
    auto window = platform::Window::create(Rect(0, 0, 768, 1024));
    window->makeKeyAndVisible();
    auto controller = platform::ViewController::create();
    auto navigation = vexo::UIControlFactories::naviWithRootViewController(controller);
    // The field ends up below both controllers' views, so the two lookups that follow must tell
    // the nearest controller from the navigation controller around it.
    window->addSubview(navigation->view());
    auto field = platform::TextField::create(Rect(0, 100, 200, 30));
    controller->view()->addSubview(field);
    EXPECT_EQ(viewController(*field), controller);
    EXPECT_EQ(navigationController(*field), navigation);
    // Both searches are checked before and after the field takes focus, so a stale or constant
    // answer would fail one of the two halves.
    EXPECT_EQ(findFirstResponder(*window), nullptr);
    EXPECT_FALSE(vexo::VXHasFirstResponder());
    field->becomeFirstResponder();
    EXPECT_EQ(findFirstResponder(*window), field);
    EXPECT_TRUE(vexo::VXHasFirstResponder());

    // With a first responder the frame is shortened by what the keyboard would cover.
    auto low = View::create(Rect(0, 900, 100, 100));
    window->addSubview(low);
    // The view's bottom is at 900 + 100 = 1000 and the keyboard's top at 1024 - 264 = 760, an
    // overlap of 240. The expected height is 100 - 240 = -140, so the result is not clamped at
    // zero.
    EXPECT_EQ(frameWithKeyboardSubtracted(*low, 0).height(), 100 - (1000 - (1024 - 264)));
}

// Each kind of bar takes the image through its own background setter (a later image replaces it, removing
// clears it); a view that is no bar gets nothing, and removing takes its tagged background view out.
TEST_F(ViewAdditionsTest, BarsTakeTheBackgroundImageThroughTheirOwnSetter) {
    auto toolbar = platform::Toolbar::create(Rect(0, 0, 320, 44));
    auto navigationBar = platform::NavigationBar::create(Rect(0, 0, 320, 44));
    auto searchBar = platform::SearchBar::create(Rect(0, 0, 320, 44));
    struct Case {
        const char* bar;
        std::shared_ptr<View> view;
        std::function<std::shared_ptr<Image>()> background;
    } cases[] = {
        {"toolbar", toolbar, [&] { return toolbar->backgroundImage(); }},
        {"navigation bar", navigationBar,
         [&] { return navigationBar->backgroundImageForBarMetrics(platform::BarMetrics::Default); }},
        {"search bar", searchBar, [&] { return searchBar->backgroundImage(); }},
    };
    for (const Case& c : cases) {
        // The count is taken before the first image is set. If it is unchanged afterwards, the
        // image went in through the bar's setter and not as an extra subview.
        const std::size_t subviews = c.view->subviews().size();
        setBackgroundImage(*c.view, Image::blank(4, 4, 1, Color::redColor()));
        auto second = Image::blank(4, 4, 1, Color::blueColor());
        setBackgroundImage(*c.view, second);
        EXPECT_EQ(c.background(), second) << c.bar;
        EXPECT_EQ(c.view->subviews().size(), subviews) << c.bar;
        removeBackgroundImage(*c.view);
        EXPECT_EQ(c.background(), nullptr) << c.bar;
    }

    auto plain = View::create();
    auto marker = View::create();
    // The tagged view is planted by hand, because setBackgroundImage adds nothing to a plain view
    // and removal would have nothing to find.
    marker->setTag(VXBackgroundImageTag);
    plain->addSubview(marker);
    setBackgroundImage(*plain, Image::blank(4, 4, 1, Color::redColor()));
    EXPECT_EQ(plain->subviews().size(), 1u);
    removeBackgroundImage(*plain);
    EXPECT_TRUE(plain->subviews().empty());
}

TEST_F(ViewAdditionsTest, AddressesGetTheHttpPrefixUnlessTheyHaveIt) {
    struct Case {
        const char* typed;
        const char* loaded;
    };
    for (const Case& c : {Case{"example.com", "http://example.com"}, Case{"https://a.b/c", "https://a.b/c"},
                          Case{"http://a.b", "http://a.b"}, Case{"ftp://host/x", "http://ftp://host/x"}})
        EXPECT_EQ(vexo::UIWebViewAdditions::urlStringForLoading(c.typed), c.loaded);
    auto web = platform::WebView::create(Rect(0, 0, 320, 480));
    vexo::UIWebViewAdditions::loadWithUrlString(*web, "127.0.0.1:9/page");
    // The request can be read right after the call, so the test neither waits for the load nor
    // needs a server to answer.
    EXPECT_EQ(web->request().URL(), "http://127.0.0.1:9/page");
    EXPECT_EQ(web->request().timeoutInterval(), platform::URLRequest::defaultTimeoutInterval);
}

TEST_F(ViewAdditionsTest, MeasuresOfTablesAndLabels) {
    const platform::Font font = platform::Font::systemFontOfSize(17);
    // Empty text still gets a row of 44, the lower limit that the long text has to exceed.
    EXPECT_EQ(vexo::UITableAdditions::cellHeightWithText("", font), 44);
    std::string longText;
    for (int i = 0; i < 80; ++i) longText += "many words ";
    EXPECT_GT(vexo::UITableAdditions::cellHeightWithText(longText, font), 44);

    auto label = platform::Label::create(Rect(5, 6, 100, 10));
    label->setText(longText);
    // Zero lifts the line limit, so the 880 characters can wrap and the height can grow past 100.
    label->setNumberOfLines(0);
    vexo::UITableAdditions::adjustHeight(*label);
    EXPECT_EQ(label->frame().origin, (platform::Point{5, 6}));
    // The fitted width may come out smaller than the original 100, but never larger.
    EXPECT_LE(label->frame().width(), 100);
    EXPECT_GT(label->frame().height(), 100);
}

TEST_F(ViewAdditionsTest, FadesOpenNoAnimationWhenAlreadyThereAndCallBackLater) {
    auto view = View::create(Rect(0, 0, 10, 10));
    const std::size_t before = platform::ViewAnimation::recentAnimations().size();
    // A new view is already opaque, so there is nothing to fade and the count of animations stays
    // the same.
    vexo::UIViewAnimationAdditions::fadeIn(view);
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().size(), before);

    bool called = false;
    vexo::UIViewAnimationAdditions::fadeAlphaTo(view, 0.5, [&] { called = true; });
    // This has to be an ASSERT, since the next line calls back() on the list.
    ASSERT_EQ(platform::ViewAnimation::recentAnimations().size(), before + 1);
    EXPECT_EQ(platform::ViewAnimation::recentAnimations().back().animationID, "fadealpha");
    // The alpha holds its final value as soon as the animation is opened; only the callback waits.
    EXPECT_EQ(view->alpha(), 0.5);
    // The two steps bracket the callback: it has not run at 0.2 seconds but has by 0.22.
    advance(0.2);
    EXPECT_FALSE(called);
    advance(0.02);
    EXPECT_TRUE(called);
}

TEST_F(ViewAdditionsTest, KeyboardLikeSlidePostsTheKeyboardNotifications) {
    auto container = View::create(Rect(0, 0, 768, 1024));
    auto panel = View::create(Rect(0, 0, 768, 200));
    {
        // The inner scope ends this log before the panel is dismissed, so the hide notifications
        // reach only the second one.
        KeyboardLog log;
        presentAsKeyboardInView(panel, container);
        EXPECT_EQ(log.names, (std::vector<std::string>{platform::KeyboardWillShowNotification}));
        EXPECT_EQ(bottom(*panel), 1024);
        advance(0.6);
        EXPECT_EQ(log.names.back(), platform::KeyboardDidShowNotification);
        // The reference points into the vector, so it is taken after advance(), when the did-show
        // notification has already been appended.
        const platform::Value& info = log.infos.front();
        EXPECT_EQ(info[UIKeyboardBoundsUserInfoKey].stringValue(), "{{0, 0}, {768, 200}}");
        // The panel is 200 high, so its centre starts at 1024 + 100 = 1124, just below the
        // container, and ends at 1024 - 100 = 924.
        EXPECT_EQ(info[UIKeyboardCenterBeginUserInfoKey].stringValue(), "{0, 1124}");
        EXPECT_EQ(info[UIKeyboardCenterEndUserInfoKey].stringValue(), "{0, 924}");
    }
    KeyboardLog log;
    // Without animation both hide notifications are posted before the call returns, so no
    // advance() is needed. The panel is left just below the container's bottom edge and out of its
    // superview.
    dismissAsKeyboard(panel, false);
    EXPECT_EQ(log.names, (std::vector<std::string>{platform::KeyboardWillHideNotification,
                                                   platform::KeyboardDidHideNotification}));
    EXPECT_EQ(panel->superview(), nullptr);
    EXPECT_EQ(top(*panel), 1024);
}

TEST_F(ViewAdditionsTest, ListsOfViewsLayOutInARowOrAColumn) {
    std::vector<std::shared_ptr<View>> row;
    for (double w : {10, 20, 30}) row.push_back(View::create(Rect(0, 0, w, w)));
    // The gap of 5 also goes before the first view: 5, then 5 + 10 + 5 = 20, then 20 + 20 + 5 =
    // 45.
    vexo::ViewListAdditions::layoutLinearViewWithSapce(row, 5, 0);
    EXPECT_EQ(left(*row[0]), 5);
    EXPECT_EQ(left(*row[1]), 20);
    EXPECT_EQ(left(*row[2]), 45);
    // Orientation 1 stacks the views by height. They are square, so the third top is 45 again,
    // which shows the same gap of 5 when none is passed.
    vexo::ViewListAdditions::layoutLinearViewWithOrientation(row, 1);
    EXPECT_EQ(top(*row[2]), 45);
    // The total is 10 + 20 + 30 and leaves the gaps out.
    EXPECT_EQ(vexo::ViewListAdditions::totalWidthForViews(row), 60);
}

TEST_F(ViewAdditionsTest, ToolbarItemsByTag) {
    auto toolbar = platform::Toolbar::create(Rect(0, 0, 320, 44));
    auto a = platform::BarButtonItem::create("a", platform::BarButtonItemStyle::Plain);
    auto b = platform::BarButtonItem::create("b", platform::BarButtonItemStyle::Plain);
    a->setTag(1);
    b->setTag(2);
    toolbar->setItems({a, vexo::UIControlFactories::barButtonItemFlexibleSpace(), b});
    EXPECT_EQ(vexo::UIBarAdditions::itemWithTag(*toolbar, 2), b);
    EXPECT_EQ(vexo::UIBarAdditions::itemWithTag(*toolbar, 9), nullptr);
    // The enabled flag comes before the tag in the arguments.
    vexo::UIBarAdditions::setItemEnabled(*toolbar, false, 1);
    EXPECT_FALSE(a->isEnabled());
    auto c = platform::BarButtonItem::create("c", platform::BarButtonItemStyle::Plain);
    vexo::UIBarAdditions::replaceItemWithTag(*toolbar, 2, c);
    EXPECT_EQ(toolbar->items().back(), c);
    // No item has tag 9, so the call changes nothing; it does not append the item, and the count
    // stays at 3.
    vexo::UIBarAdditions::replaceItemWithTag(*toolbar, 9, a);
    EXPECT_EQ(toolbar->items().size(), 3u);
}
