// The suggestion list against a loopback suggestion service: which keys reach the service, which answers
// count, how history and most-used rows combine, and what a chosen row opens.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser/addressbar/LMAddressBarDropDownView.h"
#include "browser/shell/LMHelper.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "platform/ui/StringDrawing.h"
#include "tests/browser/addressbar/AddressBarFixture.h"
#include "tests/fakes/FakeSuggestionService.h"
#include "tests/support/ThreadsNamed.h"

using browser::LMAddressBarDropDownView;
using browser::LMHistoryItem;
using browser::LMWebHost;

namespace {

class SuggestionListTest : public AddressBarFixture, public browser::LMAddressBarDropDownViewDelegate {
protected:
    void SetUp() override {
        platform::UserDefaults::standardUserDefaults();  // made before the fixture's window
        AddressBarFixture::SetUp();
        platform::UserDefaults::standardUserDefaults()->setString(service.host(),
                                                                  browser::kSearchSuggestionServiceHostKey);
        list = LMAddressBarDropDownView::create(platform::Rect(0, 0, 600, 224));
    }
    // Sets the key and waits for the service's answer (and the history answer) to be applied.
    void key(const std::string& text, std::size_t requestsBefore) {
        list->setSearchKey(text);
        ASSERT_TRUE(service.http().waitForRequestCount(requestsBefore + 1, 5));
        ASSERT_TRUE(runUntil([&] { return !list->isRequestInFlight(); }, 5));
        runUntil([] { return false; }, 0.05);
    }
    static std::vector<std::string> completions(const LMAddressBarDropDownView& view) {
        std::vector<std::string> texts;
        for (const auto& item : view.suggestionItemsBD()) texts.push_back(item.suggestion);
        return texts;
    }
    void dropDownViewOpenURL(LMAddressBarDropDownView&, const std::optional<platform::URL>& url) override {
        opened = url ? url->absoluteString() : "none";
    }
    void dropDownViewDidSelectText(LMAddressBarDropDownView&,
                                   const std::optional<std::string>& text) override {
        selected = text.value_or("none");
    }

    fakes::FakeSuggestionService service;
    std::shared_ptr<LMAddressBarDropDownView> list;
    std::string opened, selected;
};

TEST_F(SuggestionListTest, TheServiceGetsTheKeyAsTypedAndOnlyItsOwnAnswerCounts) {
    key("a&b#c=d%e", 0);
    EXPECT_EQ(service.keys().back(), "a&b#c=d%e");
    EXPECT_EQ(completions(*list), (std::vector<std::string>{"a&b#c=d%e 1", "a&b#c=d%e 2", "a&b#c=d%e 3",
                                                            "a&b#c=d%e 4", "a&b#c=d%e 5"}));
    // The table: the search row, five completions.
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 0), 1);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 1), 5);

    // A change of letter case only starts nothing.
    list->setSearchKey("A&B#C=D%E");
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(service.http().requestCount(), 1u);
    EXPECT_EQ(list->suggestionItemsBD().size(), 5u);

    // Answers for another key, not JSON, or without a list are ignored.
    struct Case {
        const char* key;
        const char* body;
    };
    const Case ignored[] = {
        {"k1", R"(["other",["x"]])"}, {"k2", "not json"}, {"k3", R"(["k3","x"])"}, {"k4", R"(["k4"])"}};
    std::size_t sent = service.http().requestCount();
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.key);
        service.setBodyForKey(c.key, c.body);
        key(c.key, sent++);
        EXPECT_TRUE(list->suggestionItemsBD().empty());
    }
    // An empty key shows the search row only and asks nothing.
    list->setSearchKey("");
    runUntil([] { return false; }, 0.2);
    EXPECT_EQ(service.http().requestCount(), sent);
    EXPECT_EQ(list->tableViewNumberOfRowsInSection(*list->tableView(), 1), 0);
}

TEST_F(SuggestionListTest, ALateAnswerToTheEarlierKeyChangesNothing) {
    service.setDelay(0.5);
    list->setSearchKey("first");
    ASSERT_TRUE(service.http().waitForRequestCount(1, 5));
    service.setDelay(0);
    key("second", 1);
    runUntil([] { return false; }, 0.7);
    ASSERT_FALSE(completions(*list).empty());
    EXPECT_EQ(completions(*list).front(), "second 1");
    // The direct form: an answer naming the previous key.
    list->onSuggestionAnswer(R"(["first",["first 1"]])");
    ASSERT_FALSE(completions(*list).empty());
    EXPECT_EQ(completions(*list).front(), "second 1");
}

// Each key waits for its answer on a thread of its own, with no time-out of the list's own: two keys typed
// against a slow service are both under way, and the answer to the last one fills the list when it comes.
TEST_F(SuggestionListTest, ASlowServiceStillFillsTheListAndEveryKeyWaitsForItsOwnAnswer) {
    service.setDelay(5.5);
    list->setSearchKey("first");
    list->setSearchKey("second");
    ASSERT_TRUE(service.http().waitForRequestCount(2, 5));
    EXPECT_EQ(list->requestsInFlight(), 2);
    ASSERT_TRUE(runUntil([&] { return !list->isRequestInFlight(); }, 15));
    ASSERT_FALSE(completions(*list).empty());
    EXPECT_EQ(completions(*list).front(), "second 1");
}

// Every key asks the service on a thread of its own, and the answers wait for the main thread: once the
// threads have ended, the list is still as it was until the main thread turns.
TEST_F(SuggestionListTest, EachKeyAsksOnAThreadOfItsOwnAndTheAnswersWaitForTheMainThread) {
    service.setDelay(0.5);
    for (const char* text : {"one", "two", "three"}) list->setSearchKey(text);
    ASSERT_TRUE(service.http().waitForRequestCount(3, 5));
    EXPECT_EQ(kesu_test::threadsNamed("suggestions"), 3u);
    ASSERT_TRUE(kesu_test::waitUntilNoThreadNamed("suggestions"));
    EXPECT_TRUE(list->suggestionItemsBD().empty()) << "nothing changes off the main thread";
    ASSERT_TRUE(runUntil([&] { return !list->isRequestInFlight(); }, 5));
    ASSERT_FALSE(completions(*list).empty());
    EXPECT_EQ(completions(*list).front(), "three 1");
}

// A history row shows the site's own picture; one without a picture shows the address icon.
TEST_F(SuggestionListTest, HistoryRowsShowTheSitesPicture) {
    list->setSearchKey("site");
    auto picture = platform::Image::blank(16, 16, 1, platform::Color::redColor());
    LMHistoryItem with, without;
    with.href = "http://pictured.example/";
    with.title = "site with a picture";
    with.image = picture;
    without.href = "http://plain.example/";
    without.title = "site without";
    list->onHistorySearchResult({with, without}, "site");
    ASSERT_EQ(list->suggestionItemsHistory().size(), 2u);
    EXPECT_EQ(list->suggestionItemsHistory()[0].image, picture);
    auto row = [&](long index) {
        return list->tableViewCellForRowAtIndexPath(*list->tableView(),
                                                    platform::IndexPath::indexPathForRow(index, 2));
    };
    EXPECT_EQ(row(0)->imageView()->image(), picture);
    ASSERT_TRUE(row(1)->imageView()->image());
    EXPECT_NE(row(1)->imageView()->image(), picture);
}

TEST_F(SuggestionListTest, HistoryAndMostUsedRowsShowEachSiteOnce) {
    // A package with a most-used list.
    std::string package = home() + "/package";
    std::filesystem::create_directories(package);
    platform::PropertyList::writeFile(platform::Value::dictionary({{"CFBundleName", "t"}}),
                                      package + "/Info.plist");
    platform::PropertyList::writeFile(
        platform::Value::array(
            {platform::Value::dictionary(
                 {{"title", "News"}, {"url", "http://news.example/"}, {"logo", "n.png"}}),
             platform::Value::dictionary(
                 {{"title", "Mail"}, {"url", "http://mail.example/"}, {"logo", "m.png"}}),
             platform::Value::dictionary({{"title", "Other"}, {"url", "http://other.test/"}, {"logo", ""}})}),
        package + "/OruMostUsedWebsite.plist");
    // The history databases come from the real package.
    for (const char* name : {"history", "history_collection"})
        platform::FileManager::defaultManager()->copyItemAtPath(
            platform::Bundle::mainBundle()->pathForResource(name, "v1"),
            browser::LMHelper::sharedInstance()->hiddenCachePath() + "/" + name + ".v1");
    platform::Bundle::setMainBundlePath(package);
    auto fresh = LMAddressBarDropDownView::create(platform::Rect(0, 0, 600, 224));
    auto host = LMWebHost::sharedInstance();
    LMHistoryItem visit;
    visit.href = "http://news.example/";
    visit.title = "News today";
    visit.domain = "news.example";
    host->addHistory(visit);
    host->addHistory(visit);
    visit.href = "http://blog.example/";
    visit.title = "A blog";
    host->addHistory(visit);

    fresh->setSearchKey("example");
    ASSERT_TRUE(runUntil([&] { return !fresh->suggestionItemsHistory().empty(); }, 5));
    std::vector<std::string> history, used;
    for (const auto& item : fresh->suggestionItemsHistory())
        history.push_back(item.href + " " + std::to_string(item.visits));
    for (const auto& item : fresh->suggestionItemsFromFix30()) used.push_back(item.href);
    EXPECT_EQ(history, (std::vector<std::string>{"http://news.example/ 2", "http://blog.example/ 1"}));
    EXPECT_EQ(used, (std::vector<std::string>{"http://mail.example/"}));

    // A history answer for another key is dropped.
    fresh->onHistorySearchResult({visit}, "something else");
    EXPECT_EQ(fresh->suggestionItemsHistory().size(), 2u);

    // On a search result page the key becomes the page's keyword, while the most-used rows are matched
    // against the address as it stands, which no most-used site contains.
    fresh->setSearchKey("https://duckduckgo.com/?q=mail");
    EXPECT_EQ(*fresh->key(), "mail");
    EXPECT_TRUE(fresh->suggestionItemsFromFix30().empty());
}

TEST_F(SuggestionListTest, ResultPagesBecomeTheirKeywordAndRowsOpenWhatTheyShow) {
    auto self = std::shared_ptr<browser::LMAddressBarDropDownViewDelegate>(this, [](auto*) {});
    list->setDelegate(self);
    key("https://duckduckgo.com/?q=tea+cups", 0);
    EXPECT_EQ(*list->key(), "tea cups");
    EXPECT_EQ(service.keys().back(), "tea cups");

    service.setBodyForKey("w", R"(["w",["www.example.com","weather"]])");
    key("w", 1);
    auto& table = *list->tableView();
    list->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(opened, search("w"));
    list->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(opened, "www.example.com");
    list->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(1, 1));
    EXPECT_EQ(opened, search("weather"));

    // The arrow: an address completion as its address, any other as it stands.
    table.reloadData();
    table.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<browser::LMCellUrlSuggestion>(
        table.cellForRowAtIndexPath(platform::IndexPath::indexPathForRow(1, 1)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text(), "weather");
    EXPECT_DOUBLE_EQ(cell->textWidth(),
                     platform::sizeWithFont("weather", cell->titleLabel()->font()).width + 100);
    cell->addArrow()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(selected, "weather");

    // A completion with any other scheme is searched for, never loaded into the page.
    service.setBodyForKey("j", R"(["j",["javascript:alert(1)//a.com","data:text/html,x.com"]])");
    key("j", 2);
    for (long row : {0, 1}) {
        list->tableViewDidSelectRowAtIndexPath(table, platform::IndexPath::indexPathForRow(row, 1));
        EXPECT_EQ(opened, search(completions(*list)[static_cast<std::size_t>(row)])) << row;
    }
}

TEST_F(SuggestionListTest, TypingInTheFieldFillsTheListUnderIt) {
    bar->textField()->becomeFirstResponder();
    bar->textField()->setText("");
    bar->textField()->insertText("tea");
    auto dropDown = toolBar->dropDownView();
    ASSERT_TRUE(dropDown);
    ASSERT_TRUE(runUntil([&] { return dropDown->suggestionItemsBD().size() == 5; }, 5));
    EXPECT_EQ(dropDown->alpha(), 1);
    EXPECT_EQ(dropDown->frame().height(), browser::LMToolBar::kDropDownHeight);
    // Chosen, a completion loads its search and the list goes.
    dropDown->tableViewDidSelectRowAtIndexPath(*dropDown->tableView(),
                                               platform::IndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(LMWebHost::sharedInstance()->visibleWeb()->addressBarURL()->absoluteString(), search("tea 1"));
    EXPECT_EQ(dropDown->alpha(), 0);
    EXPECT_FALSE(bar->textField()->isEditing());
}

}  // namespace
