#pragma once
// The tablet browser in site test mode: with "allurls.txt" in the Documents folder it loads the listed
// sites one after another on its own timers, counts a site as failed when it is still being requested at
// its time-out, tries the failed sites again in up to four rounds with longer time-outs, and rewrites its
// result files at every time-out. A page that leads to playback is recorded as a success and ends the run.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexo/browser/VXBrowserViewController_iPad.h"

namespace platform {
class Timer;
}

namespace vexo {

class VXValidTestBrowserViewController_iPad : public VXBrowserViewController_iPad {
public:
    static std::shared_ptr<VXValidTestBrowserViewController_iPad> create() {
        return make<VXValidTestBrowserViewController_iPad>();
    }
    ~VXValidTestBrowserViewController_iPad() override;

    void loadView() override;
    bool LoadUrlsFromFile(const std::string& path);
    void webViewDelayTimeOut(std::int32_t position);
    void webViewGoForwardTimeOut(std::int32_t position);
    bool SaveAnalysisInfo();
    bool ResetAnalysisInfo() { return true; }
    bool fade_textFieldShouldReturn(const std::string& address);

    std::vector<std::string> urlsToAnalyze;
    std::vector<std::string> successResultsArray;
    std::vector<std::string> failedResultsArray;
    std::int32_t currentUrlIndex = -1;
    std::int32_t nNowRound = 0;
    std::array<float, 4> nTimeoutForRounds{20, 30, 40, 60};
    float nDelayForNextClickTimeout = 10;
    // Whether the run goes on (a timer is pending).
    bool running() const { return _running; }
    // The pending timer of the run, if any.
    const std::shared_ptr<platform::Timer>& pendingTimer() const { return _timer; }

private:
    void schedule(double seconds, bool timeout, std::int32_t position);
    std::shared_ptr<platform::Timer> _timer;
    bool _running = false;
};

}  // namespace vexo
