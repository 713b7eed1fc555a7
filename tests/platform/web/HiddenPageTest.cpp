// A page nobody sees runs as a hidden page in the page engine: its scripts see it hidden and its animation
// frames stop until it is shown again, its web process sleeps while it rests, and one stuck in a script is
// still ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/web/WebPageTest.h"
#include "tests/support/ThreadWakeups.h"
#include "tests/support/TimeScale.h"

using namespace platform;

namespace {

// The threads of the web processes this program started, by thread id: each time a thread wakes from a
// sleep counts one.
std::map<std::string, kesu_test::ThreadWakeCount> webProcessThreads() {
    std::map<std::string, kesu_test::ThreadWakeCount> threads;
    const std::string self = std::to_string(getpid());
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state, parent;
        rest >> state >> parent;
        if (parent != self || stat.substr(open + 1, close - open - 1).rfind("WebKitWebProces", 0) != 0)
            continue;
        threads.merge(kesu_test::threadsOf(entry.path()));
    }
    return threads;
}

// The wake-ups between two counts: of the threads whose names start with one of `kinds` (one count per
// kind), with every name's count for a message.
struct Wakeups {
    std::vector<long long> ofKind;
    std::string byName;
};
Wakeups wakeupsBetween(const std::map<std::string, kesu_test::ThreadWakeCount>& before,
                       const std::map<std::string, kesu_test::ThreadWakeCount>& after,
                       const std::vector<std::vector<std::string>>& kinds) {
    Wakeups wakeups;
    wakeups.ofKind.assign(kinds.size(), 0);
    std::map<std::string, long long> perName;
    for (const auto& [id, thread] : after) {
        auto earlier = before.find(id);
        long long woke = thread.switches - (earlier == before.end() ? 0 : earlier->second.switches);
        perName[thread.name] += woke;
        for (std::size_t k = 0; k < kinds.size(); ++k)
            for (const std::string& prefix : kinds[k])
                if (thread.name.rfind(prefix, 0) == 0) wakeups.ofKind[k] += woke;
    }
    for (const auto& [threadName, woke] : perName)
        if (woke > 0) wakeups.byName += threadName + " " + std::to_string(woke) + "; ";
    return wakeups;
}

// Counts the page's animation frames.
const char* const kFramePage =
    "<html><body><p>frames</p><script>window.frames_=0;"
    "function "
    "step(){frames_++;requestAnimationFrame(step);}requestAnimationFrame(step);</script></body></html>";

class HiddenPageTest : public WebPageTest {
protected:
    void SetUp() override {
        WebPageTest::SetUp();
        savedBudget = WebView::scriptEvaluationBudget();
        makeWebView(Rect(0, 0, 320, 240));
    }
    void TearDown() override {
        pages.clear();
        WebView::setScriptEvaluationBudget(savedBudget);
        WebPageTest::TearDown();
    }
    int frames() { return std::stoi("0" + js("String(frames_)")); }

    double savedBudget = 10;
    std::vector<std::shared_ptr<WebView>> pages;
};

TEST_F(HiddenPageTest, AHiddenPageIsHiddenToTheEngineUntilShownAgain) {
    ASSERT_TRUE(show(kFramePage));
    EXPECT_EQ(js("document.visibilityState"), "visible");
    ASSERT_TRUE(runUntil([&] { return frames() > 5; }, 10)) << "the shown page drew no frames";

    web->setPageShown(false);
    EXPECT_TRUE(runUntil([&] { return js("document.visibilityState") == "hidden"; }, 5))
        << "the page's scripts still see it " << js("document.visibilityState");
    int hidden = frames();
    runUntil([] { return false; }, 1.0);
    EXPECT_LE(frames(), hidden + 1) << "a hidden page went on drawing animation frames";

    web->setPageShown(true);
    EXPECT_TRUE(runUntil([&] { return js("document.visibilityState") == "visible"; }, 5));
    EXPECT_TRUE(runUntil([&] { return frames() > hidden + 10; }, 10))
        << "the page shown again drew no frames";
}

TEST_F(HiddenPageTest, HiddenPagesAtRestLeaveTheirWebProcessAsleep) {
    // A short budget, so that a watchdog asking every half budget would show within seconds.
    const double budget = 1.0 * kesu_test::timeScale();
    WebView::setScriptEvaluationBudget(budget);
    for (int i = 0; i < 4; ++i) {
        auto page = WebView::create(Rect(0, 0, 320, 240));
        page->setDelegate(loads);
        page->setPageShown(false);
        int before = loads->finished;
        page->loadHTMLString("<html><body><p>resting</p></body></html>", "http://rest.test/");
        ASSERT_TRUE(runUntil([&] { return loads->finished > before; }, kPageLoadSeconds));
        pages.push_back(page);
    }
    web.reset();
    // Settled (each page's first question answered), the process is counted over four budgets.
    runUntil([] { return false; }, 3 * budget);
    auto before = webProcessThreads();
    runUntil([] { return false; }, 4 * budget);
    // The process's message threads wake only for what the program sends them: asked every half budget,
    // four pages woke them about a hundred times in that span. Its drawing threads (the compositor, the
    // rasterizers, the software renderer's) drew a view nobody sees a hundred times a second. (Its garbage
    // collector, still busy after the loads on a loaded machine, is left out.)
    Wakeups wakeups = wakeupsBetween(before, webProcessThreads(),
                                     {{"ReceiveQueue"}, {"eadedCompositor", "SkiaCPUWorker", "llvmpipe"}});
    EXPECT_LT(wakeups.ofKind[0], 30) << "the program sent the resting pages' process messages: "
                                     << wakeups.byName;
    EXPECT_LT(wakeups.ofKind[1], 100) << "the resting pages' process drew: " << wakeups.byName;
}

TEST_F(HiddenPageTest, AHiddenPageStuckInAScriptIsStillEnded) {
    const double budget = 1.0 * kesu_test::timeScale();
    WebView::setScriptEvaluationBudget(budget);
    struct Ends : Loads {
        int failed = 0;
        void webViewDidFailLoadWithError(WebView&, const Error&) override { ++failed; }
    };
    auto ends = std::make_shared<Ends>();
    web->setDelegate(ends);
    web->setPageShown(false);
    // The page's loop starts once it rests hidden, well after its load.
    int loaded = ends->finished;
    web->loadHTMLString(
        "<title>Loop</title><script>onload=function(){setTimeout(function(){for(;;){}},"
        "3000)}</script>",
        "http://loop.test/");
    ASSERT_TRUE(runUntil([&] { return ends->finished > loaded; }, kPageLoadSeconds));
    // Six budgets' rest, then the budget to answer.
    EXPECT_TRUE(runUntil([&] { return ends->failed > 0; }, 8 * budget + 10))
        << "the stuck hidden page's process was not ended";
}

}  // namespace
