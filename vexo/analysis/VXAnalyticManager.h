#pragma once
// The front through which screens report how the component is used. Until the analytics sinks exist,
// the reports are written to the component's debug log only.
#include <string>

namespace vexo {

class VXAnalyticManager {
public:
    static void start();
    static void beginLogPageView(const std::string& page);
    static void endLogPageView(const std::string& page);
};

}  // namespace vexo
