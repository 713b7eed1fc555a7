#pragma once
// The host's entry for finding the component's links in a page: forwards to the component's link detector
// with the arguments unchanged. The completion runs on a background thread.
#include <string>

#include "vexo/netmodule/VXLinkDetector.h"

namespace vexo {

class VexoLinkDetector {
public:
    static void detectWithHTML(const std::string& html, const std::string& url, unsigned stringEncoding,
                               VXLinkDetector::Completion completion) {
        VXLinkDetector::detectWithHTML(html, url, stringEncoding, std::move(completion));
    }
    static void detectWithUrl(const std::string& url, VXLinkDetector::Completion completion) {
        VXLinkDetector::detectWithUrl(url, std::move(completion));
    }
};

}  // namespace vexo
