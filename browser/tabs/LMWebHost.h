#pragma once
// The page registry. Stand-in until the page registry is built: the most-visited preset, the import of
// older history (nothing to import on this platform), and addresses handed over by other applications,
// kept as the pending outside address.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace browser {

class LMWebHost {
public:
    static std::shared_ptr<LMWebHost> sharedInstance();

    // The most-visited list file in the hidden cache folder.
    static std::string mostVisitListPath();
    // Writes the packaged most-visited preset as the list file when the file does not exist.
    void presetDefaultMostUsed();
    // Carries history and most-visited data of the older application over.
    void upgradeData();
    int upgradeDataCount() const { return _upgradeDataCount; }
    // An address opened by another application behind the "kesu" scheme: true when taken.
    bool handleOutterUrl(const std::string& url);
    const std::optional<std::string>& pendingOutterUrl() const { return _pendingOutterUrl; }

private:
    std::atomic<int> _upgradeDataCount{0};
    std::optional<std::string> _pendingOutterUrl;
};

}  // namespace browser
