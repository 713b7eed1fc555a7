/*
 * Finds video links in a page and hands them to a completion callback with the index of the one to
 * play. detectWithHTML queues an operation for each detector: one scans the page text itself, the
 * other downloads scripts the page refers to and scans those. Each operation decodes, filters and
 * deduplicates its own candidates before choosing an index; the operations share only the page
 * text and a stop flag. detectWithUrl is the short path that scans nothing but the URL.
 * Completions run inside the queued operation, not in the call that started the detection.
 */
#include "vexo/netmodule/VXLinkDetector.h"

#include <atomic>
#include <memory>
#include <set>

#include "platform/base/PercentEscape.h"
#include "platform/base/Regex.h"
#include "platform/base/URL.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/URLConnection.h"
#include "platform/foundation/URLRequest.h"
#include "vexo/foundation/VXLog.h"
#include "vexo/netmodule/VXLinkDecode.h"
#include "vexo/netmodule/VXLinkFormat.h"
#include "vexo/netmodule/VexoLinkPattern.h"
#include "vexo/netmodule/VexoLinkScanner.h"

namespace vexo {

namespace {

constexpr std::uint32_t kLogArea = 0x00100000;

using Detector = std::optional<std::vector<std::string>> (*)(std::string_view, const std::string&);

// Wraps the plain vector in an optional, so that both detectors fit the one Detector signature.
std::optional<std::vector<std::string>> plainTextDetector(std::string_view text, const std::string& url) {
    return VXLinkDetector::detectPlainText(text, url);
}

std::optional<std::vector<std::string>> javaScriptDetector(std::string_view html, const std::string& url) {
    return VXLinkDetector::detectJavaScrip(html, url);
}

// The class methods a detector name answers to.
Detector detectorNamed(const std::string& name) {
    // A name that matches neither string gives null, and detectWithHTML then skips it.
    if (name == "detectJavaScrip:url:") return javaScriptDetector;
    if (name == "detectPlainText:url:") return plainTextDetector;
    return nullptr;
}

// Folds only A to Z; other bytes must be equal. An empty word is found in any text, a word longer
// than the text in none.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (word.empty() || word.size() > text.size()) return word.empty();
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lower(text[i + k]) == lower(word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// An unparsable URL gives an empty host, which contains none of the site words.
std::string hostOf(const std::string& url) {
    const std::optional<platform::URL> parsed = platform::URL::URLWithString(url);
    return parsed ? parsed->host() : std::string();
}

// The body of one queued operation; it calls completion at most once. A single link is reported
// with index 0. With several, the number parsed from the page URL chooses: for three links, a URL
// ending in "/2.html" gives index 2, while "/7.html" is out of range and leaves the decision to
// the host. If the host matches no site word either, completion is not called.
void runDetection(const std::string& url, Detector detector, const std::shared_ptr<const std::string>& html,
                  const std::shared_ptr<std::atomic<bool>>& stop, const VXLinkDetector::Completion& completion) {
    const std::string pageURL = url;
    std::vector<std::string> links;
    links.reserve(50);
    std::set<std::string> seen;
    const std::vector<std::string> candidates = detector(*html, pageURL).value_or(std::vector<std::string>());
    for (const std::string& candidate : candidates) {
        VXLOG(kLogArea, "url:%@", StringURLDecode::urlDecode(candidate).value_or(std::string()));
        if (candidate.empty()) continue;
        std::string decoded = StringVexoLinkDecode::urlDecodeWithEncoding(candidate);
        // Duplicates are compared after decoding, so two spellings of one link count once. The
        // separate set leaves the links in the order they were found, which the play index relies
        // on.
        if (seen.count(decoded) == 0 && StringNet::isVexoLink(decoded)) {
            seen.insert(decoded);
            links.push_back(std::move(decoded));
        }
    }
    if (links.empty()) return;
    // Set as soon as links exist, even if no index can be chosen below and completion is never
    // called.
    stop->store(true);
    if (!completion) return;
    if (links.size() == 1) {
        completion(links, 0);
        return;
    }
    const std::uint32_t index = VXLinkDetector::parsePlayIndex(pageURL);
    if (index < links.size()) {
        completion(links, index);
        return;
    }
    const std::string host = hostOf(pageURL);
    // The last resort for an index out of range: a host such as "TV.Sohu.com" contains "sohu" in
    // any case, so its first link is taken.
    for (const std::string& word : VXLinkDetector::siteWords()) {
        if (containsIgnoringCase(host, word)) {
            completion(links, 0);
            return;
        }
    }
}

}  // namespace

const std::vector<std::string>& VXLinkDetector::siteWords() {
    static const std::vector<std::string> words = {"sohu"};
    return words;
}

const std::vector<std::string>& VXLinkDetector::detectorNames() {
    // The order here is the order in which detectWithHTML queues the detectors. A new name also
    // needs its branch in detectorNamed, or it is silently skipped.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const char* base : {"detectJavaScrip", "detectPlainText"}) list.push_back(std::string(base) + ":url:");
        return list;
    }();
    return names;
}

void VXLinkDetector::detectWithHTML(const std::string& html, const std::string& url, unsigned /*stringEncoding*/,
                                    Completion completion) {
    if (html.empty() || url.empty()) {
        VXLOG_ERROR(0, "html:%@, url:%@", html, url);
        return;
    }
    // The operations may run after the caller's strings are gone, so they share ownership of one
    // copy of the page instead of holding references or a copy each.
    const auto sharedHTML = std::make_shared<const std::string>(html);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<platform::OperationQueue> queue = platform::OperationQueue::globalQueue();
    for (const std::string& name : detectorNames()) {
        const Detector detector = detectorNamed(name);
        if (!detector) continue;
        queue->addOperationWithBlock([url, detector, sharedHTML, stop, completion] {
            runDetection(url, detector, sharedHTML, stop, completion);
        });
        // This only keeps further detectors from being queued. One that is already queued runs to
        // its end, so completion must cope with more than one call for the same page.
        if (stop->load()) break;
    }
}

void VXLinkDetector::detectWithUrl(const std::string& url, Completion completion) {
    platform::OperationQueue::globalQueue()->addOperationWithBlock([url, completion] {
        // Of several matches the last one is used. The decoded text is checked only for being
        // non-empty, not with isVexoLink as in runDetection.
        const std::vector<std::string> found = detectPlainText(url, url);
        if (found.empty()) return;
        const std::string decoded = StringVexoLinkDecode::urlDecodeWithEncoding(found.back());
        if (completion && !decoded.empty()) completion({decoded}, 0);
    });
}

std::vector<std::string> VXLinkDetector::detectPlainText(std::string_view text, const std::string& /*url*/) {
    // The same matches as matchesInString(text, VexoLinkPattern::vexoAndHttp()), in linear time.
    std::vector<std::string> found;
    for (std::string& match : VexoLinkScanner::matches(text)) {
        VXLOG(kLogArea, "url:%@\n", match);
        if (!match.empty()) found.push_back(std::move(match));
    }
    return found;
}

// Requests the scripts one after another and blocks until each answer is in, so it belongs on a
// worker and not on a thread that must stay responsive. The result is nullopt when the page names
// no scripts or none of them gives usable text.
std::optional<std::vector<std::string>> VXLinkDetector::detectJavaScrip(std::string_view html,
                                                                        const std::string& url) {
    std::optional<std::vector<std::string>> result;
    const std::vector<std::string> scripts = matchesInString(html, VexoLinkPattern::javascrip());
    if (scripts.empty()) return result;
    const std::optional<platform::URL> page = platform::URL::URLWithString(url);
    const std::string host = page ? page->host() : std::string();
    const std::optional<int> port = page ? page->port() : std::nullopt;
    for (const std::string& script : scripts) {
        // The match is joined directly to the host, or to the port if the page URL has one: with
        // port 8080, "/a.js" follows ":8080".
        const std::string strUrl = port ? platform::stringWithFormat("http://%@:%d%@", host, *port, script)
                                        : platform::stringWithFormat("http://%@%@", host, script);
        VXLOG(kLogArea, "strUrl:%@", strUrl);
        const std::string tmpUrl = platform::addPercentEscapes(strUrl);
        VXLOG(kLogArea, "tmpUrl:%@", tmpUrl);
        platform::Error error;
        const std::optional<platform::Data> body =
            platform::URLConnection::sendSynchronousRequest(platform::URLRequest(tmpUrl), nullptr, &error);
        if (!body) {
            VXLOG_ERROR(0, "tmpUrl:%@, error:%@", tmpUrl, error.localizedDescription());
            continue;
        }
        const std::string text = body->toString();
        bool ascii = true;
        for (const char c : text) {
            // Where char is signed, bytes from 0x80 up are negative and would never pass this
            // comparison without the cast. One such byte rules out the whole script.
            if (static_cast<unsigned char>(c) >= 0x80) {
                ascii = false;
                break;
            }
        }
        if (!ascii) {
            VXLOG_ERROR(0, "tmpUrl:%@, error:%@", tmpUrl, "the script is no ASCII text");
            continue;
        }
        if (!text.empty()) result = detectPlainText(text, url);
    }
    return result;
}

// A pattern that does not compile gives an empty list, just like a text without matches; only the
// error log tells them apart.
std::vector<std::string> VXLinkDetector::matchesInString(std::string_view text, const std::string& pattern) {
    std::vector<std::string> found;
    found.reserve(100);
    if (text.empty()) return found;
    VXLOG(kLogArea, "string:%@, pattern:%@\n", text, pattern);
    std::string error;
    const std::optional<platform::Regex> regex = platform::Regex::compile(pattern, platform::Regex::CaseInsensitive, &error);
    if (!regex) {
        VXLOG_ERROR(0, "error:%@", error);
        return found;
    }
    for (const platform::Regex::Match& match : regex->allMatches(text)) {
        VXLOG(kLogArea, "url:%@\n", match.group());
        if (!match.group().empty()) found.push_back(match.group());
    }
    return found;
}

// Reads the last run of digits, from right to left. For "/12.html" it skips ".html", then adds 2 *
// 1 and 1 * 10 to get 12; for "v12.mp4" the last run is the 4. Without digits the result is 0,
// which selects the first link. Very long runs wrap modulo 2^32 instead of failing, and the caller
// checks the value against the number of links.
std::uint32_t VXLinkDetector::parsePlayIndex(std::string_view text) {
    std::size_t i = text.size();
    while (i > 0 && !(text[i - 1] >= '0' && text[i - 1] <= '9')) --i;
    std::uint32_t value = 0;
    std::uint32_t scale = 1;
    while (i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9') {
        value += static_cast<std::uint32_t>(text[i - 1] - '0') * scale;
        scale *= 10;
        --i;
    }
    return value;
}

}  // namespace vexo
