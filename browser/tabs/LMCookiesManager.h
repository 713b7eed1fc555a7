#pragma once
// Saves and restores the whole shared cookie store as one keyed archive of its cookies, so normal and
// private pages can each have a jar of their own.
#include <memory>
#include <optional>

#include "platform/base/Data.h"

namespace browser {

class LMCookiesManager {
public:
    static std::shared_ptr<LMCookiesManager> sharedInstance();
    void deleteAllCookies();
    // The store's cookies archived; nullopt when archiving fails.
    std::optional<platform::Data> backupCurrentCookies() const;
    // Replaces the store with the archived cookies; false (and the store left empty) when the data does
    // not read back as a list of cookies.
    bool restoreCookies(const platform::Data& data);
};

}  // namespace browser
