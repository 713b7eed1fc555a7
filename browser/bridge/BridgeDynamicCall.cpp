#include "browser/bridge/BridgeDynamicCall.h"

#include <cerrno>
#include <cstdlib>

namespace browser {

std::optional<long long> decimalParameter(const platform::Value& params, const std::string& key) {
    const platform::Value* value = params.isDictionary() ? params.find(key) : nullptr;
    const std::string* text = value ? value->string() : nullptr;
    if (!text) return std::nullopt;
    // Surrounding blanks are allowed, as a decimal number formatter allows them; anything else is refused.
    std::size_t start = text->find_first_not_of(" \t");
    std::size_t end = text->find_last_not_of(" \t");
    if (start == std::string::npos) return std::nullopt;
    std::string digits = text->substr(start, end - start + 1);
    errno = 0;
    char* stop = nullptr;
    long long n = std::strtoll(digits.c_str(), &stop, 10);
    if (errno != 0 || !stop || *stop != '\0' || stop == digits.c_str()) return std::nullopt;
    return n;
}

}  // namespace browser
