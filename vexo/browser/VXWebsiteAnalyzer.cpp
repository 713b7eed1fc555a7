/*
 * Sorts each tested page into result files from counters that the host's notify calls build up. A
 * run begins with LoadUrlsFromFile; the notify calls then fill the counters for the entry at
 * _currentUrlIndex, and userRequestNext writes the outcome, files the address under success or
 * failure, clears the counters and steps on. When the list is used up, the failed addresses become
 * the next list. The counters belong to one page at a time, so events must arrive before
 * userRequestNext is called for that page.
 */
#include "vexo/browser/VXWebsiteAnalyzer.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/Format.h"
#include "platform/foundation/FileManager.h"
#include "vexo/foundation/VXLog.h"

namespace vexo {

namespace {

void writeFile(const std::string& path, const std::string& text, const char* mode) {
    FILE* file = std::fopen(path.c_str(), mode);
    if (!file) return;  // a file that cannot be opened is skipped
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

// The round is padded to two digits, so round 0 with "/remain-%02d.txt" gives "remain-00.txt" in
// the folder.
std::string numbered(const std::string& folder, const char* pattern, std::int32_t round) {
    return folder + platform::stringWithFormat(pattern, round);
}

}  // namespace

std::optional<std::vector<std::string>> VXSiteTestList::entriesFromFile(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    if (text.empty()) return std::nullopt;
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
        entries.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    // The rest after the last line feed is an entry too, so "a\nb" gives "a" and "b" although only
    // one line feed was found.
    entries.push_back(text.substr(start));
    return entries;
}

std::string VXSiteTestList::addressForEntry(const std::string& entry) {
    return entry.rfind("http://", 0) == 0 ? entry : "http://" + entry;
}

std::string VXSiteTestList::linesOf(const std::vector<std::string>& entries) {
    std::string out;
    for (const auto& e : entries)
        if (!e.empty()) out += e + "\n";
    return out;
}

void VXWebsiteAnalyzer::initData() {
    _urlsToAnalyze.reset();
    _successResultsArray.clear();
    _failedResultsArray.clear();
    nNowRound = 0;
    // With -1 no entry is current: GetCurrentURL answers nothing until a list has been loaded.
    _currentUrlIndex = -1;
    _delayTime = 1;
    _timeoutTime = kTimeouts[0];
    ResetValues();
}

bool VXWebsiteAnalyzer::LoadUrlsFromFile(const std::string& path) {
    // The old run is cleared before the file is read, so a failed load leaves no list rather than
    // the previous one.
    initData();
    auto entries = VXSiteTestList::entriesFromFile(path);
    if (!entries || entries->empty()) return false;
    _urlsToAnalyze = std::move(entries);
    _currentUrlIndex = 0;
    return true;
}

std::optional<std::string> VXWebsiteAnalyzer::GetCurrentURL() const {
    if (!_urlsToAnalyze || _currentUrlIndex < 0 ||
        _currentUrlIndex >= static_cast<std::int32_t>(_urlsToAnalyze->size()))
        return std::nullopt;
    return (*_urlsToAnalyze)[static_cast<std::size_t>(_currentUrlIndex)];
}

void VXWebsiteAnalyzer::webviewNotifyShouldStartLoadWithRequest() {
    ++nShouldStartLoadWithRequestCount;
    // The notify methods store 1 to 4 here as the last event seen; SaveResultToPath tests for 2
    // (load started) and 4 (load failed) when it picks the failure class.
    nLastDelegateFunction = 1;
}
void VXWebsiteAnalyzer::webviewNotifyDidStartLoad() {
    ++nWebViewDidStartLoadCount;
    nLastDelegateFunction = 2;
}
void VXWebsiteAnalyzer::webviewNotifyDidFinishLoad() {
    ++nWebViewDidFinishLoadCount;
    nLastDelegateFunction = 3;
}
void VXWebsiteAnalyzer::webviewNotifyDidFailLoadWithError(std::int32_t error) {
    ++nDidFailLoadWithErrorCount;
    nLastDelegateFunction = 4;
    nLastFailLoadErrorNo = error;
}

void VXWebsiteAnalyzer::userNotyfyFoundVexoLink(std::int32_t count, const std::optional<std::string>& link) {
    if (!link) return;
    // strLastUrl outlives ResetValues, so the comparison also covers the link accepted on an
    // earlier page. A repeated link is only logged and leaves nFoundVexoUrlCount alone; the page
    // then counts as failed unless a different link is reported.
    if (link == strLastUrl) {
        const std::string line(56, '=');
        VXLOG(8, "%@\n", line);
        VXLOG(8, "FOUND BUT SAME!! %@ \n", *link);
        VXLOG(8, "%@\n", line);
        return;
    }
    strLastUrl = link;
    nFoundVexoUrlCount = count;
}

void VXWebsiteAnalyzer::ResetValues() {
    nWebViewDidStartLoadCount = nShouldStartLoadWithRequestCount = nWebViewDidFinishLoadCount = 0;
    nDidFailLoadWithErrorCount = nLastDelegateFunction = nLastFailLoadErrorNo = nLastParseStep = 0;
    nFoundVexoUrlCount = nFoundVexoClassIdCount = 0;
}

void VXWebsiteAnalyzer::writeRemain(const std::string& folder) const {
    std::string text;
    // The list starts at the current entry, which is therefore still included: at index 2 of 5
    // entries, entries 2, 3 and 4 are written. Mode "w" replaces the file each time, while the
    // outcome files are appended to.
    if (_urlsToAnalyze && _currentUrlIndex >= 0)
        for (std::size_t i = static_cast<std::size_t>(_currentUrlIndex); i < _urlsToAnalyze->size(); ++i)
            text += platform::stringWithFormat("%@\n", (*_urlsToAnalyze)[i]);
    writeFile(numbered(folder, "/remain-%02d.txt", nNowRound), text, "w");
}

bool VXWebsiteAnalyzer::SaveResultToPath(const std::optional<std::string>& folder) {
    if (!folder) return false;
    const std::string address = GetCurrentURL().value_or("");
    if (nFoundVexoUrlCount > 0) {
        writeFile(numbered(*folder, "/success-%02d.txt", nNowRound), address + "\n", "a+");
    } else {
        writeFile(numbered(*folder, "/failure-%02d.txt", nNowRound), address + "\n", "a+");
        // The first matching test wins, so a found class id outranks the load errors. The error
        // number counts only if the failure was the last event. Example: 3 starts, 2 finishes and
        // a start as the last event give "slowfailure"; with 3 finishes the page stays in
        // "elsefailure".
        const char* detail = "/elsefailure-%02d.txt";
        if (nFoundVexoClassIdCount > 0)
            detail = "/havevexoclassidbutfailure-%02d.txt";
        else if (nLastDelegateFunction == 4 && nLastFailLoadErrorNo == -999)
            detail = "/operationfailure-%02d.txt";
        else if (nLastDelegateFunction == 4 && nLastFailLoadErrorNo == -1003)
            detail = "/domainfailure-%02d.txt";
        else if (nLastDelegateFunction == 4 && nLastFailLoadErrorNo == -1004)
            detail = "/connectfailure-%02d.txt";
        else if (nLastDelegateFunction == 2 && nWebViewDidFinishLoadCount < nWebViewDidStartLoadCount)
            detail = "/slowfailure-%02d.txt";
        writeFile(numbered(*folder, detail, nNowRound),
                  platform::stringWithFormat("%@ [%d|%d|%d] [%d|%d] [step:%d]\n", address,
                                             nWebViewDidStartLoadCount, nWebViewDidFinishLoadCount,
                                             nDidFailLoadWithErrorCount, nLastDelegateFunction,
                                             nLastFailLoadErrorNo, nLastParseStep),
                  "a+");
    }
    writeRemain(*folder);
    return false;
}

bool VXWebsiteAnalyzer::ReplaceRemainToPathTemp(const std::optional<std::string>& folder) {
    if (folder) writeRemain(*folder);
    return false;
}

bool VXWebsiteAnalyzer::userRequestNext() {
    // Saving has to come before ResetValues and the index step, because it reads the counters and
    // the address of the page just tested.
    SaveResultToPath(platform::FileManager::documentsDirectory());
    const std::string address = GetCurrentURL().value_or("");
    (nFoundVexoUrlCount > 0 ? _successResultsArray : _failedResultsArray)[address] = VXWebsiteAnalyzeItem{};
    ResetValues();
    ++_currentUrlIndex;
    if (_urlsToAnalyze && _currentUrlIndex < static_cast<std::int32_t>(_urlsToAnalyze->size())) return true;
    ++nNowRound;
    _currentUrlIndex = 0;
    // The round is tested before it indexes kTimeouts. Rounds 0 to 3 use 20, 30, 40 and 60; after
    // the fourth, nNowRound is 4 and the run ends. The index is already back at 0 by then, so
    // GetCurrentURL can still answer with an address: the end shows only in the return value.
    if (nNowRound >= static_cast<std::int32_t>(kTimeouts.size()) || _failedResultsArray.empty()) return false;
    std::vector<std::string> failed;
    // The map holds each address once and in sorted order, so a retry round drops duplicates and
    // does not follow the order of the file.
    for (const auto& [url, item] : _failedResultsArray) failed.push_back(url);
    _urlsToAnalyze = failed;
    _successResultsArray.clear();
    _failedResultsArray.clear();
    _timeoutTime = kTimeouts[static_cast<std::size_t>(nNowRound)];
    return true;
}

}  // namespace vexo
