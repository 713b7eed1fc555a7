#pragma once
// The site test's run for any host: the list "allurls.txt" is read into entries, the host forwards the
// web view's events and the page parser's findings for the current entry, and each step records the page
// (by outcome, with a finer failure class) into result files and moves on, round after round over the
// failed sites with longer time-outs. Also the list parsing the site test screen shares.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo {

// The list file of the site test, and the address loaded for an entry.
struct VXSiteTestList {
    static constexpr const char* kFileName = "allurls.txt";
    // The entries of the file, split at every line feed (a final line feed gives an empty last entry);
    // nothing for an empty path, an unreadable or empty file.
    static std::optional<std::vector<std::string>> entriesFromFile(const std::string& path);
    // "http://" in front of an entry that does not begin with it.
    static std::string addressForEntry(const std::string& entry);
    // The lines written to a result file: each non-empty entry and a line feed.
    static std::string linesOf(const std::vector<std::string>& entries);
};

// The value stored per site; only its presence under an address counts.
struct VXWebsiteAnalyzeItem {
    std::string url;
};

class VXWebsiteAnalyzer {
public:
    static constexpr std::array<float, 4> kTimeouts{20, 30, 40, 60};

    VXWebsiteAnalyzer() { initData(); }
    void initData();
    bool LoadUrlsFromFile(const std::string& path);
    std::optional<std::string> GetCurrentURL() const;

    void webviewNotifyShouldStartLoadWithRequest();
    void webviewNotifyDidStartLoad();
    void webviewNotifyDidFinishLoad();
    void webviewNotifyDidFailLoadWithError(std::int32_t error);
    void parseNotifyStep(std::int32_t step) { nLastParseStep = step; }
    void parseNotifyFoundVexoClassId() { ++nFoundVexoClassIdCount; }
    void userNotyfyFoundVexoLink(std::int32_t count, const std::optional<std::string>& link);
    void userNotyfyStartLoadWithRequest() { ResetValues(); }
    void userNotyfyStopLoadWithRequest() {}
    void userNotyfyTimeout() {}
    // Records the current page and moves on; false when the run is over.
    bool userRequestNext();
    // Both write the result files for the current page and answer false.
    bool SaveResultToPath(const std::optional<std::string>& folder);
    bool ReplaceRemainToPathTemp(const std::optional<std::string>& folder);
    void ResetValues();

    std::int32_t currentUrlIndex() const { return _currentUrlIndex; }
    float delayTime() const { return _delayTime; }
    float timeoutTime() const { return _timeoutTime; }
    std::int32_t nNowRound = 0;
    const std::optional<std::vector<std::string>>& urlsToAnalyze() const { return _urlsToAnalyze; }
    const std::map<std::string, VXWebsiteAnalyzeItem>& successResults() const { return _successResultsArray; }
    const std::map<std::string, VXWebsiteAnalyzeItem>& failedResults() const { return _failedResultsArray; }

    std::int32_t nShouldStartLoadWithRequestCount = 0, nWebViewDidStartLoadCount = 0,
                 nWebViewDidFinishLoadCount = 0, nDidFailLoadWithErrorCount = 0;
    std::int32_t nLastDelegateFunction = 0, nLastFailLoadErrorNo = 0, nLastParseStep = 0;
    std::int32_t nFoundVexoUrlCount = 0, nFoundVexoClassIdCount = 0;
    std::optional<std::string> strLastUrl;

private:
    void writeRemain(const std::string& folder) const;
    std::optional<std::vector<std::string>> _urlsToAnalyze;
    std::map<std::string, VXWebsiteAnalyzeItem> _successResultsArray, _failedResultsArray;
    std::int32_t _currentUrlIndex = -1;
    float _delayTime = 1;
    float _timeoutTime = kTimeouts[0];
};

}  // namespace vexo
