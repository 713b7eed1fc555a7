#pragma once
// Finds files of the application package for images by name.
#include <string>

namespace platform::resource_lookup {

// The path of name.type (in a sub-folder of the package when `directory` is set), or "" when missing.
std::string pathForResource(const std::string& name, const std::string& type, const std::string& directory);

}  // namespace platform::resource_lookup
