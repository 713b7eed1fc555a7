/*
 * Checks the addresses a page loads and lays a risk page over it when the verdict is dangerous.
 * checkUrlSecurity starts a check, whose result comes back through settle; that drops stale
 * results, records the rest in the page's state and notifies the page's delegate. A page that was
 * hidden when its verdict came is tested again by onShow. The risk page's buttons call back here
 * to close the tab or to list the addresses as passed and load again, and that list is shared by
 * all pages.
 */
#include "browser/safety/LMWebSafety.h"

#include <algorithm>
#include <map>
#include <set>

#include "browser/tabs/LMTabHost.h"
#include "browser/tabs/LMTabItem.h"
#include "browser/tabs/LMUIWebView.h"
#include "browser/tabs/LMViewHost.h"
#include "browser/tabs/LMWeb.h"
#include "browser/tabs/LMWebHelper.h"
#include "browser/tabs/LMWebView.h"
#include "platform/base/AsciiText.h"
#include "platform/foundation/Singletons.h"

namespace browser {
namespace {

// Every page's safety by page, and the addresses let through despite the risk page, for the whole run.
struct SafetyRegistry {
    std::map<const LMWeb*, std::shared_ptr<LMWebSafety>> pages;
    // Shared between pages: continuing past the risk page in one tab lets the same address through
    // in the others.
    std::set<std::string> passed;
};

std::shared_ptr<SafetyRegistry> registry() { return platform::Singletons::get<SafetyRegistry>(); }

// Keeps a missing address distinct from an empty string, since isInWhiteUrlList treats the two
// differently.
std::optional<std::string> absolute(const std::optional<platform::URL>& url) {
    if (!url) return std::nullopt;
    return url->absoluteString();
}

}  // namespace

// The negative unchecked, failed and no-verdict values are not risks, so a check that fails does
// not raise the risk page.
bool isRiskSafeState(int safeState) { return safeState == 50 || safeState == 60 || safeState == 70; }

std::shared_ptr<LMWebSafety> LMWebSafety::forPage(LMWeb& web) {
    auto& pages = registry()->pages;
    auto& safety = pages[&web];
    if (!safety) {
        safety = std::make_shared<LMWebSafety>();
        safety->_web = web.weakSelf();
    }
    return safety;
}

void LMWebSafety::pageDestroyed(const LMWeb* web) {
    auto& pages = registry()->pages;
    auto it = pages.find(web);
    if (it == pages.end()) return;
    // Held locally and taken off the map first, so the object outlives its own cleanup and the
    // registry no longer offers it meanwhile.
    std::shared_ptr<LMWebSafety> safety = std::move(it->second);
    pages.erase(it);
    safety->releaseAllCheckRequests();
}

void LMWebSafety::checkUrlSecurity(const platform::URL& url) {
    auto web = _web.lock();
    if (!web) return;
    // Checking state 1 means running and 2, set in settle, means finished. The old verdict is
    // reset here so that it is not taken for the new address's.
    web->mutableState().urlSecurityState = {1, kUrlSafeStateUnchecked};
    if (auto d = web->delegate()) d->lmWebUrlSecurityCheckingStateChanged(*web, 1, kUrlSafeStateUnchecked);
    auto check = LMCheckURLSafeState::create(weak_from_this(), url.absoluteString());
    if (_urlCheckRequests.empty()) _urlCheckRequests.reserve(16);
    // Listed before it starts, so a result delivered from within doURLCheck finds the check in the
    // list and can remove it.
    _urlCheckRequests.push_back(check);
    check->doURLCheck();
}

bool LMWebSafety::isStale(const LMCheckURLSafeState& check) const {
    auto web = _web.lock();
    if (!web) return true;
    const std::string& checked = check.originUrlStr();
    std::optional<std::string> target = absolute(web->interestedUrl().targetUrl);
    // Only the page's side is lowered here, so a match needs originUrlStr to be in lower case
    // already. Matching either the target or the current location is enough, and a page that is
    // gone makes any result stale.
    bool matchesTarget = target && platform::asciiLower(*target) == checked;
    bool matchesLocation = platform::asciiLower(web->location().href) == checked;
    return !matchesTarget && !matchesLocation;
}

void LMWebSafety::settle(LMCheckURLSafeState& check, int safeState) {
    // Keeps this object alive if the page is destroyed while its delegate is being notified.
    auto self = shared_from_this();
    std::string url = check.originUrlStr();
    // A result for an address the page has left is dropped, failures included: a late failure of an
    // earlier check must not replace the verdict of the current one.
    if (isStale(check)) {
        cleanCheckSafeState(&check);
        return;
    }
    if (auto web = _web.lock()) web->mutableState().urlSecurityState = {2, safeState};
    notifyUrlSecurityCheckingState(url);
    cleanCheckSafeState(&check);
}

void LMWebSafety::checkURLSafeStateSucceed(LMCheckURLSafeState& check, int stateCode) { settle(check, stateCode); }

void LMWebSafety::checkURLSafeStateFailed(LMCheckURLSafeState& check, int) { settle(check, kUrlSafeStateFailed); }

void LMWebSafety::cleanCheckSafeState(LMCheckURLSafeState* check) {
    if (!check) return;
    // The delegate is cleared before the erase, which may release the last reference to the check.
    // The check is not cancelled here, unlike in releaseAllCheckRequests.
    check->setDelegate({});
    std::erase_if(_urlCheckRequests, [check](const auto& c) { return c.get() == check; });
}

void LMWebSafety::notifyUrlSecurityCheckingState(const std::string& url) {
    auto web = _web.lock();
    if (!web) return;
    const _tagUrlSecurityState& state = web->state().urlSecurityState;
    // A hidden page gets no risk page now; the recorded state lets onShow raise it later. The
    // delegate is told of the state in either case, even for a passed address.
    if (web->isVisible() && isRiskSafeState(state.safeState) && !isInWhiteUrlList(url)) onRisk();
    if (auto d = web->delegate()) d->lmWebUrlSecurityCheckingStateChanged(*web, state.checkingState, state.safeState);
}

bool LMWebSafety::onShow() {
    auto web = _web.lock();
    if (!web || !isRiskSafeState(web->state().urlSecurityState.safeState)) return false;
    std::optional<std::string> target = absolute(web->interestedUrl().targetUrl);
    std::optional<std::string> manual = absolute(web->interestedUrl().manuallyLoadUrl);
    // An address the page does not have lets nothing through: a page reached through its history has a
    // target but no typed address, and its risk page still comes back until the user continues past it.
    bool passed = (target && isInWhiteUrlList(target)) || (manual && isInWhiteUrlList(manual)) || (!target && !manual);
    if (passed) return false;
    onRisk();
    return true;
}

void LMWebSafety::releaseAllCheckRequests() {
    // The list is moved out so that anything cancelURLCheck sets off cannot change the vector
    // being walked. Delegates are cleared before cancelling, so a cancellation is not reported
    // back as a failed check.
    std::vector<std::shared_ptr<LMCheckURLSafeState>> checks = std::move(_urlCheckRequests);
    _urlCheckRequests.clear();
    for (const auto& check : checks) {
        check->setDelegate({});
        check->cancelURLCheck();
    }
}

void LMWebSafety::onRisk() {
    auto web = _web.lock();
    if (!web) return;
    // Loading stops even when no risk view can be shown.
    web->stopWebViewLoading();
    auto view = LMViewHost::sharedInstance()->riskWarningView(web->interestedUrl().targetUrl);
    if (!view || !web->webView()) return;
    view->setAutoresizingMask(platform::FlexibleWidth | platform::FlexibleHeight);
    // The view's buttons reach closeCurrentWebView and continueToLoadWebView through this
    // delegate; a view of another type is shown without one.
    if (auto warning = std::dynamic_pointer_cast<WarningView>(view)) warning->setDelegate(weak_from_this());
    web->webView()->setAccessoryView(view);
}

void LMWebSafety::closeCurrentWebView() {
    auto web = _web.lock();
    if (!web) return;
    auto tabs = LMTabHost::sharedInstance();
    if (auto item = tabs->itemWithID(web->ID())) tabs->closeTab(item, false);
}

void LMWebSafety::continueToLoadWebView() {
    auto web = _web.lock();
    if (!web) return;
    if (auto ui = web->uiWebView()) ui->clearPageContent();
    if (web->webView()) web->webView()->setAccessoryView(nullptr);
    // Both addresses are listed before the load starts, because the verdict for the new load would
    // otherwise bring the risk page straight back.
    markWhite(absolute(web->interestedUrl().targetUrl));
    markWhite(absolute(web->interestedUrl().manuallyLoadUrl));
    if (auto target = web->interestedUrl().targetUrl) web->loadUrl(platform::URL(*target));
}

void LMWebSafety::markWhite(const std::optional<std::string>& url) {
    if (url) registry()->passed.insert(*url);
}

bool LMWebSafety::isInWhiteUrlList(const std::optional<std::string>& url) {
    if (!url) return true;
    // Walks the whole set because sameness is decided by isUrlSameAsUrl, not by equal strings, so
    // a set lookup would not do.
    for (const std::string& listed : registry()->passed)
        if (LMWebHelper::isUrlSameAsUrl(listed, *url)) return true;
    return false;
}

}  // namespace browser
