#pragma once
// The content-view manager. Stand-in until the content-view manager is built: the process-wide instance that
// start-up brings up.
#include <memory>

namespace browser {

class LMViewHost {
public:
    static std::shared_ptr<LMViewHost> sharedInstance();
};

}  // namespace browser
