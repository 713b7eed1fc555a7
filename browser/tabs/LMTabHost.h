#pragma once
// The tab model. Stand-in until the tab model is built: the process-wide instance that start-up brings up.
#include <memory>

namespace browser {

class LMTabHost {
public:
    static std::shared_ptr<LMTabHost> sharedInstance();
};

}  // namespace browser
