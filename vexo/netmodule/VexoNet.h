#pragma once
// The component's wrapper around the peer-to-peer engine. This holds only what other parts read today: the
// process-wide wrapper and the engine's version text, which stays empty until the engine has been created
// and has written it.
#include <memory>
#include <mutex>

namespace vexo {

class VexoNet {
public:
    static constexpr std::size_t kVersionBufferSize = 1024;

    // The wrapper, made on first use.
    static std::shared_ptr<VexoNet> sharedVexoNet();

    // The engine's version text (empty before the engine exists).
    const char* version();

private:
    std::mutex _mutex;
    char _version[kVersionBufferSize] = {};
};

}  // namespace vexo
