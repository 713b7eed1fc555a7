#pragma once
// The document location a page last read out of its document: nine texts, empty until read.
#include <string>

namespace browser {

class LMWebLocation {
public:
    std::string origin, href, host, hostname, pathname, port, protocol, search, domain;

    void cleanAllProperties() { *this = LMWebLocation(); }
    // `href` up to its first "#", followed by `suffix` when it is not empty.
    std::string trimmedURLWithSuffix(const std::string& suffix) const {
        std::string base = href.substr(0, href.find('#'));
        return suffix.empty() ? base : base + suffix;
    }
};

}  // namespace browser
