#pragma once
// The local playback server of downloaded web videos. Stand-in until the page player is built: it counts
// the stops the life-cycle steps ask for.
#include <memory>

namespace browser {

class LMPlayVideoEngine {
public:
    static std::shared_ptr<LMPlayVideoEngine> sharedInstance();
    void closeHttpServer() { ++_closeCount; }
    int closeCount() const { return _closeCount; }

private:
    int _closeCount = 0;
};

}  // namespace browser
