#pragma once
// The page registry's lists of challenged and certified addresses as the address bar reads them: the two
// change notifications and the two queries. The queries answer "not challenged" and "not certified" until
// the registry installs its own.
#include <functional>

#include "platform/base/URL.h"

namespace browser {

inline constexpr const char* LMWebHostChallengedUrlChangedNotification =
    "LMWebHostChallengedUrlChangedNotification";
inline constexpr const char* LMWebHostCertifiedUrlChangedNotification =
    "LMWebHostCertifiedUrlChangedNotification";

struct LMCertificateListQueries {
    std::function<bool(const platform::URL&)> isURLMeetChallenge;
    std::function<bool(const platform::URL&)> isURLCertified;

    static LMCertificateListQueries& shared() {
        static LMCertificateListQueries queries;
        return queries;
    }
    bool meetChallenge(const platform::URL& url) const {
        return isURLMeetChallenge && isURLMeetChallenge(url);
    }
    bool certified(const platform::URL& url) const { return isURLCertified && isURLCertified(url); }
};

}  // namespace browser
