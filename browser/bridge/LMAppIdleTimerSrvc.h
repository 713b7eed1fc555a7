#pragma once
// Keeps the application's idle timer off while any requester asks for it: each request is kept by its
// requester's key; the timer comes back on when the last request is withdrawn.
#include <cstdint>
#include <memory>
#include <vector>

namespace browser {

class LMAppIdleTimerSrvc {
public:
    static std::shared_ptr<LMAppIdleTimerSrvc> sharedInstance();
    bool isDisabled() const;
    // Adds (disable) or withdraws a request of `key`: false for no key, a request already withdrawn, or
    // (never here) a key of hash 0; true otherwise.
    bool disable(bool disable, const void* key);
    const std::vector<std::uintptr_t>& reqs() const { return _reqs; }

private:
    std::vector<std::uintptr_t> _reqs;
};

}  // namespace browser
