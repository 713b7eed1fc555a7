// Pages in tabs: a new starter tab whose web view comes from the preloaded pool against one whose web view
// is made fresh (time until the starter page has loaded in it), the memory the eight pooled web views hold,
// and the main-thread script time of one load (location and title read at start and finish, the page tool
// script injected) on a small and a 1 MB page against the page engine evaluating the same script bare.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "browser/shell/LMHelper.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHost.h"
#include "browser/tabs/LMWebView.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/WebView.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void setUpHome() {
    static bool done = [] {
        char folder[] = "/tmp/kesu-bench-tabs-XXXXXX";
        if (mkdtemp(folder)) platform::setHomeDirectory(folder);
        platform::RunLoop::main();
        return true;
    }();
    (void)done;
}

bool runUntil(const std::function<bool()>& done) { return platform::RunLoop::main().runUntil(done, 30); }

// Opens a starter page in a new page view and waits until its web view shows the starter page (a pooled
// web view shows it already; it loads it again behind the starter view).
double openStarterPage(bool pooled) {
    auto host = browser::LMWebHost::sharedInstance();
    auto viewHost = browser::LMViewHost::sharedInstance();
    if (pooled) runUntil([&] { return viewHost->poolCount(false) == browser::LMViewHost::kPoolSize; });
    auto start = Clock::now();
    auto web = host->newWebForUrl(browser::LMWebHost::starterPageUrl());
    if (pooled) {
        web->loadUrl(browser::LMWebHost::starterPageUrl());
    } else {
        // The fresh path: a web view made for the page, which then loads the starter page itself.
        web->webView()->usedForWebpage(*web);
        web->loadUrl(browser::LMWebHost::starterPageUrl());
    }
    std::string shown = host->localUrlOfOru(browser::LMWebHost::starterPageUrl())->absoluteString();
    runUntil([&] { return web->uiWebView() && web->uiWebView()->mainFrameURL() == shown; });
    double took = seconds(start);
    host->removeWeb(web);
    return took;
}

double gPooled = 0, gFresh = 0;
long gPooledRuns = 0, gFreshRuns = 0;

void BM_NewTabFromPool(benchmark::State& state) {
    setUpHome();
    for (auto _ : state) {
        double t = openStarterPage(true);
        state.SetIterationTime(t);
        gPooled += t;
        ++gPooledRuns;
    }
}
BENCHMARK(BM_NewTabFromPool)->UseManualTime()->Iterations(20);

void BM_NewTabWithFreshWebView(benchmark::State& state) {
    setUpHome();
    for (auto _ : state) {
        double t = openStarterPage(false);
        state.SetIterationTime(t);
        gFresh += t;
        ++gFreshRuns;
    }
}
BENCHMARK(BM_NewTabWithFreshWebView)->UseManualTime()->Iterations(20);

long residentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

const std::string& bigPage() {
    static const std::string page = [] {
        std::string html = "<html><head><title>Big page</title></head><body>";
        for (int i = 0; html.size() < 1024 * 1024; ++i)
            html += "<div><a href='/a/" + std::to_string(i) + "'>Link " + std::to_string(i) +
                    "</a><p>Some words of text for the paragraph number " + std::to_string(i) + ".</p></div>\n";
        return html + "</body></html>";
    }();
    return page;
}

const std::string kSmallPage = "<html><head><title>Small page</title></head><body><p>Hello</p></body></html>";

const char* kReads[] = {"document.location.href",     "document.domain",        "document.location.origin",
                        "document.location.host",     "document.location.hostname", "document.location.pathname",
                        "document.location.port",     "document.location.protocol", "document.location.search",
                        "document.title"};

double gPage[2] = {0, 0}, gBare[2] = {0, 0};

// One load's script work through the page: read at start, read again at finish, inject the tool script.
void BM_PageScriptsOfOneLoad(benchmark::State& state) {
    setUpHome();
    bool big = state.range(0) != 0;
    auto host = browser::LMWebHost::sharedInstance();
    auto view = browser::LMUIWebView::create(platform::Rect(0, 0, 768, 900));
    view->loadHTMLString(big ? bigPage() : kSmallPage, "http://127.0.0.1/page.html");
    runUntil([&] { return !view->isLoading(); });
    auto web = browser::LMWeb::create();
    for (auto _ : state) {
        auto start = Clock::now();
        web->mutableState().jsInjected = false;
        // The location is emptied by a new load, so both reads run in full.
        web->fillInLocationValue(*view);
        web->fillInTitle(*view);
        view->stringByEvaluatingJavaScriptFromString(host->JSForWeb());
        web->fillInLocationValue(*view);
        web->fillInTitle(*view);
        double t = seconds(start);
        state.SetIterationTime(t);
        gPage[big] += t / static_cast<double>(state.max_iterations);
    }
}
BENCHMARK(BM_PageScriptsOfOneLoad)->Arg(0)->Arg(1)->UseManualTime()->Iterations(50);

// The same expressions evaluated bare in a platform web view.
void BM_BareScripts(benchmark::State& state) {
    setUpHome();
    bool big = state.range(0) != 0;
    auto host = browser::LMWebHost::sharedInstance();
    auto view = platform::WebView::create(platform::Rect(0, 0, 768, 900));
    view->loadHTMLString(big ? bigPage() : kSmallPage, "http://127.0.0.1/page.html");
    runUntil([&] { return !view->isLoading(); });
    for (auto _ : state) {
        auto start = Clock::now();
        for (const char* read : kReads) benchmark::DoNotOptimize(view->stringByEvaluatingJavaScriptFromString(read));
        view->stringByEvaluatingJavaScriptFromString(host->JSForWeb());
        for (const char* read : kReads) benchmark::DoNotOptimize(view->stringByEvaluatingJavaScriptFromString(read));
        double t = seconds(start);
        state.SetIterationTime(t);
        gBare[big] += t / static_cast<double>(state.max_iterations);
    }
}
BENCHMARK(BM_BareScripts)->Arg(0)->Arg(1)->UseManualTime()->Iterations(50);

}  // namespace

int main(int argc, char** argv) {
    setUpHome();
    long before = residentKilobytes();
    auto viewHost = browser::LMViewHost::sharedInstance();
    runUntil([&] { return viewHost->poolCount(false) == 4 && viewHost->poolCount(true) == 4; });
    long pooled = residentKilobytes() - before;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nmemory held by the eight pooled web views (with the pages they loaded): %ld KB\n", pooled);
    if (gPooledRuns && gFreshRuns) {
        double pooledMean = gPooled / gPooledRuns, freshMean = gFresh / gFreshRuns;
        std::printf("new tab: pooled %.3f ms, fresh %.3f ms, pooled/fresh = %.2f (aim: at most 0.20)\n",
                    pooledMean * 1e3, freshMean * 1e3, pooledMean / freshMean);
    }
    for (int big : {0, 1})
        if (gBare[big] > 0)
            std::printf("%s page scripts of one load: through the page %.3f ms, bare %.3f ms, ratio %.2f (aim: at most 2)\n",
                        big ? "1 MB" : "small", gPage[big] * 1e3, gBare[big] * 1e3, gPage[big] / gBare[big]);
    return 0;
}
