#pragma once
// The safety of one page: the URL checks it starts for the addresses it loads, the stale-result test,
// the state it reports to the page registry, and the risk page laid over a dangerous site that the user
// may leave (close the tab) or pass (continue). Also the process-wide list of addresses the user chose
// to visit despite the risk page.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/safety/LMCheckURLSafeState.h"
#include "browser/safety/WarningView.h"
#include "platform/base/URL.h"

namespace browser {

class LMWeb;
struct _tagUrlSecurityState;

// Safe states a page and the address bar share.
inline constexpr int kUrlSafeStateUnchecked = static_cast<int>(0x80000000u);
inline constexpr int kUrlSafeStateFailed = kUrlSafeStateUnchecked + 1;
inline constexpr int kUrlSafeStateNoVerdict = kUrlSafeStateUnchecked + 2;
bool isRiskSafeState(int safeState);

class LMWebSafety : public LMCheckURLSafeStateDelegate,
                    public WarningViewDelegate,
                    public std::enable_shared_from_this<LMWebSafety> {
public:
    // The page's safety, made on first use and kept until the page is destroyed.
    static std::shared_ptr<LMWebSafety> forPage(LMWeb& web);
    // Cancels the page's running checks and forgets it; the page calls it when it is destroyed.
    static void pageDestroyed(const LMWeb* web);

    // Starts a check of the address; earlier checks keep running.
    void checkUrlSecurity(const platform::URL& url);
    void checkURLSafeStateSucceed(LMCheckURLSafeState& check, int stateCode) override;
    void checkURLSafeStateFailed(LMCheckURLSafeState& check, int failedCode) override;
    void cleanCheckSafeState(LMCheckURLSafeState* check);
    // Shows the risk page for a visible page with a risk state, then reports the page's state.
    void notifyUrlSecurityCheckingState(const std::string& url);
    // The risk test when the page is shown again: either of its addresses on the list lets it through.
    // True when it showed the risk page.
    bool onShow();
    void releaseAllCheckRequests();
    void onRisk();
    void closeCurrentWebView() override;
    void continueToLoadWebView() override;

    static void markWhite(const std::optional<std::string>& url);
    // Yes for no address, and for an address the same as a listed one.
    static bool isInWhiteUrlList(const std::optional<std::string>& url);

    const std::vector<std::shared_ptr<LMCheckURLSafeState>>& urlCheckRequests() const { return _urlCheckRequests; }

private:
    bool isStale(const LMCheckURLSafeState& check) const;
    void settle(LMCheckURLSafeState& check, int safeState);

    std::weak_ptr<LMWeb> _web;
    std::vector<std::shared_ptr<LMCheckURLSafeState>> _urlCheckRequests;
};

}  // namespace browser
