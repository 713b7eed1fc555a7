#include "browser/tabs/LMHTMLElement.h"

#include "platform/base/Format.h"

namespace browser {

std::optional<std::string> LMHTMLElement::method2Script(int method) {
    if (method == 1) return std::string("click");
    return std::nullopt;
}

std::optional<std::string> LMHTMLElement::scriptOfMethod(int method) const {
    if (_idName.empty()) return std::nullopt;
    std::optional<std::string> name = method2Script(method);
    if (!name) return std::nullopt;
    // The id goes into a single-quoted script string: quotes and backslashes are escaped.
    std::string quoted;
    for (char c : _idName) {
        if (c == '\'' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return platform::stringWithFormat("document.all['%@'].%@(%@);", quoted, *name, parameter2Script());
}

}  // namespace browser
