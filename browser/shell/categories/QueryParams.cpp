#include "browser/shell/categories/QueryParams.h"

#include <vector>

#include "browser/shell/categories/UrlCoding.h"
#include "platform/base/URL.h"

namespace browser::QueryParams {
namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::map<std::string, std::string> parse(const std::string& text, bool decodeValues) {
    std::map<std::string, std::string> params;
    for (const std::string& part : split(text, '&')) {
        std::vector<std::string> pieces = split(part, '=');
        if (pieces.size() >= 2)
            params[pieces[0]] =
                decodeValues ? UrlCoding::decodeUrl(pieces[1]).value_or(pieces[1]) : pieces[1];
        else
            params[pieces[0]] = "";
    }
    return params;
}

}  // namespace

std::map<std::string, std::string> paramsDictionary(const platform::URL& url) {
    if (!url.hasQuery()) return {};
    return parse(url.query(), true);
}

std::map<std::string, std::string> paramsDictionaryInFragments(const platform::URL& url) {
    if (!url.hasFragment()) return {};
    std::string fragment = url.fragment();
    return parse(UrlCoding::decodeUrl(fragment).value_or(fragment), false);
}

}  // namespace browser::QueryParams
