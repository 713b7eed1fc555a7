#pragma once
// Host names for page tests: names mapped to loopback addresses resolve there in every process started
// afterwards (the web engine's network process among them), and other names under ".test" are not
// found. Call before the test's first web view; a test's fresh sandbox starts a new web engine.
#include <map>
#include <string>

namespace fakes {

// False when the resolver shim is not built.
bool mapHostsForNewProcesses(const std::map<std::string, std::string>& hosts);

}  // namespace fakes
