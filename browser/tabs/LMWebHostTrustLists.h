#pragma once
// The names of the notifications the page registry posts when its process-wide lists of https addresses
// change: the challenged list (addresses whose server certificate was not trusted) and the certified list
// (addresses the user or the HTTPS white list accepted). Both are posted through the default notification
// centre with the page registry as object and no user info; observers read the lists back with
// LMWebHost::isURLMeetChallenge and LMWebHost::isURLCertified.
namespace browser {

inline constexpr const char* LMWebHostChallengedUrlChangedNotification = "LMWebHostChallengedUrlChangedNotification";
inline constexpr const char* LMWebHostCertifiedUrlChangedNotification = "LMWebHostCertifiedUrlChangedNotification";

}  // namespace browser
