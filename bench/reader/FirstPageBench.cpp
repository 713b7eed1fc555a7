// The reader's first page: how long a batch of 20 news records takes to prepare when each of its 20
// pictures comes from a loopback server that answers after 50 ms (two workers, ten pictures each, one after
// the other), against curl fetching the same 20 addresses with --parallel (as many at once as it likes, and
// two at a time), and again with every picture already in the URL cache. Then the cost of a page turn's new
// page: making and laying out a thumbnail page of five articles (goal: within one 16 ms frame).
//   bench_reader_first_page WORK_DIR
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "browser/reader/ArticleGroup.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/ReaderController.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "browser/reader/views/RSSThumbnailPageView.h"
#include "browser/shell/HIURLCache.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Screen.h"
#include "tests/fakes/FakeHTTPServer.h"
#include "tests/fakes/FakeReaderServer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The two workers of a batch, as the controller runs them.
std::vector<std::shared_ptr<browser::Article>> prepareBatch(const browser::RSSArticleList& records,
                                                            const std::string& folder) {
    const std::size_t half = records.size() / 2;
    browser::RSSArticleList first(records.begin(), records.begin() + static_cast<long>(half));
    browser::RSSArticleList second(records.begin() + static_cast<long>(half), records.end());
    std::vector<std::shared_ptr<browser::Article>> a, b;
    std::thread one([&] { a = browser::ReaderArticlePreparation::prepare(first, 1, folder, {}); });
    std::thread two([&] { b = browser::ReaderArticlePreparation::prepare(second, 1, folder, {}); });
    one.join();
    two.join();
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_DIR\n", argv[0]);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path work = argv[1];
    fs::remove_all(work / "home");
    fs::create_directories(work / "home");
    platform::setHomeDirectory((work / "home").string());
    platform::RunLoop::main();
    platform::Screen::mainScreen()->setScale(1);
    browser::LMPluginReader::setCachePath((work / "home").string());

    fakes::FakeHTTPServer http;
    const std::string png = fakes::FakeReaderServer::solidPNG(500, 375, 0x4080c0);
    http.route("/", [&png](const fakes::HTTPRequest&) {
        auto reply = fakes::HTTPResponse::text(200, png, "image/png");
        reply.delay = 0.05;
        return reply;
    });

    browser::RSSArticleList records;
    std::vector<std::string> addresses;
    for (int i = 0; i < 20; ++i) {
        auto record = std::make_shared<browser::ModelRSSArticle>();
        record->channel = "c1";
        record->contentid = 1000 - i;
        record->title = "Article " + std::to_string(i) + " with a title long enough for two lines";
        record->body = std::string(400, 'x');
        record->images = std::make_shared<browser::ArticleImageList>();
        const std::string url = http.baseURL() + "/news/" + std::to_string(i) + ".jpg";
        record->images->push_back(browser::ArticleImage::create(url, {800, 600}));
        addresses.push_back(http.baseURL() + "/news/dr/500_500_70/" + std::to_string(i) + ".jpg");
        records.push_back(record);
    }
    const std::string folder = (work / "home" / "thumbnailImages").string();

    auto start = Clock::now();
    auto items = prepareBatch(records, folder);
    const double fetched = msSince(start);
    std::size_t cachedCount = 0;
    for (const auto& item : items)
        if (item->thumbnailImage && item->thumbnailImage->imgUrl().rfind("http", 0) != 0) ++cachedCount;
    std::printf("first batch, 20 pictures at 50 ms, two workers: %.1f ms (%zu pictures in the cache)\n",
                fetched, cachedCount);

    start = Clock::now();
    items = prepareBatch(records, folder);
    std::printf("first batch, every picture cached: %.1f ms\n", msSince(start));

    const fs::path config = work / "curl.txt";
    {
        std::ofstream list(config);
        for (const auto& url : addresses) list << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    for (int parallel : {50, 2}) {
        const std::string command = "curl --silent --parallel --parallel-max " + std::to_string(parallel) +
                                    " --config " + config.string() + " 2>/dev/null";
        start = Clock::now();
        const int rc = std::system(command.c_str());
        const double theirs = msSince(start);
        std::printf(
            "curl --parallel --parallel-max %d, same 20 pictures: %.1f ms (rc %d); ours / curl = %.2f\n",
            parallel, theirs, rc, fetched / theirs);
    }

    // A page turn's new page: five articles laid out by the templates, made and laid out as a page.
    std::vector<std::shared_ptr<browser::Article>> five(items.begin(), items.begin() + 5);
    auto group = browser::ArticleGroup::initWithArticles(five, std::string("Channel"), {0, 0});
    browser::TemplateGeneratorManger::templateGeneratorlayout(*group);
    constexpr int kRounds = 50;
    double worst = 0, total = 0;
    for (int round = 0; round < kRounds; ++round) {
        start = Clock::now();
        auto page = browser::RSSThumbnailPageView::create({0, 0, 768, 887}, group);
        page->layoutSubviews();
        for (const auto& cell : page->cellViews()) cell->layoutSubviews();
        const double ms = msSince(start);
        total += ms;
        worst = std::max(worst, ms);
    }
    std::printf("five-article page made and laid out: %.2f ms mean, %.2f ms worst of %d (frame 16 ms: %s)\n",
                total / kRounds, worst, kRounds, worst < 16 ? "within" : "over");
    browser::HIURLCache::sharedHIURLCache()->waitUntilIdle();
    return 0;
}
