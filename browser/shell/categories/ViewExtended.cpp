#include "browser/shell/categories/ViewExtended.h"

#include "platform/ui/ViewClassName.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace browser::ViewExtended {

std::shared_ptr<platform::Image> imageByRenderingView(platform::View& view) {
    return imageByRenderingViewWithScale(view, 1.0);
}

std::shared_ptr<platform::Image> imageByRenderingViewWithScale(platform::View& view, double scale) {
    double alpha = view.alpha();
    view.setAlpha(1.0);
    std::shared_ptr<platform::Image> image = view.snapshotImage(scale);
    view.setAlpha(alpha);
    return image;
}

std::string classNameOfView(const platform::View& view) {
    if (auto name = platform::viewClassName(view); !name.empty()) return name;
    const char* mangled = typeid(view).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    std::free(demangled);
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

std::shared_ptr<platform::View> findViewByName(const std::shared_ptr<platform::View>& view, const std::string& name) {
    if (!view) return nullptr;
    if (classNameOfView(*view) == name) return view;
    for (const auto& sub : view->subviews())
        if (auto found = findViewByName(sub, name)) return found;
    return nullptr;
}

std::shared_ptr<platform::View> findSuperviewByName(const std::shared_ptr<platform::View>& view,
                                                   const std::string& name) {
    for (auto at = view; at; at = at->superview())
        if (classNameOfView(*at) == name) return at;
    return nullptr;
}

}  // namespace browser::ViewExtended
