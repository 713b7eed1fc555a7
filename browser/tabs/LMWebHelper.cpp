#include "browser/tabs/LMWebHelper.h"

#include "platform/base/AsciiText.h"

namespace browser {
namespace {

void eraseAll(std::string& text, const std::string& piece) {
    if (piece.empty()) return;
    for (std::size_t at; (at = text.find(piece)) != std::string::npos;) text.erase(at, piece.size());
}

std::string withoutScheme(const std::string& address) {
    std::string lower = platform::asciiLower(address);
    if (auto colon = lower.find("://"); colon != std::string::npos) eraseAll(lower, lower.substr(0, colon + 3));
    return lower;
}

}  // namespace

bool LMWebHelper::isUrlSameAsUrl(const std::string& a, const std::string& b) {
    std::string x = withoutScheme(a), y = withoutScheme(b);
    if (x.empty() && y.empty()) return true;
    if (x.empty() || y.empty()) return false;
    // The shorter text is taken out of the longer: what is left may only be one "/".
    if (y.size() > x.size()) std::swap(x, y);
    eraseAll(x, y);
    return x.empty() || x == "/";
}

bool LMWebHelper::isUrlSameAsUrl(const std::optional<platform::URL>& a, const std::optional<platform::URL>& b) {
    return isUrlSameAsUrl(a ? a->absoluteString() : std::string(), b ? b->absoluteString() : std::string());
}

}  // namespace browser
