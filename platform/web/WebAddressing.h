#pragma once
// Address and error helpers of the web view's page engine.
#include <string>

#include "platform/web/WebView.h"

namespace platform::web_addressing {

// The address without its "#fragment".
std::string withoutFragment(const std::string& url);
// The scheme in lower case, "" when the address has none.
std::string schemeOf(const std::string& url);
// An error of the web view's own domain with the failing address in its user info.
Error webKitError(int code, const std::string& url);

}  // namespace platform::web_addressing
