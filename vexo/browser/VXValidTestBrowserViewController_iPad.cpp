/*
 * Drives an unattended run through a list of site addresses with two alternating timer steps.
 * webViewDelayTimeOut settles the previous entry, moves currentUrlIndex on and loads the next
 * address; webViewGoForwardTimeOut ends that wait, writes the result files and schedules the delay
 * step again. Both steps steer by m_nBrowserStatus, currentUrlIndex and nNowRound, and the run
 * lives only as long as each step calls schedule before it returns. When the list is used up, the
 * failed entries become the list of the next round.
 */
#include "vexo/browser/VXValidTestBrowserViewController_iPad.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/Format.h"
#include "platform/base/URL.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Timer.h"
#include "vexo/browser/VXWebsiteAnalyzer.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

// Mode "w" empties an existing file first, so a list shorter than the last one leaves no old lines
// behind. The result is false when the file cannot be opened.
bool rewrite(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}

}  // namespace

// No timer exists when the list file was missing or empty, hence the test.
VXValidTestBrowserViewController_iPad::~VXValidTestBrowserViewController_iPad() {
    if (_timer) _timer->invalidate();
}

void VXValidTestBrowserViewController_iPad::loadView() {
    VXBrowserViewController_iPad::loadView();
    nTimeoutForRounds = {20, 30, 40, 60};
    const std::string path = platform::FileManager::documentsDirectory() + "/" + VXSiteTestList::kFileName;
    // Without the list file the screen stays a plain tablet browser: no timer is started.
    if (!platform::FileManager::defaultManager()->fileExistsAtPath(path)) {
        VXLOG(8, "LoadUrlsFromFile FALSE! %@\n", path);
        return;
    }
    nDelayForNextClickTimeout = 10;
    successResultsArray.clear();
    failedResultsArray.clear();
    if (!LoadUrlsFromFile(path)) return;
    // The first step comes after 10 seconds with index -1. The status set below is in place by
    // then, and as it is not REQUESTING the first step records no failure.
    schedule(nDelayForNextClickTimeout, false, currentUrlIndex);
    m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
}

// A missing or empty list returns false and leaves the current list and index as they were.
bool VXValidTestBrowserViewController_iPad::LoadUrlsFromFile(const std::string& path) {
    auto entries = VXSiteTestList::entriesFromFile(path);
    if (!entries || entries->empty()) return false;
    urlsToAnalyze = std::move(*entries);
    // The run starts before the first entry, so that the first step loads it.
    currentUrlIndex = -1;
    return true;
}

// One timer at a time. It holds the screen until it fires, so the run goes on when the screen goes away; a
// one-shot timer lets go of its block once it has fired.
void VXValidTestBrowserViewController_iPad::schedule(double seconds, bool timeout, std::int32_t position) {
    // Dropping the pending timer first keeps two steps from running side by side.
    if (_timer) _timer->invalidate();
    auto screen = std::static_pointer_cast<VXValidTestBrowserViewController_iPad>(self());
    _running = true;
    _timer = platform::Timer::scheduledTimer(seconds, false, [screen, timeout, position](platform::Timer&) {
        // This copy keeps the screen alive for the whole step, even if the step calls schedule and
        // the timer holding this block is replaced.
        auto s = screen;
        // Cleared before the step, because the step may call schedule, which sets it again;
        // clearing it afterwards would report a continuing run as stopped.
        s->_running = false;
        if (timeout)
            s->webViewGoForwardTimeOut(position);
        else
            s->webViewDelayTimeOut(position);
    });
}

void VXValidTestBrowserViewController_iPad::webViewDelayTimeOut(std::int32_t) {
    // Rounds are numbered 0 to 3. When round 3 still leaves failures, nNowRound becomes 4 and the
    // next step ends here without a new timer.
    if (nNowRound > 3) {
        m_nBrowserStatus = WEB_BROWSER_STATUS_IDLE;
        VXLOG(8, "Analyze website end.\n");
        return;
    }
    const auto count = static_cast<std::int32_t>(urlsToAnalyze.size());
    // The index still names the entry just waited for, so this must come before the increment.
    // With index 2 still REQUESTING, entry 2 is added to the failures and entry 3 is loaded next.
    if (m_nBrowserStatus == WEB_BROWSER_STATUS_REQUESTING && currentUrlIndex >= 0 && currentUrlIndex < count)
        failedResultsArray.push_back(urlsToAnalyze[static_cast<std::size_t>(currentUrlIndex)]);
    // Set before the load: fade_textFieldShouldReturn replaces it with USER_REQUEST for a usable
    // address, while a refused address leaves it at REQUESTING and so counts as failed in the next
    // step.
    m_nBrowserStatus = WEB_BROWSER_STATUS_REQUESTING;
    ++currentUrlIndex;
    if (currentUrlIndex < count) {
        const std::string address =
            VXSiteTestList::addressForEntry(urlsToAnalyze[static_cast<std::size_t>(currentUrlIndex)]);
        if (auto items = barItems()) items->setUrl(address);
        fade_textFieldShouldReturn(address);
        VXLOG(8, "scheduled Timer %d url:%@\n", currentUrlIndex, address);
        // The wait grows with the round: 20 seconds in round 0, 30 in round 1, 40 in round 2 and
        // 60 in round 3. The timer carries the index it was started for.
        schedule(nTimeoutForRounds[static_cast<std::size_t>(std::min(nNowRound, 3))], true, currentUrlIndex);
        return;
    }
    // The failures are copied into the list before they are cleared. If 2 of 5 entries failed, the
    // next round has just those 2.
    if (!failedResultsArray.empty()) {
        urlsToAnalyze = failedResultsArray;
        successResultsArray.clear();
        failedResultsArray.clear();
        ++nNowRound;
        // The new round starts before its first entry, which the next step loads.
        currentUrlIndex = -1;
        schedule(nDelayForNextClickTimeout, false, currentUrlIndex);
        VXLOG(8, "Analyze website next round:%d\n", nNowRound);
        return;
    }
    VXLOG(8, "No need analyze website next round:%d\n", nNowRound + 1);
}

bool VXValidTestBrowserViewController_iPad::fade_textFieldShouldReturn(const std::string& address) {
    if (address.empty() || !platform::URL::URLWithString(address)) {
        VXLOG(8, "requestUrl create fail! %s\n", address);
        return true;
    }
    // Counters and status are reset before the request goes out, so that whatever the load changes
    // starts from a fresh state.
    m_nShouldStartLoadCount = m_nDidStartLoadCount = m_nDidFinishLoadCount = m_nDidFailLoadCount = 0;
    m_nBrowserStatus = WEB_BROWSER_STATUS_USER_REQUEST;
    _webView->loadRequest(platform::URLRequest::requestWithURL(address));
    return true;
}

void VXValidTestBrowserViewController_iPad::webViewGoForwardTimeOut(std::int32_t position) {
    _webView->stopLoading();
    // In any other status the method returns without calling schedule, which leaves no timer
    // pending and ends the run.
    if (m_nBrowserStatus != WEB_BROWSER_STATUS_USER_REQUEST &&
        m_nBrowserStatus != WEB_BROWSER_STATUS_REQUESTING) {
        VXLOG(8, "WHY not requesting now?? m_nBrowserStatus:%d\n", m_nBrowserStatus);
        // A page that led to playback is a success; the run stops here.
        if (m_nBrowserStatus == WEB_BROWSER_STATUS_PLAYING && currentUrlIndex >= 0 &&
            currentUrlIndex < static_cast<std::int32_t>(urlsToAnalyze.size())) {
            successResultsArray.push_back(urlsToAnalyze[static_cast<std::size_t>(currentUrlIndex)]);
            SaveAnalysisInfo();
        }
        return;
    }
    // A time-out started for an earlier entry must not end the wait of the current one: position 3
    // is ignored once the index is 4.
    if (position != currentUrlIndex) {
        VXLOG(8, "no use timeout! old:%d, now:%d\n", position, currentUrlIndex);
        return;
    }
    SaveAnalysisInfo();
    ResetAnalysisInfo();
    const std::string address =
        currentUrlIndex >= 0 && currentUrlIndex < static_cast<std::int32_t>(urlsToAnalyze.size())
            ? urlsToAnalyze[static_cast<std::size_t>(currentUrlIndex)]
            : std::string();
    VXLOG(8, "Wait timeout!! %d url:%s\n", position, address);
    if (currentUrlIndex + 1 >= static_cast<std::int32_t>(urlsToAnalyze.size())) VXLOG(8, "End here? \n");
    // Going through the delay step even after the last entry lets that step judge the entry and
    // open the next round.
    schedule(nDelayForNextClickTimeout, false, position);
}

bool VXValidTestBrowserViewController_iPad::SaveAnalysisInfo() {
    const std::string folder = platform::FileManager::documentsDirectory();
    if (folder.empty()) return false;
    std::vector<std::string> remain;
    // The remaining entries begin after the current one: with index 1 of 4, entries 2 and 3 are
    // written. Index -1 gives a start of 0, the whole list.
    for (std::size_t i = static_cast<std::size_t>(std::max(currentUrlIndex + 1, 0)); i < urlsToAnalyze.size();
         ++i)
        remain.push_back(urlsToAnalyze[i]);
    // The round is part of the file name, so round 1 writes "failure-01.txt" and leaves the files
    // of round 0 alone.
    const std::string round = platform::stringWithFormat("%02d", nNowRound);
    rewrite(folder + "/success-" + round + ".txt", VXSiteTestList::linesOf(successResultsArray));
    rewrite(folder + "/failure-" + round + ".txt", VXSiteTestList::linesOf(failedResultsArray));
    rewrite(folder + "/remain-" + round + ".txt", VXSiteTestList::linesOf(remain));
    return true;
}

}  // namespace vexo
