#pragma once
// A page element named by its id, and the script that runs a method on it.
#include <optional>
#include <string>

namespace browser {

class LMHTMLElement {
public:
    explicit LMHTMLElement(std::string idName) : _idName(std::move(idName)) {}
    const std::string& idName() const { return _idName; }

    // "document.all['ID'].METHOD(PARAMS);", or nullopt for an empty id or an unknown method.
    std::optional<std::string> scriptOfMethod(int method) const;
    // 1 is "click"; every other method has no script.
    static std::optional<std::string> method2Script(int method);
    static std::string parameter2Script() { return {}; }

private:
    std::string _idName;
};

}  // namespace browser
