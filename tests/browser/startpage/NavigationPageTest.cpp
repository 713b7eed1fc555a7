// The navigation page: the utility-site grid and the quick-link sections read from the resource folder,
// their layout, the scale-2 images, and taps that count and open the sites.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/SVQuickLinkSectionView.h"
#include "browser/startpage/WebsitesManager.h"
#include "browser/startpage/WebsitesView.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "tests/browser/startpage/StartPageFixture.h"

using namespace browser;
namespace fs = std::filesystem;

namespace {

// Writes a small resource folder of property lists and PNG pictures, builds the navigation page's
// views from it and checks frames, images, colours and taps. site() and section() make single
// entries, and the fixture's helpers write them to the files that the views read. A utility grid
// reads its list while it is made, so the file has to be written first. The quick-link sections
// are kept by a shared manager, which the tests tell to upgrade() after a change when they ask it
// directly.
platform::Value site(int i, bool hidden = false) {
    return platform::Value::dictionary({{"title", "Site " + std::to_string(i)},
                                        {"url", "http://u" + std::to_string(i) + ".example/"},
                                        {"logo", "logos/l" + std::to_string(i) + ".png"},
                                        {"buttonHidden", hidden}});
}

platform::Value section(const std::string& name, int links, const char* color = nullptr) {
    platform::Value members = platform::Value::array();
    for (int k = 0; k < links; ++k) {
        platform::Value link =
            platform::Value::dictionary({{"linkName", name + " " + std::to_string(k)},
                                         {"linkUrl", "http://" + name + std::to_string(k) + ".example/"}});
        if (color && k == 0) link.set("linkColor", color);
        members.append(std::move(link));
    }
    return platform::Value::dictionary({{"sectionName", name},
                                        {"sectionImage", "icons/s.png"},
                                        {"sectionImage_Retina", "icons/s_retina.png"},
                                        {"sectionMembers", members}});
}

class NavigationPageTest : public StartPageFixture {
protected:
    void SetUp() override {
        StartPageFixture::SetUp();
        // The cache path has to be set before a view is made. The resources themselves lie in its
        // "update2" folder, where all the helpers below write.
        cache = fs::path(home()) / "cache";
        LMPluginStartView::setCachePath(cache.string());
        folder = cache / "update2";
        fs::create_directories(folder / "logos");
        fs::create_directories(folder / "icons");
        platform::PropertyList::writeFile(platform::Value::dictionary({{"versionCode", 100}}),
                                          (folder / "navi_version.plist").string());
        png(folder / "icons/s.png", 30, 20);
        png(folder / "icons/s_retina.png", 60, 40, 2);
    }
    static void png(const fs::path& path, int w, int h, double scale = 1) {
        platform::FileManager::writeToFile(platform::Image::blank(w, h, scale)->pngData(), path.string(),
                                           true);
    }
    // The default hiddenIndex of -1 matches no entry, so no site is hidden. The "@2x" logo is
    // deliberately not twice the plain one, 60 by 30 against 40 by 20, so that an image's size
    // tells which file was read.
    void sites(int n, int hiddenIndex = -1) {
        platform::Value list = platform::Value::array();
        for (int i = 0; i < n; ++i) {
            list.append(site(i, i == hiddenIndex));
            png(folder / ("logos/l" + std::to_string(i) + ".png"), 40, 20);
            png(folder / ("logos/l" + std::to_string(i) + "@2x.png"), 60, 30);
        }
        platform::PropertyList::writeFile(list, (folder / "utility_websites.plist").string());
    }
    void sections(const std::vector<platform::Value>& list) {
        platform::Value array = platform::Value::array();
        for (const auto& s : list) array.append(s);
        platform::PropertyList::writeFile(array, (folder / "QuickLinkSections.plist").string());
    }
    fs::path cache, folder;
};

TEST_F(NavigationPageTest, LinkBackgroundsFollowTheirPlaceInTheTwoRows) {
    // The numbers follow a link's place. The last link of an unfinished grid is 5, even when it is
    // also the first of its row, as with 1 or 7 links. Otherwise the first row runs from 3 to 1
    // and the second from 4 to 2, with 0 in between. Six links still end in 5, because no second
    // row follows.
    struct Case {
        int count;
        std::vector<int> pieces;
    } cases[] = {{1, {5}},
                 {3, {3, 0, 5}},
                 {6, {3, 0, 0, 0, 0, 5}},
                 {7, {3, 0, 0, 0, 0, 1, 5}},
                 {12, {3, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 2}},
                 {13, {3, 0, 0, 0, 0, 1, 4, 0, 0, 0, 0, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto view = SVQuickLinkSectionView::initWithQuickLinkSection(
            std::make_shared<SVQuickLinkSection>(section("s", c.count)));
        view->setFrame(platform::Rect(0, 0, 700, 89));
        view->layoutIfNeeded();
        std::vector<int> pieces;
        for (const auto& link : view->linkViews()) pieces.push_back(link->quickLinkType());
        EXPECT_EQ(pieces, c.pieces);  // links after the twelfth are not shown
        // The type must also lead to a picture that exists, which is tried on the last link.
        EXPECT_TRUE(view->linkViews().back()->currentBackgroundImage());
    }
}

TEST_F(NavigationPageTest, SectionsSplitTheirWidthIntoATitleColumnAndSixLinks) {
    auto view = SVQuickLinkSectionView::initWithQuickLinkSection(
        std::make_shared<SVQuickLinkSection>(section("s", 8)));
    // Before any frame is set there is no width to divide, and a fixed 95 is returned.
    EXPECT_EQ(view->sectionTitleWidth(), 95);  // no width yet
    view->setFrame(platform::Rect(0, 0, 700, 89));
    view->layoutIfNeeded();
    EXPECT_EQ(view->sectionTitleWidth(), 99);
    // Of 700, the title column takes 99 and six links take 100 each, which leaves 1 over.
    EXPECT_EQ(view->sectionMemberWidth(99), 100);
    const auto& links = view->linkViews();
    // The first link of a row reaches 18 to the left into the title column, 99 - 18 = 81, and is
    // wider by as much, so the second still starts at 99 + 100 = 199.
    EXPECT_EQ(links[0]->frame(), platform::Rect(81, 1, 118, 43));
    EXPECT_EQ(links[1]->frame(), platform::Rect(199, 1, 100, 43));
    EXPECT_EQ(links[5]->frame(), platform::Rect(599, 1, 100, 43));
    // The rows are 43 high: the first covers 1 to 44, the dashed line lies at 44 and the second
    // row starts at 45.
    EXPECT_EQ(links[6]->frame(), platform::Rect(81, 45, 118, 43));
    EXPECT_EQ(links[7]->frame(), platform::Rect(199, 45, 100, 43));
    EXPECT_EQ(view->dashLine()->frame(), platform::Rect(100, 44, 600, 1));
    // The icon is centred in the title column and then moved 4 to the left, (99 - 30) / 2 - 4 =
    // 30.5.
    EXPECT_EQ(view->iconView()->frame(), platform::Rect((99 - 30) / 2.0 - 4, 20, 30, 20));
    platform::Rect label = view->nameLabel()->frame();
    // The label's height depends on the font, so the place is worked out from it: centred between
    // the icon's lower edge at 40 and the section's at 89, and rounded up.
    EXPECT_EQ(label.y(), std::ceil((20 + 20 + 89 - label.height()) / 2));
}

TEST_F(NavigationPageTest, LinkColoursAndIconsComeFromTheFile) {
    // The three sections give a readable colour, a text that is no colour, and no colour key.
    sections({section("a", 2, "#C0392B"), section("b", 2, "zz0000"), section("c", 2)});
    struct Case {
        double scale;
        std::string icon;
    } cases[] = {{1, "icons/s.png"}, {2, "icons/s_retina.png"}};
    for (const Case& c : cases) {
        platform::Screen::mainScreen()->setScale(c.scale);
        auto manager = SVQuickLinkSectionManager::sharedInstance();
        // The icon's name is chosen while the file is read, so each scale needs a new upgrade().
        manager->upgrade();
        ASSERT_EQ(manager->quickLinkSections().size(), 3u);
        EXPECT_EQ(manager->quickLinkSections()[0]->sectionImageName(), c.icon);
    }
    // The screen is shared by all tests, so its scale is set back to 1.
    platform::Screen::mainScreen()->setScale(1);
    const auto& list = SVQuickLinkSectionManager::sharedInstance()->quickLinkSections();
    EXPECT_EQ(list[0]->sectionMembers()[0]->linkColor(), platform::Color::rgb255(0xC0, 0x39, 0x2B));
    // An unreadable colour leaves none at all, while a missing key gives a dark grey. The link
    // view then supplies its own title colour for the unreadable one.
    EXPECT_FALSE(list[1]->sectionMembers()[0]->linkColor());
    EXPECT_EQ(list[2]->sectionMembers()[0]->linkColor(), platform::Color::colorWithWhite(55 / 255.0));
    auto link = SVQuickLinkView::createQuickLinkView(list[1]->sectionMembers()[0]);
    EXPECT_EQ(link->titleColorForState(platform::ControlStateNormal),
              platform::Color::rgb255(0x74, 0x75, 0x77));
}

TEST_F(NavigationPageTest, TheUtilityGridPlacesFiveARowAndKeepsHiddenSlots) {
    // Rows are 70 high with 20 between them: 6 sites need two rows, 2 * 70 + 20 = 160, and 11 need
    // three, 3 * 70 + 2 * 20 = 250. An empty list takes no height.
    struct Case {
        int count;
        double height;
    } cases[] = {{0, 0}, {1, 70}, {5, 70}, {6, 160}, {11, 250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        sites(c.count);
        auto grid = platform::View::make<UtilityWebsiteView>();
        EXPECT_EQ(grid->suggestHeight(), c.height);
    }
    // Five buttons of 124 share 700, so the columns are (700 - 124) / 4 = 144 apart. The hidden
    // third button keeps its place at 288, and the fourth stays at 432 instead of moving up.
    sites(7, 2);
    auto grid = platform::View::make<UtilityWebsiteView>(platform::Rect(0, 0, 700, 160));
    grid->layoutIfNeeded();
    const auto& buttons = grid->websitesButtonArray();
    ASSERT_EQ(buttons.size(), 7u);
    EXPECT_EQ(buttons[0]->frame(), platform::Rect(0, 0, 124, 70));
    EXPECT_EQ(buttons[2]->frame(), platform::Rect(288, 0, 124, 70));
    EXPECT_TRUE(buttons[2]->isHidden());
    EXPECT_EQ(buttons[3]->frame(), platform::Rect(432, 0, 124, 70));
    EXPECT_EQ(buttons[5]->frame(), platform::Rect(0, 90, 124, 70));
    EXPECT_EQ(buttons[6]->tag(), 6);
    EXPECT_EQ(buttons[6]->url, "http://u6.example/");
}

TEST_F(NavigationPageTest, EachSiteButtonTakesTheStylesItsEntryLeavesOn) {
    // The background picture has to be in the folder, or a button whose background is left on
    // would have no image either.
    png(folder / "utility_button_bg.png", 60, 70);
    // The last two rows set the border flag against the other two, which shows that the border
    // does not follow them.
    struct Case {
        bool bgHidden, borderHidden, cornerHidden;
    } cases[] = {{false, false, false}, {true, true, true}, {false, true, false}, {true, false, true}};
    platform::Value list = platform::Value::array();
    for (int i = 0; i < 4; ++i) {
        platform::Value entry = site(i);
        entry.set("bgHidden", cases[i].bgHidden);
        entry.set("borderHidden", cases[i].borderHidden);
        entry.set("cornerHidden", cases[i].cornerHidden);
        list.append(std::move(entry));
    }
    platform::PropertyList::writeFile(list, (folder / "utility_websites.plist").string());
    auto grid = platform::View::make<UtilityWebsiteView>();
    ASSERT_EQ(grid->websitesButtonArray().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto button = grid->websitesButtonArray()[i]->button();
        EXPECT_EQ(button->backgroundImageForState(platform::ControlStateNormal) != nullptr, !cases[i].bgHidden);
        EXPECT_EQ(button->layerPointer()->borderWidth(), cases[i].borderHidden ? 0 : 1);
        // With no border the colour does not matter, so it is checked only where a border is
        // drawn.
        if (!cases[i].borderHidden) {
            EXPECT_EQ(button->layerPointer()->borderColor(), platform::Color::lightGrayColor());
        }
        EXPECT_EQ(button->layerPointer()->cornerRadius(), cases[i].cornerHidden ? 0 : 5);
        // Clipping goes with the rounded corner: without it the button's contents could be drawn
        // beyond the rounded edge.
        EXPECT_EQ(button->clipsToBounds(), !cases[i].cornerHidden);
    }
}

TEST_F(NavigationPageTest, LogosAreReadAtTheScreensScale) {
    sites(1);
    // At scale 2 the "@2x" file of 60 by 30 pixels measures 30 by 15 points. A new grid is made
    // for each scale because the logos are read when it is built.
    struct Case {
        double scale;
        platform::Size size;
    } cases[] = {{1, {40, 20}}, {2, {30, 15}}};
    for (const Case& c : cases) {
        platform::Screen::mainScreen()->setScale(c.scale);
        auto grid = platform::View::make<UtilityWebsiteView>();
        auto image = grid->websitesButtonArray()[0]->button()->imageForState(platform::ControlStateNormal);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), c.size);
    }
    platform::Screen::mainScreen()->setScale(1);
}

TEST_F(NavigationPageTest, ImagesNamedOutsideTheResourceFolderAreNotRead) {
    // The lists come from a downloaded archive: a name may only point inside the folder.
    png(cache / "outside.png", 40, 20);
    // Both files really exist, so an image that stays empty means the name was refused and not
    // that nothing was found.
    png(cache / "outside@2x.png", 40, 20);
    // Three ways out of the folder are tried: straight to the parent, through an existing
    // subfolder first, and by a full path. The first two both end at outside.png in the cache
    // folder.
    const std::vector<std::string> names = {"../outside.png", "icons/../../outside.png",
                                            (cache / "outside.png").string()};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        platform::Value entry = site(0);
        entry.set("logo", name);
        platform::Value list = platform::Value::array();
        list.append(entry);
        platform::PropertyList::writeFile(list, (folder / "utility_websites.plist").string());
        auto grid = platform::View::make<UtilityWebsiteView>();
        // The button itself is still made for such an entry; only its image is left out.
        EXPECT_FALSE(grid->websitesButtonArray()[0]->button()->imageForState(platform::ControlStateNormal));

        platform::Value band = section("a", 1);
        band.set("sectionImage", name);
        sections({band});
        auto manager = SVQuickLinkSectionManager::sharedInstance();
        manager->upgrade();
        auto view = SVQuickLinkSectionView::initWithQuickLinkSection(manager->quickLinkSections()[0]);
        EXPECT_FALSE(view->iconView()->image());
    }
    // A name inside the folder is read.
    auto manager = SVQuickLinkSectionManager::sharedInstance();
    sections({section("a", 1)});
    manager->upgrade();
    auto inside = SVQuickLinkSectionView::initWithQuickLinkSection(manager->quickLinkSections()[0]);
    // This is the counterpart of the refusals above, which would also pass if no image could be
    // read at all.
    EXPECT_TRUE(inside->iconView()->image());
}

TEST_F(NavigationPageTest, BothListsFollowTheMarginOfTheOrientationAndBoundTheContent) {
    // Six sites give a grid 160 high, and three sections take 3 * 99 = 297, each being 89 high
    // with 10 after it.
    sites(6);
    sections({section("a", 3), section("b", 7), section("c", 12)});
    auto page = platform::View::make<WebsitesView>(platform::Rect(0, 0, 768, 924));
    page->layoutIfNeeded();
    // In portrait the side margin is 39, 768 - 2 * 39 = 690. The lower list starts 22 below the
    // grid, 25 + 160 + 22 = 207, and its end at 207 + 297 = 504 is the height of the content.
    EXPECT_EQ(page->topView()->frame(), platform::Rect(39, 25, 690, 160));
    EXPECT_EQ(page->bottomView()->frame(), platform::Rect(39, 207, 690, 297));
    EXPECT_EQ(page->scrollViewContentSize(), platform::Size(768, 504));
    const auto& bands = page->bottomView()->sectionViews();
    ASSERT_EQ(bands.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bands[i]->frame(), platform::Rect(0, 99.0 * i, 690, 89));
        EXPECT_EQ(bands[i]->tag(), i);
    }
    // The same page is resized and must lay itself out again: the margin grows to 99, 1024 - 2 *
    // 99 = 826, while heights and vertical places stay as they were.
    page->setFrame(platform::Rect(0, 0, 1024, 668));
    page->layoutIfNeeded();
    EXPECT_EQ(page->topView()->frame(), platform::Rect(99, 25, 826, 160));
    EXPECT_EQ(page->bottomView()->frame(), platform::Rect(99, 207, 826, 297));
    page->scrollTo(120);
    EXPECT_EQ(page->scrollViewContentOffset(), platform::Point(0, 120));
}

TEST_F(NavigationPageTest, TapsCountAndOpenTheSitesInTheCurrentTab) {
    sites(3);
    sections({section("a", 3), section("b", 7)});
    openWindow();
    // The page may be made only after the plug-ins have loaded and the path has been set again, or
    // it would read its lists from another folder.
    advance(0.2);                                     // the plug-ins load
    LMPluginStartView::setCachePath(cache.string());  // the host gave the plug-in its own folder
    auto web = LMWebHost::sharedInstance()->visibleWeb();
    ASSERT_TRUE(web);
    auto page = platform::View::make<WebsitesView>(platform::Rect(0, 0, 768, 900));
    window->addSubview(page);
    page->layoutIfNeeded();
    std::size_t tabs = LMTabHost::sharedInstance()->getTabItems(false).size();

    auto link = page->bottomView()->sectionViews()[1]->linkViews()[2];
    window->tap(link->convertPointToView(link->bounds().center(), nullptr));
    // The grid is counted with 0 in the middle place and this second section with 2; the last
    // number is the index of the link or button, from zero.
    EXPECT_EQ(usage(9, 2, 2), 1);
    ASSERT_TRUE(web->addressBarURL());
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://b2.example/");

    auto button = page->topView()->websitesButtonArray()[1];
    window->tap(button->convertPointToView(button->bounds().center(), nullptr));
    EXPECT_EQ(usage(9, 0, 1), 1);
    EXPECT_EQ(web->addressBarURL()->absoluteString(), "http://u1.example/");
    // Both taps used the tab that was already open, so the number of tabs is the same as before.
    EXPECT_EQ(LMTabHost::sharedInstance()->getTabItems(false).size(), tabs);
    page->removeFromSuperview();
}

}  // namespace
