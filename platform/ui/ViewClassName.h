#pragma once
// A class name a view answers to instead of its C++ type's, for views that stand in for system view
// classes (searched by class name). Kept beside the view, not in it, and dropped with the view.
#include <memory>
#include <string>

namespace platform {

class View;

void setViewClassName(const std::shared_ptr<View>& view, const std::string& name);
// The name set for the view, or "" when none.
std::string viewClassName(const View& view);

}  // namespace platform
