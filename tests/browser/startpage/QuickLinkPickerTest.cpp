// The quick-link picker: catalogue sites chosen and given up through the store, the own-link form with its
// checks and answers, the icons (package, downloaded, one download at a time) and the picker screen.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/startpage/LMPluginStartView.h"
#include "browser/startpage/NavDataManager.h"
#include "browser/startpage/QuickLinkAddView.h"
#include "browser/startpage/QuickLinkCategoryCollection.h"
#include "browser/startpage/QuickLinkData.h"
#include "browser/startpage/QuickLinkSelectViewController.h"
#include "browser/subscribe/views/CategoryTableView.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/support/KesuTest.h"

using namespace browser;
using platform::Value;

namespace {

// Writes links and a small catalogue as property lists into a cache folder of the test's own, then
// checks what the link store, the own-link form, the icon loading and the picker make of them.
// SetUp puts the folder, the catalogue file and a local icon server in place before it asks for
// the manager. Tests that depend on the stored links set them with storeLinks, act through a
// catalogue channel or the form, and read the result with stored, which waits for queued saves
// first. A catalogue fetched before storeLinks does not stand for the new links, so it is fetched
// again.
Value quickLink(const std::string& title, const std::string& url, const std::string& img = "") {
    return Value::dictionary({{"title", title}, {"url", url}, {"img", img}});
}

// One catalogue entry. The key fills both channel and pinyin, and the description repeats the
// title, as the tests tell sites apart by key, title and address alone.
Value site(const std::string& key, const std::string& title, const std::string& url,
           const std::string& image) {
    return Value::dictionary({{"channel", key},
                              {"type", "1"},
                              {"title", title},
                              {"desc", title},
                              {"image", image},
                              {"pinyin", key},
                              {"url", url}});
}

// The text of the first label in a view's tree.
std::string labelText(const platform::View& view) {
    // Goes depth first. A label ends the search in its own branch even when its text is empty; an
    // empty result makes the caller try the next subview, and a tree without text gives an empty
    // string.
    if (auto label = dynamic_cast<const platform::Label*>(&view)) return label->text();
    for (const auto& sub : view.subviews())
        if (std::string text = labelText(*sub); !text.empty()) return text;
    return {};
}

}  // namespace

class QuickLinkPickerTest : public KesuTest {
protected:
    void SetUp() override {
        KesuTest::SetUp();
        platform::HeadlessRunner::configure(platform::HeadlessOptions{});
        // The plug-in host sets the start page's cache folder when it starts; start it before choosing ours.
        LMPluginBridge::sharedInstance();
        cache = home() + "/startpage";
        std::filesystem::create_directories(cache);
        LMPluginStartView::setCachePath(cache);
        file = cache + "/startview_quicklink.plist";
        // Answers every path under /icons/ with the same red 30 x 30 picture. The icon test knows
        // a downloaded icon by that width and tells the sites apart by the path it counts.
        server.route("/icons/", [](const fakes::HTTPRequest&) {
            auto png = platform::Image::blank(30, 30, 1.0, platform::Color::rgba(1, 0, 0))->pngData();
            fakes::HTTPResponse reply;
            reply.headers = {{"Content-Type", "image/png"}};
            // The length is passed because PNG data contains zero bytes, at which a plain C string
            // would end.
            reply.body.assign(reinterpret_cast<const char*>(png.bytes()), png.length());
            return reply;
        });
        // The catalogue: "News 1" is in the package's seed links; "Fresh" has no package icon.
        Value news = Value::array();
        news.append(site("news1", "News 1", "http://www.news1.example/", server.url("/icons/news1.png")));
        news.append(site("fresh", "Fresh", "http://fresh.example/", server.url("/icons/fresh.png")));
        news.append(site("twin", "Twin", "http://twin.example/", server.url("/icons/twin.png")));
        Value categories = Value::array();
        categories.append(Value::dictionary({{"name", "News"}, {"entry", news}}));
        ASSERT_TRUE(
            platform::PropertyList::writeFile(Value::dictionary({{"version", "1"}, {"category", categories}}),
                                              cache + "/startview_nav_holder.plist"));
        // Asked for last, when the cache folder and the catalogue file are already in place.
        manager = NavDataManager::getInstance();
    }
    void TearDown() override {
        // Only tests that called openWindow have a window.
        if (window) window->setHidden(true);
        window.reset();
        KesuTest::TearDown();
    }
    // Replaces the stored links (after the saves still queued have been written).
    void storeLinks(const std::vector<Value>& links) {
        // Store 0 holds the quick links. The cast is unchecked and is right only as long as that
        // number belongs to QuickLinkData.
        auto store = std::static_pointer_cast<QuickLinkData>(manager->store(0));
        // A save still in the queue could otherwise land after the file written below and bring
        // the old links back.
        store->waitUntilSaved();
        Value content = Value::array();
        for (const auto& l : links) content.append(l);
        ASSERT_TRUE(platform::PropertyList::writeFile(
            Value::dictionary({{"category", "QuickLink"}, {"content", content}}), file));
        // The file was written past the store, so the store has to read it to hold the same links.
        store->readFromPlist();
    }
    // The stored links once the queued saves are written (an emptied list is read from the file again).
    std::vector<std::string> stored(const char* key) {
        std::static_pointer_cast<QuickLinkData>(manager->store(0))->waitUntilSaved();
        std::vector<std::string> out;
        Value links = manager->getNavData(0)["content"];
        // Takes one field of each link in list order, so back() is the link at the end.
        for (std::size_t i = 0; i < links.size(); ++i) out.push_back(links.at(i)[key].stringValue());
        return out;
    }
    std::shared_ptr<CategoryCollection> catalogue() {
        return manager->categoryCollection(kQuickLinkCategory);
    }
    void openWindow() {
        window = platform::Window::create(platform::Rect(0, 0, 768, 1024));
        window->makeKeyAndVisible();
    }

    fakes::FakeHTTPServer server;
    // `file` is the list of stored links inside `cache`, the one storeLinks replaces.
    std::string cache, file;
    std::shared_ptr<NavDataManager> manager;
    std::shared_ptr<platform::Window> window;
};

TEST_F(QuickLinkPickerTest, ChoosingASiteAddsItsLinkOrTellsWhyNot) {
    std::vector<Value> canceled, changed;
    auto center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        DataCacheChannelSelectionCanceledNotification, nullptr,
        [&](const platform::Notification& n) { canceled.push_back(n.userInfo); }, this);
    center->addObserver(
        DataCacheChannelSelectionChangedNotification, nullptr,
        [&](const platform::Notification& n) { changed.push_back(n.userInfo); }, this);

    struct Case {
        const char* name;
        std::vector<Value> links;
        const char* key;
        int refusal;  // 0: added
    } cases[] = {
        {"new site", {quickLink("Mine", "http://mine.example/")}, "fresh", 0},
        {"address stored with http and www", {quickLink("Other", "http://www.fresh.example")}, "fresh", 1},
        {"address typed in without scheme", {quickLink("Typed", "fresh.example/")}, "fresh", 1},
        {"fifteenth", {}, "fresh", 2},
    };
    // Fills the "fifteenth" row up to the limit of 14 links. The index 3 is that row's place in
    // the table, so a row put in before it would receive the links instead.
    for (int i = 0; i < 14; ++i)
        cases[3].links.push_back(
            quickLink("L" + std::to_string(i), "http://l" + std::to_string(i) + ".example/"));
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeLinks(c.links);
        canceled.clear();
        changed.clear();
        // Fetched for each row, because the first row leaves its channel selected.
        auto collection = catalogue();
        auto channel = collection->channelForKey(c.key);
        ASSERT_TRUE(std::dynamic_pointer_cast<QuickLinkChannelData>(channel));
        // Holds even in the rows where the list has the same address in another spelling under
        // another title, so doSelect has a real choice to make.
        ASSERT_FALSE(channel->isSelected);
        channel->doSelect();
        if (c.refusal == 0) {
            EXPECT_TRUE(channel->isSelected);
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_EQ(changed[0][kDataCategory].stringValue(), "category_quicklink");
            // The new link is looked for at the end of the list, with the catalogue's address and
            // with a file name in place of the icon's URL.
            EXPECT_EQ(stored("url").back(), "http://fresh.example/");
            EXPECT_EQ(stored("img").back(), "QuickLink_fresh.png");
            EXPECT_TRUE(canceled.empty());
        } else {
            EXPECT_FALSE(channel->isSelected);
            ASSERT_EQ(canceled.size(), 1u);
            EXPECT_EQ(canceled[0]["ResultType"].intValue(), c.refusal);
            EXPECT_TRUE(changed.empty());
            // A refused site must leave the list at its old length, 14 links in the last row.
            EXPECT_EQ(stored("url").size(), c.links.size());
        }
    }
    // The callbacks write to local vectors, and the default center lives on after this test, so
    // they have to go before the vectors do.
    center->removeObserversOwnedBy(this);
}

TEST_F(QuickLinkPickerTest, GivingUpASiteDeletesOnlyItsOwnLink) {
    // An own link shares the site's title but not its address: the site is not marked as chosen, and
    // giving up the site after choosing it leaves the own link.
    storeLinks({quickLink("Twin", "http://my-twin.example/")});
    auto collection = catalogue();
    auto twin = collection->channelForKey("twin");
    EXPECT_FALSE(twin->isSelected);
    twin->doSelect();
    ASSERT_TRUE(twin->isSelected);
    // The link with the same title does not block the site, since the addresses differ; the site's
    // link comes after the own one.
    EXPECT_EQ(stored("url"), (std::vector<std::string>{"http://my-twin.example/", "http://twin.example/"}));
    // Both links are now called "Twin", so a removal by title alone could take the wrong one; the
    // address tells them apart.
    twin->doUnselect();
    EXPECT_FALSE(twin->isSelected);
    EXPECT_EQ(stored("url"), (std::vector<std::string>{"http://my-twin.example/"}));
    // A site whose link is stored is marked; giving it up removes that link.
    storeLinks({quickLink("News 1", "http://www.news1.example/", "QuickLink_news1.png")});
    collection = catalogue();
    auto news = collection->channelForKey("news1");
    ASSERT_TRUE(news->isSelected);
    // Of the three sites only News 1 has its link stored, with the same title and address.
    EXPECT_EQ(collection->selectedCount(), 1u);
    news->doUnselect();
    EXPECT_TRUE(stored("url").empty());
}

TEST_F(QuickLinkPickerTest, TheOwnLinkFormChecksTrimsAndStores) {
    openWindow();
    auto form = QuickLinkAddView::create({0, 0, 500, 400});
    window->addSubview(form);
    form->layoutIfNeeded();
    // The boxes are inset by 20, so 500 leaves 460, and each text field sits 10 further in and 5
    // down inside its box. The second box starts 20 below the first, and the button is centred:
    // (500 - 200) / 2 = 150.
    EXPECT_EQ(form->titleImageView()->frame(), platform::Rect(20, 20, 460, 60));
    EXPECT_EQ(form->titleTF()->frame(), platform::Rect(30, 25, 440, 50));
    EXPECT_EQ(form->urlImageView()->frame(), platform::Rect(20, 100, 460, 60));
    EXPECT_EQ(form->urlTF()->frame(), platform::Rect(30, 105, 440, 50));
    EXPECT_EQ(form->doneBtn()->frame(), platform::Rect(150, 175, 200, 40));

    struct Case {
        const char* title;
        const char* url;
        const char* alert;   // "" when the link is taken
        const char* stored;  // the address stored, when taken
    } cases[] = {
        {" \t ", "a.cn", "请输入网站名称", ""},
        {"Site", "  ", "请输入网址", ""},
        {"Site", "not an address", "请输入正确的网址", ""},
        {"Site", "a b.cn", "请输入正确的网址", ""},  // a blank inside: no URL even with "http://"
        {"  Leading", " \tlead.cn/x ", "", "http://lead.cn/x"},
        {"Kept", "https://kept.cn/", "", "https://kept.cn/"},
        {"Again", "http://www.lead.cn/x", "该地址已在快速链接中", ""},
    };
    storeLinks({});
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + "|" + c.url);
        form->titleTF()->setText(c.title);
        form->urlTF()->setText(c.url);
        // The form keeps its last alert, so only a comparison with the one from before the tap
        // shows whether this tap raised a new one.
        auto before = form->lastAlert();
        form->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        if (*c.alert) {
            ASSERT_NE(form->lastAlert(), before);
            EXPECT_EQ(form->lastAlert()->message(), c.alert);
            EXPECT_EQ(form->lastAlert()->title(), "");
            form->lastAlert()->dismissWithClickedButtonIndex(0, false);
        } else {
            EXPECT_EQ(form->lastAlert(), before);
            expected.push_back(c.stored);
            // A taken link is confirmed by a passing message instead of an alert; its text is
            // found by searching the message's view tree.
            auto toast = UIWindowMessage::currentEntry();
            ASSERT_TRUE(toast);
            EXPECT_EQ(labelText(*toast->messageView), "快速链接添加成功");
        }
        // Compared after every row, so that a refused row is also seen to have stored nothing.
        EXPECT_EQ(stored("url"), expected);
        // The fields keep what was typed.
        EXPECT_EQ(form->titleTF()->text(), c.title);
        EXPECT_EQ(form->urlTF()->text(), c.url);
    }
    // The blanks before "Leading" are gone from the stored title, although the field still shows
    // them.
    EXPECT_EQ(stored("title"), (std::vector<std::string>{"Leading", "Kept"}));

    std::vector<Value> full;
    // 14 links fill the list, the same limit that the catalogue sites meet.
    for (int i = 0; i < 14; ++i)
        full.push_back(quickLink("L" + std::to_string(i), "http://l" + std::to_string(i) + ".example/"));
    storeLinks(full);
    // Name and address are both in order here, so that only the full list can be the reason for a
    // refusal.
    form->titleTF()->setText("One more");
    form->urlTF()->setText("more.cn");
    form->doneBtn()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    ASSERT_TRUE(form->lastAlert());
    // An alert from the rows above is already there, so it is the text that shows the new refusal.
    EXPECT_EQ(form->lastAlert()->message(), "快速链接已达上限");
    EXPECT_EQ(stored("url").size(), 14u);
}

TEST_F(QuickLinkPickerTest, IconsComeFromThePackageTheFolderOrOneDownload) {
    auto collection = catalogue();
    auto news = collection->channelForKey("news1");
    EXPECT_EQ(news->filenameThumbImage(), "QuickLink_news1.png");
    EXPECT_TRUE(news->thumbImage());  // from the package: nothing to download
    EXPECT_EQ(news->largeImage(), nullptr);

    auto fresh = collection->channelForKey("fresh");
    // Asked three times before the file arrives (the picker's cells ask as they show): one download.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(fresh->thumbImage(), nullptr);
    // Another catalogue built meanwhile asks for the same icon file.
    EXPECT_EQ(catalogue()->channelForKey("fresh")->thumbImage(), nullptr);
    // The icon folder is asked for while the cache folder from SetUp is in force; the path is
    // worked out before the wait so that the file can be watched for.
    std::string path = LMPluginStartView::updateChannelIconPath() + "/QuickLink_fresh.png";
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(path); }));
    auto channel = std::static_pointer_cast<QuickLinkChannelData>(fresh);
    // The file can be there before the channel has let go of its download, so the test waits for
    // both before it counts requests.
    ASSERT_TRUE(runUntil([&] { return !channel->downloadManager(); }));
    // Four calls have asked for the icon, three through one channel and one through another
    // catalogue's, and the server has seen one request.
    EXPECT_EQ(server.requestCount("/icons/fresh.png"), 1u);
    auto icon = fresh->thumbImage();
    ASSERT_TRUE(icon);
    // The width of the picture the server sends, so this is the downloaded icon.
    EXPECT_EQ(icon->pixelWidth(), 30);
    EXPECT_EQ(server.requestCount("/icons/fresh.png"), 1u);

    // No icon anywhere and no icon folder can be made (the cache folder is a file): no icon, no download.
    std::string blocked = home() + "/not-a-folder";
    ASSERT_TRUE(platform::FileManager::writeToFile(platform::Data(), blocked, true));
    LMPluginStartView::setCachePath(blocked);
    // Nothing has asked for Twin's icon before in this test, so its request count still starts at
    // zero.
    EXPECT_EQ(collection->channelForKey("twin")->thumbImage(), nullptr);
    // Gives a download started by mistake the time to reach the server, without which the zero
    // below would say little.
    advance(0.1);
    EXPECT_EQ(server.requestCount("/icons/twin.png"), 0u);
}

TEST_F(QuickLinkPickerTest, ThePickerShowsTheCatalogueAndTheOwnLinkForm) {
    storeLinks({quickLink("News 1", "http://www.news1.example/", "QuickLink_news1.png")});
    openWindow();
    auto picker = QuickLinkSelectViewController::create();
    auto list = picker->listView();
    EXPECT_EQ(picker->view()->tag(), 300);
    EXPECT_EQ(list->channelIconTable()->tag(), 0);
    EXPECT_EQ(list->title()->text(), "添加快速链接");
    list->setFrame({34, 200, QuickLinkSelectViewController::suggestedWidth(), 540});
    // Only the list goes into the window, not the controller's own view, so viewDidAppear is
    // called by hand next.
    window->addSubview(list);
    picker->viewDidAppear(false);
    ASSERT_TRUE(picker->sourceCollection);
    advance(0.05);
    EXPECT_FALSE(list->channelIconTable()->tblCategory()->categoryList());  // not before 0.1 s
    // 0.05 and 0.06 make 0.11 seconds, just past the delay of 0.1 after which the categories are
    // filled in.
    advance(0.06);
    ASSERT_TRUE(list->channelIconTable()->tblCategory()->categoryList());
    // The summary says that one site is chosen: News 1, stored at the start of the test.
    EXPECT_EQ(list->description, "已经选择 1 个");
    // One category row and the extra row for an own link.
    auto categories = list->channelIconTable()->tblCategory();
    EXPECT_EQ(categories->numberOfRowsInSection(0), 2);

    auto form = list->addView();
    ASSERT_TRUE(form);
    EXPECT_TRUE(form->isHidden());
    // Row 0 is the News category and row 1 the extra row, which shows the form instead of a
    // category's sites.
    categories->chooseRow(1);
    EXPECT_FALSE(form->isHidden());
    list->layoutIfNeeded();
    double gridHeight = list->channelIconTable()->tblChannel()->frame().height();
    // The form begins 40 points right of the category column's suggested width and 55 down, is as
    // high as the site grid, and gets what remains of 700 points after the column and 60 more.
    EXPECT_EQ(
        form->frame(),
        platform::Rect(CategoryTableView::suggestedWidth() + 40, 55,
                       700 - list->channelIconTable()->tblCategory()->frame().width() - 60, gridHeight));
    // The text is there to show that hiding keeps the form: after row 0 has hidden it and
    // addEditQuickLink has brought it back, the field still reads "Typed".
    form->titleTF()->setText("Typed");
    categories->chooseRow(0);
    EXPECT_TRUE(form->isHidden());
    list->addEditQuickLink(true);
    EXPECT_FALSE(form->isHidden());
    EXPECT_EQ(form->titleTF()->text(), "Typed");

    // Choosing a site in the picker's catalogue updates the summary.
    picker->sourceCollection->originalCollection()->channelForKey("fresh")->doSelect();
    // The site was chosen through the collection and not by a tap, yet the list's summary follows,
    // from one to two.
    EXPECT_EQ(list->description, "已经选择 2 个");
    // A refused site shows the library's alert.
    picker->sourceCollection->originalCollection()->channelForKey("news1")->doUnselect();
    storeLinks({quickLink("Typed", "news1.example")});
    picker->sourceCollection->originalCollection()->channelForKey("news1")->doSelect();
    // This alert belongs to the catalogue's table and not to the form, though both use the same
    // words for an address already stored.
    ASSERT_TRUE(list->channelIconTable()->lastAlert());
    EXPECT_EQ(list->channelIconTable()->lastAlert()->message(), "该地址已在快速链接中");
}
