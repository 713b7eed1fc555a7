#pragma once
// Finds the component's video links in a page: in its HTML and in the play-data scripts it references.
// Detection runs on the global concurrent queue and reports through the completion on a worker thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

class VXLinkDetector {
public:
    // The links found (decoded, in the order found, without duplicates) and the index of the one to play.
    using Completion = std::function<void(const std::vector<std::string>& links, std::uint32_t playIndex)>;

    // Runs each detector over the page in its own job; a job that finds links calls back once (so a page
    // with links in its text and in a play-data script may call back twice). Empty HTML or URL: an error
    // line and no callback.
    static void detectWithHTML(const std::string& html, const std::string& url, unsigned stringEncoding,
                               Completion completion);
    // Looks for a link inside the URL itself; calls back with the last one found, decoded.
    static void detectWithUrl(const std::string& url, Completion completion);

    // Every match of the vexoAndHttp pattern in the text.
    static std::vector<std::string> detectPlainText(std::string_view text, const std::string& url);
    // The links of the last referenced play-data script that loaded with content; nullopt when none did.
    static std::optional<std::vector<std::string>> detectJavaScrip(std::string_view html, const std::string& url);
    // The matched substrings of a pattern (case-insensitive); empty on a bad pattern.
    static std::vector<std::string> matchesInString(std::string_view text, const std::string& pattern);
    // The number written by the last run of digits in the text; 0 without digits.
    static std::uint32_t parsePlayIndex(std::string_view text);

    // The words of hosts whose pages play their first link when the play index does not fit.
    static const std::vector<std::string>& siteWords();
    // The detectors, by name, in the order they run.
    static const std::vector<std::string>& detectorNames();
};

}  // namespace vexo
