// Main-thread time of the browser's did-finish on a 2 MB page with many scripts: the page's character
// set and HTML are read through script and handed to the link detector (which works on its own queue).
// The figure is set against one frame (16 ms). Needs an X display (xvfb-run).
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/HeadlessRunner.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "vexo/browser/VXBrowserViewController_iPad.h"
#include "vexo/recordmanager/VXRecord.h"
#include "vexo/uikit/VXPlatformDeviceEnvironment.h"

namespace {

// About 2 MB: 4000 scripts of 500 bytes each, with text between them.
std::string bigPage() {
    std::string html = "<html><head><title>big</title></head><body>";
    for (int i = 0; i < 4000; ++i) {
        html += "<script>var v" + std::to_string(i) + "='" + std::string(440, 'a' + i % 26) + "';</script>";
        html += "<p>paragraph " + std::to_string(i) + "</p>";
    }
    return html + "</body></html>";
}

std::shared_ptr<vexo::VXBrowserViewController_iPad> browser();

void BM_DidFinishOnATwoMegabytePage(benchmark::State& state) {
    for (auto _ : state) {
        browser()->m_nBrowserStatus = vexo::WEB_BROWSER_STATUS_REQUESTING;
        browser()->webViewDidFinishLoad(*browser()->webView());
    }
    state.counters["frame_ms"] = 16;
}
BENCHMARK(BM_DidFinishOnATwoMegabytePage)->Unit(benchmark::kMillisecond)->Iterations(20);

// The part of it that is the page engine's: the one read of the HTML through script.
void BM_ReadingTheHTMLThroughScript(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(browser()->webView()->stringByEvaluatingJavaScriptFromString(
            "document.documentElement.innerHTML"));
}
BENCHMARK(BM_ReadingTheHTMLThroughScript)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

namespace {
std::shared_ptr<vexo::VXBrowserViewController_iPad> browser() {
    static std::shared_ptr<vexo::VXBrowserViewController_iPad> browser;
    static std::shared_ptr<platform::Window> window;
    if (!browser) {
        browser = vexo::VXBrowserViewController_iPad::create();
        window = platform::Window::create(platform::Screen::mainScreen()->bounds());
        window->setRootViewController(platform::NavigationController::create(browser));
        window->makeKeyAndVisible();
        platform::RunLoop::main().runUntil([] { return false; }, 0.5);
        browser->webView()->loadHTMLString(bigPage(), "http://127.0.0.1:1/big");
        platform::RunLoop::main().runUntil([] { return !browser->webView()->isLoading(); }, 60);
    }
    return browser;
}

}  // namespace

int main(int argc, char** argv) {
    platform::setHomeDirectory("/tmp/kesu-bench-browser-page");
    platform::RunLoop::main();
    platform::HeadlessRunner::configure(platform::HeadlessOptions{});
    vexo::VXPlatformDeviceEnvironment::install();
    vexo::VXRecord::useComponentDatabase();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
