#pragma once
// Loading a web view from an address typed as text.
#include <string>

namespace platform {
class WebView;
}

namespace vexo::UIWebViewAdditions {

// Text that does not begin with "http" gets "http://" in front; the request has the default time-out.
void loadWithUrlString(platform::WebView& webView, const std::string& text);
// The address loadWithUrlString requests for the text.
std::string urlStringForLoading(const std::string& text);

}  // namespace vexo::UIWebViewAdditions
