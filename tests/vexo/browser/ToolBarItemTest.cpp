// The browser's tool-bar items on a navigation controller of each device: the item sets and their tags,
// bar items from descriptions, the widths per bar type and orientation, the phone's search bar with its
// cancel item, and the lookups by tag.
#include <gtest/gtest.h>

#include "platform/ui/SearchBar.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/ViewController.h"
#include "tests/vexo/browser/ScreenFixture.h"
#include "vexo/browser/SSAddressTextField.h"
#include "vexo/browser/VXIEToolBarItem_iPad.h"
#include "vexo/browser/VXIEToolBarItem_iPhone.h"
#include "vexo/foundation/VXText.h"
#include "vexo/uikit/VXImage.h"
#include "vexo/uikit/VXSwitchImageButton.h"

using namespace vexo;

namespace {

// Keeps the tags in the order they arrive, so a test can check which buttons reported as well as
// how often.
struct TagDelegate : VXIEToolBarItemDelegate {
    std::vector<long> tags;
    void toolbarItemButtonAction(VXIEToolBarItem&, long tag) override { tags.push_back(tag); }
};

class ToolBarItemTest : public BrowserScreenTest {
protected:
    // Shows the screen before making the item, so the item gets a controller that already sits in
    // a navigation controller. The new delegate is not connected here: a test hands it over
    // through setDelegate() or setupNavibarItemsWithType().
    template <class Item>
    std::shared_ptr<Item> barOn(
        std::shared_ptr<platform::ViewController> screen = platform::ViewController::create()) {
        controller = screen;
        show(screen);
        auto item = Item::create(screen);
        delegate = std::make_shared<TagDelegate>();
        return item;
    }
    // Spaces are written as -1, so that an expected list also fixes where the gaps are.
    static std::vector<long> tags(const std::vector<std::shared_ptr<platform::BarButtonItem>>& items) {
        std::vector<long> out;
        for (const auto& item : items) out.push_back(item->isSpace() ? -1 : item->tag());
        return out;
    }
    static double width(const std::shared_ptr<platform::View>& view) { return view->frame().width(); }
    std::shared_ptr<platform::ViewController> controller;
    std::shared_ptr<TagDelegate> delegate;
};

// The background is optional because the kinds that build a button have to cope with a description
// that lacks one.
VXButtonDescription description(long tag, bool backgrounds) {
    auto image = VXImage::webButtonBack(false);
    VXButtonDescription d{{DictKeyTag, tag}, {DictKeyImage, image}, {DictKeyHighlightedImage, image}};
    if (backgrounds) d[DictKeyBackgroundImage] = VXImage::webButtonBackgroundImage(false);
    return d;
}

}  // namespace

TEST_F(ToolBarItemTest, DescriptionConstantsEqualTheirNames) {
    // rfind() with position 0 can match at the very start and nowhere else, so this checks the
    // prefix. The longest key is compared in full below.
    for (const char* key : {DictKeyTag, DictKeyImage, DictKeyHighlightedImage, DictKeyBackgroundImage,
                            DictKeyBackgroundHighlightedImage, DictKeyTitle, DictKeyText, DictKeyFont})
        EXPECT_EQ(std::string(key).rfind("DictKey", 0), 0u) << key;
    EXPECT_STREQ(DictKeyBackgroundHighlightedImage, "DictKeyBackgroundHighlightedImage");
}

TEST_F(ToolBarItemTest, BarItemsFromDescriptionsByKindAndSpacing) {
    auto bar = barOn<VXIEToolBarItem_iPad>();
    // The middle description has no background, and the checks on kind 3 further down rely on
    // that.
    const std::vector<VXButtonDescription> three = {description(1, true), description(2, false),
                                                    description(4, true)};
    // Kinds 2 and 3 wrap a button as custom view, kinds 0 and 1 do not. With spacing, a gap stands
    // before, between and after the items, so three descriptions give seven items.
    const struct {
        int kind;
        bool space;
        std::vector<long> tags;
        bool customViews;
    } cases[] = {
        {2, false, {1, 2, 4}, true},
        {3, true, {-1, 1, -1, 2, -1, 4, -1}, true},
        {1, false, {1, 2, 4}, false},
        {0, true, {-1, 1, -1, 2, -1, 4, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto items = bar->barButtonItemsWithArray(three, c.kind, c.space);
        EXPECT_EQ(tags(items), c.tags);
        for (const auto& item : items)
            if (!item->isSpace()) {
                EXPECT_EQ(item->customView() != nullptr, c.customViews);
            }
    }
    // Kind 3 without a background leaves the normal and the disabled background unset.
    auto items = bar->barButtonItemsWithArray(three, 3, false);
    // The indexes 0 and 1 stand for tags 1 and 2 just because this list was made without spaces.
    auto withBackground = std::dynamic_pointer_cast<platform::Button>(items[0]->customView());
    auto without = std::dynamic_pointer_cast<platform::Button>(items[1]->customView());
    EXPECT_TRUE(withBackground->backgroundImageForState(platform::ControlStateDisabled));
    EXPECT_FALSE(without->backgroundImageForState(platform::ControlStateNormal));
    EXPECT_FALSE(without->backgroundImageForState(platform::ControlStateDisabled));
    // Every kind reports its tag.
    bar->setDelegate(delegate);
    // This button was made before the delegate was set and still reports to it, so the delegate is
    // looked up when the action comes and not when the item is made.
    without->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    bar->barButtonItemsWithArray(three, 1, false)[2]->sendAction();
    EXPECT_EQ(delegate->tags, (std::vector<long>{2, 4}));
}

TEST_F(ToolBarItemTest, TabletItemsAndWidthsFollowTheBarType) {
    usePad();
    auto bar = barOn<VXIEToolBarItem_iPad>();
    // The list mixes plain buttons with the address field (256), the search bar (512) and the
    // account button (65536), which have widths of their own. That is why the loop below stops
    // after the first five.
    bar->setupNavibarItemsWithType(kNaviBarNormal, 1, delegate);
    ASSERT_TRUE(bar->toolbar());
    EXPECT_EQ(tags(bar->toolbar()->items()), (std::vector<long>{1, 2, 128, 4, 32, 256, 512, 65536}));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(width(bar->toolbar()->items()[i]->customView()), 38);
    EXPECT_EQ(width(bar->addressTextField()), 301);
    EXPECT_EQ(width(bar->searchBar()), 151);
    EXPECT_EQ(bar->searchBar()->frame().height(), 44);

    // The two fields trade widths: 301 and 151 become 151 and 301. Their sum stays 452, so the
    // rest of the bar need not move.
    bar->setupNavibarItemsWithType(kNaviBarSearch, 1, delegate);
    EXPECT_EQ(width(bar->addressTextField()), 151);
    EXPECT_EQ(width(bar->searchBar()), 301);
    EXPECT_EQ(bar->toolbar()->items().size(), 8u) << "the items stay";
    bar->setupNavibarItemsWithType(kNaviBarEnterURL, 1, delegate);
    EXPECT_EQ(width(bar->addressTextField()), 301);
    EXPECT_EQ(width(bar->searchBar()), 151);
    // The landscape width comes from the orientation argument, as the screen itself keeps its
    // size. 557 is 301 plus 256, the difference between the tablet's sides of 1024 and 768.
    bar->setupNavibarItemsWithType(kNaviBarNormal, 3, delegate);
    EXPECT_EQ(width(bar->addressTextField()), 557);

    auto more = bar->moreButtonItems();
    std::vector<long> moreTags;
    for (const auto& button : more) moreTags.push_back(button->tag());
    EXPECT_EQ(moreTags, (std::vector<long>{1024, 8, 2048, 4096}));
    EXPECT_TRUE(std::dynamic_pointer_cast<VXSwitchImageButton>(more[0]));
    std::static_pointer_cast<platform::Button>(more[2])->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    // The button outlives the repeated setups above. If each of them connected its action again,
    // one tap would add the tag several times.
    bar->vipButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(delegate->tags, (std::vector<long>{2048, 65536}))
        << "the account button reports once after two layouts";
}

TEST_F(ToolBarItemTest, PhoneBarsAndTheSearchBarWithItsCancelItem) {
    usePhone();
    auto bar = barOn<VXIEToolBarItem_iPhone>();
    bar->setupNavibarItemsWithType(kNaviBarNormal, 1, delegate);
    const auto& items = bar->toolbar()->items();
    // The -1 is the gap between the button and the address field, whose width is checked next.
    EXPECT_EQ(tags(items), (std::vector<long>{4, -1, 256, 512, 65536}));
    EXPECT_EQ(items[1]->width(), 6);
    EXPECT_EQ(width(bar->addressTextField()), 136);
    EXPECT_EQ(width(bar->searchBar()), 75);

    bar->setupNavibarItemsWithType(kNaviBarSearch, 1, delegate);
    ASSERT_EQ(tags(bar->toolbar()->items()), (std::vector<long>{512, 8192}));
    // The search bar takes the phone's width less 80, which leaves room for the cancel item: 320 -
    // 80 = 240. The address field gets the same 240 when an address is being entered.
    EXPECT_EQ(width(bar->searchBar()), 320 - 80);
    // The frame is asked for by type because the field is not among the items now; a width of 0
    // stands for that.
    EXPECT_EQ(bar->addressTextFieldFrameWithNaviBarType(kNaviBarSearch, 1).width(), 0)
        << "the field is off the bar";
    tapItem(bar->toolbar()->items()[1]);
    EXPECT_EQ(delegate->tags, (std::vector<long>{8192}));
    // canelEnterBarButtonItem() does not hand back the item on the bar, so code that looks for
    // that item has to go by its tag and not by its pointer.
    EXPECT_NE(bar->toolbar()->items()[1], bar->canelEnterBarButtonItem()) << "made afresh";

    bar->setupNavibarItemsWithType(kNaviBarEnterURL, 1, delegate);
    EXPECT_EQ(tags(bar->toolbar()->items()), (std::vector<long>{256, 8192}));
    EXPECT_EQ(width(bar->addressTextField()), 240);
    EXPECT_EQ(bar->searchBarFrameWithNaviBarType(kNaviBarEnterURL, 1).width(), 0);

    // On the phone the search and address types swap the items themselves, so going back must
    // restore all five. The tablet keeps its eight and changes widths.
    bar->setupNavibarItemsWithType(kNaviBarNormal, 3, delegate);
    EXPECT_EQ(bar->toolbar()->items().size(), 5u);
    EXPECT_EQ(width(bar->addressTextField()), 304);
    EXPECT_EQ(bar->searchBar()->frame().height(), 32) << "phone landscape bar height";

    auto bottom = bar->toolbarItems();
    // Four buttons stand between five spaces, so the first button is at index 1.
    EXPECT_EQ(tags(bottom), (std::vector<long>{-1, 1, -1, 2, -1, 1024, -1, 128, -1}));
    auto back = std::dynamic_pointer_cast<platform::Button>(bottom[1]->customView());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->backgroundImageForState(platform::ControlStateNormal));
    EXPECT_NE(back->backgroundImageForState(platform::ControlStateHighlighted),
              back->backgroundImageForState(platform::ControlStateNormal));

    // Tags 4 and 32 are in this list because the phone's bars have less room: the tablet has both
    // on its tool bar. In turn 1024, a tablet extra, is on the phone's bottom bar.
    std::vector<long> moreTags;
    for (const auto& button : bar->moreButtonItems()) {
        moreTags.push_back(button->tag());
        EXPECT_TRUE(
            std::static_pointer_cast<platform::Button>(button)->titleForState(platform::ControlStateNormal));
    }
    EXPECT_EQ(moreTags, (std::vector<long>{4, 32, 8, 2048, 4096}));
}

TEST_F(ToolBarItemTest, LookupsByTag) {
    usePad();
    auto bar = barOn<VXIEToolBarItem_iPad>();
    // There are no controls before the first setup, so lookups give null, url() has no value and
    // an address set now is dropped. After a setup, an empty field gives "" instead, as the second
    // bar shows at the end.
    EXPECT_FALSE(bar->itemWithTag(256));
    EXPECT_FALSE(bar->viewWithTag(256));
    EXPECT_FALSE(bar->url());
    bar->setUrl("ignored");
    bar->setupNavibarItemsWithType(kNaviBarNormal, 1, delegate);
    bar->setUrl("http://example.org/");
    EXPECT_EQ(bar->url(), "http://example.org/");
    EXPECT_EQ(bar->viewWithTag(256), bar->addressTextField());
    bar->setLoading(true);
    EXPECT_TRUE(bar->addressTextField()->isLoading());

    // Tag 4 now exists twice, on the navigation item and on the tool bar. The lookup must prefer
    // the navigation item and still find tag 1 on the tool bar.
    auto left = platform::BarButtonItem::create("left", platform::BarButtonItemStyle::Plain);
    left->setTag(4);
    controller->navigationItem()->setLeftBarButtonItem(left);
    EXPECT_EQ(bar->itemWithTag(4), left);
    EXPECT_EQ(bar->itemWithTag(1)->tag(), 1);

    // A second controller has its own controls.
    auto otherScreen = platform::ViewController::create();
    auto otherNavigation = platform::NavigationController::create(otherScreen);
    // This screen is not put into the window, so the setup alone has to make the controls.
    auto other = VXIEToolBarItem_iPad::create(otherScreen);
    other->setupNavibarItemsWithType(kNaviBarNormal, 1, delegate);
    ASSERT_TRUE(other->addressTextField());
    EXPECT_NE(other->addressTextField(), bar->addressTextField());
    EXPECT_NE(other->searchBar(), bar->searchBar());
    EXPECT_NE(other->vipButton(), bar->vipButton());
    // The address given to the first bar has not reached this one, which it would if the two
    // shared a field.
    EXPECT_EQ(other->url(), "");
}

TEST_F(ToolBarItemTest, FieldButtonsReportTheirTagsAndFocusGoesByTag) {
    usePad();
    auto bar = barOn<VXIEToolBarItem_iPad>();
    bar->setupNavibarItemsWithType(kNaviBarNormal, 1, delegate);
    EXPECT_EQ(bar->searchBar()->placeholder(), VXText::localString("Search"));

    // The reload and stop buttons inside the address field report 8 and 16.
    bar->addressTextField()->reloadButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    bar->addressTextField()->stopButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Tag 8 also belongs to one of the extra buttons, so the delegate handles a reload the same
    // way from either place.
    EXPECT_EQ(delegate->tags, (std::vector<long>{8, 16}));

    // Focus by tag, once; other tags do nothing.
    bar->becomeFirstResponderWithTag(256);
    EXPECT_TRUE(bar->addressTextField()->isFirstResponder());
    bar->becomeFirstResponderWithTag(4);
    EXPECT_TRUE(bar->addressTextField()->isFirstResponder());
}
