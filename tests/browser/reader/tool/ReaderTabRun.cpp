// A reader tab headless, from its address to its magazine pages: the reader plug-in makes the tab's view
// for "reader://index.html?channel=c1&title=…&type=1", which is put in the browser's window as the tab host
// would, against a loopback reader server. It walks the main road and prints one line per step:
//   the large loading indicator, then the first page (PNG at 768 x 1024 and, turned, 1024 x 768);
//   a drag turns to page 2; turning into the last six groups asks the server for older articles
//   ("from" = the last id - 1); a refresh replaces the pages; a tapped cell opens its article, a drag
//   brings the next one, share then mail shows the composer and its Send writes an outbox message, back
//   lands on its page; reopening restores the same grouping without rewriting the layout file; with the
//   server stopped the first page comes from
//   the article database; with no answer at all "Can not reach network" shows at 60 s (virtual clock) and the
//   tab backs out 2 s later; in a microblog channel against the loopback microblog service, a post's repost
//   reports its success.
// Writes its pictures into the folder given and ends with 1 when a step fails.
//   reader_tab_run OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/microblog/DataProvider.h"
#include "browser/microblog/MicroblogSettings.h"
#include "browser/microblog/views/TweetEditorController.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/views/RSSPageToolBarView.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/reader/views/ReaderDetailContainerView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/shell/LMViewController.h"
#include "browser/shell/LMWindow.h"
#include "browser/shell/utilities/LoadingIndicator.h"
#include "browser/shell/utilities/UIWindowMessage.h"
#include "browser/tabs/LMPluginBridge.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "platform/base/MarkupEscape.h"
#include "platform/device/MailComposer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WallClock.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "tests/fakes/FakeMicroblogService.h"
#include "tests/fakes/FakeReaderServer.h"
#include "tests/support/StepRun.h"

namespace {

using steprun::advance;
using steprun::failures;
using steprun::runUntil;
using steprun::step;

std::vector<std::size_t> grouping(const browser::ReaderController& controller) {
    std::vector<std::size_t> sizes;
    for (const auto& group : controller.ArticleGroups()) sizes.push_back(group->articles().size());
    return sizes;
}

std::string shownMessage() {
    auto entry = browser::UIWindowMessage::currentEntry();
    if (!entry || !entry->messageView) return {};
    for (const auto& view : entry->messageView->subviews())
        if (auto label = std::dynamic_pointer_cast<platform::Label>(view)) return label->text();
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    fs::create_directories(out);
    const fs::path home = out / "home";
    fs::remove_all(home);
    fs::create_directories(home);
    platform::setHomeDirectory(home.string());
    platform::RunLoop::main();
    platform::Clock::useVirtualClock();
    platform::HeadlessRunner::configure(platform::HeadlessOptions{});
    platform::UserDefaults::registerStandardDefaults(
        {{"KesuURLCheckServerHost", platform::Value("127.0.0.1")},
         {"KesuURLCheckHTTPPort", platform::Value(9)},
         {"KesuURLCheckUDPPort", platform::Value(9)}});
    platform::UserDefaults::standardUserDefaults()->setBool(true, browser::kAgreementAlertShown);
    platform::Screen::mainScreen()->setScale(1);
    platform::Screen::mainScreen()->setSize({768, 1024});

    auto server = std::make_unique<fakes::FakeReaderServer>();
    const std::int64_t newest = 4503599627370496;
    server->addChannel("c1", 60, newest);
    auto bridge = browser::LMPluginBridge::sharedInstance();
    bridge->setReaderServerInfo({server->baseURL(), "3.1", "1"});

    // The browser's window as start-up makes it; the reader tab is the visible page.
    auto window = browser::LMWindow::create({0, 0, 768, 1024});
    window->setRootViewController(browser::LMViewController::sharedInstance());
    window->makeKeyAndVisible();
    advance(0);
    window->layoutIfNeeded();
    browser::LMPluginReader::setCachePath(home.string());
    const std::string tab = browser::LMWebHost::sharedInstance()->visibleWeb()->ID();
    const auto address =
        *platform::URL::URLWithString("reader://index.html?channel=c1&title=Headlines&type=1");
    auto plugin = browser::LMPluginReader::sharedInstance();

    auto show = [&](const std::shared_ptr<platform::View>& view) {
        view->setFrame(window->bounds());
        view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
        window->addSubview(view);
        window->layoutIfNeeded();
    };
    auto view = browser::LMPluginReader::view(address, tab);
    show(view);
    auto controller = plugin->controllerWithTabID(tab);
    step(controller && controller->view()->loadingIndicator() &&
             !controller->view()->loadingIndicator()->isHidden() &&
             controller->view()->loadingIndicator()->type() == 1,
         "the large loading indicator shows");
    window->writeSnapshotPNG((out / "loading.png").string());

    step(runUntil([&] { return controller->rssThumbnailContainerView() != nullptr; }),
         "the first magazine page arrives");
    auto container = controller->rssThumbnailContainerView();
    window->layoutIfNeeded();
    const auto cells =
        container ? container->transitionView()->rssThumbnailPageView()->cellViews().size() : 0;
    step(cells >= 3 && cells <= 5, "the first page holds " + std::to_string(cells) + " articles");
    step(window->writeSnapshotPNG((out / "first-page-portrait.png").string()),
         "first-page-portrait.png at 768 x 1024");
    window->setFrame({0, 0, 1024, 768});
    view->setFrame(window->bounds());
    window->layoutIfNeeded();
    step(container->transitionView()->frame().size.width == 1024 &&
             window->writeSnapshotPNG((out / "first-page-landscape.png").string()),
         "first-page-landscape.png at 1024 x 768");
    window->setFrame({0, 0, 768, 1024});
    view->setFrame(window->bounds());
    window->layoutIfNeeded();

    // A finger dragged from right to left across most of the page.
    const std::size_t requestsBefore = server->requestCount("/reader/contentlist");
    const std::int64_t lastId = controller->lastArticle()->contentid;
    window->injectTouch(1, platform::TouchPhase::Began, {700, 500});
    for (double x = 650; x >= 100; x -= 50) window->injectTouch(1, platform::TouchPhase::Moved, {x, 500});
    window->injectTouch(1, platform::TouchPhase::Ended, {100, 500});
    advance(0.3);
    const int shown = browser::ReaderController::indexOfGroup(*container->articleGroup());
    step(shown == 1, "a drag turns to page " + std::to_string(shown + 1));
    // Page 2 of five or six groups lies within the last six: the next twenty are asked for.
    runUntil([&] { return !controller->isPreload(); });
    bool askedOlder = false;
    for (const auto& request : server->requests())
        if (request.queryValue("from") == std::to_string(lastId - 1)) askedOlder = true;
    step(server->requestCount("/reader/contentlist") == requestsBefore + 1 && askedOlder &&
             controller->rssArticles().size() == 40,
         "turning into the last six groups asked for from=" + std::to_string(lastId - 1));

    // Newer articles on the server; the refresh replaces the pages with them.
    server->addChannel("c1", 60, newest + 100);
    controller->rssThumbnailContainerView()->toolbar()->refreshButton()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    runUntil([&] { return !controller->isRefreshPending() && !controller->isPreload(); });
    container = controller->rssThumbnailContainerView();
    step(controller->firstArticle()->contentid == newest + 100 && controller->rssArticles().size() == 20 &&
             browser::ReaderController::indexOfGroup(*container->articleGroup()) == 0,
         "a refresh replaces the pages");
    const auto refreshed = grouping(*controller);

    // A tapped cell zooms into its article; a drag brings the next article; back zooms into the cell of
    // the article last shown.
    {
        auto cell = container->transitionView()->rssThumbnailPageView()->cellViews().front();
        const platform::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        const platform::Point mid{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
        window->injectTouch(2, platform::TouchPhase::Began, mid);
        window->injectTouch(2, platform::TouchPhase::Ended, mid);
        advance(0.1);
        step(controller->zoomTransitionView() != nullptr &&
                 window->writeSnapshotPNG((out / "article-zoom.png").string()),
             "a tapped cell zooms into its article (article-zoom.png)");
        advance(0.3);
        auto detail = controller->readerDetailContainerView();
        step(detail && !detail->isHidden() && detail->article() == cell->article() && cell->article()->read &&
                 window->writeSnapshotPNG((out / "article.png").string()),
             "the article page shows and the article is read (article.png)");
        if (detail) {
            window->injectTouch(3, platform::TouchPhase::Began, {700, 500});
            for (double x = 650; x >= 100; x -= 50)
                window->injectTouch(3, platform::TouchPhase::Moved, {x, 500});
            window->injectTouch(3, platform::TouchPhase::Ended, {100, 500});
            advance(0.3);
            step(detail->article() == controller->nextArticle(*cell->article()),
                 "a drag brings the next article");
            // Share, then mail: the outbox message carries the article's title and link, escaped.
            {
                auto tapView = [&](const std::shared_ptr<platform::View>& v) {
                    const platform::Rect b = v->convertRectToView(v->bounds(), nullptr);
                    window->tap({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
                    advance(0.1);
                };
                tapView(detail->toolbar()->shareButton());
                auto sheet = controller->shareMenuSheet();
                if (sheet && sheet->isVisible())
                    if (auto mailButton = sheet->buttonAtIndex(1)) tapView(mailButton);
                bool mailed = false;
                const bool menu = sheet != nullptr;
                auto mail = controller->mailComposer();
                bool composerShown = false;
                if (mail) {
                    advance(0.5);
                    composerShown = window->rootViewController() &&
                                    std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController())
                                            ->presentedViewController() == mail &&
                                    window->writeSnapshotPNG((out / "mail.png").string());
                    // The user types the address and taps Send.
                    tapView(mail->toField());
                    mail->toField()->insertText("friend@example.com");
                    tapView(mail->sendButton()->view());
                    std::ifstream in(mail->writtenPath(), std::ios::binary);
                    std::stringstream file;
                    file << in.rdbuf();
                    // The HTML body follows the headers, in Base64.
                    const std::string message = file.str();
                    const auto bodyAt = message.find("\r\n\r\n");
                    const auto body = bodyAt == std::string::npos
                                          ? std::nullopt
                                          : platform::Data::fromBase64(message.substr(bodyAt + 4));
                    const std::string html = body ? body->toString() : "";
                    const auto article = detail->article();
                    const std::string link = platform::escapeMarkup(article->link.value_or(""));
                    mailed =
                        html.find(platform::escapeMarkup(article->title.value_or(""))) != std::string::npos &&
                        html.find("href=\"" + link + "\"") != std::string::npos;
                }
                // The sent message's note comes and goes.
                for (int i = 0; i < 30; ++i) advance(0.1);
                const bool dismissed =
                    !std::dynamic_pointer_cast<platform::ViewController>(window->rootViewController())
                         ->presentedViewController();
                step(mailed && composerShown && dismissed,
                     std::string("share, then mail, shows the composer (mail.png); Send writes an outbox message "
                                 "with the title and link escaped and takes the composer away (menu ") +
                         (menu ? "shown" : "missing") + ", composer " +
                         (mail ? (composerShown ? "shown" : "not shown") : "missing") +
                         (dismissed ? "" : ", still up") + ")");
            }
            const auto last = detail->article();
            controller->onBack();
            advance(0.5);
            step(!controller->readerDetailContainerView() && controller->rssThumbnailContainerView() &&
                     controller->rssThumbnailContainerView()->articleGroup() ==
                         controller->findGroupForArticle(*last),
                 "back lands on the page of the article last shown");
        }
        container = controller->rssThumbnailContainerView();
    }

    // Reopening: the same grouping from the layout file, which is not written again.
    const fs::path layout = controller->layoutFilePath();
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(layout, old);
    plugin->onDetachView(view);
    view->removeFromSuperview();
    step(!plugin->hasReaderContentDisplayed(), "detaching the view ends the controller");
    view = browser::LMPluginReader::view(address, tab);
    show(view);
    controller = plugin->controllerWithTabID(tab);
    runUntil([&] { return controller->rssThumbnailContainerView() != nullptr; });
    step(grouping(*controller) == refreshed && fs::last_write_time(layout) == old,
         "reopening restores the same grouping without rewriting the layout file");

    // The service stopped: the first page comes from the article database.
    // Its address now leads nowhere (a stopped server's kept-alive connections could still hang a while).
    server->stop();
    bridge->setReaderServerInfo({"http://127.0.0.1:1", "3.1", "1"});
    plugin->onDetachView(view);
    view->removeFromSuperview();
    view = browser::LMPluginReader::view(address, tab);
    show(view);
    controller = plugin->controllerWithTabID(tab);
    runUntil([&] { return controller->rssThumbnailContainerView() != nullptr; });
    const bool fromDatabase = controller->rssThumbnailContainerView() && controller->firstArticle() &&
                              controller->firstArticle()->contentid == newest + 100;
    step(fromDatabase, "with the service stopped the first page comes from the database (" +
                           std::to_string(controller->rssArticles().size()) + " articles, first " +
                           (controller->firstArticle() ? std::to_string(controller->firstArticle()->contentid)
                                                       : std::string("none")) +
                           ", " + shownMessage() + ")");
    plugin->onDetachView(view);
    view->removeFromSuperview();

    // No answer at all: the reader gives up at 60 s and backs the tab out of its address 2 s later.
    server = std::make_unique<fakes::FakeReaderServer>();
    server->addChannel("c2", 20);
    server->setDelay(600);
    bridge->setReaderServerInfo({server->baseURL(), "3.1", "1"});
    const auto silent = *platform::URL::URLWithString("reader://index.html?channel=c2&title=Silent&type=1");
    bridge->openUrlInCurrentTab(silent, true);
    runUntil([&] { return bridge->webItemWithID(tab).href.rfind("reader:", 0) == 0; }, 20);
    const std::string before = bridge->webItemWithID(tab).href;
    view = browser::LMPluginReader::view(silent, tab);
    show(view);
    advance(59.9);
    const bool quiet = shownMessage().empty();
    advance(0.2);
    const std::string expected =
        platform::Bundle::mainBundle()->localizedStringForKey("Can not reach network", "");
    step(quiet && shownMessage() == expected, "\"" + expected + "\" shows at 60 s");
    advance(1.7);
    const bool stillThere = bridge->webItemWithID(tab).href == before;
    advance(0.3);
    runUntil([&] { return bridge->webItemWithID(tab).href != before; }, 20);
    step(stillThere && bridge->webItemWithID(tab).href != before,
         "the tab backs out 2 s later (now " + bridge->webItemWithID(tab).href + ")");

    // A microblog channel against the loopback microblog service, signed in: the first post's repost goes
    // out through the share menu and the editor and reports its success.
    {
        fakes::FakeMicroblogService blog;
        std::vector<long long> ids;
        for (long long id = 30; id >= 1; --id) ids.push_back(id);
        blog.setTimeline("statuses/user_timeline.json", ids);
        blog.setJSON("statuses/repost.json", R"({"id":99})");
        auto defaults = platform::UserDefaults::standardUserDefaults();
        defaults->setString(blog.apiBase(), microblog::MicroblogSettings::kAPIBaseKey);
        defaults->setString("token", microblog::SinaWeiBoAccessToken);
        defaults->setString("42", microblog::SinaWeiboUserId);
        defaults->setObject(platform::WallClock::now().dateByAddingTimeInterval(3600),
                            microblog::SinaExpireDate);
        plugin->onDetachView(view);
        view->removeFromSuperview();
        const auto posts = *platform::URL::URLWithString("reader://index.html?channel=88&title=Posts&type=2");
        bridge->openUrlInCurrentTab(posts, true);
        runUntil([&] { return bridge->webItemWithID(tab).href.rfind("reader:", 0) == 0; }, 20);
        view = browser::LMPluginReader::view(posts, tab);
        show(view);
        controller = plugin->controllerWithTabID(tab);
        runUntil([&] { return controller && controller->rssThumbnailContainerView() != nullptr; });
        bool reposted = false;
        if (controller && controller->rssThumbnailContainerView()) {
            window->layoutIfNeeded();
            auto page = controller->rssThumbnailContainerView()->transitionView()->rssThumbnailPageView();
            if (!page->cellViews().empty() &&
                controller->selectThumbnailPageCell(*page->cellViews().front())) {
                for (int i = 0; i < 5; ++i) advance(0.1);
                if (auto detail = controller->readerDetailContainerView()) {
                    auto share = detail->toolbar()->shareButton();
                    const platform::Rect b = share->convertRectToView(share->bounds(), nullptr);
                    window->tap({b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2});
                    advance(0.1);
                    auto sheet = controller->shareMenuSheet();
                    if (sheet && sheet->isVisible())
                        if (auto repost = sheet->buttonAtIndex(0)) {
                            const platform::Rect r = repost->convertRectToView(repost->bounds(), nullptr);
                            window->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
                        }
                    for (int i = 0; i < 5; ++i) advance(0.1);
                    if (auto editor = microblog::TweetEditorController::findModalController()) {
                        editor->doPost();
                        runUntil([&] { return blog.requestsFor("statuses/repost.json").size() == 1; });
                        const std::string success =
                            platform::Bundle::mainBundle()->localizedStringForKey("WeiBoShareSuccessed", "");
                        for (int i = 0; i < 100 && !reposted; ++i) {
                            platform::RunLoop::main().runUntil([] { return false; }, 0.01);
                            advance(0.1);
                            reposted = shownMessage() == success;
                        }
                    }
                }
            }
        }
        step(reposted, "a microblog post's repost reports its success");
        for (int i = 0; i < 40; ++i) advance(0.1);
    }

    plugin->onDetachView(view);
    server.reset();
    std::printf("%s\n", failures == 0 ? "reader tab: main road walked" : "reader tab: a step failed");
    return failures == 0 ? 0 : 1;
}
