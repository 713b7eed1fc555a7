#pragma once
// The regular expressions of the link detector (matched case-insensitively).
#include <string>

namespace vexo {

class VexoLinkPattern {
public:
    // The vexo form, plain or with ":", "//" and "|" percent-encoded.
    static std::string vexo();
    // The http form whose name ends in ".rmvb" or ".zam".
    static std::string http();
    // Either form.
    static std::string vexoAndHttp();
    // The path of a play-data script.
    static std::string javascrip();
};

}  // namespace vexo
