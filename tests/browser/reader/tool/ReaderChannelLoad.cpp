// Loads one channel headless, as a reader tab does: asks the article source for the first 20 articles (the
// reader server at --server, or the article database in --cache when the server cannot answer), prints
// them newest first with the query the server saw, groups them in pages of 3 to 5, lays them out with the
// platform's text measurement and keeps the grouping in the channel's layout file, matching it again on
// the next run.
//   reader_channel_load --cache DIR [--server URL | --fake N] [--channel KEY] [--offline]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "browser/reader/Article.h"
#include "browser/reader/ArticleDataCache.h"
#include "browser/reader/LMPluginReader.h"
#include "browser/reader/RSSDatabase.h"
#include "browser/reader/Template.h"
#include "browser/reader/WeiboTemplateGenerator.h"
#include "browser/tabs/LMPluginBridge.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/fakes/FakeReaderServer.h"

namespace {

struct Collector : browser::ArticleDataCacheDelegate {
    std::optional<browser::RSSArticleList> articles;
    bool failed = false;
    void ArticleDataCacheDidRecieveData(browser::ArticleDataCache&, int, const std::any& data) override {
        articles = std::any_cast<browser::RSSArticleList>(data);
    }
    void ArticleDataCacheDidFailWithError(browser::ArticleDataCache&, int,
                                          const std::optional<platform::Error>&) override {
        failed = true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    std::string cache, server, channel = "c1";
    int fakeCount = 0;
    bool offline = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--cache")
            cache = next();
        else if (arg == "--server")
            server = next();
        else if (arg == "--fake")
            fakeCount = std::atoi(next().c_str());
        else if (arg == "--channel")
            channel = next();
        else if (arg == "--offline")
            offline = true;
        else {
            std::fprintf(stderr,
                         "usage: %s --cache DIR [--server URL | --fake N] [--channel KEY] [--offline]\n",
                         argv[0]);
            return 2;
        }
    }
    if (cache.empty()) {
        std::fprintf(stderr, "--cache is required\n");
        return 2;
    }
    platform::RunLoop::main();
    std::filesystem::create_directories(cache + "/layouts");
    // The plug-in host gives the reader its own folder when it starts: the tool's folder is set after.
    auto bridge = browser::LMPluginBridge::sharedInstance();
    browser::LMPluginReader::setCachePath(cache);
    std::unique_ptr<fakes::FakeReaderServer> fake;
    if (fakeCount > 0) {
        fake = std::make_unique<fakes::FakeReaderServer>();
        fake->addChannel(channel, fakeCount);
        server = fake->baseURL();
    }
    bridge->setReaderServerInfo(
        {server.empty() ? "http://127.0.0.1:1" : server, "3.1", "1"});
    if (offline) platform::Reachability::setNetworkStatus(platform::NotReachable);

    auto source = browser::ArticleDataCache::create();
    auto collector = std::make_shared<Collector>();
    source->setDelegate(collector);
    source->getRssArticles(channel, 20, 0, 0, 1);
    platform::RunLoop::main().runUntil([&] { return collector->articles || collector->failed; }, 40);
    if (!collector->articles) {
        std::fprintf(stderr, "no answer\n");
        return 1;
    }
    // The server's answer is stored on the database's own queue: finish that before the process may end.
    browser::RSSDatabase::sharedInstance()->waitUntilIdle();
    for (const auto& record : *collector->articles)
        std::printf("%lld\t%s\t%s\t%zu picture(s)\n", static_cast<long long>(record->contentid),
                    record->title.value_or("(no title)").c_str(), record->read ? "read" : "unread",
                    record->images ? record->images->size() : 0);
    if (fake && !fake->requests().empty()) std::printf("query: %s\n", fake->requests().back().target.c_str());

    std::vector<std::shared_ptr<browser::Article>> items;
    for (const auto& record : *collector->articles) {
        auto item = browser::Article::initWithRSSArticle(*record);
        item->thumbnailText = record->body;
        if (record->images)
            for (const auto& image : *record->images)
                if (image->size().width > 100 && image->size().height > 100) {
                    item->thumbnailImage = image;
                    break;
                }
        items.push_back(item);
    }
    const std::string layoutPath = cache + "/layouts/" + channel;
    auto templates = browser::Template::sharedInstance();
    std::vector<std::shared_ptr<browser::ArticleGroup>> groups;
    if (templates->tryToAssignGroupLayout(items, layoutPath)) {
        groups = templates->assignGroupLayout(items, layoutPath, 0).value_or(groups);
        std::printf("layout file matched: %zu groups\n", groups.size());
    } else {
        std::mt19937 random(std::random_device{}());
        std::size_t at = 0;
        while (at < items.size()) {
            // Pages of 3 to 5; the last sizes are chosen so that no page is left shorter than 3.
            const std::size_t left = items.size() - at;
            std::size_t size = 3 + random() % 3;
            if (left <= 5)
                size = left;
            else if (left - size < 3)
                size = left - 3;
            groups.push_back(browser::ArticleGroup::initWithArticles(
                {items.begin() + static_cast<std::ptrdiff_t>(at),
                 items.begin() + static_cast<std::ptrdiff_t>(at + size)}));
            at += size;
        }
        std::printf("new grouping written: %s\n", templates->serialize(groups, layoutPath) ? "yes" : "no");
    }
    for (const auto& group : groups) {
        browser::TemplateGeneratorManger::templateGeneratorlayout(*group);
        const auto& first = group->firstArticle()->layout.portraitLayout;
        std::printf("group of %zu, first cell title %.1f high, picture %.1f x %.1f\n",
                    group->articles().size(), first.titleFrame.height, first.imageFrame.width,
                    first.imageFrame.height);
    }
    return 0;
}
