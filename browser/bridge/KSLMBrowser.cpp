/*
 * Carries out a page's requests to the browser. Badge and keep-alive requests go to a weakly held
 * delegate and are dropped when it is gone; sounds and the idle timer go to shared services.
 * Numeric parameters must arrive as decimal strings, and a call whose number is missing or
 * malformed has no effect.
 */
#include "browser/bridge/KSLMBrowser.h"

#include "browser/bridge/KSAudioSrvc.h"
#include "browser/bridge/LMAppIdleTimerSrvc.h"

namespace browser {

std::optional<platform::Value> KSLMBrowser::callMethodIfExist(const std::string& name, const platform::Value& params) {
    static const BridgeMethodTable<KSLMBrowser> table{
        {"showbadge", &KSLMBrowser::showbadge},   {"incrbadge", &KSLMBrowser::incrbadge},
        {"playalert", &KSLMBrowser::playalert},   {"keepalive", &KSLMBrowser::keepalive},
        {"disableidle", &KSLMBrowser::disableidle},
    };
    return callExported(*this, table, name, params);
}

void KSLMBrowser::didFinalize() {
    // The service knows this object by its address only, so the request has to be withdrawn before
    // the object dies, or the timer would stay off. Without a request this changes nothing.
    LMAppIdleTimerSrvc::sharedInstance()->disable(false, this);
    Bridge4iOS::didFinalize();
}

std::optional<platform::Value> KSLMBrowser::showbadge(const platform::Value& params) {
    std::optional<long long> count = decimalParameter(params, "count");
    // Keeps the cast below from wrapping: "4294967295" passes, "4294967296" and "-1" are ignored.
    if (!count || *count < 0 || *count > 0xFFFFFFFFLL) return std::nullopt;
    if (auto d = delegate()) d->ksLMBrowserDoShowBadge(*this, static_cast<unsigned>(*count));
    return std::nullopt;
}

std::optional<platform::Value> KSLMBrowser::incrbadge(const platform::Value&) {
    if (auto d = delegate()) d->ksLMBrowserDoIncreaseBadge(*this);
    return std::nullopt;
}

std::optional<platform::Value> KSLMBrowser::playalert(const platform::Value& params) {
    std::optional<long long> sound = decimalParameter(params, "soundid");
    if (!sound || *sound < 0 || *sound > 0xFFFFFFFFLL) return std::nullopt;
    KSAudioSrvc::sharedInstance()->playSysSound(static_cast<unsigned>(*sound));
    return std::nullopt;
}

std::optional<platform::Value> KSLMBrowser::keepalive(const platform::Value& params) {
    std::optional<long long> keep = decimalParameter(params, "keep");
    if (!keep) return std::nullopt;
    if (auto d = delegate()) d->ksLMBrowserDoKeepalive(*this, *keep != 0);
    return std::nullopt;
}

std::optional<platform::Value> KSLMBrowser::disableidle(const platform::Value& params) {
    std::optional<long long> disable = decimalParameter(params, "disable");
    if (!disable) return std::nullopt;
    auto service = LMAppIdleTimerSrvc::sharedInstance();
    // Read before the change, so the page learns the previous state, which another requester may
    // have caused.
    bool wasOff = service->isDisabled();
    service->disable(*disable != 0, this);
    return platform::Value(wasOff);
}

}  // namespace browser
