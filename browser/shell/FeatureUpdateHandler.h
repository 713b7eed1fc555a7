#pragma once
// The contract of a handler of versioned data-file updates: it takes a downloaded feature file and tells
// the update manager at once whether it took it.
#include <functional>
#include <string>

namespace browser {

class FeatureUpdateHandler {
public:
    using FinishedCallback = std::function<void(FeatureUpdateHandler& handler, bool result)>;
    virtual ~FeatureUpdateHandler() = default;
    virtual void updateWithFile(const std::string& path, const FinishedCallback& finished) = 0;
};

}  // namespace browser
