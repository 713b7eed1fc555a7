/*
 * Builds the link detector's regular expressions as raw string literals, so their backslashes
 * reach the regex engine unchanged; the combined form wraps both link forms in one alternation
 * group.
 */
#include "vexo/netmodule/VexoLinkPattern.h"

#include "platform/base/Format.h"

namespace vexo {

std::string VexoLinkPattern::vexo() { return R"(vexo(:|%3A)(//|%2F%2F)\d{1,20}(%7C|\|)\w{40}(%7C|\|).+?(%7C|\|))"; }

std::string VexoLinkPattern::http() {
    return R"(http(:|%3A)(//|%2F%2F).+?(/|%2F)\d{1,20}(/|%2F)\w{40}(/|%2F).+?\.(rmvb|zam))";
}

std::string VexoLinkPattern::vexoAndHttp() { return platform::stringWithFormat("(%@|%@)", vexo(), http()); }

std::string VexoLinkPattern::javascrip() { return R"(/playdata/\d{1,}/\d{1,}.js\?)"; }

}  // namespace vexo
