#pragma once
// Makes a renderer's context current on the calling thread for one call and releases it afterwards: under
// EGL a context is current on one thread at a time, and frames and layout arrive on different threads.
// A context that was current on the thread before is made current again.
#include <memory>

#include "platform/media/GLContext.h"

namespace ios_vexo_player {

class ContextScope {
public:
    explicit ContextScope(const std::shared_ptr<platform::GLContext>& context)
        : _previous(platform::GLContext::currentContext()),
          _held(context && platform::GLContext::setCurrentContext(context)) {}
    ~ContextScope() {
        if (_held) platform::GLContext::setCurrentContext(_previous);
    }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;
    explicit operator bool() const { return _held; }

private:
    std::shared_ptr<platform::GLContext> _previous;
    bool _held;
};

}  // namespace ios_vexo_player
