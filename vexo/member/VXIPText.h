/*
 * Groups the texts as static functions of a struct without data, so callers need no object and
 * name a text as VXIPText::ok(). The strings are returned by value, and a caller may change its
 * copy without affecting later calls.
 */
#pragma once
// The account screens' fixed texts (not localized).
#include <string>

namespace vexo {

struct VXIPText {
    static std::string account();
    static std::string password();
    static std::string accountLogin();
    static std::string login();
    static std::string register_();  // "register" is a C++ keyword
    static std::string rememberPassword();
    static std::string autoLogin();
    static std::string logout();
    static std::string ok();
    // The alertTiltle functions give short alert headings, while the alert functions without that
    // part give the longer message below them.
    static std::string alertTiltleLoginFailed();
    static std::string alertTiltleNoNetwork();
    static std::string alertTiltleLoginTimeOut();
    static std::string alertLoginFailed();
    static std::string alertNetworkFailed();
    static std::string alertLoginTimeOut();
    static std::string accountLess_3();
    // Two upper limits have a text, 20 and 50; the caller must pick the one matching the limit it
    // checked.
    static std::string accountMore_20();
    static std::string accountMore_50();
    static std::string accountIllegalChar();
    static std::string passwordLess_6();
    static std::string passwordInvalidate();
    static std::string Loginning();
    static std::string goOnLogin();
    static std::string cancelLogin();
    static std::string loginSuccess();
    // Shown by VXIPUser when the network is lost while a member is signed in.
    static std::string netDisconnectLogout();
    static std::string alertTiltleDeleteFailed();
    static std::string messageRefreshFailed();
    static std::string alreadyLogout();
    static std::string playFailed();
    static std::string upLayer();
    static std::string cloudStorage();
    static std::string userInformation();
    static std::string growUp();
    static std::string addCloudStorageSuccess();
    static std::string addStorageUnit();
    static std::string notEnoughSpace();
};

}  // namespace vexo
