// An article's detail pages headless: a long Chinese article with three pictures from a loopback image
// server in a reader detail view of 1024 x 768, then turned to 768 x 1024; an article of five pictures with
// its picture wall; a tap on the third picture opens the picture story there, a pinch opens the zoom
// overlay, back closes it and back again leaves the story. Prints one line per step, writes its pictures
// into the folder given and ends with 1 when a step fails.
//   reader_detail_run OUTPUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "browser/reader/Article.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/detail/PageCountLabel.h"
#include "browser/reader/detail/RSSFrontPageView.h"
#include "browser/reader/detail/ReaderDetailView.h"
#include "browser/reader/views/ReaderDetailToolBarView.h"
#include "browser/reader/views/UIImagesWallViewController.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tests/fakes/FakeReaderServer.h"
#include "tests/support/StepRun.h"

namespace {

using steprun::advance;
using steprun::failures;
using steprun::runUntil;
using steprun::step;

// Chinese paragraphs of `units` UTF-16 units.
std::string chinese(size_t units) {
    static const char* const kWords[] = {"阅读", "文章", "图片", "新闻", "城市",
                                         "今天", "我们", "发展", "时间", "世界"};
    std::string out;
    for (size_t i = 0, n = 0; i < units; ++n) {
        if (n > 0 && n % 150 == 0 && i + 2 <= units) {
            out += "。\n";
            i += 2;
            continue;
        }
        out += kWords[(n * 7) % 10];
        i += 2;
    }
    return out;
}

// `pictures` tags; with `missingSecond` the second picture is marked missing ("*", size 0 x 0).
std::shared_ptr<browser::Article> article(const std::string& base, int pictures, float height,
                                          bool missingSecond = false) {
    auto a = std::make_shared<browser::Article>();
    a->title = "城市发展的新闻";
    a->author = "本报记者";
    a->link = base + "/article/1";
    a->pubDate = platform::Date(1765000000);
    a->images = std::make_shared<browser::ArticleImageList>();
    const size_t piece = 20000 / static_cast<size_t>(pictures + 1);
    std::string body;
    for (int i = 0; i < pictures; ++i) {
        body += chinese(piece) + "\n<img src=\"" + std::to_string(i) + "\">\n";
        if (missingSecond && i == 1)
            a->images->push_back(browser::ArticleImage::create("*", {0, 0}));
        else
            a->images->push_back(browser::ArticleImage::create(
                base + "/pic/c/" + std::to_string(i + 1) + "-c.jpg", {400, height}));
    }
    a->body = body + chinese(piece);
    // Made as the reader makes its news items, which counts the usable pictures.
    return browser::Article::initWithRSSArticle(*a);
}

std::string counter(const browser::ReaderDetailView& view) {
    return view.lblPageCount()->lblPageCount()->text();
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
    platform::Screen::mainScreen()->setScale(1);
    platform::Screen::mainScreen()->setSize({1024, 768});
    browser::LMPluginReader::setCachePath(home.string());
    platform::Reachability::setNetworkStatus(platform::ReachableViaWiFi);
    fakes::FakeReaderServer server;

    auto window = platform::Window::create({0, 0, 1024, 768});
    auto root = platform::ViewController::create();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    root->view()->setFrame(window->bounds());

    // Three picture tags, the second picture missing: a photo on the front page and one picture inline.
    auto first = article(server.baseURL(), 3, 300, true);
    auto detail = browser::ReaderDetailView::create({0, 0, 1024, 768});
    root->view()->addSubview(detail);
    detail->setContent(first);
    window->layoutIfNeeded();
    const size_t length = detail->attrContent() ? detail->attrContent()->length() : 0;
    step(length > 19000 && detail->subPages().size() > 3,
         "a " + std::to_string(length) + "-unit article makes " + std::to_string(detail->subPages().size()) +
             " pages at 1024 x 768");
    auto front =
        std::dynamic_pointer_cast<browser::RSSFrontPageViewForSinglePhoto>(detail->subPages().front());
    if (!front) return 1;
    step(runUntil([&] { return front->vFramedImage()->image() != nullptr; }),
         "the front page's photo arrives from the image server");
    step(front->writeSnapshotPNG((out / "front-page.png").string()), "front-page.png");
    detail->scrollView()->setContentOffset({0, 768 * 2});
    window->layoutIfNeeded();
    step(detail->subPages()[2]->writeSnapshotPNG((out / "full-page-2.png").string()) &&
             counter(*detail) == "3 / " + std::to_string(detail->subPages().size()),
         "full-page-2.png, counter " + counter(*detail));

    window->setFrame({0, 0, 768, 1024});
    root->view()->setFrame(window->bounds());
    detail->setFrame({0, 0, 768, 1024});
    window->layoutIfNeeded();
    const std::string expected = "1 / " + std::to_string(detail->subPages().size());
    step(detail->scrollView()->contentOffset().y == 0 && counter(*detail) == expected &&
             detail->subPages().front()->frame().size.width == 752,
         "turned to 768 x 1024 it rebuilds and shows page 1, counter " + counter(*detail));

    auto wallView = browser::ReaderDetailView::create({0, 0, 1024, 768});
    wallView->setContent(article(server.baseURL(), 5, 600));
    wallView->layoutSubviews();
    auto wall =
        wallView->subPages().empty()
            ? nullptr
            : std::dynamic_pointer_cast<browser::RSSFrontPageViewForMultiPhotos>(wallView->subPages()[0]);
    step(wall && wall->vWall()->arrayOfImagesView().size() == 5,
         "an article of five pictures shows the wall");
    if (wall) wall->writeSnapshotPNG((out / "wall.png").string());

    // Back in landscape: find the third picture's view on its page and tap it.
    window->setFrame({0, 0, 1024, 768});
    root->view()->setFrame(window->bounds());
    detail->setFrame({0, 0, 1024, 768});
    window->layoutIfNeeded();
    std::shared_ptr<platform::View> third;
    size_t pageIndex = 0;
    for (size_t p = 0; p < detail->subPages().size() && !third; ++p)
        for (const auto& column : detail->subPages()[p]->arrayColumnView())
            for (const auto& view : column->imgViews())
                if (auto picture = std::dynamic_pointer_cast<browser::RSSWeiboPageSetImageView>(view))
                    if (picture->strUrl() == first->images->at(2)->imgUrl()) {
                        third = picture;
                        pageIndex = p;
                    }
    step(third != nullptr, "the third picture stands on page " + std::to_string(pageIndex + 1));
    if (!third) return 1;
    detail->scrollView()->setContentOffset({0, 768.0 * static_cast<double>(pageIndex)});
    window->layoutIfNeeded();
    runUntil([&] {
        return std::static_pointer_cast<browser::RSSWeiboPageSetImageView>(third)->image() != nullptr;
    });
    const platform::Rect box = third->convertRectToView(third->bounds(), window.get());
    const platform::Point centre{box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2};
    window->injectTouch(1, platform::TouchPhase::Began, centre);
    window->injectTouch(1, platform::TouchPhase::Ended, centre);
    advance(0.5);
    auto navigation =
        std::dynamic_pointer_cast<platform::NavigationController>(root->presentedViewController());
    auto story = navigation ? std::dynamic_pointer_cast<browser::UIImagesWallViewController>(
                                  navigation->viewControllers().front())
                            : nullptr;
    // The missing picture has no width: the third picture is the story's second.
    step(story && story->index() == 1, "a tap on the third picture opens the picture story at it");
    if (!story) return 1;
    window->layoutIfNeeded();
    advance(0.5);
    auto storyView = story->navigationView();
    step(storyView && storyView->navigationImageView()->currentIndex() == 1 &&
             storyView->arrayOfImages().at(1)->imgUrl() == first->images->at(2)->imgUrl(),
         "the story shows the third picture");
    runUntil([&] { return storyView->navigationImageView()->getCurrentImage() != nullptr; });

    // The first-use hint lies over the middle of the window for two seconds.
    advance(3);
    // Two fingers moving apart over the picture pane.
    window->injectTouch(1, platform::TouchPhase::Began, {450, 350});
    window->injectTouch(2, platform::TouchPhase::Began, {570, 350});
    // Small steps keep the fingers' centre still, so the pane's own paging drag does not start.
    for (int i = 1; i <= 24; ++i) {
        advance(0.02);
        window->injectTouch(1, platform::TouchPhase::Moved, {450.0 - i * 5, 350});
        window->injectTouch(2, platform::TouchPhase::Moved, {570.0 + i * 5, 350});
    }
    window->injectTouch(1, platform::TouchPhase::Ended, {330, 350});
    window->injectTouch(2, platform::TouchPhase::Ended, {690, 350});
    advance(0.5);
    step(storyView->viewWithTag(browser::kZoomingViewTag) != nullptr, "a pinch opens the zoom overlay");
    window->writeSnapshotPNG((out / "zoom.png").string());

    storyView->bottomToolBar()->backButton()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    advance(0.5);
    step(storyView->viewWithTag(browser::kZoomingViewTag) == nullptr && root->presentedViewController(),
         "back closes the zoom overlay and keeps the story");
    storyView->bottomToolBar()->backButton()->sendActionsForControlEvents(
        platform::ControlEventTouchUpInside);
    advance(0.5);
    step(root->presentedViewController() == nullptr, "back again leaves the story");
    return failures == 0 ? 0 : 1;
}
