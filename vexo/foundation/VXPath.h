#pragma once
// The component's folders in the sandbox. None of them is created here.
#include <string>

namespace vexo {

class VXPath {
public:
    // The library folder + "Private Documents/VexoPlayer".
    static std::string systemFilePath();
    // The library folder + "Caches".
    static std::string cachesPath();
    static std::string documentPath();
};

}  // namespace vexo
