/*
 * Turns text into an address with a scheme, then into a request that the web view loads.
 */
#include "vexo/uikit/UIWebViewAdditions.h"

#include "platform/base/Format.h"
#include "platform/foundation/URLRequest.h"
#include "platform/web/WebView.h"
#include "vexo/foundation/VXLog.h"

namespace vexo::UIWebViewAdditions {

std::string urlStringForLoading(const std::string& text) {
    // Searching backwards from position 0 tests only the start, so "https" passes unchanged too,
    // while an "http" further on does not count.
    if (text.rfind("http", 0) == 0) return text;
    return platform::stringWithFormat("http://%@", text);
}

void loadWithUrlString(platform::WebView& webView, const std::string& text) {
    const platform::URLRequest request(urlStringForLoading(text));
    VXLOG(8, "url timeout:%f\n", request.timeoutInterval());
    webView.loadRequest(request);
}

}  // namespace vexo::UIWebViewAdditions
