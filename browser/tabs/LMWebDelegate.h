#pragma once
// What a page reports to the page registry, and the navigation-state record pages, the tool bar and the
// root view controller pass by value.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/base/URL.h"

namespace platform {
class Image;
}

namespace browser {

class LMWeb;

// 32 bits: bit 0 can go back, bit 1 can go forward, bit 2 can refresh, bit 3 can stop.
struct _tagLMWebPageNavigationState {
    std::uint32_t canBackward : 1;
    std::uint32_t canForward : 1;
    std::uint32_t canRefresh : 1;
    std::uint32_t canStop : 1;
    std::uint32_t reserved : 28;

    static _tagLMWebPageNavigationState fromBits(std::uint32_t bits) {
        _tagLMWebPageNavigationState s{};
        std::memcpy(&s, &bits, sizeof s);
        return s;
    }
    std::uint32_t bits() const {
        std::uint32_t b = 0;
        std::memcpy(&b, this, sizeof b);
        return b;
    }
};
static_assert(sizeof(_tagLMWebPageNavigationState) == 4);

class LMWebDelegate {
public:
    virtual ~LMWebDelegate() = default;
    virtual void lmWebTitleChanged(LMWeb& web, const std::string& title) = 0;
    virtual void lmWebLoadingStateChanged(LMWeb& web, bool loading) = 0;
    virtual void lmWebUrlChanged(LMWeb& web, const std::optional<platform::URL>& url) = 0;
    virtual void lmWebFaviconChanged(LMWeb& web, const std::shared_ptr<platform::Image>& image) = 0;
    virtual void lmWebNavigationStateChanged(LMWeb& web, _tagLMWebPageNavigationState state) = 0;
    virtual void lmWebUrlSecurityCheckingStateChanged(LMWeb& web, int checkingState, int securityState) = 0;
    virtual void lmWebDoShowBadge(LMWeb& web, unsigned badge) { (void)web, (void)badge; }
    virtual void lmWebDoIncreaseBadge(LMWeb& web) { (void)web; }
};

}  // namespace browser
